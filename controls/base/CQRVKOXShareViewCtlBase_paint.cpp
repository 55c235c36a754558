// The item views' painting: one off-screen bitmap kept between paints, into which only the dirty
// cells and the strips a scroll exposed are drawn again; everything else is copied from it. And
// printing, page by page, on the host's drawing context without the bitmap.
#include "controls/base/CQRVKOXShareViewCtlBase.h"

#include "COMDLL/MfCatchLadder.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

void CQRVKOXShareViewCtlBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const CSize size = mfGetClientSize();
    const CRect bounds(0, 0, size.cx, size.cy);
    CDC dc(&painter, false, bounds);
    // While this is set, mfDrawDragFeedback records outlines without asking for another update. It
    // is cleared before the overlays, which go straight onto the viewport and leave the bitmap as
    // it is.
    m_inPaint = true;
    MfCatchLadder([&] { OnDraw(&dc, bounds, CRect::FromQRect(event->rect())); });
    m_inPaint = false;
    paintOverlays(painter);
}

void CQRVKOXShareViewCtlBase::OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    mfRealizePalette(pDC);
    mfDrawItems(pDC, rcBounds, rcInvalid);
}

void CQRVKOXShareViewCtlBase::mfFillBackground(CDC* pDC, const CRect& rect)
{
    // A disabled control takes the button face colour even when printing; an enabled one prints on
    // white whatever its own background colour is.
    COLORREF color = MfTranslateColor(m_backColor);
    if (!isEnabled()) {
        color = MfTranslateColor(QRVK_SYSCOLOR_BTNFACE);
    } else if (pDC->IsPrinting()) {
        color = 0x00FFFFFF;
    }
    pDC->FillSolidRect(rect, color);
}

void CQRVKOXShareViewCtlBase::mfDraw3dFrame(CDC* pDC, const CRect& rect, int type)
{
    if (type != 1 && type != 2) {
        return;
    }
    const QPalette palette = QApplication::palette();
    COLORREF light = MfQColorToColorRef(palette.color(QPalette::Light));
    COLORREF shadow = MfQColorToColorRef(palette.color(QPalette::Dark));
    if (type == 2) {
        std::swap(light, shadow);
    }
    // The platform's 3-D rectangle: top and left in the first colour, right and bottom in the second.
    pDC->FillSolidRect(CRect(rect.left, rect.top, rect.right - 1, rect.top + 1), light);
    // The light lines stop one pixel short, which leaves the top right and bottom left corners to
    // the shadow colour.
    pDC->FillSolidRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom - 1), light);
    pDC->FillSolidRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), shadow);
    pDC->FillSolidRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), shadow);
}

void CQRVKOXShareViewCtlBase::mfFrameCell(CDC* pDC, const VIEWITEM& item, COLORREF color)
{
    CRect cell = item.rcItem;
    cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    // The frame lies one pixel outside the cell, over the edge of its neighbours, so the cell's
    // own content stays uncovered.
    cell.InflateRect(1, 1);
    pDC->FillSolidRect(CRect(cell.left, cell.top, cell.right, cell.top + 1), color);
    pDC->FillSolidRect(CRect(cell.left, cell.bottom - 1, cell.right, cell.bottom), color);
    pDC->FillSolidRect(CRect(cell.left, cell.top, cell.left + 1, cell.bottom), color);
    pDC->FillSolidRect(CRect(cell.right - 1, cell.top, cell.right, cell.bottom), color);
}

void CQRVKOXShareViewCtlBase::mfInvertCell(CDC* pDC, const CRect& rect)
{
    // The halftone brush OR the cell's pixels: every other pixel turns white, the rest stay.
    pDC->GetPainter()->fillRect(rect.ToQRect(), QBrush(Qt::white, Qt::Dense4Pattern));
}

void CQRVKOXShareViewCtlBase::mfDrawDropHighlight(CDC* pDC, const CRect& rect)
{
    if (mfShowsDropHighlight()) {
        mfInvertCell(pDC, rect);
    }
}

void CQRVKOXShareViewCtlBase::mfInvalidateAll(const CRect* rect)
{
    // Makes the next mfDrawItems draw into the bitmap again instead of merely copying it.
    m_bBlitAll = true;
    mfDropOffscreenIfClean();
    mfInvalidate(rect);
}

