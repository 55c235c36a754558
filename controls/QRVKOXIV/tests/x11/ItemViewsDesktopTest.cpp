// The three item controls on a real X server, as a user meets them in the main program: thumbnails
// of real image files, a keyword list, a report of the same documents, each with a selection and a
// name being edited. Checked in the pixels the X server shows; with QRVK_SHOT_DIR set, each is also
// saved there as a PNG.
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"
#include "controls/QRVKOXLV/CQRVKOXLVListView.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "platform/win/ShellFileDrop.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/DragEvents.h"
#include "tests/support/ImageFixtures.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragLeaveEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One file on disk and the page count it was written with. A document's place in the list doubles
// as its id2 in the views and hosts, so the order of the list matters as much as its content.
struct Document
{
    QString path;
    int pages;
};

// Writes ten files in a fixed order that the tests count on: 0 is the three-page scan, 1 to 5 the
// receipts, 6 the two-page contract, 7 to 9 the floor plans. A failed write marks the test as
// failed but still adds the entry, so the indexes do not shift.
std::vector<Document> writeDocuments(const QDir& dir)
{
    std::vector<Document> files;
    const QString scan = dir.filePath("Invoice 2026-03 Stadtwerke.tif");
    EXPECT_TRUE(MfWriteTestTiff(scan, {TiffPageLayout{850, 1100, 1, 4}, TiffPageLayout{850, 1100, 1, 4},
                                       TiffPageLayout{850, 1100, 1, 4}}));
    files.push_back({scan, 3});
    for (int i = 0; i < 5; ++i) {
        const QString jpeg = dir.filePath(QStringLiteral("Receipt %1.jpg").arg(i + 1));
        // The width shrinks by 40 pixels a file, 640 down to 480, so the thumbnails differ in
        // shape as well as in scenery.
        EXPECT_TRUE(MfWriteTestJpeg(jpeg, MfTestScenery(640 - i * 40, 480, i * 50), 85));
        files.push_back({jpeg, 1});
    }
    const QString contract = dir.filePath("Rental contract signed.tif");
    EXPECT_TRUE(MfWriteTestTiff(contract, {TiffPageLayout{600, 800, 8, 1}, TiffPageLayout{600, 800, 8, 1}}));
    files.push_back({contract, 2});
    for (int i = 0; i < 3; ++i) {
        const QString png = dir.filePath(QStringLiteral("Floor plan %1.png").arg(i + 1));
        EXPECT_TRUE(MfWriteTestPng(png, MfTestScenery(400, 400 + i * 60, 200 + i * 30)));
        files.push_back({png, 1});
    }
    return files;
}

// What the X server shows of a window.
QImage screenOf(QWidget* window)
{
    // Pending paints have to reach the server before the grab, or the shot could show the state
    // before the last change.
    MfSettleScreen();
    return MfScreenOf(window);
}

// A failed assertion here leaves only this helper. The calling test is marked as failed but goes
// on, so its later pixel checks may fail as well.
void showActive(QWidget& window)
{
    ASSERT_TRUE(MfShowActive(window));
    MfSettleScreen();
}

// The host of the folder view: pictures from the files, names from the file names, a small
// document icon.
class FolderHost : public IQRVKOXIVEvents, public IQRVKOXLVEvents
{
public:
    // The host keeps its own list, and id2 indexes it directly, so the views must be filled with
    // ids 0 to size - 1.
    explicit FolderHost(std::vector<Document> documents) : docs(std::move(documents)) {}

