// Figures drawn into a QImage through the drawing context, checked pixel by pixel.
#include "COMDLL/tests/CollectionTestArchive.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/tests/FigureTestSupport.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The literal does not fit an int32_t, so the cast keeps its bit pattern. Tests below set the low
// bits for a pen style, as in 0x80000001 for a dashed line.
constexpr int32_t kLine = static_cast<int32_t>(0x80000000u);

// Runs draw on a fresh white page, in page pixels, with the clip rectangle handed to CDC covering
// the whole page. The painter is ended before the image is returned, so the page is no longer
// being painted on when the caller reads it.
QImage Paint(int width, int height, const std::function<void(CDC*)>& draw)
{
    QImage page = WhitePage(width, height);
    QPainter painter(&page);
    CDC dc(&painter, false, CRect(0, 0, width, height));
    draw(&dc);
    painter.end();
    return page;
}

// The rows of column x that carry ink, as one run; -1, -1 when none.
std::pair<int, int> InkRun(const QImage& image, int x)
{
    // Anything but pure white counts as ink. Gaps between first and last go unseen here, so a
    // caller that needs a solid run must also compare its length with InkInColumn.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != qRgb(255, 255, 255)) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    return {first, last};
}

struct WidthCase
{
    int width;
    double zoom;
    int across; // pixels across the band, at least
    int most;   // and at most
};

TEST(FigureDraw, WideLinesAreBandsOfOnePixelLines)
{
    // The band should be about width times zoom pixels across, never less than one, with room for
    // one extra line. Width 4 at zoom 2 gives 8 or 9, while width 5 at zoom 0.1 comes to half a
    // pixel and must still show as exactly one.
    const WidthCase cases[] = {
        {1, 1.0, 1, 1}, {5, 1.0, 5, 6},  {2, 1.0, 2, 3}, {5, 0.1, 1, 1},
        {9, 0.1, 1, 1}, {10, 0.1, 1, 1}, {4, 2.0, 8, 9},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " zoom " << c.zoom);
        // Dividing by the zoom puts the line at the same place on the page in each case. At zoom
        // 0.1 the start is (100, 500), which draws at (10, 50), so column 100 always crosses the
        // middle of the line.
        const CPoint a = CPoint(static_cast<int>(10 / c.zoom), static_cast<int>(50 / c.zoom));
        const CPoint b = CPoint(static_cast<int>(190 / c.zoom), static_cast<int>(50 / c.zoom));
        const auto line = MakeFigure(kLine, CRect(a.x, a.y, b.x, b.y), RGB(0, 0, 0), c.width);
        const QImage page = Paint(200, 100, [&](CDC* dc) { line->mfDraw(dc, nullptr, c.zoom, CPoint()); });
        const auto [first, last] = InkRun(page, 100);
        // Without ink InkRun gives -1 and -1, and the length worked out from those is 1, which
        // would fit the range of a one-pixel line. The case stops here instead.
        ASSERT_GE(first, 0);
        EXPECT_EQ(InkInColumn(page, 100), last - first + 1) << "one solid band";
        EXPECT_GE(last - first + 1, c.across);
        EXPECT_LE(last - first + 1, c.most);
    }
}

TEST(FigureDraw, SteepAndDiagonalWideLinesKeepTheirWidth)
{
    // A vertical line is measured along a row, because its width lies in x.
    const auto steep = MakeFigure(kLine, CRect(100, 10, 100, 190), RGB(0, 0, 0), 5);
    const QImage up = Paint(200, 200, [&](CDC* dc) { steep->mfDraw(dc, nullptr, 1.0, CPoint()); });
    EXPECT_GE(InkInRow(up, 100), 5);
    EXPECT_LE(InkInRow(up, 100), 6);
    const auto diagonal = MakeFigure(kLine, CRect(10, 10, 190, 190), RGB(0, 0, 0), 5);
    const QImage across = Paint(200, 200, [&](CDC* dc) { diagonal->mfDraw(dc, nullptr, 1.0, CPoint()); });
    // The parallel lines step along the axis the band's edges are further apart on: w + 1 of them.
    EXPECT_EQ(InkInColumn(across, 100), 6);
}