void CQRVKOXShareViewCtlBase::mfDropOffscreenIfClean()
{
    // m_bAnyRedraw saves the walk through the items when it is false. When it is true the marks
    // still have to be checked, since adding or deleting items sets it without marking one. A
    // bitmap with marked items is kept, and those cells are drawn into it later.
    const bool dirty = m_bAnyRedraw && std::any_of(m_items.begin(), m_items.end(),
                                                   [](const VIEWITEM& item) { return item.bRedraw; });
    if (!dirty) {
        mfDropOffscreen();
    }
}

void CQRVKOXShareViewCtlBase::mfBlitOffscreen(CDC* pDC)
{
    if (!m_bmpOffscreen.isNull()) {
        pDC->GetPainter()->drawImage(QPoint(0, 0), m_bmpOffscreen);
    }
}

// Moves the picture by old minus new scroll position: scrolling down by 20 gives dy -20 and moves
// it up. The strip this exposes still holds old pixels, and mfDrawItems has to add it to the
// region it draws.
void CQRVKOXShareViewCtlBase::mfScrollOffscreen(int dx, int dy)
{
    if (m_bmpOffscreen.isNull() || (dx == 0 && dy == 0)) {
        return;
    }
    if (dx == 0 && std::abs(dy) < m_bmpOffscreen.height()) {
        // A vertical scroll moves whole lines within the image.
        const qsizetype line = m_bmpOffscreen.bytesPerLine();
        const qsizetype moved = line * (m_bmpOffscreen.height() - std::abs(dy));
        uchar* bits = m_bmpOffscreen.bits();
        if (dy < 0) {
            std::memmove(bits, bits + line * -dy, static_cast<size_t>(moved));
        } else {
            std::memmove(bits + line * dy, bits, static_cast<size_t>(moved));
        }
        return;
    }
    // A copy first: the image is its own source and target.
    const QImage before = m_bmpOffscreen.copy();
    QPainter painter(&m_bmpOffscreen);
    // Source mode replaces the pixels instead of blending them with the old ones.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(dx, dy), before);
}

