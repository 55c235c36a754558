// The item views as drag source and drop target: the outlines of the dragged selection, the host's
// answer for data over the control, the drop highlight and the scroll at the edges while dragging.
#include "controls/base/CQRVKOXShareViewCtlBase.h"

#include "COMDLL/MfCatchLadder.h"
#include "addons/dragdrop/QRVKDDDataSource.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

CPoint dropPoint(const QDropEvent* event)
{
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

} // namespace

// The action the source proposes wins when the host's effect contains it; otherwise the first of
// copy, move and link that both the effect and the source allow. With effect 1 (copy), a proposed
// move and a source that allows both, the result is a copy. With nothing in common it is
// Qt::IgnoreAction.
Qt::DropAction MfDropActionFor(int32_t effect, const QDropEvent* event)
{
    if (effect & event->proposedAction()) {
        return event->proposedAction();
    }
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
        if ((effect & action) && (event->possibleActions() & action)) {
            return action;
        }
    }
    return Qt::IgnoreAction;
}

CRect CQRVKOXShareViewCtlBase::feedbackBounds(CPoint at) const
{
    const CPoint start = QRVKDDDataSource::mm_DragStartPoint;
    CRect bounds;
    for (const VIEWITEM& item : m_items) {
        if (item.nSelect != 0) {
            CRect outline = item.rcItem;
            // Item rectangles are in content coordinates, so the outline takes the drag distance
            // and loses the scroll position. An item at top 300, dragged from y 40 to y 70 with
            // the view scrolled by 100, is outlined at 230.
            outline.OffsetRect(at.x - start.x - mfGetScrollPos(0), at.y - start.y - mfGetScrollPos(1));
            bounds.UnionRect(bounds, outline);
        }
    }
    bounds.InflateRect(1, 1);
    return bounds;
}

void CQRVKOXShareViewCtlBase::mfBeginDragFeedback(int x, int y)
{
    m_ptFeedback = CPoint(x, y);
    // Zero makes the next mfDrawDragFeedback do nothing but count: the first move begins by
    // erasing at the start point, where no outline has been drawn yet.
    m_nFeedback = 0;
    m_drawnFeedback.clear();
}

void CQRVKOXShareViewCtlBase::mfMoveDragFeedback(int x, int y)
{
    // Drawing at the old point again takes that outline away. A move to (-1, -1) therefore only
    // erases, and the move after it only draws.
    mfDrawDragFeedback(m_ptFeedback.x, m_ptFeedback.y);
    m_ptFeedback = CPoint(x, y);
    mfDrawDragFeedback(x, y);
}

void CQRVKOXShareViewCtlBase::mfDrawDragFeedback(int x, int y)
{
    if (m_nFeedback == 0) {
        m_nFeedback = 1;
        return;
    }
    ++m_nFeedback;
    const CPoint at(x, y);
    if (at == CPoint(-1, -1) || QRVKDDDataSource::mm_NowDragOwner != this) {
        return;
    }
    // Exclusive-or drawing: the same outline drawn twice is gone.
    const auto drawn = std::find(m_drawnFeedback.begin(), m_drawnFeedback.end(), at);
    if (drawn != m_drawnFeedback.end()) {
        m_drawnFeedback.erase(drawn);
    } else {
        m_drawnFeedback.push_back(at);
    }
    // During OnDraw no further update is requested: paintEvent paints the outlines from
    // m_drawnFeedback right after it and so shows this change too.
    if (!m_inPaint) {
        viewport()->update(feedbackBounds(at).ToQRect());
    }
}

void CQRVKOXShareViewCtlBase::mfSetDropHighlight(int x, int y)
{
    if (!mfShowsDropHighlight()) {
        return;
    }
    VIEWITEM hit;
    int index = 0;
    // Only -1 in both coordinates means no position; hit then stays an empty record and the old
    // highlight is removed.
    if (x != -1 || y != -1) {
        if (mfHitTest(x, y, &index, false)) {
            hit = m_items[static_cast<size_t>(index)];
        }
    }
    if (hit.SameIdentity(m_dropItem)) {
        return;
    }
    // The old and the new cell are both repainted. They are looked up by identity, because the old
    // item may have moved or gone since. No item is marked for redrawing: the highlight lies over
    // the bitmap, not in it.
    for (const VIEWITEM* changed : {&m_dropItem, &hit}) {
        if (!changed->IsNone() && mfFindItem(changed->id1, changed->id2, &index)) {
            CRect cell = m_items[static_cast<size_t>(index)].rcItem;
            cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
            mfInvalidate(&cell);
        }
    }
    m_dropItem = hit;
}

