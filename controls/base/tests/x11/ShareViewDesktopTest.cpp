// The item view base on a real X server, as a user meets it: thumbnails of real image files, a
// selection made with the mouse, a rubber band, an open name editor and a drop highlight, checked in
// the pixels the X server shows. With QRVK_SHOT_DIR set, each state is also saved there as a PNG.
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ImageFixtures.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr int kPicture = 96;
constexpr int kMargin = 8;
constexpr int kNameHeight = 18;

// A thumbnail view as the base's tests draw one: each item's picture from its file, fitted into a
// square box with a sunken frame, and its name below; selected items filled in the highlight colour.
class ThumbnailTestView : public CQRVKOXShareViewCtlBase
{
public:
    explicit ThumbnailTestView(std::vector<QString> files) : m_files(std::move(files))
    {
        for (size_t i = 0; i < m_files.size(); ++i) {
            mfAddItem(MfMakeViewItem(1, static_cast<double>(i)));
        }
        // As the views do after adding items: the cells get their size.
        mfRecalcLayout();
        m_dispatch.mfAdd("InternalEndOfEdit", 28, 2, [this](std::vector<Variant>& args) {
            mfInternalEndOfEdit(args[0].boolVal() != 0, args[1].bstrVal());
            return Variant();
        });
    }
    void mfRecalcLayout() override
    {
        mfSetCellSize(kPicture + 2 * kMargin, kPicture + 2 * kMargin + kNameHeight);
        mfSetLayoutReady();
        mfUpdateScrollBars();
        mfLayoutItems();
    }
    CRect pictureBox(const CRect& cell) const
    {
        return CRect(cell.left + kMargin, cell.top + kMargin, cell.left + kMargin + kPicture,
                     cell.top + kMargin + kPicture);
    }
    CRect mfGetNameBox(const VIEWITEM& item) override
    {
        const CRect& cell = item.rcItem;
        return CRect(cell.left + 2, cell.bottom - kNameHeight - 4, cell.right - 2, cell.bottom - 2);
    }
    CString mfGetItemName(const VIEWITEM& item) override
    {
        return CString::FromQString(QFileInfo(m_files[static_cast<size_t>(item.id2)]).fileName());
    }
    bool mfIsFocusLook() override { return true; }
    bool mfShowsDropHighlight() override { return true; }
    bool mfAskPaste(const QMimeData*, uint32_t, int32_t& effect, int, int) override
    {
        effect = 1;
        return true;
    }
    void mfDrawItem(CDC* dc, const CRect& rect, VIEWITEM& item) override
    {
        const QPalette palette = QApplication::palette();
        if (item.nSelect != 0) {
            dc->FillSolidRect(rect, MfQColorToColorRef(palette.color(QPalette::Highlight)));
        }
        QRVKIMImage& image = pictureOf(item);
        CRect box = pictureBox(rect);
        dc->FillSolidRect(box, 0x00FFFFFF);
        image.mfDraw(dc, box, 1);
        CRect frame = box;
        frame.InflateRect(1, 1);
        mfDraw3dFrame(dc, frame, 2);
        if (!item.SameIdentity(mfGetEditItem())) {
            QPainter* painter = dc->GetPainter();
            painter->setPen(item.nSelect ? palette.color(QPalette::HighlightedText)
                                         : palette.color(QPalette::Text));
            CRect name = rect;
            name.top = box.bottom + 3;
            const QString text = painter->fontMetrics().elidedText(mfGetItemName(item).ToQString(),
                                                                   Qt::ElideRight, name.Width() - 4);
            painter->drawText(name.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
    void mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval) override { renamed = newval; }

    CString renamed;

private:
    QRVKIMImage& pictureOf(const VIEWITEM& item)
    {
        std::unique_ptr<QRVKIMImage>& image = m_pictures[item.id2];
        if (!image) {
            image = std::make_unique<QRVKIMImage>();
            image->mfDecompressForSide(m_files[static_cast<size_t>(item.id2)].toLocal8Bit().constData(),
                                       kPicture, 0);
        }
        return *image;
    }
    std::vector<QString> m_files;
    std::map<double, std::unique_ptr<QRVKIMImage>> m_pictures;
};

std::vector<QString> writeDocuments(const QDir& dir)
{
    std::vector<QString> files;
    for (int i = 0; i < 7; ++i) {
        const QString jpeg = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i + 1));
        EXPECT_TRUE(MfWriteTestJpeg(jpeg, MfTestScenery(640 - i * 40, 480, i * 50), 85));
        files.push_back(jpeg);
    }
    const QString scan = dir.filePath("invoice scan 2024.tif");
    EXPECT_TRUE(MfWriteTestTiff(scan, {TiffPageLayout{850, 1100, 1, 4}, TiffPageLayout{850, 1100, 1, 4}}));
    files.push_back(scan);
    const QString grey = dir.filePath("contract.tif");
    EXPECT_TRUE(MfWriteTestTiff(grey, {TiffPageLayout{600, 800, 8, 1}}));
    files.push_back(grey);
    for (int i = 0; i < 5; ++i) {
        const QString png = dir.filePath(QStringLiteral("diagram-%1.png").arg(i + 1));
        EXPECT_TRUE(MfWriteTestPng(png, MfTestScenery(400, 400 + i * 60, 200 + i * 30)));
        files.push_back(png);
    }
    return files;
}