// Takes a paint from layout to screen: the bitmap is sized and shifted by the scrolled distance,
// the region that is out of date is collected and drawn into it, then the bitmap is copied to the
// target and the drop highlight is laid on top. An empty view and printing leave early, without
// using the bitmap.
void CQRVKOXShareViewCtlBase::mfDrawItems(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    try {
        if (m_bFirstPaint) {
            m_bFirstPaint = false;
            mfFillBackground(pDC, rcBounds);
            mfOnDrawBackground(pDC);
            mfDropOffscreen();
            m_bBlitAll = false;
        }
        // This comes before the printing branch, so a view without items prints just its
        // background. It also keeps a zero cell width away from the layout below.
        if (m_items.empty() || m_nCellWidth == 0) {
            mfFillBackground(pDC, rcBounds);
            mfOnDrawBackground(pDC);
            mfHideVertScroll();
            mfAfterDraw(pDC);
            mfDropOffscreen();
            m_bBlitAll = false;
            return;
        }
        // Printing leaves before the redraw marks and the last scroll position are touched; the
        // next screen paint still finds them.
        if (pDC->IsPrinting()) {
            mfPrintItems(pDC, rcBounds, rcInvalid);
            return;
        }
        // The drag outlines are state painted over every paint, so a paint no longer has to erase
        // them first.
        mfRecalcLayout();
        const int columns = mfGetClientColumns();

        bool fresh = false;
        if (m_bmpOffscreen.isNull() || m_bmpOffscreen.size() != rcBounds.Size().ToQSize()) {
            m_bmpOffscreen = QImage(rcBounds.Size().ToQSize(), QImage::Format_RGB32);
            // A new QImage has undefined content, so the whole area has to be drawn whatever the
            // marks say.
            fresh = true;
        }
        const int dx = m_ptLastScroll.x - mfGetScrollPos(0);
        const int dy = m_ptLastScroll.y - mfGetScrollPos(1);
        mfScrollOffscreen(dx, dy);
        // Remembered here so that the next paint shifts the bitmap only by what was scrolled since
        // this one.
        m_ptLastScroll = CPoint(mfGetScrollPos(0), mfGetScrollPos(1));

        QRegion region;
        bool dirty = false;
        // Stands in for the item list when nothing is marked, which spares a long list the walk.
        std::vector<VIEWITEM> noItems;
        if (fresh) {
            region = rcBounds.ToQRect();
            for (VIEWITEM& item : m_bAnyRedraw ? m_items : noItems) {
                item.bRedraw = 0;
            }
        } else {
            for (VIEWITEM& item : m_bAnyRedraw ? m_items : noItems) {
                if (item.bRedraw) {
                    CRect cell = item.rcItem;
                    cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
                    region += cell.ToQRect();
                    item.bRedraw = 0;
                    dirty = true;
                }
            }
            // With marked items the region is just their cells; the rest of the invalid area is
            // still right in the bitmap and is copied from there.
            if (!dirty) {
                region = rcInvalid.ToQRect();
            }
            if (dx != 0 || dy != 0) {
                // A scroll marks no item, so without this flag the exposed strips would be copied
                // with their stale pixels.
                m_bBlitAll = true;
                const QRect all = rcBounds.ToQRect();
                if (dx < 0) {
                    region += QRect(all.right() + 1 + dx, all.top(), -dx, all.height());
                } else if (dx > 0) {
                    region += QRect(all.left(), all.top(), dx, all.height());
                }
                if (dy < 0) {
                    // QRect::bottom() is the last row inside, hence the + 1. For a height of 100
                    // and dy -20 the strip starts at 99 + 1 - 20 = 80 and is 20 rows high.
                    region += QRect(all.left(), all.bottom() + 1 + dy, all.width(), -dy);
                } else if (dy > 0) {
                    region += QRect(all.left(), all.top(), all.width(), dy);
                }
            }
        }

        // Cleared before the items are drawn, so that a mark set while drawing one turns it on
        // again for the next paint.
        m_bAnyRedraw = false;
        // When none of these holds, as after another window uncovered the view, the paint is a
        // plain copy and mfDrawItem is not called.
        if (m_bBlitAll || fresh || dirty) {
            QPainter memory(&m_bmpOffscreen);
            // The clip protects the cells that are kept: the background below is filled over the
            // full bounds but reaches only the region. Font and pen are set because a painter on
            // an image does not take them from the widget.
            memory.setClipRegion(region.intersected(rcBounds.ToQRect()));
            memory.setFont(font());
            memory.setPen(MfColorRefToQColor(MfTranslateColor(m_foreColor)));
            CDC memDC(&memory, false, rcBounds);
            mfRealizePalette(&memDC);
            mfFillBackground(&memDC, rcBounds);
            mfOnDrawBackground(&memDC);
            mfLayoutGrid(columns);
            // Only the rows in the client area can meet it; the others are skipped unseen.
            const int scrollX = mfGetScrollPos(0);
            const int scrollY = mfGetScrollPos(1);
            const size_t count = m_items.size();
            // With scrollY 250, a cell height of 100 and 4 columns, the first item is 2 * 4 = 8.
            // For a client height of 300 the end is (550 / 100 + 1) * 4 = 24, so rows 2 to 5 are
            // looked at, including those cut at the edges. Both ends are held to the item count.
            const size_t first = std::min(count, static_cast<size_t>(std::max(0, scrollY / m_nCellHeight)) *
                                                     static_cast<size_t>(columns));
            const size_t last = std::min(
                count, static_cast<size_t>(std::max(0, (scrollY + rcBounds.bottom) / m_nCellHeight + 1)) *
                           static_cast<size_t>(columns));
            for (size_t i = first; i < last; ++i) {
                VIEWITEM& item = m_items[i];
                CRect cell = item.rcItem;
                cell.OffsetRect(-scrollX, -scrollY);
                CRect visible;
                if (visible.IntersectRect(cell, rcBounds) && region.intersects(cell.ToQRect())) {
                    // Saving and restoring keeps what one item does to the drawing context from
                    // reaching the next.
                    memDC.SaveDC();
                    mfDrawItem(&memDC, cell, item);
                    memDC.RestoreDC(-1);
                } else {
                    mfSkipItem(item);
                }
            }
        }
        mfBlitOffscreen(pDC);
        // Drawn on the target after the copy, so the highlight is gone with the next copy of the
        // bitmap and no cell has to be drawn again to remove it.
        if (!m_dropItem.IsNone()) {
            int index = 0;
            if (mfFindItem(m_dropItem.id1, m_dropItem.id2, &index)) {
                CRect cell = m_items[static_cast<size_t>(index)].rcItem;
                cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
                mfDrawDropHighlight(pDC, cell);
            }
        }
        mfAfterDraw(pDC);
        m_bBlitAll = false;
    } catch (const CException&) {
        // A paint that fails shows what was drawn so far.
        m_bBlitAll = false;
    }
}