int32_t CQRVKOXShareViewCtlBase::OnDragEnter(const QMimeData* data, uint32_t keyState, CPoint point)
{
    return OnDragOver(data, keyState, point);
}

int32_t CQRVKOXShareViewCtlBase::OnDragOver(const QMimeData* data, uint32_t keyState, CPoint point)
{
    int32_t result = 0;
    MfCatchLadder([&] {
        if (QRVKDDDataSource::mm_NowDragOwner == this) {
            point = mfAdjustDragPoint(point.x, point.y);
        } else if (const CRect dropRect = mfGetDropRect(); !dropRect.IsRectEmpty()) {
            // The drop rectangle is tested in content coordinates, hence the added scroll
            // position. Outside it the result stays 0 and the host is not asked.
            if (!dropRect.PtInRect(CPoint(point.x + mfGetScrollPos(0), point.y + mfGetScrollPos(1)))) {
                return;
            }
        }
        mfMoveDragFeedback(point.x, point.y);
        int32_t effect = static_cast<int32_t>(keyState);
        if (!mfAskPaste(data, keyState, effect, point.x, point.y) || effect == 0) {
            // What the host refuses shows no highlight, not even the one of an earlier answer.
            mfSetDropHighlight(-1, -1);
            return;
        }
        mfSetDropHighlight(point.x, point.y);
        result = effect;
    });
    return result;
}

bool CQRVKOXShareViewCtlBase::OnDrop(const QMimeData* data, int32_t effect, CPoint point)
{
    bool dropped = false;
    MfCatchLadder([&] {
        // Highlight and outlines go before the data is handed over, so a paint during mfDoDrop no
        // longer shows them.
        m_dropItem = VIEWITEM();
        m_drawnFeedback.clear();
        mfInvalidate(nullptr);
        dropped = mfDoDrop(data, effect, point.x, point.y);
    });
    return dropped;
}

void CQRVKOXShareViewCtlBase::OnDragLeave()
{
    MfCatchLadder([&] {
        mfMoveDragFeedback(-1, -1);
        m_dropItem = VIEWITEM();
        mfInvalidate(nullptr);
    });
}

int32_t CQRVKOXShareViewCtlBase::OnDragScroll(uint32_t, CPoint point)
{
    MfCatchLadder([&] {
        // A negative code means that the point lies in no scrolling band; a scroll maximum of 0
        // means that there is nothing to scroll.
        const int code = QRVKOXDragScroll::MfBandCode(point, mfGetClientSize());
        if (mfGetVertScrollMax() != 0 && code >= 0) {
            mfOnVScroll(code, 0);
        }
    });
    return 0;
}

void CQRVKOXShareViewCtlBase::updateDragScroll(uint32_t keyState, CPoint point)
{
    m_dragScroll.mfMove(*m_clock, point, mfGetClientSize(),
                        [this, keyState](CPoint at) { OnDragScroll(keyState, at); });
}

void CQRVKOXShareViewCtlBase::dragOverEvent(QDragMoveEvent* event)
{
    const CPoint point = dropPoint(event);
    const uint32_t keyState = MfKeyState(event->buttons(), event->modifiers());
    updateDragScroll(keyState, point);
    const int32_t effect = OnDragOver(event->mimeData(), keyState, point);
    const Qt::DropAction action = effect ? MfDropActionFor(effect, event) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CQRVKOXShareViewCtlBase::dragEnterEvent(QDragEnterEvent* event)
{
    dragOverEvent(event);
    if (!event->isAccepted()) {
        // A refused enter, with no effect, is still followed by moves: a later point may be accepted.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void CQRVKOXShareViewCtlBase::dragMoveEvent(QDragMoveEvent* event)
{
    dragOverEvent(event);
}

void CQRVKOXShareViewCtlBase::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragScroll.mfStop();
    OnDragLeave();
}

void CQRVKOXShareViewCtlBase::dropEvent(QDropEvent* event)
{
    m_dragScroll.mfStop();
    const CPoint point = dropPoint(event);
    // Read before OnDrop and set again on success, so that the source is told the action that was
    // carried out.
    const Qt::DropAction action = event->dropAction();
    if (OnDrop(event->mimeData(), static_cast<int32_t>(action), point)) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}