    void GetItemName(int32_t, double id2, int32_t, Variant& retval) override
    {
        retval = Variant::FromBstr(CString::FromQString(QFileInfo(doc(id2).path).fileName()));
    }
    void DrawItem(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, double id2,
                  int32_t page) override
    {
        // Looking up the key makes an empty slot the first time, so each document and page is
        // decoded once and later paints reuse the picture. The page belongs to the key because a
        // multi-page file has a different picture for each page.
        std::unique_ptr<QRVKIMImage>& image = pictures[{id2, page}];
        if (!image) {
            image = std::make_unique<QRVKIMImage>();
            const QByteArray path = doc(id2).path.toLocal8Bit();
            // A multi-page file is opened first and then turned to the page asked for. A
            // single-page file is decoded for the width of the box at its first paint, and that
            // picture is kept for later paints of any size.
            if (doc(id2).pages > 1) {
                image->mfDecompressMultiPage(path.constData(), 1, 0);
                image->mfSetPage(page);
            } else {
                image->mfDecompressForSide(path.constData(), r - l, 0);
            }
        }
        // The box is painted white first, so any part the picture leaves free is white and not
        // what was there before.
        dc->FillSolidRect(CRect(l, t, r, b), 0x00FFFFFF);
        image->mfDraw(dc, CRect(l, t, r, b), 1);
    }
    void DrawItemIcon(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, double id2,
                      int32_t) override
    {
        QPainter* painter = dc->GetPainter();
        // Red marks a document of several pages, blue one of a single page.
        const QColor colour = doc(id2).pages > 1 ? QColor(200, 60, 40) : QColor(40, 110, 200);
        painter->fillRect(QRect(l + 2, t, r - l - 4, b - t), Qt::white);
        painter->setPen(colour);
        // An outline drawn with a one-pixel pen comes out one pixel larger than its rectangle,
        // hence 5 where the fill takes 4. In a box 16 wide both cover the 12 columns from l + 2 to
        // l + 13.
        painter->drawRect(QRect(l + 2, t, r - l - 5, b - t - 1));
        painter->fillRect(QRect(l + 5, t + 4, r - l - 10, 2), colour);
        painter->fillRect(QRect(l + 5, t + 8, r - l - 10, 2), colour);
    }
    // The result flag stays as the caller set it. The report list passes VARIANT_FALSE, so a
    // changed name counts as refused and no file is renamed.
    void EndOfLabelEdit(int32_t, double, int32_t, const CString&, VARIANT_BOOL&) override {}
    // Files from a file manager are taken anywhere over the view, moved.
    void IsPasteData(const QMimeData* data, int32_t, int32_t& drEffect, int32_t, int32_t,
                     VARIANT_BOOL& bOk) override
    {
        // The effect is set even when the data is refused; the report list looks at it only after
        // the flag says yes.
        bOk = data && data->hasUrls() ? VARIANT_TRUE : VARIANT_FALSE;
        drEffect = DROPEFFECT_MOVE;
    }
    // Supplies a whole report row at once. The name is the full path on purpose: the list has to
    // cut the folders off itself, which the report test checks. The date follows the id, so
    // document 0 is dated 1 March and document 9 10 March, and the marker is set for 0, 3, 6 and
    // 9.
    void GetItemAttr(int32_t, double id2, int32_t, Variant& name, int32_t& imageCount, COleDateTime& date,
                     double& size, Variant& tag, Variant& keyword, VARIANT_BOOL& marker) override
    {
        const Document& d = doc(id2);
        const QFileInfo info(d.path);
        name = Variant::FromBstr(CString::FromQString(info.absoluteFilePath()));
        imageCount = d.pages;
        date = COleDateTime(2026, 3, 1 + static_cast<int>(id2), 9, 0, 0);
        size = static_cast<double>(info.size());
        tag = Variant::FromBstr(d.pages > 1 ? "Household" : "Receipts");
        keyword = Variant::FromBstr(d.pages > 1 ? "Invoice; Energy" : "Tax 2026");
        marker = static_cast<int>(id2) % 3 == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    }

    // There is no range check: an id2 outside the list reads past the vector's end.
    const Document& doc(double id2) const { return docs[static_cast<size_t>(id2)]; }
    std::vector<Document> docs;
    // Decoded pictures by id2 and page, filled by DrawItem and kept as long as the host.
    std::map<std::pair<double, int>, std::unique_ptr<QRVKIMImage>> pictures;
};

// The host of the keyword list: id2 is an index into the names, and dragged files are accepted as
// a copy, unlike the folder host's move, so the drag test can tell the two answers apart.
class KeywordHost : public IQRVKOXILEvents
{
public:
    void GetItemName(int32_t, double id2, Variant& retval) override
    {
        retval = Variant::FromBstr(names[static_cast<size_t>(id2)]);
    }
    void DrawItemIcon(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, double) override
    {
        // A key tag: a rounded label with a hole.
        QPainter* painter = dc->GetPainter();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(QColor(230, 170, 40));
        painter->setPen(QColor(150, 100, 20));
        // The half pixels centre the one-pixel outline on whole pixels: a line at l + 1.5 covers
        // exactly the column l + 1, so smoothing does not blur the straight edges.
        painter->drawRoundedRect(QRectF(l + 1.5, t + 3.5, r - l - 3, b - t - 7), 3, 3);
        painter->setBrush(Qt::white);
        painter->drawEllipse(QPointF(l + 5, (t + b) / 2.0), 1.5, 1.5);
    }
    void IsPasteData(const QMimeData* data, int32_t, int32_t& drEffect, int32_t, int32_t,
                     VARIANT_BOOL& bOk) override
    {
        bOk = data && data->hasUrls() ? VARIANT_TRUE : VARIANT_FALSE;
        drEffect = DROPEFFECT_COPY;
    }
    // The tests pick keywords by index, so the order is fixed: 5 is "Bank statements" and 8 is
    // "Warranty cards". There are eleven names for a list eight rows high.
    const std::vector<CString> names{"Invoices",       "Receipts",        "Contracts", "Tax 2026",
                                     "Insurance",      "Bank statements", "Health",    "Car",
                                     "Warranty cards", "Salary slips",    "Pension"};
};