void CQRVKOXShareViewCtlBase::paintOverlays(QPainter& painter)
{
    if (std::optional<CRect> band = mfGetRubberBand()) {
        painter.save();
        QPen pen(MfColorRefToQColor(MfTranslateColor(m_foreColor)));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // QPainter::drawRect with a one-pixel pen covers one pixel more than the given width and
        // height, hence the - 1.
        painter.drawRect(band->left, band->top, std::max(band->Width() - 1, 0),
                         std::max(band->Height() - 1, 0));
        painter.restore();
    }
    if (!m_drawnFeedback.empty()) {
        painter.save();
        // Exclusive-or with 0x80 flips the top bit of each colour channel, so the outline shows on
        // light and dark ground alike. The list holds just the points whose outline was drawn an
        // odd number of times.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter.setBrush(Qt::NoBrush);
        const CPoint start = QRVKDDDataSource::mm_DragStartPoint;
        for (const CPoint at : m_drawnFeedback) {
            for (const VIEWITEM& item : m_items) {
                if (item.nSelect == 0) {
                    continue;
                }
                CRect outline = item.rcItem;
                // The same shift as in feedbackBounds; if the two differed, the area updated for
                // an outline would miss it.
                outline.OffsetRect(at.x - start.x - mfGetScrollPos(0), at.y - start.y - mfGetScrollPos(1));
                painter.drawRect(outline.left, outline.top, outline.Width() - 1, outline.Height() - 1);
            }
        }
        painter.restore();
    }
}

// ---- printing ----------------------------------------------------------------------------------

namespace {

// Device pixels for one screen pixel, and the height of a row in device pixels. The row height of
// at least 1 lets mfGetRowsPerPage divide by it.
struct PrintScale
{
    double factor = 1.0;
    int rowHeight = 1;
};

} // namespace

int CQRVKOXShareViewCtlBase::mfGetColumnCount() const
{
    int right = 0;
    for (const VIEWITEM& item : m_items) {
        right = std::max(right, item.rcItem.right);
    }
    // The count comes from the laid-out rectangles, not from the client width. The margin that
    // centres the grid does not disturb it as long as it is less than a cell: four cells of 100
    // after a margin of 15 end at 415, and 416 / 100 is 4.
    return m_nCellWidth > 0 ? std::max(1, (right + 1) / m_nCellWidth) : 1;
}

// Fits the columns to the page width, then shrinks further if one row would not fit the height.
// Four columns of 100 on a page 2000 wide give factor 5, and a cell height of 100 gives rows of
// 500. With a cell height of 700 the row would be 3500; on a page 3000 high the factor drops to
// about 4.29 and one row fills the page.
static PrintScale printScale(const CQRVKOXShareViewCtlBase& view, CDC* pDC)
{
    PrintScale scale;
    const int horz = pDC->GetDeviceCaps(HORZRES);
    const int vert = pDC->GetDeviceCaps(VERTRES);
    const int width = view.mfGetCellWidth() * view.mfGetColumnCount();
    const int height = view.mfGetCellHeight();
    if (width <= 0 || height <= 0) {
        return scale;
    }
    scale.factor = static_cast<double>(horz) / width;
    scale.rowHeight = static_cast<int>(scale.factor * height);
    if (scale.rowHeight > vert) {
        scale.factor = scale.factor * vert / scale.rowHeight;
        scale.rowHeight = static_cast<int>(height * scale.factor);
    }
    scale.rowHeight = std::max(scale.rowHeight, 1);
    return scale;
}

