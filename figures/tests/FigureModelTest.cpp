// The factory by kind, accessors, scaling, clone and the out-of-paper tests.
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/QRVKIDModule.h"
#include "figures/tests/FigureTestSupport.h"
#include "platform/mfc/ColorRef.h"

#include <gtest/gtest.h>

namespace {

struct FactoryCase
{
    int32_t kind;
    const CRuntimeClass* cls;
    int style;
};

// Kinds 1 and 2 make an image, all others here a line. With the top bit set, the low bits become
// the line's style, so 0x80000004 gives style 4; without it the style is 0, even for 0x7FFFFFFF.
TEST(FigureFactory, KindDecidesClassAndStyle)
{
    const FactoryCase cases[] = {
        {1, RUNTIME_CLASS(QRVKIDDrawImage), 0},
        {2, RUNTIME_CLASS(QRVKIDDrawImage), 0},
        {static_cast<int32_t>(0x80000000u), RUNTIME_CLASS(QRVKIDDrawLine), 0},
        {static_cast<int32_t>(0x80000001u), RUNTIME_CLASS(QRVKIDDrawLine), 1},
        {static_cast<int32_t>(0x80000002u), RUNTIME_CLASS(QRVKIDDrawLine), 2},
        {static_cast<int32_t>(0x80000004u), RUNTIME_CLASS(QRVKIDDrawLine), 4},
        {0, RUNTIME_CLASS(QRVKIDDrawLine), 0},
        {3, RUNTIME_CLASS(QRVKIDDrawLine), 0},
        {0x7FFFFFFF, RUNTIME_CLASS(QRVKIDDrawLine), 0},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The rectangle is given with its corners reversed, to show that the start and end points
        // keep the order of the call. The file name goes to every kind, but only an image keeps
        // it; the file is not needed for this.
        const auto figure = MakeFigure(c.kind, CRect(30, 40, 10, 20), RGB(1, 2, 3), 4, "/stamps/a.png");
        ASSERT_TRUE(figure);
        EXPECT_EQ(figure->GetRuntimeClass(), c.cls);
        EXPECT_EQ(figure->mfGetKind(), c.kind);
        EXPECT_EQ(figure->mfGetStyle(), c.style);
        EXPECT_EQ(figure->mfGetStartPoint(), CPoint(30, 40));
        EXPECT_EQ(figure->mfGetEndPoint(), CPoint(10, 20));
        EXPECT_EQ(figure->mfGetColor(), RGB(1, 2, 3));
        EXPECT_EQ(figure->mfGetFillColor(), RGB(1, 2, 3));
        EXPECT_EQ(figure->mfGetLineWidth(), 4);
        EXPECT_EQ(figure->mfGetHitHandle(), QRVKID_HANDLE_NONE);
        const bool image = c.cls == RUNTIME_CLASS(QRVKIDDrawImage);
        EXPECT_EQ(figure->mfGetFileName(), image ? CString("/stamps/a.png") : CString());
        EXPECT_EQ(figure->mfRectCheck(), image ? 1 : 0);
        EXPECT_EQ(figure->mfIsText(), 0);
        EXPECT_EQ(figure->mfIsFigure(), 1);
    }
}

TEST(FigureFactory, LineRectIsItsPointsRectangleNormalises)
{
    const auto line = MakeFigure(static_cast<int32_t>(0x80000002u), CRect(30, 40, 10, 20));
    // The factory stores the normalised rectangle; a line's rectangle reads back as its points.
    EXPECT_EQ(line->mfGetRect(), CRect(30, 40, 10, 20));
    QRVKIDDrawRect rect(0);
    // Unlike the line, a rectangle figure sorts its sides: 50 and 10 become left 10 and right 50,
    // and 60 and 20 become top 20 and bottom 60.
    rect.mfSetRect(CRect(50, 60, 10, 20));
    EXPECT_EQ(rect.mfGetRect(), CRect(10, 20, 50, 60));
}

TEST(FigureFactory, ColorReturnsPreviousAndSetsBoth)
{
    QRVKIDDrawRect rect(0);
    // The setter hands back the value it replaces, so the first call also shows that a new
    // figure's colour is 0. mfSetStyle works the same way.
    EXPECT_EQ(rect.mfSetColor(RGB(255, 0, 0)), 0u);
    EXPECT_EQ(rect.mfSetColor(RGB(0, 0, 255)), RGB(255, 0, 0));
    EXPECT_EQ(rect.mfGetFillColor(), RGB(0, 0, 255));
    EXPECT_EQ(rect.mfSetStyle(3), 0);
    EXPECT_EQ(rect.mfSetStyle(1), 3);
}

TEST(FigureFactory, ColorRefToQColorKeepsRedAndBlueApart)
{
    // A COLORREF holds red in its lowest byte and blue in its third, the reverse of Qt's QRgb.
    // Passing one on as the other without conversion would swap red and blue.
    EXPECT_EQ(RGB(255, 0, 0), 0x000000FFu);
    const QColor red = MfColorRefToQColor(RGB(255, 0, 0));
    EXPECT_EQ(red.red(), 255);
    EXPECT_EQ(red.blue(), 0);
    const QColor blue = MfColorRefToQColor(0x00FF0000u);
    EXPECT_EQ(blue.red(), 0);
    EXPECT_EQ(blue.blue(), 255);
    EXPECT_EQ(MfQColorToColorRef(QColor(10, 20, 30)), RGB(10, 20, 30));
}

TEST(FigureFactory, ModuleFindsItsClasses)
{
    EXPECT_TRUE(MfInitQRVKID());
}

TEST(FigureScaling, TruncatesTowardZeroAndSaturates)
{
    QRVKIDDrawRect f(0);
    // 3 * 0.5 is 1.5 and becomes 1, and -1.5 becomes -1. Rounding down would give -2 and shift
    // figures with negative coordinates by one.
    EXPECT_EQ(f.mfScaleMultiple(CPoint(3, -3), 0.5), CPoint(1, -1));
    EXPECT_EQ(f.mfScaleDivide(CPoint(7, -7), 2.0), CPoint(3, -3));
    EXPECT_EQ(f.mfScaleDivide(CSize(7, 9), 2.0), CSize(3, 4));
    EXPECT_EQ(f.mfScaleMultiple(CSize(7, 9), 1.5), CSize(10, 13));
    EXPECT_EQ(f.mfScaleMultiple(CRect(-3, 3, 5, -5), 0.5), CRect(-1, 1, 2, -2));
    EXPECT_EQ(f.mfScaleDivide(CRect(-3, 3, 5, -5), 2.0), CRect(-1, 1, 2, -2));
    // A hostile stored value cannot overflow a scaled coordinate.
    const CPoint huge = f.mfScaleMultiple(CPoint(INT32_MAX, INT32_MIN), 4.0);
    // INT32_MAX * 4 is far outside 32 bits, so the result stops at 2^29 on either side. Two such
    // values can still be added or subtracted without overflow.
    EXPECT_EQ(huge, CPoint(1 << 29, -(1 << 29)));
    // Dividing by a zoom of 0 gives infinity, and converting that to an integer is undefined in
    // C++. The limit has to be applied while the value is still a double.
    EXPECT_EQ(f.mfScaleDivide(CPoint(5, 5), 0.0), CPoint(1 << 29, 1 << 29));
}

TEST(FigureClone, CopiesStoredMembersAndResetsHitHandle)
{
    const auto stamp = MakeFigure(2, CRect(10, 20, 30, 40), RGB(9, 8, 7), 3, "/stamps/approved.png");
    stamp->mfSetSelectcon(1);
    stamp->mfSetStyle(2);
    // Called for its side effect: the figure remembers the handle it hit. The ASSERT after it
    // makes sure there is something to reset, or the clone's check would prove nothing.
    stamp->mfHitHandle(CPoint(10, 20), CPoint(), 1.0);
    ASSERT_EQ(stamp->mfGetHitHandle(), QRVKID_HANDLE_TOPLEFT);
    // mfClone returns a raw pointer that the caller owns, hence the unique_ptr.
    const std::unique_ptr<QRVKIDDrawfigure> copy(stamp->mfClone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), stamp.get());
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(QRVKIDDrawImage));
    EXPECT_EQ(copy->mfGetHitHandle(), QRVKID_HANDLE_NONE);
    EXPECT_EQ(copy->mfGetKind(), 2);
    EXPECT_EQ(copy->mfGetRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(copy->mfGetStartPoint(), CPoint(10, 20));
    EXPECT_EQ(copy->mfGetEndPoint(), CPoint(30, 40));
    EXPECT_EQ(copy->mfGetColor(), RGB(9, 8, 7));
    EXPECT_EQ(copy->mfGetLineWidth(), 3);
    EXPECT_EQ(copy->mfGetStyle(), 2);
    EXPECT_EQ(copy->mfGetSelectcon(), 1);
    EXPECT_EQ(copy->mfGetFileName(), CString("/stamps/approved.png"));
}