// How many pixels of the area differ between two shots of the same widget.
int changedIn(const QImage& before, const QImage& after, const QRect& area)
{
    int changed = 0;
    // Clipping to both shots keeps the reads inside the images. An area wholly outside gives an
    // empty rectangle, the loops do not run and the result is 0.
    const QRect inside = area & before.rect() & after.rect();
    // The bottom and right of a QRect are its last row and column, so both loops include their
    // end.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y);
        }
    }
    return changed;
}

// Files of a file manager being dragged.
std::unique_ptr<QMimeData> draggedFiles(const QDir& dir)
{
    auto data = std::make_unique<QMimeData>();
    // One file is enough, since the hosts here only ask whether the data has URLs.
    MfSetFileDropData(*data, {CString::FromQString(dir.filePath("Receipt 1.jpg"))}, DROPEFFECT_NONE);
    return data;
}

} // namespace

// Writes the documents afresh for each test and offers helpers that fill, size and show one of the
// three controls. The views are given a plain pointer to the host, which outlives them because
// they are locals of the test body.
class ItemViewsDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare what the server shows, so another Qt platform stops here with a hint.
        // A failed assertion in SetUp also keeps the test body from running.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
        ASSERT_TRUE(m_dir.isValid());
        m_host = std::make_unique<FolderHost>(writeDocuments(QDir(m_dir.path())));
    }
    // The folder's documents in a thumbnail view of four columns and two rows, shown.
    void showThumbnails(CQRVKOXIVImageView& view, const char* title)
    {
        view.setWindowTitle(title);
        view.SetEventSink(m_host.get());
        for (size_t i = 0; i < m_host->docs.size(); ++i) {
            // Each item starts at page 1; the selection test reads back page 2 after one click on
            // the next arrow.
            view.AddItem(1, static_cast<double>(i), m_host->docs[i].pages, 1);
        }
        // Room for four cells across and two down, with some pixels to spare for frame and scroll
        // bar. The ten documents then fall into rows of four: 3 ends the first row, and 6 is in
        // the second.
        view.resize(4 * view.mfGetCellWidth() + 30, 2 * view.mfGetCellHeight() + 60);
        showActive(view);
    }
    // The folder's documents in a report list of that width, shown.
    void showReport(CQRVKOXLVImageList& list, const char* title, int width)
    {
        list.setWindowTitle(title);
        list.SetEventSink(m_host.get());
        for (size_t i = 0; i < m_host->docs.size(); ++i) {
            list.AddItem(1, static_cast<double>(i));
        }
        list.resize(width, 300);
        showActive(list);
    }
    // The keywords in an editable icon list of eight rows, shown.
    static void showKeywords(CQRVKOXILIconListBox& list, KeywordHost& host, const char* title)
    {
        list.setWindowTitle(title);
        list.SetEventSink(&host);
        list.SetEditable(VARIANT_TRUE);
        for (size_t i = 0; i < host.names.size(); ++i) {
            // The keywords go in with id1 = 2, the documents with 1, so a call such as DoLabelEdit
            // has to name 2 on this list to find its item.
            list.AddItem(2, static_cast<double>(i));
        }
        list.resize(220, 8 * list.mfGetCellHeight());
        showActive(list);
    }

    // Declared before the host and so destroyed after it: the files are there as long as the host
    // that reads them.
    QTemporaryDir m_dir;
    std::unique_ptr<FolderHost> m_host;
};

