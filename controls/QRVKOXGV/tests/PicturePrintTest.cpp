// Printing into a PDF QPrinter, read back with pdftoppm: the page fitted and centred on the paper,
// turned by a quarter when page and paper differ in orientation, stretched to square pixels, printed
// in bands of 100 rows with the figures on them, and the current page back after any failure.
#include "controls/QRVKOXGV/tests/PicturePrinting.h"
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFileInfo>

namespace {

bool dark(QRgb c)
{
    return qGray(c) < 80;
}

bool reddish(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

// The colour at a fraction of the printed rectangle.
QRgb printedAt(const Printed& p, double fx, double fy)
{
    return p.page.pixel(static_cast<int>(p.printed.left() + fx * p.printed.width()),
                        static_cast<int>(p.printed.top() + fy * p.printed.height()));
}

// Records the bands printed, and fails on the band asked to.
class BandRecordingView : public CQRVKOXGVImageView
{
public:
    void mfPrintBand(CDC* pDC, const CRect& band, const CRect* bounds, QRVKIMImage* fullPage) override
    {
        bands.push_back(band);
        if (static_cast<int>(bands.size()) == failAt) {
            throw CMemoryException();
        }
        CQRVKOXGVImageView::mfPrintBand(pDC, band, bounds, fullPage);
    }
    std::vector<CRect> bands;
    int failAt = 0;
};

} // namespace

TEST_F(PictureViewTest, APageIsTurnedOntoPaperOfTheOtherOrientationAndNeverOntoSquarePaper)
{
    // The black quarter of the page (its top-left) lands in the quadrant given, as (column, row) of
    // the printed rectangle; a thick red line over the page's bottom-right quadrant lands opposite.
    struct Case
    {
        int width;
        int height;
        Paper paper;
        int blackColumn;
        int blackRow;
    };
    const Case cases[] = {
        {200, 300, Paper::Portrait, 0, 0},
        {300, 200, Paper::Landscape, 0, 0},
        // Landscape on portrait: a quarter turn left (270 degrees), the top-left goes to the bottom-left.
        {300, 200, Paper::Portrait, 0, 1},
        // Portrait on landscape: a quarter turn right (90 degrees), the top-left goes to the top-right.
        {200, 300, Paper::Landscape, 1, 0},
        {300, 200, Paper::Square, 0, 0},
        {200, 300, Paper::Square, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " paper " +
                                  std::to_string(static_cast<int>(c.paper));
        CQRVKOXGVImageView view;
        view.SetFileName(squarePage(c.width, c.height, 1, "turn.tif"));
        auto lines = std::make_unique<MCObCollection>();
        lines->mfAdd(figure(0, CRect(c.width / 2, c.height / 2, c.width, c.height), 0x0000FF, 9).release());
        view.SetDrawItems(lines.get());
        Printed p = printAndRender(view, path("turn") + QString::number(n++) + ".pdf", c.paper, {1});
        ASSERT_FALSE(p.page.isNull()) << label;
        p.printed = placement(p.page, c.width, c.height);
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 2; ++row) {
                const QRgb colour = printedAt(p, 0.25 + 0.5 * column, 0.25 + 0.5 * row);
                const bool black = column == c.blackColumn && row == c.blackRow;
                const bool red = column == 1 - c.blackColumn && row == 1 - c.blackRow;
                EXPECT_EQ(dark(colour), black) << label << " quadrant " << column << "," << row;
                EXPECT_EQ(reddish(colour), red) << label << " quadrant " << column << "," << row;
            }
        }
        // Outside the printed rectangle the paper stays white.
        const QRgb outside =
            p.printed.left() > 4 ? p.page.pixel(2, p.page.height() / 2) : p.page.pixel(p.page.width() / 2, 2);
        EXPECT_FALSE(dark(outside)) << label;
    }
}

