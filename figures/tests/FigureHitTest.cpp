// Hit areas, handles and the list functions that find figures under the mouse.
#include "COMDLL/tests/CollectionTestArchive.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/tests/FigureTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kHitLine = static_cast<int32_t>(0x80000000u);

// An unfilled rectangle, so hit tests on it answer near the border and not in the middle.
std::unique_ptr<QRVKIDDrawRect> Frame(CRect r, int width = 1)
{
    auto rect = std::make_unique<QRVKIDDrawRect>(0);
    rect->mfSetRect(r);
    rect->mfSetLineWidth(width);
    return rect;
}

// A filled rectangle: only a stored figure can say so.
std::unique_ptr<QRVKIDDrawfigure> FilledBox(CRect r)
{
    ArchiveBytesBuilder b;
    b.newClass("QRVKIDDrawRect", 1).u32(0).u32(r.left).u32(r.top).u32(r.right).u32(r.bottom).u32(1);
    // Line colour 0, fill colour 0xFF, then the 1 that marks the figure as filled. The six zeros
    // are start, end, pen style and selected.
    b.u32(0).u32(0xFF).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    return ArchiveLoad<QRVKIDDrawfigure>(b.bytes());
}

// Handles 151 to 158 run row by row from the top left corner to the bottom right, skipping the
// centre. 159 is the start of a line, 160 its end, and 161 means no handle.
struct HandleCase
{
    CPoint point;
    int handle;
};

TEST(FigureHandles, RectangleHandlesAtZoomOne)
{
    const auto rect = Frame(CRect(10, 10, 50, 30));
    // A handle reaches 3 pixels each way from its point. Around the corner (10, 10), both (7, 7)
    // and (13, 13) give 151, while (6, 10) and (14, 10) are 4 away and give 161.
    const HandleCase cases[] = {
        {{30, 10}, 152}, {{52, 32}, 158}, {{30, 20}, 161}, {{10, 10}, 151}, {{50, 10}, 153},
        {{10, 20}, 154}, {{50, 20}, 155}, {{10, 30}, 156}, {{30, 30}, 157}, {{7, 7}, 151},
        {{13, 13}, 151}, {{6, 10}, 161},  {{14, 10}, 161}, {{53, 33}, 158}, {{54, 30}, 161},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(rect->mfHitHandle(c.point, CPoint(), 1.0), c.handle);
        // The figure also remembers the last answer, and a miss overwrites it with 161.
        EXPECT_EQ(rect->mfGetHitHandle(), c.handle);
    }
}

TEST(FigureHandles, LineHandlesWithZoomAndOffset)
{
    const auto line = MakeFigure(kHitLine, CRect(10, 10, 100, 50));
    // Zoom 2 puts the start at (20, 20) and the end at (200, 100); the offset is subtracted.
    const CPoint offset(5, 5);
    // With the offset taken off, the start is at (15, 15) and the end at (195, 95). The reach
    // stays 3 window pixels at zoom 2: (18, 12) still hits, (19, 19) does not.
    const HandleCase cases[] = {
        {{15, 15}, 159}, {{18, 12}, 159}, {{195, 95}, 160}, {{100, 50}, 161}, {{19, 19}, 161},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(line->mfHitHandle(c.point, offset, 2.0), c.handle);
    }
}