class DesktopView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
        ASSERT_TRUE(m_dir.isValid());
        m_view = std::make_unique<ThumbnailTestView>(writeDocuments(QDir(m_dir.path())));
        m_view->setWindowTitle("Item view");
        m_view->resize(3 * (kPicture + 2 * kMargin) + 40, 2 * (kPicture + 2 * kMargin + kNameHeight) + 60);
        ASSERT_TRUE(MfShowActive(*m_view));
        MfSettleScreen();
    }
    // What the X server shows of the window's client area.
    QImage screen()
    {
        MfSettleScreen();
        return MfScreenOf(m_view->viewport());
    }
    QPoint centre(int index)
    {
        CRect cell = m_view->mfGetItems()[static_cast<size_t>(index)].rcItem;
        cell.OffsetRect(0, -m_view->mfGetScrollPos(1));
        return cell.ToQRect().center();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<ThumbnailTestView> m_view;
};

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

TEST_F(DesktopView, ASelectionMadeWithTheMouseShowsOnTheScreen)
{
    QWidget* client = m_view->viewport();
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, centre(1));
    QTest::mouseClick(client, Qt::LeftButton, Qt::ShiftModifier, centre(3), 400);
    QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, centre(5), 400);
    EXPECT_EQ(m_view->mfGetSelectedCount(), 4);
    const QImage shot = screen();
    MfSaveShot(shot, "item-view-selection.png");
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const CRect selected = m_view->mfGetItems()[2].rcItem;
    const CRect plain = m_view->mfGetItems()[0].rcItem;
    EXPECT_TRUE(near(shot.pixelColor(selected.left + 3, selected.top + 3), highlight));
    EXPECT_FALSE(near(shot.pixelColor(plain.left + 3, plain.top + 3), highlight));
}