TEST(FigureDraw, DashPatternKeepsItsSizeOnWideLines)
{
    // The two lines differ only in pen width, so the thin one can serve as the pattern for each
    // row of the wide one.
    const auto thin = MakeFigure(static_cast<int32_t>(0x80000001u), CRect(0, 50, 200, 50), RGB(0, 0, 0), 1);
    const auto wide = MakeFigure(static_cast<int32_t>(0x80000001u), CRect(0, 50, 200, 50), RGB(0, 0, 0), 5);
    const QImage one = Paint(200, 100, [&](CDC* dc) { thin->mfDraw(dc, nullptr, 1.0, CPoint()); });
    const QImage five = Paint(200, 100, [&](CDC* dc) { wide->mfDraw(dc, nullptr, 1.0, CPoint()); });
    const int dashed = InkInRow(one, 50);
    // Of 200 pixels, more than 20 and fewer than 180 must be inked. This rules out an empty row
    // and a solid line, either of which would make the comparison below pass without any dashes.
    ASSERT_GT(dashed, 20);
    ASSERT_LT(dashed, 180) << "the thin line is dashed";
    // Finds the first column where the thin line has ink. The height of the wide band has to be
    // measured in such a column, as a column in a gap would give no run at all.
    int inked = 0;
    while (inked < 200 && one.pixel(inked, 50) == qRgb(255, 255, 255)) {
        ++inked;
    }
    const auto [first, last] = InkRun(five, inked);
    ASSERT_GE(last - first + 1, 5);
    // Each row of the band must match the thin line pixel for pixel, so dashes may neither grow
    // with the pen nor shift from one row to the next.
    for (int y = first; y <= last; ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(five.pixel(x, y), one.pixel(x, 50)) << "x " << x;
        }
    }
}

