/*
 * Holds the geometry, colours and selection common to the figures, and the static functions that
 * draw, hit-test, select, delete and read whole collections of them. Geometry is kept in unzoomed
 * page units: a window position is page × zoom + origin − scroll, and hit testing reverses the
 * last two terms with offset = scroll − origin. Collection walks first take a list of pointers
 * from figuresOf. The tracker and the rubber band run the mouse loops, with XOR or inverting
 * outlines that vanish when drawn a second time.
 */
#include "figures/QRVKIDDrawfigure.h"

#include "COMDLL/MCMemFile.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/QRVKIDFigureTracker.h"
#include "figures/QRVKIDRubberBand.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

#include <QAbstractScrollArea>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

IMPLEMENT_SERIAL(QRVKIDDrawfigure, CObject, 1)

namespace {

// The class is tested before the cast, so null and objects of other classes both come back as
// null.
QRVKIDDrawfigure* asFigure(CObject* item)
{
    return item && item->IsKindOf(RUNTIME_CLASS(QRVKIDDrawfigure)) ? static_cast<QRVKIDDrawfigure*>(item)
                                                                   : nullptr;
}

// Returns a snapshot of unowned pointers, which lets a caller remove figures while it loops. A
// null collection gives an empty list, and items that are not figures are left out.
std::vector<QRVKIDDrawfigure*> figuresOf(MCObCollection* figures)
{
    std::vector<QRVKIDDrawfigure*> found;
    if (!figures) {
        return found;
    }
    found.reserve(static_cast<size_t>(figures->mfGetEntry()));
    for (MCObIterator it(figures); !it.mfIsOver(); it.mfNext()) {
        if (QRVKIDDrawfigure* figure = asFigure(it.mfGetObject())) {
            found.push_back(figure);
        }
    }
    return found;
}

} // namespace

// The scaling functions end here, so their results stay within ±kMaxCoordinate. Truncation goes
// towards zero: 2.9 becomes 2 and −2.9 becomes −2.
int32_t QRVKIDDrawfigure::MfScaleValue(double value)
{
    // Clamping lets NaN through, and converting NaN to an integer is undefined, so it is handled
    // first.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double low = -kMaxCoordinate;
    constexpr double high = kMaxCoordinate;
    return static_cast<int32_t>(std::trunc(std::clamp(value, low, high)));
}

void QRVKIDDrawfigure::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // This order is the stored format, and the loading branch has to read the same fields in
        // the same order.
        ar << m_kind << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom << m_lineWidth
           << m_lineColor << m_fillColor << m_filled << m_startPoint.x << m_startPoint.y << m_endPoint.x
           << m_endPoint.y << m_penStyle << m_selected;
        return;
    }
    ar >> m_kind >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom >> m_lineWidth >>
        m_lineColor >> m_fillColor >> m_filled >> m_startPoint.x >> m_startPoint.y >> m_endPoint.x >>
        m_endPoint.y >> m_penStyle >> m_selected;
    // The hit handle is not archived, since it belongs to the last mouse test.
    m_hitHandle = QRVKID_HANDLE_NONE;
    // A page is far smaller than this: anything beyond is damage, and would overflow the geometry.
    const auto fits = [](int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    // The fields are already overwritten when this throws, so a figure that failed to load has to
    // be discarded. Values exactly at the limit pass.
    for (const int32_t v : {m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, m_startPoint.x,
                            m_startPoint.y, m_endPoint.x, m_endPoint.y, m_lineWidth}) {
        if (!fits(v)) {
            throw CArchiveException(CArchiveException::genericException);
        }
    }
}

// The base figure has no picture of its own, so the drawing methods do nothing until a derived
// class overrides them.
void QRVKIDDrawfigure::mfDraw(CDC*, QWidget*, double, CPoint)
{
}

void QRVKIDDrawfigure::mfDrawImage(CDC*, QWidget*, double, CPoint)
{
}

void QRVKIDDrawfigure::mfDrawDragImage(CDC*, CPoint, double, CPoint)
{
}

CRect& QRVKIDDrawfigure::mfGetRect()
{
    // The reference is to the member itself, so the caller sees ordered corners and can change the
    // figure through it.
    m_rect.NormalizeRect();
    return m_rect;
}

