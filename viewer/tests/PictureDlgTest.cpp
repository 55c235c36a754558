// The picture dialog over a real managed folder: figures drawn with the mouse become the page's
// markers in the folder database when the page is left, an unchanged page writes nothing, a store
// that fails keeps the page and its figures, and printing puts each page's markers on its paper.
#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "platform/imagekit/ImageKit.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ScriptedPrompter.h"
#include "viewer/CQRVKDWView.h"
#include "viewer/QRVKDWPictureDlg.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/tests/ViewerFixture.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPrinter>
#include <QRandomGenerator>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

namespace {

// Draws on pages with simulated mouse strokes and follows the figures into T_MARKER, onto paper
// and back to the screen. Leaving a page is what stores its figures, so the tests turn pages with
// mfGoToPage and then compare the table with what the dialog shows. Some tests use the dialog
// alone, others the view that creates it and asks it before closing. Failures are made by renaming
// the marker table and mended by renaming it back. The last two tests compare screen pixels with a
// separate decode and button icons with their style.
class PictureDlgTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        QRVKDWDocumentLoader::MfLoadMembers(tiff("pages.tif", 3), m_space, m_files);
        ASSERT_EQ(m_files.mfGetEntry(), 1);
    }
    QRVKDI_T_File* file() { return static_cast<QRVKDI_T_File*>(m_files[0]); }

    // The size is fixed because the strokes are given as points in the dialog. Running the events
    // lets the layout settle before the first stroke.
    void show(QRVKDWPictureDlg& dialog)
    {
        dialog.resize(700, 560);
        dialog.show();
        QCoreApplication::processEvents();
    }

    // GetDrawItems hands over a collection that the caller owns, and a null one counts as no
    // figures.
    static int figuresShown(QRVKDWPictureDlg& dialog)
    {
        const std::unique_ptr<MCObCollection> figures = dialog.mfGetPictureView()->GetDrawItems();
        return figures ? figures->mfGetEntry() : 0;
    }

    // Gives one entry for each stored figure, holding its page number as text: one figure on page
    // 1 and two on page 2 read as "1", "2", "2".
    std::vector<std::string> markerPages() const
    {
        return column("SELECT NUM_PAGE FROM T_MARKER ORDER BY NUM_PAGE");
    }

    QRVKDIDirSpacePtr m_space;
    MCObCollection m_files;
};

} // namespace