struct PaperCase
{
    const char* what;
    CPoint start;
    CPoint end;
    bool readRect; // mfGetRect of a line leaves its rectangle unnormalised
    bool out;
};

TEST(FigurePaper, CountAndDeleteAgreeOnEveryFigure)
{
    // With this size the paper covers 0 to 49 both ways. A figure counts as out only when no part
    // of it reaches the paper, so one that starts at x 50 is out and one from 40 to 70 is not.
    const CSize paper(50, 50);
    // The lines from corner to corner start and end off the paper but cross it, so testing the end
    // points alone would be wrong. The horizontal line's rectangle has no height, and a plain
    // rectangle intersection would call it empty and lose the line.
    const PaperCase cases[] = {
        {"inside", {10, 10}, {20, 20}, false, false},
        {"beyond the bottom right", {60, 60}, {80, 90}, false, true},
        {"across the edge", {40, 40}, {70, 70}, false, false},
        {"left of the paper", {-30, 10}, {-1, 20}, false, true},
        {"on the right edge, which is outside", {50, 10}, {60, 20}, false, true},
        {"across, top-right to bottom-left", {70, -10}, {-10, 70}, true, false},
        {"across, bottom-left to top-right", {-10, 70}, {70, -10}, true, false},
        {"horizontal line on the paper", {-10, 20}, {70, 20}, true, false},
        {"unnormalised and outside", {90, 80}, {60, 55}, true, true},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* line =
            MakeFigure(static_cast<int32_t>(0x80000000u), CRect(c.start.x, c.start.y, c.end.x, c.end.y))
                .release();
        if (c.readRect) {
            // Called only for what it does to the line's stored rectangle; the result is not
            // needed. The paper tests must then cope with a left side greater than the right.
            line->mfGetRect();
        }
        auto* keep = MakeFigure(0, CRect(1, 1, 5, 5)).release();
        // The list owns both figures from here. Once the line has been deleted as out of the paper
        // its pointer dangles, so only keep is compared below.
        const auto list = MakeList(keep, line);
        EXPECT_EQ(QRVKIDDrawfigure::MfCheckFigureOutofPaper(list.get(), paper), c.out ? 1 : 0);
        QRVKIDDrawfigure::MfDeleteFigureOutofPaper(list.get(), paper);
        // Fatal, because the next line reads the first entry and needs the list to have one.
        ASSERT_EQ(list->mfGetEntry(), c.out ? 1 : 2);
        EXPECT_EQ((*list)[0], keep);
    }
}

TEST(FigurePaper, RectangleBeyondSmallPaperCounts)
{
    QRVKIDDrawRect* far = new QRVKIDDrawRect(0);
    far->mfSetRect(CRect(10, 10, 20, 20));
    QRVKIDDrawRect* edge = new QRVKIDDrawRect(0);
    edge->mfSetRect(CRect(3, 3, 20, 20));
    const auto list = MakeList(far, edge);
    // On 5 by 5 paper the figure at 10 is wholly outside, while the one at 3 still covers a
    // corner. A null list gives 0.
    EXPECT_EQ(QRVKIDDrawfigure::MfCheckFigureOutofPaper(list.get(), CSize(5, 5)), 1);
    EXPECT_EQ(QRVKIDDrawfigure::MfCheckFigureOutofPaper(nullptr, CSize(5, 5)), 0);
    QRVKIDDrawfigure::MfDeleteFigureOutofPaper(list.get(), CSize(5, 5));
    ASSERT_EQ(list->mfGetEntry(), 1);
    EXPECT_EQ((*list)[0], edge);
}

} // namespace