TEST(FigureHandles, ListAnswersOnlyForOneSelectedFigure)
{
    // The plain pointers are kept to change the selection while the list holds the figures.
    auto* a = Frame(CRect(10, 10, 50, 30)).release();
    auto* b = Frame(CRect(10, 10, 50, 30)).release();
    const auto list = MakeList(a, b);
    // Both figures have a corner at (10, 10), but handles count only on a selected figure, and
    // neither is selected yet.
    EXPECT_EQ(QRVKIDDrawfigure::MfHitHandle(nullptr, list.get(), CPoint(10, 10), 1.0, CPoint()), 161);
    EXPECT_EQ(QRVKIDDrawfigure::MfGetSelectedFigure(list.get()), nullptr);
    b->mfSetSelectcon(1);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitHandle(nullptr, list.get(), CPoint(10, 10), 1.0, CPoint()), 151);
    EXPECT_EQ(QRVKIDDrawfigure::MfGetSelectedFigure(list.get()), b);
    // The origin moves the figures on the window.
    EXPECT_EQ(QRVKIDDrawfigure::MfHitHandle(nullptr, list.get(), CPoint(110, 60), 1.0, CPoint(100, 50)), 151);
    // With two selected there is no single figure to resize, so the answer goes back to 161 and a
    // null pointer.
    a->mfSetSelectcon(1);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitHandle(nullptr, list.get(), CPoint(10, 10), 1.0, CPoint()), 161);
    EXPECT_EQ(QRVKIDDrawfigure::MfGetSelectedFigure(list.get()), nullptr);
}

struct HitCase
{
    const char* what;
    CPoint point;
    bool hit;
};

TEST(FigureHitTest, FrameIsHitNearItsBorderOnly)
{
    const auto frame = Frame(CRect(10, 10, 50, 30));
    // Hits reach about 3 pixels to either side of the border. With the left edge at 10 and a pen
    // of 1, x = 13 is the last hit inside and 14 the first miss.
    const HitCase cases[] = {
        {"2 outside the left edge", {8, 20}, true},
        {"3 inside the left edge", {13, 20}, true},
        {"4 outside", {6, 20}, false},
        {"4 inside", {14, 20}, false},
        {"centre", {30, 20}, false},
        {"2 below the bottom", {30, 31}, true},
        {"3 outside the right edge is out", {53, 20}, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frame->mfHitTest(c.point, CPoint(), 1.0), c.hit ? 1 : 0);
    }
    // A wider pen widens the inner band, unzoomed.
    const auto wide = Frame(CRect(10, 10, 50, 30), 5);
    // The pen is 4 pixels wider than before, which moves the last hit inside from 13 to 17.
    EXPECT_EQ(wide->mfHitTest(CPoint(17, 20), CPoint(), 1.0), 1);
    EXPECT_EQ(wide->mfHitTest(CPoint(18, 20), CPoint(), 1.0), 0);
    const auto filled = FilledBox(CRect(10, 10, 50, 30));
    EXPECT_EQ(filled->mfHitTest(CPoint(30, 20), CPoint(), 1.0), 1);
    // The right edge itself lies outside the rectangle, and a filled box has no margin around it
    // as a frame does.
    EXPECT_EQ(filled->mfHitTest(CPoint(50, 20), CPoint(), 1.0), 0);
    const auto image = MakeFigure(2, CRect(10, 10, 50, 30), 0, 1, "/none.png");
    EXPECT_EQ(image->mfHitTest(CPoint(30, 20), CPoint(), 1.0), 1);
    EXPECT_EQ(image->mfHitTest(CPoint(9, 20), CPoint(), 1.0), 0);
}

struct LineHitCase
{
    CRect line;
    CPoint inside;
    CPoint outside;
};

TEST(FigureHitTest, LineBandIsThreePixelsEachSideInEveryDirection)
{
    // Each line passes (50, 5) or (5, 50), so the inside points are 2 pixels off and the outside
    // points 4. Swapped ends must give the same answers.
    const LineHitCase cases[] = {
        {{0, 0, 100, 10}, {50, 7}, {50, 9}}, {{100, 10, 0, 0}, {50, 7}, {50, 9}},
        {{0, 0, 10, 100}, {7, 50}, {9, 50}}, {{10, 100, 0, 0}, {7, 50}, {9, 50}},
        {{0, 10, 100, 0}, {50, 3}, {50, 1}},
    };
    for (const LineHitCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.line.left << "," << c.line.top << " to " << c.line.right << "," << c.line.bottom);
        // A pen of 20 would cover 10 pixels each side, yet the point 4 pixels off must miss: the
        // pen width plays no part in hitting a line.
        const auto line = MakeFigure(kHitLine, c.line, 0, 20);
        EXPECT_EQ(line->mfHitTest(c.inside, CPoint(), 1.0), 1);
        EXPECT_EQ(line->mfHitTest(c.outside, CPoint(), 1.0), 0);
    }
    const auto dot = MakeFigure(kHitLine, CRect(5, 5, 5, 5));
    // A line without length has no direction to lay a band along, so even its own point misses.
    EXPECT_EQ(dot->mfHitTest(CPoint(5, 5), CPoint(), 1.0), 0);
}