TEST_F(PictureDlgTest, MarkersSurvivePageOneToTwoToOneInTheDatabase)
{
    QRVKDWPictureDlg dialog(nullptr);
    // The file is set before mfCreate, an order kept wherever a test here builds the dialog
    // itself.
    dialog.mfSetFile(file());
    dialog.mfCreate();
    show(dialog);
    EXPECT_EQ(dialog.mfGetPage(), 1);
    EXPECT_EQ(dialog.mfGetPictureView()->GetImageMaxPage(), 3);

    MfDrawLine(dialog, QPoint(200, 150), QPoint(400, 300));
    ASSERT_EQ(figuresShown(dialog), 1);
    dialog.mfGoToPage(2);
    EXPECT_EQ(dialog.mfGetPage(), 2);
    EXPECT_EQ(markerPages(), std::vector<std::string>{"1"});
    EXPECT_EQ(figuresShown(dialog), 0) << "page 2 has no markers yet";

    MfDrawLine(dialog, QPoint(250, 200), QPoint(300, 350));
    MfDrawLine(dialog, QPoint(220, 260), QPoint(420, 260));
    dialog.mfGoToPage(1);
    // Going back has stored both lines of page 2 beside the row of page 1, and the single figure
    // now shown on page 1 was read back from the database.
    EXPECT_EQ(markerPages(), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(figuresShown(dialog), 1);
    dialog.mfGoToPage(2);
    EXPECT_EQ(figuresShown(dialog), 2);

    // Deleting every figure of a page stores that it has none.
    dialog.mfOnCommand(ID_DELETE_ALL_MARKER);
    // The command empties the page in the dialog; the two rows of page 2 go when the page is left,
    // which takes the table from 1, 2, 2 to 1.
    dialog.mfGoToPage(1);
    EXPECT_EQ(markerPages(), std::vector<std::string>{"1"});
}

TEST_F(PictureDlgTest, AnUnchangedPageWritesNothing)
{
    QRVKDWPictureDlg dialog(nullptr);
    dialog.mfSetFile(file());
    dialog.mfCreate();
    show(dialog);
    MfDrawLine(dialog, QPoint(200, 150), QPoint(400, 300));
    dialog.mfGoToPage(2);
    // Taken after the turn to page 2 has stored the line, so that write is not counted. The turns
    // that follow pass over pages with and without markers.
    const uint32_t before = changeCounter();
    dialog.mfGoToPage(3);
    dialog.mfGoToPage(1);
    dialog.mfGoToPage(2);
    // A return of 1 also covers having nothing to store; 0 is kept for a store that failed.
    EXPECT_EQ(dialog.mfSaveMarkers(), 1);
    // Rewriting the same rows would leave the page list below unchanged, so the counter is what
    // shows that no write took place.
    EXPECT_EQ(changeCounter(), before);
    EXPECT_EQ(markerPages(), std::vector<std::string>{"1"});
}

TEST_F(PictureDlgTest, AStoreFailureKeepsThePageAndItsFigures)
{
    QRVKDWPictureDlg dialog(nullptr);
    dialog.mfSetFile(file());
    dialog.mfCreate();
    show(dialog);
    MfDrawLine(dialog, QPoint(200, 150), QPoint(400, 300));

    // Another program has broken the folder database under the viewer.
    MfSql(database(), "ALTER TABLE T_MARKER RENAME TO T_MARKER_AWAY");
    // The store comes before the turn. If the page changed first, the figure would be gone from
    // the screen with no row to bring it back.
    dialog.mfGoToPage(2);
    EXPECT_EQ(dialog.mfGetPage(), 1) << "the page with the unstored figure stays";
    EXPECT_EQ(figuresShown(dialog), 1);
    EXPECT_TRUE(dialog.mfHasUnsavedMarkers());
    EXPECT_EQ(dialog.mfSaveMarkers(), 0);
    ASSERT_FALSE(TestPrompter().Shown().empty()) << "the failure is shown";

    // Mended, the same figures are stored on the next try.
    MfSql(database(), "ALTER TABLE T_MARKER_AWAY RENAME TO T_MARKER");
    // Nothing is drawn again here: the row can only come from the figure the dialog kept through
    // the failed tries.
    dialog.mfGoToPage(2);
    EXPECT_EQ(dialog.mfGetPage(), 2);
    EXPECT_EQ(markerPages(), std::vector<std::string>{"1"});
}

TEST_F(PictureDlgTest, LeavingTheDocumentAsksTheViewAndAFailedStoreKeepsIt)
{
    CQRVKDWView view;
    view.resize(700, 560);
    view.show();
    // The view builds the picture dialog itself when it is told of a new current file, so the
    // dialog can be fetched only after this call.
    view.mfOnNotifyChangeCurrentFile(0, 0, file());
    QRVKDWPictureDlg* dialog = view.mfGetPictureDlg();
    ASSERT_NE(dialog, nullptr);
    MfDrawLine(*dialog, QPoint(200, 150), QPoint(400, 300));
    MfSql(database(), "ALTER TABLE T_MARKER RENAME TO T_MARKER_AWAY");
    EXPECT_EQ(view.mfOnNotifySaveOLEFile(0, 0), 0);
    // Closing asks; No keeps the window, Yes gives the figures up.
    // Each try shows the failure (OK), then asks.
    TestPrompter().PlanAnswers({IDOK, IDNO, IDOK, IDYES});
    // Uses the first two planned answers, OK for the failure and No for the question; the next
    // call uses OK and Yes.
    EXPECT_FALSE(view.mfQueryClose());
    EXPECT_TRUE(view.mfQueryClose());
    MfSql(database(), "ALTER TABLE T_MARKER_AWAY RENAME TO T_MARKER");
    // The Yes only allowed the window to close. The dialog still holds the line, so with the table
    // back the same figure is stored as the row of page 1.
    EXPECT_EQ(view.mfOnNotifySaveOLEFile(0, 0), 1);
    EXPECT_EQ(markerPages(), std::vector<std::string>{"1"});
}

TEST_F(PictureDlgTest, PrintingPutsTheStoredMarkersOnTheirPagesAndTheShownOnesOnTheShownPage)
{
    CQRVKDWView view;
    view.resize(700, 560);
    view.show();
    view.mfOnNotifyChangeCurrentFile(0, 0, file());
    QRVKDWPictureDlg* dialog = view.mfGetPictureDlg();
    ASSERT_NE(dialog, nullptr);
    // A red line stored on page 2 and a red line on page 1 not stored yet; page 3 has none.
    dialog->mfGoToPage(2);
    MfDrawLine(*dialog, QPoint(150, 150), QPoint(500, 350), 10);
    // Leaving page 2 stores its line. The next line stays unsaved because page 1 is not left
    // again, which the check of the table confirms before printing.
    dialog->mfGoToPage(1);
    MfDrawLine(*dialog, QPoint(150, 350), QPoint(500, 150), 10);
    ASSERT_EQ(markerPages(), std::vector<std::string>{"2"});

    const CString output = path("printed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output.ToQString());
    // Replaces the resolution that HighResolution chose, which keeps the printed pages small
    // enough to render quickly.
    printer.setResolution(150);
    {
        // Collects Qt's messages while it lives, so the printing has to happen inside this block.
        const QtMessages messages;
        ASSERT_TRUE(view.mfPrintPicture(printer));
        // The painter's states balance: no "saved states" or "Unbalanced save/restore" warning.
        EXPECT_TRUE(messages.Containing("QPainter").isEmpty())
            << messages.Containing("QPainter").join('\n').toStdString();
    }

    const auto redShare = [](const QImage& page) {
        long red = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                // A pixel is red when its red exceeds the larger of green and blue by more than
                // 60. Pure red scores 255 and counts, grey scores 0, and (200, 150, 140) scores 50
                // and does not.
                red += qRed(p) - std::max(qGreen(p), qBlue(p)) > 60;
            }
        }
        return double(red) / (double(page.width()) * page.height());
    };
    for (int page = 1; page <= 3; ++page) {
        // Pages are counted from 1 here, and the last argument is the resolution of the rendering.
        const QImage rendered = MfPdftoppm(output, page, 60);
        if (const QByteArray shots = qgetenv("QRVK_SHOT_DIR"); !shots.isEmpty()) {
            rendered.save(QString::fromLocal8Bit(shots) + QString("/printed-%1.png").arg(page));
        }
        ASSERT_FALSE(rendered.isNull()) << "page " << page;
        if (page == 3) {
            EXPECT_EQ(redShare(rendered), 0) << "page 3 has no marker";
        } else {
            // The limit is a share of the whole page: a rendering of 500 by 700 pixels needs more
            // than 175 red ones, so a few stray pixels do not pass for a line.
            EXPECT_GT(redShare(rendered), 0.0005) << "page " << page << " shows its marker";
        }
    }
}