// Sets both colours but returns just the old line colour. A caller that wants to restore a
// different fill colour has to save it separately.
COLORREF QRVKIDDrawfigure::mfSetColor(COLORREF color)
{
    const COLORREF previous = m_lineColor;
    m_lineColor = color;
    m_fillColor = color;
    return previous;
}

int QRVKIDDrawfigure::mfTrackObject(QWidget* window, UINT flags, CPoint point, int handle, CRect, double zoom,
                                    CPoint origin)
{
    QRVKIDFigureTracker tracker(*this, window, flags, point, handle, zoom, origin);
    // Without a window there is no mouse loop to run, so the result is taken as if the button came
    // up at once.
    if (!window) {
        return tracker.mfButtonUp();
    }
    if (!tracker.mfRunModal()) {
        // The window went away before the button came up: nothing was tracked.
        return tracker.mfCancel();
    }
    return tracker.mfGetResult();
}

void QRVKIDDrawfigure::mfDrawTrackImage(CDC* dc, QWidget* window, CRect oldRect, CRect newRect, CPoint oldEnd,
                                        CPoint newEnd, double zoom, CPoint origin)
{
    // mfDrawImage reads its geometry from the members, so they are swapped for the old and new
    // positions and put back at the end.
    const CRect rect = m_rect;
    const CPoint start = m_startPoint;
    const CPoint end = m_endPoint;
    // The outline is drawn in the tracking colour; the figure's own fill colour must survive it.
    const COLORREF fill = m_fillColor;
    // XOR with the same colour twice restores the pixels: drawing the old outline again erases it,
    // and the new one then appears.
    const int rop = dc->SetROP2(R2_XORPEN);
    const COLORREF color = mfSetColor(0x808080);
    m_rect = oldRect;
    m_endPoint = oldEnd;
    mfDrawImage(dc, window, zoom, origin);
    m_rect = newRect;
    m_endPoint = newEnd;
    mfDrawImage(dc, window, zoom, origin);
    dc->SetROP2(rop);
    // This also writes the line colour into the fill colour, so the fill has to be restored after
    // it, not before.
    mfSetColor(color);
    m_fillColor = fill;
    m_endPoint = end;
    m_startPoint = start;
    m_rect = rect;
}

int QRVKIDDrawfigure::mfHitTest(CPoint point, CPoint offset, double zoom)
{
    QRegion region;
    mfGetRgn(&region, zoom);
    // The region is in zoomed page units, so the window point is moved into them. Point (60, 40)
    // with scroll (0, 100) and origin (10, 10) has offset (−10, 90) and is tested at (50, 130).
    return region.contains(QPoint(point.x + offset.x, point.y + offset.y)) ? 1 : 0;
}

int QRVKIDDrawfigure::mfHitHandle(CPoint point, CPoint offset, double zoom)
{
    CRect r = mfScaleMultiple(m_rect, zoom);
    // Here the rectangle moves into window coordinates instead of the point moving out of them,
    // hence the minus signs.
    r.OffsetRect(-offset.x, -offset.y);
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    const struct
    {
        int handle;
        int x;
        int y;
    } handles[] = {
        {QRVKID_HANDLE_TOPLEFT, r.left, r.top},   {QRVKID_HANDLE_TOP, midX, r.top},
        {QRVKID_HANDLE_TOPRIGHT, r.right, r.top}, {QRVKID_HANDLE_LEFT, r.left, midY},
        {QRVKID_HANDLE_RIGHT, r.right, midY},     {QRVKID_HANDLE_BOTTOMLEFT, r.left, r.bottom},
        {QRVKID_HANDLE_BOTTOM, midX, r.bottom},   {QRVKID_HANDLE_BOTTOMRIGHT, r.right, r.bottom},
    };
    m_hitHandle = QRVKID_HANDLE_NONE;
    // The first match wins, so where the handles of a tiny figure overlap, the earlier entry in
    // the table is taken.
    for (const auto& h : handles) {
        if (mfHitHandleTip(point, h.x, h.y)) {
            m_hitHandle = h.handle;
            break;
        }
    }
    return m_hitHandle;
}