int CQRVKOXShareViewCtlBase::mfGetRowsPerPage(CDC* pDC) const
{
    // A page 3000 high with rows of 500 holds 6 whole rows; rows are not split between pages.
    return std::max(1, pDC->GetDeviceCaps(VERTRES) / printScale(*this, pDC).rowHeight);
}

CRect CQRVKOXShareViewCtlBase::mfGetPrintRect(CDC* pDC) const
{
    const PrintScale scale = printScale(*this, pDC);
    const int columns = mfGetColumnCount();
    return CRect(0, 0, static_cast<int>(m_nCellWidth * columns * scale.factor),
                 static_cast<int>(scale.factor * m_nCellHeight * mfGetRowsPerPage(pDC)));
}

int CQRVKOXShareViewCtlBase::mfGetPrintPageCount(CDC* pDC) const
{
    if (!m_bLayout || m_nCellHeight <= 0) {
        return 1;
    }
    int bottom = 0;
    for (const VIEWITEM& item : m_items) {
        bottom = std::max(bottom, item.rcItem.bottom);
    }
    const int pageHeight = m_nCellHeight * mfGetRowsPerPage(pDC);
    // Rounds up to whole pages. With cells 100 high and 6 rows to a page, 13 rows end at 1300 and
    // give (600 - 100 + 1300 + 1) / 600 = 3. Without a layout the answer is one page.
    return std::max(1, (pageHeight - m_nCellHeight + bottom + 1) / pageHeight);
}

void CQRVKOXShareViewCtlBase::mfPreparePrintDC(CDC* pDC, int page)
{
    // The anisotropic mapping: the page's rows in screen pixels onto the print rectangle.
    const int columns = mfGetColumnCount();
    const int rows = mfGetRowsPerPage(pDC);
    const CRect print = mfGetPrintRect(pDC);
    const double windowWidth = static_cast<double>(columns) * m_nCellWidth;
    const double windowHeight = static_cast<double>(rows) * m_nCellHeight;
    if (windowWidth <= 0 || windowHeight <= 0) {
        return;
    }
    QTransform transform;
    transform.scale(print.Width() / windowWidth, print.Height() / windowHeight);
    // Given after the scale, the translation acts before it on a point and is therefore in screen
    // pixels. Page numbers start at 1: page 2 with 6 rows of 100 moves the content up by 600, and
    // then it is enlarged.
    transform.translate(0, -static_cast<double>(page - 1) * m_nCellHeight * rows);
    // Replaces the painter's transform instead of adding to it, so the pages do not accumulate
    // their shifts.
    pDC->GetPainter()->setWorldTransform(transform, false);
}

// Draws the rows of one page at their content coordinates; mfPreparePrintDC must have been called
// for the same page to bring them onto the paper. For page 2 with 6 rows of 100 the rectangle runs
// from 600 to 1200.
void CQRVKOXShareViewCtlBase::mfPrintPage(CDC* pDC, int page)
{
    const int columns = mfGetColumnCount();
    const int rows = mfGetRowsPerPage(pDC);
    CRect rect(0, 0, columns * m_nCellWidth, rows * m_nCellHeight);
    rect.OffsetRect(0, (page - 1) * rows * m_nCellHeight);
    OnDraw(pDC, rect, rect);
}

void CQRVKOXShareViewCtlBase::mfPrintItems(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    QPainter* painter = pDC->GetPainter();
    const QPen savedPen = painter->pen();
    painter->setPen(MfColorRefToQColor(MfTranslateColor(m_foreColor)));
    try {
        mfOnDrawBackground(pDC);
        const int firstLeft = m_items.empty() ? 0 : m_items.front().rcItem.left;
        for (VIEWITEM& item : m_items) {
            CRect cell = item.rcItem;
            // Takes away the margin that centres the grid on the screen, so that the first column
            // starts at the left edge of the paper. The scroll position plays no part in printing.
            cell.OffsetRect(-firstLeft, 0);
            CRect common;
            if (common.IntersectRect(cell, rcInvalid)) {
                pDC->SaveDC();
                mfDrawItem(pDC, cell, item);
                pDC->RestoreDC(-1);
            }
        }
    } catch (const CException&) {
        // What was printed so far stays.
    }
    // Reached after a CException as well, so the caller's pen comes back either way.
    painter->setPen(savedPen);
}