namespace {

// A 1-bit page of word blocks and scattered dots, different for every seed.
struct_LEAD_Bitmap scannedPage(int width, int height, quint32 seed)
{
    struct_LEAD_Bitmap page;
    // One bit for each pixel, used as an index into the colour table: 0 is white and 1 is black,
    // so fill(0) gives a blank sheet.
    page.image = QImage(width, height, QImage::Format_Mono);
    page.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.image.fill(0);
    // A fixed seed gives the same page in every run, so a difference found once can be found
    // again.
    QRandomGenerator rng(seed);
    // Rows of blocks start 41 lines apart and are 22 high, leaving 19 blank lines. The margin of
    // 30 keeps the last row inside the image.
    for (int y = 100; y + 30 < height; y += 41) {
        // The step is in the body because each block has its own width, from 20 to 139, followed
        // by a gap of 15.
        for (int x = 80; x + 40 < width;) {
            const int w = 20 + static_cast<int>(rng.bounded(120));
            for (int row = y; row < y + 22; ++row) {
                // The cut at the right edge is needed: on a page 1700 wide a block may start at
                // 1659 and be 139 wide, which would reach 1798.
                for (int col = x; col < std::min(x + w, width); ++col) {
                    page.image.setPixel(col, row, 1);
                }
            }
            x += w + 15;
        }
    }
    for (int i = 0; i < 5000; ++i) {
        page.image.setPixel(static_cast<int>(rng.bounded(width)), static_cast<int>(rng.bounded(height)), 1);
    }
    // These fields stand beside the image and have to agree with it. At 200 dots an inch, 1700 by
    // 2200 pixels make a page of 8.5 by 11 inches.
    page.BitsPerPixel = 1;
    page.XResolution = 200;
    page.YResolution = 200;
    return page;
}

} // namespace