TEST_F(ItemViewsDesktop, TheThumbnailViewShowsPagesSelectionAndARenameInProgress)
{
    CQRVKOXIVImageView view;
    showThumbnails(view, "Thumbnail view");
    QWidget* client = view.viewport();
    // Clicks aim at the middle of the picture, not of the cell. The item's rectangle is read anew
    // at each call, so it fits the layout of that moment.
    const auto centreOf = [&](int index) {
        return view.mfGetPictureBox(view.mfGetItems()[static_cast<size_t>(index)].rcItem).ToQRect().center();
    };
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, centreOf(1));
    // The 400 ms wait before the press keeps two clicks from being taken for a double click, which
    // could start something other than a selection.
    QTest::mouseClick(client, Qt::LeftButton, Qt::ShiftModifier, centreOf(2), 400);
    QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, centreOf(5), 400);
    // The plain click selects 1, the Shift click extends the selection to 2, and the Ctrl click
    // adds 5: three items.
    EXPECT_EQ(view.GetSelectedCount(), 3);
    // The next arrow of the three-page scan, clicked once: page 2 of 3.
    const CRect first = view.mfGetItems()[0].rcItem;
    // The selection has to survive this click, as the pixel check below still expects item 2 to be
    // filled.
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, view.mfGetNextArrow(first).ToQRect().center(),
                      400);
    int32_t pages = 0;
    int32_t shown = 0;
    view.GetItemPropertys(1, 0, pages, shown);
    EXPECT_EQ(shown, 2);
    // The focused view: the selected cells filled, the others outlined.
    const QImage selection = screenOf(client);
    MfSaveShot(selection, "thumbnail-view-selection.png");
    const CRect selected = view.mfGetItems()[2].rcItem;
    const COLORREF frame = MfTranslateColor(view.GetSelectedFrameColor());
    // When the frame colour equals the background, a fill in it could not be seen, and black is
    // expected instead. With both white, for example, the test looks for 0.
    const COLORREF expectedFill = frame == MfTranslateColor(view.GetBackColor()) ? 0u : frame;
    // The same offset is sampled in both cells. Item 2 is in the selection and must have the fill
    // colour there, while item 3, which no click touched, must not.
    EXPECT_EQ(MfQColorToColorRef(selection.pixelColor(selected.left + 15, selected.top + 60)), expectedFill);
    const CRect plain = view.mfGetItems()[3].rcItem;
    EXPECT_NE(MfQColorToColorRef(selection.pixelColor(plain.left + 15, plain.top + 60)), expectedFill);

    view.DoLabelEdit(1, 6);
    MfSettleScreen();
    // An assertion, not an expectation, because the next lines use the editor and would crash on
    // null.
    ASSERT_NE(view.mfGetEditor(), nullptr);
    view.mfGetEditor()->setText("Rental contract signed 2026");
    // Moves the caret to the end without selecting, so the shot shows the new name unmarked.
    view.mfGetEditor()->end(false);
    MfSaveShot(screenOf(client), "thumbnail-view-rename.png");
    // The editor over the name, inside the window.
    const QRect editor = view.mfGetEditor()->geometry();
    EXPECT_TRUE(client->rect().contains(editor.topLeft())) << editor.x() << "," << editor.y();
    // The name box is worked out from the item's current rectangle, so this compares the editor
    // with the layout as it is now, not with a fixed position.
    EXPECT_EQ(editor.topLeft(), view.mfGetNameBoxOf(view.mfGetItems()[6].rcItem).ToQRect().topLeft());
    // This is the editor's own mfEnd, not QLineEdit's end used above, which only moves the caret.
    view.mfGetEditor()->mfEnd(false);
}

TEST_F(ItemViewsDesktop, TheIconListShowsKeywordsSelectionAndARenameInProgress)
{
    // Declared before the list, so it is destroyed after it and the list's pointer to the host
    // stays good to the end.
    KeywordHost host;
    CQRVKOXILIconListBox list;
    showKeywords(list, host, "Keywords");
    QWidget* client = list.viewport();
    const auto rowCentre = [&](int index) {
        return list.mfGetItems()[static_cast<size_t>(index)].rcItem.ToQRect().center();
    };
    QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, rowCentre(3), 400);
    // Row 1 comes from the plain click and row 3 from the Ctrl click, which adds to the selection
    // and does not replace it.
    EXPECT_EQ(list.GetSelectedCount(), 2);
    list.DoLabelEdit(2, 5);
    MfSettleScreen();
    ASSERT_NE(list.mfGetEditor(), nullptr);
    list.mfGetEditor()->setText("Bank statements 2026");
    list.mfGetEditor()->end(false);
    const QImage shot = screenOf(client);
    MfSaveShot(shot, "icon-list.png");
    // The icons are in their boxes, and the editor opened over the name box of the sixth row.
    const CRect icon = list.mfGetIconBox(list.mfGetItems()[0].rcItem);
    // The point lies on the label's fill, clear of both the hole around l + 5 and the outline, so
    // smoothing does not tint it. In a 16-pixel box at 0,0 it is (8, 11), while the label's fill
    // reaches down to 12.
    EXPECT_EQ(shot.pixelColor(icon.left + 8, (icon.top + icon.bottom) / 2 + 3), QColor(230, 170, 40));
    EXPECT_EQ(list.mfGetEditor()->pos(),
              list.mfGetNameBoxOf(list.mfGetItems()[5].rcItem).ToQRect().topLeft());
    list.mfGetEditor()->mfEnd(false);
}