int QRVKIDDrawfigure::mfHitHandleTip(CPoint point, int x, int y)
{
    // PtInRect leaves out the right and bottom edges, so + 4 makes the square symmetrical: around
    // 10 it accepts 7 to 13.
    return CRect(x - 3, y - 3, x + 4, y + 4).PtInRect(point) ? 1 : 0;
}

CSize QRVKIDDrawfigure::mfScaleMultiple(CSize size, double factor)
{
    return CSize(MfScaleValue(size.cx * factor), MfScaleValue(size.cy * factor));
}

// Each edge is scaled on its own, so figures that share an edge still share it. The width can
// differ from a scaled width: edges 1 and 2 at 1.5 become 1 and 3.
CRect QRVKIDDrawfigure::mfScaleMultiple(CRect rect, double factor)
{
    return CRect(MfScaleValue(rect.left * factor), MfScaleValue(rect.top * factor),
                 MfScaleValue(rect.right * factor), MfScaleValue(rect.bottom * factor));
}

CPoint QRVKIDDrawfigure::mfScaleMultiple(CPoint point, double factor)
{
    return CPoint(MfScaleValue(point.x * factor), MfScaleValue(point.y * factor));
}

// A zero factor gives an infinity, which is clamped to the coordinate limit, or NaN for 0 / 0,
// which becomes 0.
CSize QRVKIDDrawfigure::mfScaleDivide(CSize size, double factor)
{
    return CSize(MfScaleValue(size.cx / factor), MfScaleValue(size.cy / factor));
}

CRect QRVKIDDrawfigure::mfScaleDivide(CRect rect, double factor)
{
    return CRect(MfScaleValue(rect.left / factor), MfScaleValue(rect.top / factor),
                 MfScaleValue(rect.right / factor), MfScaleValue(rect.bottom / factor));
}

CPoint QRVKIDDrawfigure::mfScaleDivide(CPoint point, double factor)
{
    return CPoint(MfScaleValue(point.x / factor), MfScaleValue(point.y / factor));
}

// Copies by writing to an archive and reading back, so the clone has just what Serialize stores. A
// field missing there is lost, and an image figure decodes its file again. The caller owns the
// result.
QRVKIDDrawfigure* QRVKIDDrawfigure::mfClone()
{
    return static_cast<QRVKIDDrawfigure*>(MfArchiveCopy(*this).release());
}

int QRVKIDDrawfigure::mfSetStyle(int style)
{
    const int previous = m_penStyle;
    m_penStyle = style;
    return previous;
}

QRVKIDDrawfigure* QRVKIDDrawfigure::MfCreateDrawTool(int kind, const CRect* rect, COLORREF color,
                                                     int lineWidth, const char* fileName)
{
    std::unique_ptr<QRVKIDDrawfigure> figure;
    try {
        // The two image kinds become image figures, and every other kind becomes a line.
        if (kind == QRVKID_KIND_IMAGEMARKER || kind == QRVKID_KIND_STAMP) {
            figure = std::make_unique<QRVKIDDrawImage>(kind);
        } else {
            figure = std::make_unique<QRVKIDDrawLine>(kind);
            if (kind < 0) {
                // A negative kind carries the pen style in its low 31 bits: −2147483646 is
                // 0x80000002, which gives style 2.
                figure->mfSetStyle(static_cast<int>(static_cast<uint32_t>(kind) & 0x7FFFFFFFu));
            }
        }
    } catch (const std::bad_alloc&) {
        // Translated so that callers see running out of memory as the platform's own exception
        // type.
        throw CMemoryException();
    }
    CRect r = rect ? *rect : CRect();
    // The points are taken before the corners are ordered, so a line keeps its direction. From
    // (90, 10, 20, 50) it starts at (90, 10) and ends at (20, 50), while the rectangle becomes
    // (20, 10, 90, 50). A null rectangle gives zeros.
    figure->mfSetStartPoint(CPoint(r.left, r.top));
    figure->mfSetEndPoint(CPoint(r.right, r.bottom));
    r.NormalizeRect();
    figure->mfSetRect(r);
    figure->mfSetFileName(fileName);
    figure->mfSetColor(color);
    figure->mfSetLineWidth(lineWidth);
    // Ownership passes to the caller. Until here an exception in a setter frees the figure.
    return figure.release();
}