TEST_F(PictureDlgTest, EachPageOfAG4FileShowsTheBareDecodesPixels)
{
    const CString scan = path("scan.tif");
    for (int page = 0; page < 2; ++page) {
        // The first page starts the file and the second is added to it. Seeds 70 and 71 make the
        // pages differ, so showing the wrong one could not pass.
        ASSERT_EQ(ImageKit::Save(scan.GetString(), scannedPage(1700, 2200, 70 + page), FILE_TIF_G4, 0, 0,
                                 page == 0 ? SAVEFILE_NEW : SAVEFILE_APPEND),
                  SUCCESS);
    }
    MCObCollection files;
    QRVKDWDocumentLoader::MfLoadMembers(scan, m_space, files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    QRVKDWPictureDlg dialog(nullptr);
    dialog.mfSetFile(static_cast<QRVKDI_T_File*>(files[0]));
    dialog.mfCreate();
    show(dialog);
    for (const int page : {1, 2}) {
        // Page 1 is checked as the dialog opened it and page 2 after a turn, so both ways of
        // bringing up a page are compared.
        if (page != dialog.mfGetPage()) {
            dialog.mfGoToPage(page);
        }
        QCoreApplication::processEvents();
        IQRVKOXGV& view = *dialog.mfGetPictureView();
        const double zoom = view.GetZoom();
        ASSERT_GT(zoom, 0.0);
        ASSERT_LT(zoom, 0.5) << "the page is shrunk to the window";
        // Both sides are cut down to whole pixels: a zoom of 0.25 gives 425 by 550. The decode has
        // to be resampled to the very size on screen, or no pixel would line up.
        const CSize size(static_cast<int>(1700 * zoom), static_cast<int>(2200 * zoom));
        // The bare decode: the page widened to 24 bits, made grey by Qt, resampled by the image layer.
        struct_LEAD_Bitmap bare;
        // The image layer counts pages from 0 and the dialog from 1.
        ASSERT_EQ(ImageKit::Load(scan.GetString(), bare, 24, nullptr, page - 1), SUCCESS);
        bare.image = bare.image.convertToFormat(QImage::Format_Grayscale8);
        bare.BitsPerPixel = 8;
        ASSERT_EQ(ImageKit::Resize(bare, size.cx, size.cy), SUCCESS);

        auto* area = qobject_cast<QAbstractScrollArea*>(view.GetWidget());
        ASSERT_NE(area, nullptr);
        // The viewport is taken and not the whole widget, which leaves out scroll bars and the
        // border. In RGB32 a pixel can be compared directly with qRgb.
        const QImage screen = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The page's one-pixel black frame lies on its edge: the first black from the left in the
        // middle row, and from the top in the middle column.
        int left = 0;
        // The width is tested before the pixel is read. If no black is found, left ends at the
        // full width and the check below fails instead of the comparison reading outside the
        // image.
        while (left < screen.width() && screen.pixel(left, screen.height() / 2) != qRgb(0, 0, 0)) {
            ++left;
        }
        int top = 0;
        while (top < screen.height() && screen.pixel(screen.width() / 2, top) != qRgb(0, 0, 0)) {
            ++top;
        }
        ASSERT_LE(left + size.cx, screen.width()) << page;
        ASSERT_LE(top + size.cy, screen.height()) << page;
        int differing = 0;
        // Leaves out the outermost pixel on each side, where the black frame covers the page.
        for (int y = 1; y + 1 < size.cy; ++y) {
            for (int x = 1; x + 1 < size.cx; ++x) {
                const int grey = bare.image.constScanLine(y)[x];
                differing += screen.pixel(left + x, top + y) != qRgb(grey, grey, grey);
            }
        }
        EXPECT_EQ(differing, 0) << "page " << page;
    }
}

TEST_F(PictureDlgTest, TheNavigationButtonsShowTheirStylesIconsInEveryDialog)
{
    // The icons are kept on the style they came from: a dialog under another style gets that
    // style's own, and they go with the style.
    const std::unique_ptr<QStyle> other(QStyleFactory::create("Windows"));
    ASSERT_NE(other, nullptr);
    // The program's style comes twice so that the second dialog meets icons already kept, and then
    // another style follows. That style is declared outside the loop because setStyle does not
    // take ownership and the dialogs must not outlive it.
    for (QStyle* style : {QApplication::style(), QApplication::style(), other.get()}) {
        QRVKDWPictureDlg dialog(nullptr);
        // Set before mfCreate, so the buttons are made with this style in force.
        dialog.setStyle(style);
        dialog.mfSetFile(file());
        dialog.mfCreate();
        show(dialog);
        const struct
        {
            int id;
            QStyle::StandardPixmap icon;
        } buttons[] = {{QRVKDWPictureDlg::IDC_PREV, QStyle::SP_ArrowLeft},
                       {QRVKDWPictureDlg::IDC_FIRST, QStyle::SP_MediaSkipBackward}};
        for (const auto& b : buttons) {
            auto* button = dialog.findChild<QToolButton*>(QString::number(b.id));
            ASSERT_NE(button, nullptr) << b.id;
            ASSERT_FALSE(button->icon().isNull()) << b.id;
            // Icons cannot be compared directly, so both are drawn at 16 pixels and the images
            // compared.
            EXPECT_EQ(button->icon().pixmap(16).toImage(), style->standardIcon(b.icon).pixmap(16).toImage())
                << b.id;
        }
    }
}