TEST_F(PictureViewTest, AFaxPageIsPrintedStretchedToSquarePixels)
{
    CQRVKOXGVImageView view;
    view.SetFileName(faxPage());
    Printed p = printAndRender(view, path("fax.pdf"), Paper::Portrait, {1});
    ASSERT_FALSE(p.page.isNull());
    // 1728 x 2289 is portrait: not turned, fitted by the width of A4.
    p.printed = placement(p.page, kFaxWidth, kFaxShownHeight);
    EXPECT_TRUE(dark(printedAt(p, 0.25, 0.45)));
    EXPECT_FALSE(dark(printedAt(p, 0.25, 0.55)));
    EXPECT_FALSE(dark(printedAt(p, 0.75, 0.25)));
}

TEST_F(PictureViewTest, PrintFiguresReplaceTheShownOnesAndBandsJoinWithoutSeams)
{
    CQRVKOXGVImageView view;
    view.SetFileName(squarePage(400, 600, 8));
    auto shownFigures = std::make_unique<MCObCollection>();
    shownFigures->mfAdd(figure(0, CRect(0, 300, 200, 600), 0x00FF00, 9).release());
    view.SetDrawItems(shownFigures.get());
    auto printFigures = std::make_unique<MCObCollection>();
    printFigures->mfAdd(figure(0, CRect(200, 300, 400, 600), 0x0000FF, 9).release());
    view.SetPrintDrawItems(printFigures.get());
    Printed p = printAndRender(view, path("figures.pdf"), Paper::Portrait, {1});
    ASSERT_FALSE(p.page.isNull());
    p.printed = placement(p.page, 400, 600);
    EXPECT_TRUE(reddish(printedAt(p, 0.75, 0.75)));
    const QRgb bottomLeft = printedAt(p, 0.25, 0.75);
    EXPECT_FALSE(qGreen(bottomLeft) > 150 && qRed(bottomLeft) < 100) << "the shown figures were printed";
    // Down the black quarter, across the joins of its three bands, every pixel is black.
    const int x = static_cast<int>(p.printed.left() + 0.25 * p.printed.width());
    for (int y = static_cast<int>(p.printed.top()) + 2; y < p.printed.top() + 0.48 * p.printed.height();
         ++y) {
        ASSERT_TRUE(dark(p.page.pixel(x, y))) << "row " << y;
    }

    // Without print figures the shown ones are printed.
    view.SetPrintDrawItems(nullptr);
    Printed q = printAndRender(view, path("shown.pdf"), Paper::Portrait, {1});
    q.printed = p.printed;
    const QRgb green = printedAt(q, 0.25, 0.75);
    EXPECT_TRUE(qGreen(green) > 150 && qRed(green) < 100);
}

TEST_F(PictureViewTest, APageIsPrintedInBandsOfAHundredRowsAndABilevelOneWhole)
{
    const std::vector<CRect> bands = {CRect(0, 0, 120, 100), CRect(0, 100, 120, 200),
                                      CRect(0, 200, 120, 250)};
    {
        BandRecordingView grey;
        grey.SetFileName(squarePage(120, 250, 8));
        printAndRender(grey, path("bands.pdf"), Paper::Portrait, {1});
        EXPECT_EQ(grey.bands, bands);
    }
    {
        // With a figure on it a bilevel page needs colour, and so bands.
        BandRecordingView marked;
        marked.SetFileName(squarePage(120, 250));
        auto marks = figures({CRect(1, 1, 20, 20)});
        marked.SetDrawItems(marks.get());
        printAndRender(marked, path("marked.pdf"), Paper::Portrait, {1});
        EXPECT_EQ(marked.bands, bands);
    }
    BandRecordingView bilevel;
    bilevel.SetFileName(squarePage(120, 250));
    printAndRender(bilevel, path("whole.pdf"), Paper::Portrait, {1});
    EXPECT_EQ(bilevel.bands, std::vector<CRect>{CRect(0, 0, 120, 250)});
}

namespace {

struct ListedImage
{
    QString type;
    int width = 0;
    int height = 0;
    int bpc = 0;
    QString encoding;
};

// The images of a PDF as pdfimages lists them.
std::vector<ListedImage> listedImages(const QString& pdf)
{
    std::vector<ListedImage> images;
    const QStringList lines = MfRunChecker("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(' ');
        if (f.size() >= 9) {
            images.push_back({f[2], f[3].toInt(), f[4].toInt(), f[7].toInt(), f[8]});
        }
    }
    return images;
}

} // namespace

