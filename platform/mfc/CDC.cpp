/*
 * Turns Windows-style drawing calls into QPainter calls. The selecting methods only record pen,
 * brush, raster operation and background in m_state; LineTo and Rectangle push that state to the
 * painter through applyState just before they draw. Clipping is the exception and goes straight to
 * the painter. SaveDC and RestoreDC therefore move two stacks together, m_saved and the painter's
 * own, and the two must stay equally deep.
 */
#include "platform/mfc/CDC.h"

#include "platform/mfc/ColorRef.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include <cstdlib>

namespace {

// An unknown style falls back to a solid line. PS_NULL maps to no pen, and LineTo and Rectangle
// also test for it themselves.
Qt::PenStyle qtPenStyle(int style)
{
    switch (style) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QPainter::CompositionMode compositionOf(int rop)
{
    switch (rop) {
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// The pixels of a one-pixel line from a towards b, b left out, in Bresenham order.
QPolygon linePixels(CPoint a, CPoint b)
{
    // The error term decides per step whether x, y or both advance. From (0,0) to (4,2), dx is 4,
    // dy is -2 and err starts at 2, giving (0,0), (1,1), (2,1) and (3,2). Equal end points give an
    // empty polygon.
    QPolygon points;
    const int dx = std::abs(b.x - a.x);
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x;
    int y = a.y;
    while (x != b.x || y != b.y) {
        points << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return points;
}

} // namespace

CDC::CDC(QPainter* painter, bool printing, CRect deviceRect)
    : m_painter(painter), m_printing(printing), m_deviceRect(deviceRect)
{
    // This save is the context's own level beneath those of SaveDC; the destructor takes it back
    // so that the painter returns to its owner as it came.
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

CDC::~CDC()
{
    // Levels the caller left open are undone first, because the painter restores in last-in,
    // first-out order and the constructor's save lies at the bottom.
    while (!m_saved.empty()) {
        RestoreDC(-1);
    }
    m_painter->restore();
}

int CDC::GetDeviceCaps(int index) const
{
    const QPaintDevice* device = m_painter->device();
    switch (index) {
    case LOGPIXELSX:
        return device ? device->logicalDpiX() : 96;
    case LOGPIXELSY:
        return device ? device->logicalDpiY() : 96;
    case HORZRES:
        return m_deviceRect.Width();
    case VERTRES:
        return m_deviceRect.Height();
    default:
        return 0;
    }
}

int CDC::SaveDC()
{
    m_saved.push_back(m_state);
    m_painter->save();
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int saved)
{
    const int depth = static_cast<int>(m_saved.size());
    // A negative argument counts back from the top, a positive one names a level. At depth 3, -1
    // gives target 2 and pops one level, while 1 gives target 0 and pops all three. Zero gives
    // target -1 and is refused.
    const int target = saved < 0 ? depth + saved : saved - 1;
    if (depth == 0 || target < 0 || target >= depth) {
        return false;
    }
    while (static_cast<int>(m_saved.size()) > target) {
        m_state = m_saved.back();
        m_saved.pop_back();
        // Each popped state needs exactly one painter restore, since SaveDC made one painter save
        // for it.
        m_painter->restore();
    }
    return true;
}

// Hands back the previous pen by value, so the caller can select it again when done.
CPen CDC::SelectPen(const CPen& pen)
{
    const CPen old = m_state.pen;
    m_state.pen = pen;
    return old;
}

CBrush CDC::SelectBrush(const CBrush& brush)
{
    const CBrush old = m_state.brush;
    m_state.brush = brush;
    return old;
}

int CDC::SetROP2(int mode)
{
    if (mode != R2_NOT && mode != R2_XORPEN && mode != R2_COPYPEN) {
        return 0;
    }
    const int old = m_state.rop;
    m_state.rop = mode;
    return old;
}

int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    const int old = m_state.bkMode;
    m_state.bkMode = mode;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF old = m_state.bkColor;
    m_state.bkColor = color;
    return old;
}

void CDC::IntersectClipRect(const CRect& r)
{
    CRect n = r;
    n.NormalizeRect();
    // Without active clipping there is nothing to intersect with, so the first rectangle becomes
    // the clip itself; later ones can only narrow it.
    m_painter->setClipRect(n.ToQRect(), m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// Must run before any drawing that depends on the selected tools, as the painter may still carry
// settings from an earlier call such as FillSolidRect. Width 0 is Qt's cosmetic pen, which stays
// one device pixel wide under any painter scale.
void CDC::applyState()
{
    const CPen& pen = m_state.pen;
    QPen qpen(MfColorRefToQColor(pen.color));
    qpen.setStyle(qtPenStyle(pen.style));
    // On a printer a thin pen is one pixel of the page's scale, as wide as the screen shows it: a
    // pen of one device pixel is a hairline that a printer or a preview all but loses.
    qpen.setWidth(pen.width <= 1 ? (m_printing ? 1 : 0) : pen.width);
    qpen.setCapStyle(pen.width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    m_painter->setPen(qpen);
    m_painter->setBrush(m_state.brush.null ? QBrush(Qt::NoBrush)
                                           : QBrush(MfColorRefToQColor(m_state.brush.color)));
    m_painter->setBackgroundMode(m_state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter->setBackground(MfColorRefToQColor(m_state.bkColor));
    m_painter->setCompositionMode(compositionOf(m_state.rop));
}

CPoint CDC::MoveTo(CPoint p)
{
    const CPoint old = m_current;
    m_current = p;
    return old;
}

bool CDC::LineTo(CPoint p)
{
    applyState();
    const CPen& pen = m_state.pen;
    if (pen.style == PS_NULL) {
        // nothing to stroke
    } else if (pen.style == PS_SOLID && pen.width <= 1 && !m_printing) {
        // Drawn pixel by pixel so that the end pixel is left out and, under exclusive-or, no pixel
        // is touched twice. A printer scales the page: its pixels would become dots apart.
        const QPolygon points = linePixels(m_current, p);
        if (!points.isEmpty()) {
            m_painter->drawPoints(points);
        }
    } else {
        m_painter->drawLine(m_current.ToQPoint(), p.ToQPoint());
    }
    // The position moves even when the null pen stroked nothing or the line had no length, so a
    // chain of LineTo calls keeps its path.
    m_current = p;
    return true;
}

bool CDC::Rectangle(const CRect& r)
{
    CRect n = r;
    n.NormalizeRect();
    // Below two pixels either way, inner would have no width or no height, so nothing is drawn.
    if (n.Width() < 2 || n.Height() < 2) {
        return true;
    }
    applyState();
    // Qt strokes an outline one pixel beyond the rectangle's width, so one is taken off. For 0 to
    // 10, inner is 9 wide and a thin border lands on columns 0 and 9, leaving 10 untouched.
    const QRect inner(n.left, n.top, n.Width() - 1, n.Height() - 1);
    if (m_state.pen.style == PS_NULL) {
        if (!m_state.brush.null) {
            m_painter->fillRect(inner, m_painter->brush());
        }
    } else if (!m_state.brush.null && m_state.rop != R2_COPYPEN) {
        // Under exclusive-or and invert a fill beneath the border would invert the border back, so
        // the fill keeps to the inside of the pen.
        const int inset = std::max(1, (m_state.pen.width + 1) / 2);
        // With inner covering 0 to 9 and a thin pen, inset is 1 and the fill takes columns 1 to 8,
        // between the borders. A pen of width 3 gives inset 2 and columns 2 to 7.
        const QRect interior = inner.adjusted(inset, inset, -inset + 1, -inset + 1);
        if (interior.isValid()) {
            m_painter->fillRect(interior, m_painter->brush());
        }
        // The fill is already done; with the brush still set, drawRect would fill again and undo
        // it under exclusive-or.
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(inner);
    } else {
        m_painter->drawRect(inner);
    }
    return true;
}

void CDC::FillSolidRect(const CRect& r, COLORREF color)
{
    CRect n = r;
    n.NormalizeRect();
    // Ignores the selected raster operation. The mode is left changed, which LineTo and Rectangle
    // correct through applyState.
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(n.ToQRect(), MfColorRefToQColor(color));
}

void CDC::InvertRect(const CRect& r)
{
    CRect n = r;
    n.NormalizeRect();
    m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    // The raster operation looks only at the destination, so the black never shows, and a second
    // call on the same rectangle brings the pixels back.
    m_painter->fillRect(n.ToQRect(), Qt::black);
    m_painter->setCompositionMode(compositionOf(m_state.rop));
}

void CDC::DrawImage(const CRect& dest, const QImage& image)
{
    CRect n = dest;
    n.NormalizeRect();
    if (n.IsRectEmpty() || image.isNull()) {
        return;
    }
    // The clip, smoothing and composition mode set below are for this image only; the matching
    // restore drops all three.
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->setClipRect(n.ToQRect(), m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_painter->drawImage(n.ToQRect(), image);
    m_painter->restore();
}