TEST(FigureDraw, ColoursAndPlacement)
{
    // Red stays red on the page (COLORREF is blue-green-red), and origin and zoom place the line.
    const auto line = MakeFigure(kLine, CRect(10, 10, 40, 10), RGB(255, 0, 0), 1);
    // A point lands at zoom times its coordinates plus the origin. The start (10, 10) goes to (70,
    // 50) and the end (40, 10) to (130, 50), so ink covers x 70 to 129, which is 60 pixels.
    const QImage page = Paint(200, 100, [&](CDC* dc) { line->mfDraw(dc, nullptr, 2.0, CPoint(50, 30)); });
    EXPECT_EQ(page.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(70, 50), qRgb(255, 0, 0));
    // Zoom alone, without the origin, would start the line here.
    EXPECT_EQ(page.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(InkInRow(page, 50), 60) << "the end pixel is left out";

    auto frame = std::make_unique<QRVKIDDrawRect>(0);
    frame->mfSetRect(CRect(10, 10, 50, 30));
    frame->mfSetColor(RGB(0, 0, 255));
    const QImage boxed = Paint(100, 100, [&](CDC* dc) { frame->mfDraw(dc, nullptr, 1.0, CPoint()); });
    EXPECT_EQ(boxed.pixel(10, 20), qRgb(0, 0, 255));
    EXPECT_EQ(boxed.pixel(30, 10), qRgb(0, 0, 255));
    EXPECT_EQ(boxed.pixel(30, 20), qRgb(255, 255, 255)) << "a frame is not filled";

    ArchiveBytesBuilder b;
    // The stored fields run in order: kind, rectangle, line width, line colour, fill colour,
    // filled flag, start, end, pen style, selected. Here the line is black, the fill green and the
    // flag 1.
    b.newClass("QRVKIDDrawRect", 1).u32(0).u32(10).u32(10).u32(50).u32(30).u32(1);
    b.u32(RGB(0, 0, 0)).u32(RGB(0, 255, 0)).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    const auto filled = ArchiveLoad<QRVKIDDrawfigure>(b.bytes());
    const QImage box = Paint(100, 100, [&](CDC* dc) { filled->mfDraw(dc, nullptr, 1.0, CPoint()); });
    // The inside takes the fill colour, while the border keeps the line colour and is not covered
    // by the fill.
    EXPECT_EQ(box.pixel(30, 20), qRgb(0, 255, 0));
    EXPECT_EQ(box.pixel(10, 20), qRgb(0, 0, 0));
}

TEST(FigureDraw, DegenerateFiguresDrawNothing)
{
    // Start and end are the same point, so even a pen of 5 must leave no blot. The rectangle after
    // it has a width of 40 but no height.
    const auto dot = MakeFigure(kLine, CRect(20, 20, 20, 20), 0, 5);
    auto flat = std::make_unique<QRVKIDDrawRect>(0);
    flat->mfSetRect(CRect(10, 10, 50, 10));
    const QImage page = Paint(100, 100, [&](CDC* dc) {
        dot->mfDraw(dc, nullptr, 1.0, CPoint());
        flat->mfDraw(dc, nullptr, 1.0, CPoint());
    });
    EXPECT_EQ(page, WhitePage(100, 100));
}

TEST(FigureDraw, HostileWidthDrawsOnlyWhatShows)
{
    // A stored width of 2^31 - 1 must neither overflow nor draw two billion lines.
    const auto line = MakeFigure(kLine, CRect(0, 50, 100, 50), 0, INT32_MAX);
    // At zoom 4 the line itself sits at y = 200, below the 100-pixel page. Column 50 can only be
    // inked from top to bottom by the width of the band, cut to what the page shows.
    const QImage page = Paint(100, 100, [&](CDC* dc) { line->mfDraw(dc, nullptr, 4.0, CPoint()); });
    EXPECT_EQ(InkInColumn(page, 50), 100);

    auto frame = std::make_unique<QRVKIDDrawRect>(0);
    // The width of this rectangle, right less left, is already too large for an int before zoom 4
    // is applied. Drawing must still return, and the hit test must answer 0.
    frame->mfSetRect(CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    frame->mfSetLineWidth(INT32_MAX);
    const QImage framed = Paint(100, 100, [&](CDC* dc) { frame->mfDraw(dc, nullptr, 4.0, CPoint(50, 50)); });
    EXPECT_EQ(frame->mfHitTest(CPoint(50, 50), CPoint(), 4.0), 0);
}

TEST(FigureDraw, TrackingOutlineTwiceRestoresThePicture)
{
    auto frame = std::make_unique<QRVKIDDrawRect>(0);
    frame->mfSetRect(CRect(5, 5, 90, 90));
    ArchiveBytesBuilder b;
    b.newClass("QRVKIDDrawRect", 1).u32(0).u32(10).u32(10).u32(50).u32(30).u32(1);
    b.u32(RGB(0, 0, 0)).u32(RGB(0, 255, 0)).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    const auto filled = ArchiveLoad<QRVKIDDrawfigure>(b.bytes());
    const auto line = MakeFigure(kLine, CRect(0, 0, 80, 60), RGB(200, 10, 10), 3);

    QImage page = WhitePage(100, 100);
    {
        QPainter painter(&page);
        CDC dc(&painter, false, CRect(0, 0, 100, 100));
        frame->mfDraw(&dc, nullptr, 1.0, CPoint());
    }
    // QImage shares its pixels until one of the copies is written to, so later painting on page
    // leaves this picture unchanged.
    const QImage before = page;
    // Each figure comes with a pixel its outline must touch: the left edge at x = 20 for the
    // frame, the inside for the filled box, and for the line (35, 30), halfway from (0, 0) to the
    // tracked point (70, 60). All three are white beforehand.
    const struct
    {
        QRVKIDDrawfigure* figure;
        QPoint outlined;
    } outlines[] = {{frame.get(), {20, 40}}, {filled.get(), {40, 40}}, {line.get(), {35, 30}}};
    for (const auto& [figure, outlined] : outlines) {
        QPainter painter(&page);
        CDC dc(&painter, false, CRect(0, 0, 100, 100));
        figure->mfDrawTrackImage(&dc, nullptr, CRect(20, 20, 70, 60), CRect(), CPoint(70, 60), CPoint(0, 0),
                                 1.0, CPoint());
        painter.end();
        EXPECT_NE(page, before) << "the outline shows";
        EXPECT_EQ(page.pixel(outlined), qRgb(255 ^ 0x80, 255 ^ 0x80, 255 ^ 0x80)) << "in exclusive-or grey";
        // The same painter is started again because dc was built on it. Qt resets a painter's
        // settings in begin, so the second outline cannot rely on a mode left set by the first.
        painter.begin(&page);
        figure->mfDrawTrackImage(&dc, nullptr, CRect(20, 20, 70, 60), CRect(), CPoint(70, 60), CPoint(0, 0),
                                 1.0, CPoint());
        painter.end();
        // Applying exclusive-or twice gives back the old value: 255 becomes 127 and then 255
        // again. The next figure in the loop also needs this clean page to start from.
        EXPECT_EQ(page, before);
    }
    // Drawing the outline leaves the figure as it was, its own fill colour included.
    EXPECT_EQ(filled->mfGetFillColor(), RGB(0, 255, 0));
    EXPECT_EQ(filled->mfGetColor(), RGB(0, 0, 0));
    EXPECT_EQ(filled->mfGetRect(), CRect(10, 10, 50, 30));
    EXPECT_EQ(line->mfGetEndPoint(), CPoint(80, 60));
}

} // namespace

namespace {

TEST(FigureDraw, SelectionBandInvertsAndRestores)
{
    QImage page = WhitePage(100, 100);
    {
        QPainter painter(&page);
        CDC dc(&painter, false, CRect(0, 0, 100, 100));
        QRVKIDDrawfigure::mfDrawSelectImage(&dc, CRect(10, 10, 50, 50), CRect());
    }
    // Inverting white gives black, and the whole inside of the band is inverted, not just its
    // border.
    EXPECT_EQ(page.pixel(30, 30), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(48, 48), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(50, 30), qRgb(255, 255, 255)) << "right edge excluded";
    EXPECT_EQ(page.pixel(30, 50), qRgb(255, 255, 255)) << "bottom edge excluded";
    {
        // A new painter and context draw the same band again, so the white page can only come back
        // from the pixels themselves and not from anything remembered between the calls.
        QPainter painter(&page);
        CDC dc(&painter, false, CRect(0, 0, 100, 100));
        QRVKIDDrawfigure::mfDrawSelectImage(&dc, CRect(10, 10, 50, 50), CRect());
    }
    EXPECT_EQ(page, WhitePage(100, 100));
}

} // namespace

namespace {

TEST(FigureDraw, DragImageIsMovedByTheDragOffset)
{
    const auto line = MakeFigure(static_cast<int32_t>(0x80000000u), CRect(10, 10, 60, 10), RGB(0, 0, 0), 1);
    auto frame = std::make_unique<QRVKIDDrawRect>(0);
    frame->mfSetRect(CRect(50, 40, 10, 20)); // unnormalised: the drag outline normalises a copy
    const QImage page = Paint(200, 100, [&](CDC* dc) {
        // The move is the second point less the first, (25, 15) - (5, 5) = (20, 10). It counts in
        // window pixels and is not multiplied by the zoom of 2.
        line->mfDrawDragImage(dc, CPoint(5, 5), 2.0, CPoint(25, 15));
        frame->mfDrawDragImage(dc, CPoint(0, 0), 1.0, CPoint(100, 0));
    });
    // The line at zoom 2 runs from (20, 20) to (120, 20), moved by (20, 10).
    EXPECT_EQ(page.pixel(40, 30), qRgb(0, 0, 0));
    // The moved line ends at x = 140, and as the end pixel is left out, 139 is the last one with
    // ink.
    EXPECT_EQ(page.pixel(139, 30), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(110, 30), qRgb(0, 0, 0)) << "frame's left edge at 10 + 100";
    EXPECT_EQ(frame->mfGetRect(), CRect(10, 20, 50, 40));
}

} // namespace