TEST_F(DesktopView, TheRubberBandIsDrawnWhileTheButtonIsHeldAndSelectsWhatItCrosses)
{
    QWidget* client = m_view->viewport();
    const CRect last = m_view->mfGetItems()[2].rcItem;
    // From the margin right of the grid across the right column of the first two rows.
    const QPoint start(client->width() - 3, 4);
    const QPoint end(last.left + 30, last.bottom + 60);
    QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(client, start + (end - start) * step / 6);
    }
    ASSERT_TRUE(m_view->mfGetRubberBand().has_value());
    const QImage shot = screen();
    MfSaveShot(shot, "item-view-rubber-band.png");
    // The band's dotted edge: along its left side, some pixels are the pen's and some are not.
    const CRect band = *m_view->mfGetRubberBand();
    const QColor text = QApplication::palette().color(QPalette::Text);
    const auto edge = [&](const QImage& image) {
        std::vector<bool> inked;
        for (int y = band.top + 10; y < band.top + 30; ++y) {
            inked.push_back(near(image.pixelColor(band.left, y), text));
        }
        return inked;
    };
    const std::vector<bool> during = edge(shot);
    const auto count = std::count(during.begin(), during.end(), true);
    EXPECT_GT(count, 3);
    EXPECT_LT(count, 18);
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_FALSE(m_view->mfGetRubberBand().has_value());
    EXPECT_TRUE(m_view->mfIsSelected(1, 2.0));
    EXPECT_TRUE(m_view->mfIsSelected(1, 5.0));
    EXPECT_FALSE(m_view->mfIsSelected(1, 1.0));
    // Once released the band is gone from the screen too.
    EXPECT_NE(edge(screen()), during);
}

TEST_F(DesktopView, TheNameEditorOpensOverTheNameAndGrowsWithALongName)
{
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, centre(7));
    m_view->mfDoLabelEdit(1, 7.0);
    QLineEdit* editor = m_view->mfGetEditor();
    ASSERT_TRUE(editor);
    MfSettleScreen();
    ASSERT_TRUE(editor->isVisible());
    editor->end(false);
    QTest::keyClicks(editor, " - signed copy for the archive");
    const QImage shot = screen();
    MfSaveShot(shot, "item-view-label-editor.png");
    const CRect nameBox = m_view->mfGetNameBox(m_view->mfGetItems()[7]);
    // Opened at the name's box; grown with the long name, it moved left to stay in the view.
    EXPECT_EQ(editor->geometry().top(), nameBox.top - m_view->mfGetScrollPos(1));
    EXPECT_LE(editor->geometry().left(), nameBox.left);
    EXPECT_GT(editor->width(), kPicture + 2 * kMargin);
    EXPECT_LE(editor->geometry().right(), m_view->viewport()->rect().right());
    // The item was only half in view: it is scrolled up so that the editor is seen.
    EXPECT_TRUE(m_view->viewport()->rect().contains(editor->geometry().topLeft()));
    EXPECT_LE(editor->geometry().bottom(), m_view->viewport()->height());
    // The editor's field covers the name on the screen: most of it is the field's colour.
    const QRect field = editor->geometry().adjusted(3, 3, -3, -3).intersected(shot.rect());
    int base = 0;
    for (int x = field.left(); x <= field.right(); ++x) {
        for (int y = field.top(); y <= field.bottom(); ++y) {
            base += near(shot.pixelColor(x, y), editor->palette().color(QPalette::Base)) ? 1 : 0;
        }
    }
    EXPECT_GT(base, field.width() * field.height() / 2);
    QTest::keyClick(editor, Qt::Key_Return);
    MfSettleScreen();
    EXPECT_EQ(m_view->renamed, "invoice scan 2024.tif - signed copy for the archive");
    EXPECT_EQ(m_view->mfGetEditor(), nullptr);
}

TEST_F(DesktopView, ADropHighlightLightensTheCellUnderTheDrag)
{
    QMimeData data;
    m_view->OnDragOver(&data, 1, CPoint(centre(4).x(), centre(4).y()));
    const QImage shot = screen();
    MfSaveShot(shot, "item-view-drop-highlight.png");
    const CRect cell = m_view->mfGetItems()[4].rcItem;
    int white = 0;
    for (int x = cell.left + 10; x < cell.left + 30; ++x) {
        white += shot.pixelColor(x, cell.top + kMargin + 20) == QColor(Qt::white) ? 1 : 0;
    }
    // Every other pixel, as the halftone pattern puts it over the picture.
    EXPECT_GE(white, 8);
    m_view->OnDragLeave();
}
