// The colour palette, the colour button and the marker combo offscreen: what a click or a key posts
// to the palette's parent, what the palette shows under each click, and what the combo lists and
// draws for a list of figures.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIColorPalette.h"
#include "store/QRVKDIMarkerCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr UINT kPaletteMessage = WM_APP + 40;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

// The palette's parent: records every notice it receives, in order.
class NoticeRecorder : public QWidget
{
public:
    NoticeRecorder()
    {
        resize(200, 200);
        move(100, 100);
    }
    std::vector<std::pair<UINT, int32_t>> notices;

protected:
    bool event(QEvent* e) override
    {
        if (const auto* notice = PostedMessage<QRVKDIColorPaletteNotice>::From(e, kPaletteMessage)) {
            notices.emplace_back(notice->wParam, notice->lParam);
            return true;
        }
        return QWidget::event(e);
    }
};

// Delivers posted notices and deferred deletions.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class PaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
    }
    QPointer<QRVKDIColorPalette> Open()
    {
        auto* palette = new QRVKDIColorPalette(&m_parent, 10, 20, kPaletteMessage);
        palette->mfPaletCreate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(palette));
        settle();
        return palette;
    }

    NoticeRecorder m_parent;
};

TEST_F(PaletteTest, OpensAtTheParentsPointSeventyPixelsSquare)
{
    QPointer<QRVKDIColorPalette> palette = Open();
    const QPoint corner = m_parent.mapToGlobal(QPoint(10, 20));
    EXPECT_EQ(palette->mfGetWindowRect(), CRect(corner.x(), corner.y(), corner.x() + 70, corner.y() + 70));
    EXPECT_EQ(palette->geometry(), QRect(corner, QSize(70, 70)));
    palette->close();
    settle();
    EXPECT_TRUE(palette.isNull());
}

// Client points (inside the one-pixel edge) and the index each posts.
struct ClickCase
{
    int x;
    int y;
    UINT index;
};

TEST_F(PaletteTest, AClickPostsTheSwatchIndexThenTheClosingNotice)
{
    const ClickCase cases[] = {
        {7, 7, 0},    // white, first column, first row
        {24, 41, 6},  // second column, third row: purple
        {16, 0, 0},   // the gap right of the first column still belongs to it
        {16, 16, 0},  // the gap corner
        {17, 0, 4},   // first pixel of the second column
        {0, 67, 3},   // first column, last row
        {67, 0, 12},  // last column, first row
        {67, 67, 15}, // the last client pixel
        {50, 33, 9},  // third column, second row: grey
    };
    for (const ClickCase& c : cases) {
        m_parent.notices.clear();
        QPointer<QRVKDIColorPalette> palette = Open();
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(c.x + 1, c.y + 1));
        settle();
        const std::vector<std::pair<UINT, int32_t>> expected = {{c.index, 1}, {0, 0}};
        EXPECT_EQ(m_parent.notices, expected) << "client point " << c.x << "," << c.y;
        EXPECT_TRUE(palette.isNull()) << "the palette deletes itself after a choice";
    }
}

TEST_F(PaletteTest, EveryOtherWayOfClosingPostsOnlyTheClosingNotice)
{
    const std::pair<const char*, std::function<void(QRVKDIColorPalette*)>> closers[] = {
        {"Escape", [](QRVKDIColorPalette* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"a letter", [](QRVKDIColorPalette* p) { QTest::keyClick(p, Qt::Key_A); }},
        {"a click beside it", [](QRVKDIColorPalette* p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(90, 90)); }},
        {"the window closed", [](QRVKDIColorPalette* p) { p->close(); }},
        {"the window hidden", [](QRVKDIColorPalette* p) { p->hide(); }},
    };
    for (const auto& [name, close] : closers) {
        m_parent.notices.clear();
        QPointer<QRVKDIColorPalette> palette = Open();
        close(palette);
        settle();
        const std::vector<std::pair<UINT, int32_t>> expected = {{0, 0}};
        EXPECT_EQ(m_parent.notices, expected) << name;
        EXPECT_TRUE(palette.isNull()) << name;
    }
}

TEST_F(PaletteTest, OtherButtonsAndReleasesChooseNothing)
{
    QPointer<QRVKDIColorPalette> palette = Open();
    QTest::mouseClick(palette, Qt::MiddleButton, {}, QPoint(30, 30));
    QTest::mouseDClick(palette, Qt::MiddleButton, {}, QPoint(30, 30));
    QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(30, 30));
    // On the sunken edge: no client point. (QTest takes the point (0, 0) for the middle.)
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(0, 30));
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(69, 69));
    settle();
    EXPECT_TRUE(m_parent.notices.empty());
    ASSERT_FALSE(palette.isNull());
    palette->close();
    settle();
}