TEST(FigureHitTest, TopmostFigureWinsAndScrollCounts)
{
    // The boxes overlap from (20, 20) to (40, 40). The figure later in the list lies on top and
    // wins there.
    auto* below = FilledBox(CRect(0, 0, 40, 40)).release();
    auto* above = FilledBox(CRect(20, 20, 60, 60)).release();
    const auto list = MakeList(below, above);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(nullptr, list.get(), CPoint(30, 30), 1.0, CPoint()), above);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(nullptr, list.get(), CPoint(10, 10), 1.0, CPoint()), below);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(nullptr, list.get(), CPoint(70, 70), 1.0, CPoint()), nullptr);
    // Zoom 2 and an origin of (100, 50): figure (10, 10) shows at (120, 70).
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(nullptr, list.get(), CPoint(120, 70), 2.0, CPoint(100, 50)), below);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(nullptr, list.get(), CPoint(10, 10), 2.0, CPoint(100, 50)),
              nullptr);

    // A window scrolled by (30, 40) shows figure point (35, 45) at (5, 5).
    QScrollArea area;
    auto* content = new QWidget;
    content->resize(1000, 1000);
    area.setWidget(content);
    area.resize(200, 200);
    // Showing the area lays it out and gives the scroll bars their ranges. setValue limits a value
    // to the range, so 30 and 40 could be cut down without this.
    area.show();
    area.horizontalScrollBar()->setValue(30);
    area.verticalScrollBar()->setValue(40);
    EXPECT_EQ(QRVKIDDrawfigure::MfGetScrollPosition(area.viewport()), CPoint(30, 40));
    EXPECT_EQ(QRVKIDDrawfigure::MfGetScrollPosition(&area), CPoint(30, 40));
    // The content widget itself is what moves, so its own coordinates need no scroll correction.
    EXPECT_EQ(QRVKIDDrawfigure::MfGetScrollPosition(content), CPoint());
    // Window point (5, 5) plus the scroll is (35, 45), below the lower box's bottom at 40 but
    // inside the upper one. The next check lands on (65, 85), past both.
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(area.viewport(), list.get(), CPoint(5, 5), 1.0, CPoint()), above);
    EXPECT_EQ(QRVKIDDrawfigure::MfHitTest(area.viewport(), list.get(), CPoint(35, 45), 1.0, CPoint()),
              nullptr);
}

TEST(FigureSelect, BothCornersMustLieInTheBand)
{
    auto* inside = Frame(CRect(10, 10, 20, 20)).release();
    auto* across = Frame(CRect(10, 10, 60, 20)).release();
    auto* onEdge = Frame(CRect(10, 10, 50, 20)).release();
    // Selected beforehand to show that mfSelect also clears figures that fail the test.
    across->mfSetSelectcon(1);
    const auto list = MakeList(inside, across, onEdge);
    // The second figure's right side at 60 is outside the band. The third has its corner at (50,
    // 20), on the band's right edge, which does not count as inside.
    QRVKIDDrawfigure::mfSelect(nullptr, list.get(), CRect(0, 0, 50, 50), CPoint());
    EXPECT_EQ(inside->mfGetSelectcon(), 1);
    EXPECT_EQ(across->mfGetSelectcon(), 0);
    EXPECT_EQ(onEdge->mfGetSelectcon(), 0);
}

} // namespace