namespace {

// One test for counting and deleting: a figure is off the paper when what it covers does not meet
// the paper: a line its points' bounding box, any other figure its normalised rectangle. A
// zero-width or zero-height extent still covers its one row or column of pixels, so a straight
// line across the page is not taken for one beside it.
bool isOutOfPaper(QRVKIDDrawfigure& figure, CSize paper)
{
    // A line answers 0 to mfRectCheck, so its two points are used and not its stored rectangle.
    CRect extent = figure.mfRectCheck() ? figure.mfGetRect()
                                        : CRect(figure.mfGetStartPoint().x, figure.mfGetStartPoint().y,
                                                figure.mfGetEndPoint().x, figure.mfGetEndPoint().y);
    extent.NormalizeRect();
    // A level line at y = 50 gets the extent 50 to 51 and meets the paper. One at y = paper.cy
    // covers the row just past the edge and counts as off.
    if (extent.right == extent.left) {
        ++extent.right;
    }
    if (extent.bottom == extent.top) {
        ++extent.bottom;
    }
    CRect overlap;
    return !overlap.IntersectRect(extent, CRect(0, 0, paper.cx, paper.cy));
}

} // namespace

// Partly visible figures are not counted, and a null collection gives 0.
int QRVKIDDrawfigure::MfCheckFigureOutofPaper(MCObCollection* figures, CSize paper)
{
    int count = 0;
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        if (isOutOfPaper(*figure, paper)) {
            ++count;
        }
    }
    return count;
}

void QRVKIDDrawfigure::MfDeleteFigureOutofPaper(MCObCollection* figures, CSize paper)
{
    // The loop runs over the snapshot, so removing from the collection does not disturb it. The
    // pointer is not used again after the removal.
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        if (isOutOfPaper(*figure, paper)) {
            figures->mfRemove(figure, true);
        }
    }
}

void QRVKIDDrawfigure::MfDraw(CDC* dc, QWidget* window, MCObCollection* figures, double zoom, CPoint origin)
{
    // Collection order is drawing order, so later figures lie on top of earlier ones.
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        figure->mfDraw(dc, window, zoom, origin);
    }
}

QRVKIDDrawfigure* QRVKIDDrawfigure::MfHitTest(QWidget* window, MCObCollection* figures, CPoint point,
                                              double zoom, CPoint origin)
{
    const CPoint scroll = MfGetScrollPosition(window);
    const CPoint offset(scroll.x - origin.x, scroll.y - origin.y);
    const std::vector<QRVKIDDrawfigure*> list = figuresOf(figures);
    // Runs backwards through the drawing order, so that the topmost figure under the point is
    // found first.
    for (auto at = list.rbegin(); at != list.rend(); ++at) {
        if ((*at)->mfHitTest(point, offset, zoom)) {
            return *at;
        }
    }
    return nullptr;
}

int QRVKIDDrawfigure::MfHitHandle(QWidget* window, MCObCollection* figures, CPoint point, double zoom,
                                  CPoint origin)
{
    const CPoint scroll = MfGetScrollPosition(window);
    const CPoint offset(scroll.x - origin.x, scroll.y - origin.y);
    int selected = 0;
    int handle = QRVKID_HANDLE_NONE;
    // The loop has to reach the end, because a second selected figure cancels a handle already
    // found. Handles count just for a single selection.
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        if (figure->mfGetSelectcon()) {
            ++selected;
            if (figure->mfIsFigure()) {
                handle = figure->mfHitHandle(point, offset, zoom);
            }
        }
    }
    return selected == 1 ? handle : QRVKID_HANDLE_NONE;
}

QRVKIDDrawfigure* QRVKIDDrawfigure::MfGetSelectedFigure(MCObCollection* figures)
{
    QRVKIDDrawfigure* found = nullptr;
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        if (figure->mfGetSelectcon()) {
            // Null therefore means either no selection or more than one.
            if (found) {
                return nullptr;
            }
            found = figure;
        }
    }
    return found;
}