TEST_F(PictureViewTest, ABilevelPagePrintsAsOneBilevelImageInItsOwnBlackAndWhite)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        bool minIsBlack;
        Paper paper;
        int blackColumn;
        int blackRow;
    };
    // An A4 scan at 200 dpi, the same written black-is-zero, and a landscape page turned onto
    // portrait paper (its top-left quarter goes to the bottom-left).
    const Case cases[] = {{"a4.tif", 1654, 2339, false, Paper::Portrait, 0, 0},
                          {"a4-black-is-zero.tif", 1654, 2339, true, Paper::Portrait, 0, 0},
                          {"landscape.tif", 2339, 1654, false, Paper::Portrait, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffPageLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.compression = 4;
        layout.xdpi = layout.ydpi = 200;
        layout.minIsBlack = c.minIsBlack;
        ASSERT_TRUE(MfWriteTestTiff(path(c.name), {layout}));
        CQRVKOXGVImageView view;
        view.SetFileName(CString::FromQString(path(c.name)));
        const QString pdf = path(c.name) + ".pdf";
        const QtMessages messages;
        Printed p = printAndRender(view, pdf, c.paper, {1});
        ASSERT_FALSE(p.page.isNull());
        EXPECT_TRUE(messages.Containing("QPainter").isEmpty())
            << messages.Containing("QPainter").join('\n').toStdString();

        const std::vector<ListedImage> images = listedImages(pdf);
        ASSERT_EQ(images.size(), 1u) << "one image for the whole page";
        EXPECT_EQ(images[0].bpc, 1);
        EXPECT_NE(images[0].encoding, "jpeg");
        EXPECT_EQ(std::max(images[0].width, images[0].height), 2339);
        // A few kilobytes of G4 print as tens of kilobytes, not hundreds.
        EXPECT_LT(QFileInfo(pdf).size(), 64 * 1024);

        p.printed = placement(p.page, c.width, c.height);
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 2; ++row) {
                const bool black = column == c.blackColumn && row == c.blackRow;
                EXPECT_EQ(dark(printedAt(p, 0.25 + 0.5 * column, 0.25 + 0.5 * row)), black)
                    << "quadrant " << column << "," << row;
            }
        }
    }
}

TEST_F(PictureViewTest, TheCurrentPageIsBackAfterAFailedPrintAndNothingIsReported)
{
    BandRecordingView view;
    view.SetFileName(threePages());
    show(view, 200, 200);
    auto marks = figures({CRect(1, 1, 20, 20)});
    view.SetDrawItems(marks.get());
    TestPrompter().Clear();

    view.failAt = 1;
    printAndRender(view, path("failed.pdf"), Paper::Portrait, {3});
    EXPECT_EQ(view.bands.size(), 1u) << "the failing band was reached";
    EXPECT_EQ(view.GetImagePage(), 1);
    EXPECT_EQ(view.mfGetImageObject()->m_Bitmap.Width(), 64) << "the image object is back on page 1";

    // A page that cannot be taken fails in preparing and printing alike, and leaves the page too.
    view.failAt = 0;
    view.SetImagePage(2);
    printAndRender(view, path("nopage.pdf"), Paper::Portrait, {7});
    EXPECT_EQ(view.GetImagePage(), 2);
    EXPECT_EQ(view.mfGetImageObject()->m_Bitmap.Width(), 80);
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());

    // Printing other pages leaves the shown one as it was.
    view.bands.clear();
    printAndRender(view, path("others.pdf"), Paper::Portrait, {1, 3});
    EXPECT_EQ(view.GetImagePage(), 2);
    EXPECT_EQ(view.mfGetImageObject()->m_Bitmap.Width(), 80);
    EXPECT_EQ(view.GetDrawItems()->mfGetEntry(), 1);
}

TEST_F(PictureViewTest, AControlWithoutAFilePrintsNothing)
{
    CQRVKOXGVImageView view;
    Printed p = printAndRender(view, path("none.pdf"), Paper::Portrait, {1});
    ASSERT_FALSE(p.page.isNull());
    EXPECT_FALSE(dark(p.page.pixel(p.page.width() / 4, p.page.height() / 4)));
}