TEST_F(PaletteTest, TheColourUnderEachClickIsTheColourOfThePostedIndex)
{
    QPointer<QRVKDIColorPalette> palette = Open();
    const QImage shown = palette->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(70, 70));
    for (int index = 0; index < QRVKDIColorPalette::kSwatchCount; ++index) {
        const int column = index / 4;
        const int row = index % 4;
        // The swatch's middle, in window pixels (client + 1).
        const QPoint middle(1 + 1 + 17 * column + 7, 1 + 1 + 17 * row + 7);
        EXPECT_EQ(MfQColorToColorRef(shown.pixelColor(middle)), QRVKDIColorPalette::MfGetPaletteColor(index))
            << "swatch " << index;
    }
    // The two-pixel gaps are white, the white swatch has a black frame, nothing else marks a colour.
    EXPECT_EQ(shown.pixelColor(1 + 16, 1 + 5), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(1 + 5, 1 + 16), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(1 + 1, 1 + 1), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(1 + 15, 1 + 8), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(1 + 2, 1 + 2), QColor(Qt::white));
    palette->close();
    settle();
}

TEST(ColorPaletteTable, HoldsTheSixteenColoursInIndexOrder)
{
    const COLORREF expected[] = {0xFFFFFF, 0x000000, 0x000080, 0x008000, 0x800000, 0x008080,
                                 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00,
                                 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(QRVKDIColorPalette::MfGetPaletteColor(i), expected[i]) << i;
    }
    EXPECT_EQ(QRVKDIColorPalette::MfGetPaletteColor(16), 0u);
    EXPECT_EQ(QRVKDIColorPalette::MfGetPaletteColor(-1), 0u);
}

// ---- the marker combo

std::unique_ptr<QRVKIDDrawfigure> line(COLORREF color, int style = 0)
{
    const CRect rect(0, 0, 40, 10);
    return std::unique_ptr<QRVKIDDrawfigure>(QRVKIDDrawfigure::MfCreateDrawTool(
        static_cast<int>(static_cast<uint32_t>(QRVKID_KIND_LINE) | static_cast<uint32_t>(style)), &rect, color, 1,
        nullptr));
}

std::unique_ptr<QRVKIDDrawfigure> noneFigure()
{
    const CRect rect(0, 0, 10, 10);
    return std::unique_ptr<QRVKIDDrawfigure>(QRVKIDDrawfigure::MfCreateDrawTool(0, &rect, 0, 1, nullptr));
}

// The combo with its drawing function reachable, drawing items into images.
class ComboProbe : public QRVKDIMarkerCombo
{
public:
    // Item index (or the selection field) drawn into a w x 20 image filled with a colour no
    // drawing uses.
    QImage Drawn(int index, bool field, int width = 120)
    {
        QImage image(width, kItemHeight, QImage::Format_RGB32);
        image.fill(kUnused);
        QPainter painter(&image);
        painter.setFont(font());
        CDC dc(&painter, false, CRect(0, 0, width, kItemHeight));
        DRAWITEMSTRUCT item;
        item.itemID = index;
        item.itemState = field ? (ODS_COMBOBOXEDIT | ODS_FOCUS) : 0;
        item.hwndItem = this;
        item.hDC = &dc;
        item.rcItem = CRect(0, 0, width, kItemHeight);
        item.itemData = GetItemData(index);
        DrawItem(&item);
        return image;
    }
    static inline const QColor kUnused{0x12, 0x34, 0x56};
};

std::unique_ptr<MCObCollection> figuresWithOneOther()
{
    auto list = std::make_unique<MCObCollection>();
    list->mfAdd(line(kBlue, 0).release());
    list->mfAdd(line(kGreen, 2).release());
    list->mfAdd(new MCStringObject());
    list->mfAdd(noneFigure().release());
    list->mfAdd(line(kBlue, 1).release());
    return list;
}

TEST(MarkerCombo, ListsTheFiguresNumberedFromOneAndSkipsOtherMembers)
{
    auto figures = figuresWithOneOther();
    ComboProbe combo;
    combo.mfSetItems(figures.get());
    ASSERT_EQ(combo.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combo.itemText(i), QString::number(i + 1));
        QRVKIDDrawfigure* figure = combo.mfGetItemFigure(i);
        ASSERT_NE(figure, nullptr);
        // Each item's figure is the copy's, never the caller's.
        for (int32_t j = 0; j < figures->mfGetEntry(); ++j) {
            EXPECT_NE(static_cast<CObject*>(figure), (*figures)[j]);
        }
    }
    EXPECT_EQ(combo.mfGetItemFigure(2)->mfGetKind(), 0) << "the fourth member is the third figure";
    EXPECT_EQ(combo.view()->sizeHintForRow(0), QRVKDIMarkerCombo::kItemHeight);
    EXPECT_EQ(combo.GetItemData(4), -1);

    // A second list replaces the first.
    auto two = std::make_unique<MCObCollection>();
    two->mfAdd(line(kRed).release());
    two->mfAdd(line(kRed).release());
    combo.mfSetItems(two.get());
    EXPECT_EQ(combo.count(), 2);
}