TEST_F(ItemViewsDesktop, TheReportListShowsTheDocumentsSelectionAndARenameInProgress)
{
    CQRVKOXLVImageList list;
    showReport(list, "Report list", 780);
    // Rows 1 and 3 are selected by call, not by mouse. Row 6 is then edited without joining them,
    // because the list's DoLabelEdit moves the current cell without touching the selection.
    list.SelectItem(1, 1, VARIANT_TRUE);
    list.SelectItem(1, 3, VARIANT_TRUE);
    list.DoLabelEdit(1, 6);
    MfSettleScreen();
    // The item view makes this editor itself, so it is looked up among the view's children, at any
    // depth.
    auto* editor = list.mfGetList()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Rental contract signed.tif");
    editor->end(false);
    // With the caret at the end and nothing selected, the text is appended; right after opening, a
    // selected name would have been replaced.
    editor->insert(" 2026");
    const QImage shot = screenOf(&list);
    MfSaveShot(shot, "report-list.png");
    // The name column shows the file names alone, and the editor lies over the seventh row's name.
    CQRVKOXLVListView* view = list.mfGetList();
    // The host gave a full path for this row, so the bare file name proves that the folders were
    // cut off.
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Invoice 2026-03 Stadtwerke.tif");
    const QRect row = view->visualRect(view->model()->index(6, 0));
    EXPECT_TRUE(row.contains(editor->geometry().center()));
    // Qt's item delegates take Escape as giving up the edit, so the typed name is not committed.
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(ItemViewsDesktop, AFileDraggedOverEachItemViewHighlightsTheItemUnderTheMouse)
{
    const std::unique_ptr<QMimeData> files = draggedFiles(QDir(m_dir.path()));
    const auto cellOf = [](const CQRVKOXShareViewCtlBase& view, int index) {
        CRect cell = view.mfGetItems()[static_cast<size_t>(index)].rcItem;
        // Item rectangles are in the coordinates of the scrolled content. Taking off the vertical
        // scroll position turns them into those of the viewport, which the drag events and shots
        // use.
        cell.OffsetRect(0, -view.mfGetScrollPos(1));
        return cell.ToQRect();
    };
    {
        CQRVKOXIVImageView view;
        showThumbnails(view, "Thumbnail view, a file dragged over");
        // Shot before the drag, so that any difference from the next one comes from the drag.
        const QImage before = screenOf(view.viewport());
        const QRect target = cellOf(view, 5);
        EXPECT_EQ(MfDragOver(view.viewport(), target.center(), *files), Qt::MoveAction);
        const QImage during = screenOf(view.viewport());
        MfSaveShot(during, "thumbnail-view-drop-target.png");
        EXPECT_EQ(view.mfGetDropItem().id2, 5);
        // A quarter of the cell has to change: for one of 100 by 120 pixels, more than 3000. A
        // thin frame round the cell would not be enough.
        EXPECT_GT(changedIn(before, during, target), target.width() * target.height() / 4)
            << "the target's cell shows the highlight";
        EXPECT_EQ(changedIn(before, during, cellOf(view, 4)), 0) << "its neighbour does not";
        QDragLeaveEvent leave;
        // The leave event ends the drag while the view still exists, before the block destroys it
        // and the next control is shown.
        QApplication::sendEvent(view.viewport(), &leave);
    }
    {
        KeywordHost host;
        CQRVKOXILIconListBox list;
        showKeywords(list, host, "Icon list, a file dragged over");
        const QImage before = screenOf(list.viewport());
        const QRect target = cellOf(list, 3);
        // The keyword host answers with a copy, so a move here would mean that the host's effect
        // was not passed on.
        EXPECT_EQ(MfDragOver(list.viewport(), target.center(), *files), Qt::CopyAction);
        const QImage during = screenOf(list.viewport());
        MfSaveShot(during, "icon-list-drop-target.png");
        EXPECT_EQ(list.mfGetDropItem().id2, 3);
        // The halftone laid over the cell leaves white white: the name and the icon take it.
        EXPECT_GT(changedIn(before, during, target), 50);
        EXPECT_EQ(changedIn(before, during, cellOf(list, 2)), 0);
        QDragLeaveEvent leave;
        QApplication::sendEvent(list.viewport(), &leave);
    }
    {
        CQRVKOXLVImageList list;
        showReport(list, "Report list, a file dragged over", 780);
        CQRVKOXLVListView* view = list.mfGetList();
        const QImage before = screenOf(view->viewport());
        QRect target = view->visualRect(view->model()->index(4, 0));
        // visualRect covers the name column only, while the highlight is measured over the whole
        // row. The right edge of a QRect is inclusive, hence the width less 1.
        target.setRight(view->viewport()->width() - 1);
        EXPECT_EQ(MfDragOver(view->viewport(), target.center(), *files), Qt::MoveAction);
        const QImage during = screenOf(view->viewport());
        MfSaveShot(during, "report-list-drop-target.png");
        EXPECT_EQ(list.mfGetDropRow(), 4);
        EXPECT_GT(changedIn(before, during, target), target.width() * target.height() / 4);
        QRect neighbour = view->visualRect(view->model()->index(3, 0));
        neighbour.setRight(view->viewport()->width() - 1);
        // Not one pixel of the row above may change, so the highlight must keep to its own row.
        EXPECT_EQ(changedIn(before, during, neighbour), 0);
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
    }
}

TEST_F(ItemViewsDesktop, ALongNameEditedAtTheRightEdgeStaysInsideEachItemView)
{
    const QString longName = "Rental contract signed with the landlord in March 2026, all pages.tif";
    // The editor with its caret at the end of the long name lies inside the client area.
    const auto expectInside = [](QLineEdit* editor, QWidget* client, const char* what) {
        // Names the control in the messages, since the three blocks share these checks.
        SCOPED_TRACE(what);
        ASSERT_NE(editor, nullptr);
        // The geometry is in the coordinates of the editor's parent, so the check holds only with
        // the widget passed as client being that parent.
        const QRect box = editor->geometry();
        EXPECT_TRUE(client->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width();
        // Qt gives the caret rectangle relative to the editor; moving it by the editor's corner
        // puts it in client coordinates.
        const QRect caret =
            editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(box.topLeft());
        EXPECT_TRUE(client->rect().contains(caret.center())) << "the caret can be seen";
    };
    {
        CQRVKOXIVImageView view;
        showThumbnails(view, "Thumbnail view, editing at the right edge");
        view.DoLabelEdit(1, 3); // the last column
        MfSettleScreen();
        QLineEdit* editor = view.mfGetEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        // The old name is selected, so the first key replaces it. The text is typed key by key,
        // which lets the editor react to each character as it would for a user.
        QTest::keyClicks(editor, longName);
        MfSettleScreen();
        MfSaveShot(screenOf(view.viewport()), "thumbnail-view-rename-right-edge.png");
        expectInside(editor, view.viewport(), "thumbnail view");
        view.mfGetEditor()->mfEnd(false);
    }
    {
        KeywordHost host;
        CQRVKOXILIconListBox list;
        showKeywords(list, host, "Icon list, editing at the right edge");
        list.DoLabelEdit(2, 8);
        MfSettleScreen();
        QLineEdit* editor = list.mfGetEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, longName);
        MfSettleScreen();
        MfSaveShot(screenOf(list.viewport()), "icon-list-rename-right-edge.png");
        expectInside(editor, list.viewport(), "icon list");
        list.mfGetEditor()->mfEnd(false);
    }
    {
        CQRVKOXLVImageList list;
        showReport(list, "Report list, editing at the right edge", 420);
        CQRVKOXLVListView* view = list.mfGetList();
        // With a window 420 wide, a 700-pixel column runs far beyond the edge, so an editor as
        // wide as its cell would fail the check. The width is set before the edit starts, so that
        // the editor opens over the wide cell.
        view->header()->resizeSection(0, 700); // the name column reaches past the right edge
        list.DoLabelEdit(1, 6);
        MfSettleScreen();
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, longName);
        MfSettleScreen();
        MfSaveShot(screenOf(view->viewport()), "report-list-rename-right-edge.png");
        expectInside(editor, view->viewport(), "report list");
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}
