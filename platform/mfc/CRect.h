// Points, sizes and rectangles with Windows semantics: right and bottom are exclusive and a
// rectangle need not be normalised. Converted to Qt only at the edge.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstdint>

// Arithmetic on points works per axis without an overflow check, so results must fit in int32_t.
struct CPoint
{
    int32_t x = 0;
    int32_t y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int32_t ax, int32_t ay) : x(ax), y(ay) {}
    void Offset(int32_t dx, int32_t dy)
    {
        x += dx;
        y += dy;
    }
    QPoint ToQPoint() const { return QPoint(x, y); }
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
    friend constexpr CPoint operator+(CPoint a, CPoint b) { return CPoint(a.x + b.x, a.y + b.y); }
    friend constexpr CPoint operator-(CPoint a, CPoint b) { return CPoint(a.x - b.x, a.y - b.y); }
};

struct CSize
{
    int32_t cx = 0;
    int32_t cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int32_t w, int32_t h) : cx(w), cy(h) {}
    QSize ToQSize() const { return QSize(cx, cy); }
    friend constexpr bool operator==(const CSize&, const CSize&) = default;
};

// The edges may be stored in either order; only NormalizeRect sorts them. Width and Height can
// therefore be negative, so code that needs an area tests IsRectEmpty or normalises first.
struct CRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(CPoint topLeft, CSize size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy)
    {
    }
    // Uses x + width instead of QRect::right(), which by Qt's definition is one less. QRect(10,
    // 20, 5, 5) becomes left 10 and right 15, and ToQRect restores the width of 5.
    static CRect FromQRect(const QRect& r) { return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    constexpr CPoint TopLeft() const { return CPoint(left, top); }
    constexpr CPoint BottomRight() const { return CPoint(right, bottom); }
    // Division truncates towards zero: edges 1 and 4 give 2, edges -3 and 0 give -1. Both sums
    // must fit in 32 bits.
    constexpr CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Empty when it has no area (an unnormalised rectangle is empty).
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // The right and bottom edges lie outside, so rectangles that share an edge never both contain
    // a point on it.
    constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void NormalizeRect()
    {
        // Each axis is swapped on its own: (10, 0, 4, 5) becomes (4, 0, 10, 5).
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
    }
    void OffsetRect(int32_t dx, int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void InflateRect(int32_t dx, int32_t dy)
    {
        // Both sides move, so the width changes by twice dx. Deflating a width of 10 by 6 lets the
        // edges cross and leaves -2; nothing is clamped.
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int32_t dx, int32_t dy) { InflateRect(-dx, -dy); }
    // The overlap of a and b; an empty rectangle (all zero) when they do not overlap.
    bool IntersectRect(const CRect& a, const CRect& b)
    {
        // Built in a local first, so this rectangle may itself be a or b. Rectangles that merely
        // touch give equal edges here, such as left 10 and right 10, and count as not overlapping.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (a.IsRectEmpty() || b.IsRectEmpty() || r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    // The smallest rectangle holding both; an empty operand does not count.
    bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty()) {
            *this = b;
        } else if (b.IsRectEmpty()) {
            *this = a;
        } else {
            *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom));
        }
        // True only when both operands were empty; the coordinates copied from b are then zeroed.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};