TEST(MarkerCombo, ALineIsPreviewedAcrossTheMiddleOfItsItem)
{
    auto figures = std::make_unique<MCObCollection>();
    figures->mfAdd(line(kBlue).release());
    ComboProbe combo;
    combo.mfSetItems(figures.get());
    const QImage image = combo.Drawn(0, false);
    // Item (0,0,120,20), drawn 2 pixels inside: white from 2 to 117 across and down.
    EXPECT_EQ(image.pixelColor(0, 0), ComboProbe::kUnused);
    EXPECT_EQ(image.pixelColor(1, 10), ComboProbe::kUnused);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(117, 17), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(118, 18), ComboProbe::kUnused);
    // The line: at origin (2, 2), from (2, 8) to (118 - 4, 8), so on screen y 10, x 4 to 115.
    int blueInRow = 0;
    for (int x = 0; x < image.width(); ++x) {
        blueInRow += image.pixelColor(x, 10) == MfColorRefToQColor(kBlue);
    }
    EXPECT_EQ(blueInRow, 112);
    EXPECT_EQ(image.pixelColor(4, 10), MfColorRefToQColor(kBlue));
    EXPECT_EQ(image.pixelColor(115, 10), MfColorRefToQColor(kBlue));
    EXPECT_EQ(image.pixelColor(116, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(60, 9), QColor(Qt::white));
}

TEST(MarkerCombo, SetColorRecoloursThePreviewsButNotTheCallersList)
{
    auto figures = figuresWithOneOther();
    ComboProbe combo;
    combo.mfSetItems(figures.get());
    combo.mfSetColor(kRed);
    for (const int index : {0, 1, 3}) {
        const QImage image = combo.Drawn(index, false);
        int red = 0;
        int otherInk = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c == MfColorRefToQColor(kRed);
                otherInk += c != MfColorRefToQColor(kRed) && c != QColor(Qt::white) && c != ComboProbe::kUnused;
            }
        }
        EXPECT_GT(red, 20) << "item " << index;
        EXPECT_EQ(otherInk, 0) << "item " << index;
    }
    EXPECT_EQ(static_cast<QRVKIDDrawfigure*>((*figures)[0])->mfGetColor(), kBlue);
    EXPECT_EQ(static_cast<QRVKIDDrawfigure*>((*figures)[1])->mfGetColor(), kGreen);
}

TEST(MarkerCombo, AFigureOfKindZeroShowsNoneAtTheTopCentre)
{
    auto figures = std::make_unique<MCObCollection>();
    figures->mfAdd(noneFigure().release());
    ComboProbe combo;
    combo.mfSetItems(figures.get());
    ASSERT_EQ(combo.count(), 1);
    const QImage image = combo.Drawn(0, true);

    // The same word in the same font, centred at the top of the whole item, white below it.
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(ComboProbe::kUnused);
    {
        QPainter painter(&expected);
        painter.fillRect(QRect(2, 2, 116, 16), Qt::white);
        painter.setFont(combo.font());
        painter.setPen(combo.palette().color(QPalette::Active, QPalette::Text));
        painter.drawText(QRect(0, 0, 120, 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("None"));
    }
    EXPECT_EQ(image, expected);
    // And no focus rectangle in the field: its corner pixel keeps the fill.
    EXPECT_EQ(image.pixelColor(0, 19), ComboProbe::kUnused);
}

TEST(MarkerCombo, DrawsNothingWithoutAnItemAndTheFaceWhenDisabled)
{
    auto figures = std::make_unique<MCObCollection>();
    figures->mfAdd(line(kBlue).release());
    ComboProbe combo;
    EXPECT_EQ(combo.Drawn(-1, true), [] {
        QImage untouched(120, 20, QImage::Format_RGB32);
        untouched.fill(ComboProbe::kUnused);
        return untouched;
    }());
    combo.mfSetItems(figures.get());
    combo.setEnabled(false);
    const QImage image = combo.Drawn(0, false);
    EXPECT_EQ(image.pixelColor(30, 4), combo.palette().color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(image.pixelColor(30, 10), MfColorRefToQColor(kBlue));
    // Without a list, recolouring has nothing to do.
    QRVKDIMarkerCombo empty;
    empty.mfSetColor(kRed);
    EXPECT_EQ(empty.count(), 0);
}

TEST(MarkerCombo, TheSelectionFieldShowsTheCurrentPreview)
{
    auto figures = std::make_unique<MCObCollection>();
    figures->mfAdd(line(kRed).release());
    QRVKDIMarkerCombo combo;
    combo.resize(160, 26);
    combo.mfSetItems(figures.get());
    combo.setCurrentIndex(0);
    const QImage shown = combo.grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            red += shown.pixelColor(x, y) == MfColorRefToQColor(kRed);
        }
    }
    EXPECT_GT(red, 40);
}

} // namespace