void QRVKIDDrawfigure::MfSelectFigures(QWidget* window, MCObCollection* figures, CPoint start, CPoint origin)
{
    // The band works on the collection from its own modal loop, so this call returns when that
    // loop has ended.
    QRVKIDRubberBand band(window, figures, start, origin);
    band.mfRunModal();
}

void QRVKIDDrawfigure::mfSelect(QWidget*, MCObCollection* figures, CRect rect, CPoint)
{
    for (QRVKIDDrawfigure* figure : figuresOf(figures)) {
        // Both corners have to lie inside, and PtInRect excludes the right and bottom edges: a
        // figure ending at 100 is not selected by a rectangle that also ends at 100. The
        // comparison uses m_rect as stored, so rect has to be in unzoomed page units.
        const bool inside =
            rect.PtInRect(figure->m_rect.TopLeft()) && rect.PtInRect(figure->m_rect.BottomRight());
        // Figures outside lose their selection, so each call replaces the previous selection.
        figure->mfSetSelectcon(inside ? 1 : 0);
    }
}

void QRVKIDDrawfigure::mfDrawSelectImage(CDC* dc, CRect a, CRect b)
{
    // Inverting twice restores the screen, so passing the last rectangle and the new one moves the
    // band. If both are equal, nothing changes.
    const int rop = dc->SetROP2(R2_NOT);
    const CPen pen = dc->SelectPen(CPen(PS_SOLID, 1, 0));
    const CBrush brush = dc->SelectBrush(CBrush::Solid(0));
    dc->Rectangle(a);
    dc->Rectangle(b);
    dc->SetROP2(rop);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);
}

CPoint QRVKIDDrawfigure::MfGetScrollPosition(const QWidget* window)
{
    if (!window) {
        return CPoint();
    }
    const auto* area = qobject_cast<const QAbstractScrollArea*>(window);
    if (!area) {
        // Painting often happens on the viewport, a child of the scroll area. Comparing with
        // viewport() keeps other children from being treated as scrolled. Any other widget counts
        // as unscrolled.
        const auto* parent = qobject_cast<const QAbstractScrollArea*>(window->parentWidget());
        if (parent && parent->viewport() == window) {
            area = parent;
        }
    }
    if (!area) {
        return CPoint();
    }
    return CPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}

void QRVKIDDrawfigure::MfAllowFigureClasses(CArchive& ar)
{
    // A new figure class has to be added to this list before archives that contain it can be read.
    ar.SetAllowedClasses({RUNTIME_CLASS(MCObCollection), RUNTIME_CLASS(CObList), RUNTIME_CLASS(CObArray),
                          RUNTIME_CLASS(QRVKIDDrawfigure), RUNTIME_CLASS(QRVKIDDrawLine),
                          RUNTIME_CLASS(QRVKIDDrawRect), RUNTIME_CLASS(QRVKIDDrawImage)});
}

std::unique_ptr<MCObCollection> QRVKIDDrawfigure::MfReadFigureCollection(CArchive& ar)
{
    // The list of classes has to be in place before the first object is read.
    MfAllowFigureClasses(ar);
    std::unique_ptr<MCObCollection> figures(ar.ReadObjectAs<MCObCollection>());
    if (!figures) {
        throw CArchiveException(CArchiveException::genericException);
    }
    // Only figures may sit in a figure list; a nested collection is damage or mischief.
    for (MCObIterator it(figures.get()); !it.mfIsOver(); it.mfNext()) {
        // A null entry is refused too, since asFigure returns null for it. The collection is
        // already held by the smart pointer, so throwing frees it.
        if (!asFigure(it.mfGetObject())) {
            throw CArchiveException(CArchiveException::badClass);
        }
    }
    return figures;
}

std::unique_ptr<QRVKIDDrawfigure> QRVKIDDrawfigure::MfReadFigure(CArchive& ar)
{
    MfAllowFigureClasses(ar);
    std::unique_ptr<QRVKIDDrawfigure> figure(ar.ReadObjectAs<QRVKIDDrawfigure>());
    // An archived null is treated as damage, so the caller never receives an empty pointer.
    if (!figure) {
        throw CArchiveException(CArchiveException::genericException);
    }
    return figure;
}
