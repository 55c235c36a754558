// Editing in the picture view: the undo stack of whole figure snapshots, delete, bring to front and
// send to back, select all, the clipboard (figures in the system's format, the trimmed part of the
// page as a picture) and drag and drop of figures within one control and between controls.
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"

#include "COMDLL/MfCalcPointRect.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCIdObject.h"
#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "controls/QRVKOXGV/CQRVKOXGVFigures.h"
#include "controls/QRVKOXGV/CQRVKOXGVGuard.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "controls/base/CQRVKOXShareViewModel.h"
#include "figures/QRVKIDDrawRect.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CPen.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <limits>

namespace {

// The cascade of a clipboard paste starts this far in from the visible page's top-left corner.
constexpr int32_t kPasteInset = 10;

// Enter and move events derive from QDropEvent, so this serves all three handlers. The fractional
// position is rounded to whole viewport pixels.
CPoint eventPoint(const QDropEvent* event)
{
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

// A drop carries out one action, so just the plain copy and move effects are mapped; anything
// else, combined flags included, becomes a refusal.
Qt::DropAction dropActionOf(int32_t effect)
{
    switch (effect) {
    case DROPEFFECT_COPY:
        return Qt::CopyAction;
    case DROPEFFECT_MOVE:
        return Qt::MoveAction;
    default:
        return Qt::IgnoreAction;
    }
}

} // namespace

// --- Undo ------------------------------------------------------------------------------------------

void CQRVKOXGVImageView::mfPushUndo(MCObCollection* figures)
{
    // The snapshot is taken before the edit, so callers push first and change the figures
    // afterwards. The stack holds whole collections, oldest at index 0 and newest at the end.
    if (!m_pUndo) {
        m_pUndo = std::make_unique<MCObCollection>();
    }
    // A limit of n keeps n snapshots; 0 and values below −1 keep one.
    if (m_nUndoMax != -1 && m_pUndo->mfGetEntry() >= m_nUndoMax) {
        m_pUndo->mfRemove((*m_pUndo)[0], true);
        m_bUndoDropped = true;
    }
    // release() hands the clone to the stack, which owns it from here on.
    m_pUndo->mfAdd(figures->mfClone().release());
}

void CQRVKOXGVImageView::mfUndo()
{
    if (!m_pUndo || m_pUndo->mfGetEntry() == 0) {
        return;
    }
    // Taken off without deletion, because the snapshot itself becomes the live collection. The
    // cast holds because mfPushUndo puts nothing but collections on the stack.
    CObject* newest = (*m_pUndo)[m_pUndo->mfGetEntry() - 1];
    m_pUndo->mfRemove(newest, false);
    // The figures replaced here are not saved anywhere, so an undo cannot be redone.
    mfReplaceFigures(std::unique_ptr<MCObCollection>(static_cast<MCObCollection*>(newest)));
    viewport()->update();
}

BOOL CQRVKOXGVImageView::mfDeleteSelected()
{
    // The snapshot is pushed before it is known whether a figure is selected, so callers check
    // first, as DoDelete does with mfCanDelete; otherwise an undo step without effect would
    // remain.
    mfPushUndo(m_pDrawItems.get());
    BOOL any = false;
    // The loop runs over a separate list of pointers, so removing figures from the collection does
    // not disturb it.
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (figure->mfGetSelectcon()) {
            m_pDrawItems->mfRemove(figure, true);
            any = true;
        }
    }
    if (any) {
        viewport()->update();
    }
    return any;
}

void CQRVKOXGVImageView::DoDelete()
{
    MfQRVKOXGVGuard([&] {
        if (mfCanDelete()) {
            mfDeleteSelected();
        }
    });
}

void CQRVKOXGVImageView::DoUndo()
{
    MfQRVKOXGVGuard([&] { mfUndo(); });
}

// --- Order and selection ---------------------------------------------------------------------------

void CQRVKOXGVImageView::mfReorderSelected(bool toFront)
{
    // Must come before the figures change hands: the snapshot clones the collection in its old
    // order.
    mfPushUndo(m_pDrawItems.get());
    auto reordered = std::make_unique<MCObCollection>();
    const std::vector<QRVKIDDrawfigure*> list = MfFiguresOf(m_pDrawItems.get());
    // Front: the unselected first (below), then the selected; back: the other way round.
    for (const bool selectedPass : {!toFront, toFront}) {
        for (QRVKIDDrawfigure* figure : list) {
            if ((figure->mfGetSelectcon() != 0) == selectedPass) {
                reordered->mfAdd(figure);
            }
        }
    }
    // Both collections now point to the same figures. Without this, mfReplaceFigures would delete
    // them together with the old collection and leave the new one with dangling pointers.
    m_pDrawItems->mfSetAutoDelete(false);
    mfReplaceFigures(std::move(reordered));
    viewport()->update();
}

void CQRVKOXGVImageView::BringToTop()
{
    MfQRVKOXGVGuard([&] {
        // Without this check a call that changes nothing would still push an undo snapshot and
        // might drop an older one.
        if (GetIsEnableBringToTop()) {
            mfReorderSelected(true);
        }
    });
}

void CQRVKOXGVImageView::BringToBottom()
{
    MfQRVKOXGVGuard([&] {
        if (GetIsEnableBringToBottom()) {
            mfReorderSelected(false);
        }
    });
}

void CQRVKOXGVImageView::DoSelectAll()
{
    MfQRVKOXGVGuard([&] {
        // With the trim tool this frames the whole page and replaces an earlier frame; the figures
        // keep their selection. With another tool it selects the figures and leaves the frame
        // alone.
        if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
            CQRVKOXDisplayDC display;
            // The frame is kept in page coordinates, so it starts at (0, 0), takes the page size
            // and needs no zoom.
            const CSize page = mfGetPageSize(display.get());
            auto frame = std::make_unique<QRVKIDDrawRect>(0);
            frame->mfSetRect(CRect(0, 0, page.cx, page.cy));
            frame->mfSetColor(0);
            frame->mfSetStyle(PS_DOT);
            m_pTrimFrame = std::move(frame);
        } else {
            for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
                figure->mfSetSelectcon(1);
            }
        }
        viewport()->update();
    });
}

// --- Clipboard -------------------------------------------------------------------------------------

std::unique_ptr<QRVKDDDataSource> CQRVKOXGVImageView::mfCreateDataSource(int32_t purpose)
{
    // Shows the wait cursor until the method returns, on either path.
    const QRVKIMWaitCursor wait;
    auto source = std::make_unique<QRVKDDDataSource>(purpose);
    // With a trim frame the source carries a picture, otherwise clones of the selected figures.
    // The same source serves the clipboard and a drag.
    if (m_nSelectTool == QRVKOXGV_TOOL_TRIM && m_pTrimFrame) {
        QRVKIMImage full(nullptr, 0.0);
        CQRVKOXDisplayDC display;
        // The page is rendered at zoom 1.0 whatever the view shows, so the frame's page
        // coordinates are the pixel positions to cut out, and the copy has the same size at any
        // zoom.
        mfCreateZoomImage(display.get(), &full, 1.0);
        QRVKIMImage cut(nullptr, 0.0);
        cut.mfDecompressRect(full, m_pTrimFrame->mfGetRect(), true);
        source->CacheImage(cut.m_Bitmap.image);
        return source;
    }
    for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
        if (figure->mfGetSelectcon()) {
            // Clones go into the source, so later edits or deletions in the view cannot reach the
            // copied data.
            source->mfAdd(figure->mfClone());
        }
    }
    source->mfCacheData(QRVKDD_KIND_FIGURES);
    return source;
}

void CQRVKOXGVImageView::DoCopy()
{
    MfQRVKOXGVGuard([&] {
        if (!mfCanCopy()) {
            return;
        }
        if (std::unique_ptr<QRVKDDDataSource> source = mfCreateDataSource(0)) {
            source->SetClipboard();
        }
    });
}

VARIANT_BOOL CQRVKOXGVImageView::GetIsEnablePaste()
{
    return MfQRVKOXGVGuard([&] {
        QRVKDDDataObject data;
        // Null for the effect and (-1, -1) for the position mean a query from the clipboard, where
        // neither has a meaning.
        return data.mfAttachClipboard() && mfIsAcceptData(data, 0, nullptr, -1, -1) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

void CQRVKOXGVImageView::DoPaste()
{
    MfQRVKOXGVGuard([&] {
        QRVKDDDataObject data;
        // Tests again what GetIsEnablePaste reports, as the clipboard may have changed since the
        // host asked.
        if (data.mfAttachClipboard() && mfIsAcceptData(data, 0, nullptr, -1, -1)) {
            mfPasteData(data, DROPEFFECT_COPY, -1, -1);
        }
    });
}

// --- Drag and drop ---------------------------------------------------------------------------------

void CQRVKOXGVImageView::mfBeginDrag()
{
    // Runs a whole drag from this control: builds the data, lets the drag go on until it ends,
    // then removes the originals if they were moved elsewhere.
    std::unique_ptr<QRVKDDDataSource> source = mfCreateDataSource(1);
    if (!source) {
        return;
    }
    const int32_t effect = source->mfDoDragDrop(mfGetWindow(), DROPEFFECT_COPY | DROPEFFECT_MOVE);
    source.reset();
    // A drag can end outside the control or be cancelled, so the outline is cleared here too and
    // not just in the drop.
    m_ptFeedback = CPoint(-1, -1);
    // A move onto this control itself has moved the figures already (the delete flag says so).
    if (effect == DROPEFFECT_MOVE && QRVKDDDataSource::MfGetDeleteFlag() != 1) {
        mfDeleteSelected();
    }
    viewport()->update();
}

// Decides whether the data can be taken and with which effect. pEffect may be null when just the
// answer matters. While the figures are hidden it is not written at all, so callers set it to
// DROPEFFECT_NONE beforehand.
BOOL CQRVKOXGVImageView::mfIsAcceptData(QRVKDDDataObject& data, uint32_t keyState, int32_t* pEffect, int32_t, int32_t)
{
    if (!m_bShowDrawItem) {
        return false;
    }
    int32_t effect = (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    // Data from outside is copied even without Ctrl, so that a drop here never takes figures away
    // from another control or program.
    if (QRVKDDDataSource::mm_NowDragOwner != mfGetWindow()) {
        effect = DROPEFFECT_COPY;
    }
    if (data.mfGetHeader() == QRVKDD_KIND_FIGURES) {
        if (pEffect) {
            *pEffect = effect;
        }
        return true;
    }
    if (pEffect) {
        *pEffect = DROPEFFECT_NONE;
    }
    return false;
}

int32_t CQRVKOXGVImageView::mfOnDragEnter(const QMimeData* data, uint32_t keyState, CPoint point)
{
    return mfOnDragOver(data, keyState, point);
}

int32_t CQRVKOXGVImageView::mfOnDragOver(const QMimeData* data, uint32_t keyState, CPoint point)
{
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    int32_t effect = DROPEFFECT_NONE;
    if (!mfIsAcceptData(object, keyState, &effect, point.x, point.y)) {
        return DROPEFFECT_NONE;
    }
    // The outline is for the control's own figures. It is repainted when the point has changed,
    // because drag events also arrive while the mouse rests.
    if (QRVKDDDataSource::mm_NowDragOwner == mfGetWindow() && point != m_ptFeedback) {
        m_ptFeedback = point;
        viewport()->update();
    }
    return effect;
}

void CQRVKOXGVImageView::mfOnDragLeave()
{
    // (-1, -1) switches the outline off; the next drag-over sets it again if the mouse comes back.
    m_ptFeedback = CPoint(-1, -1);
    viewport()->update();
}

BOOL CQRVKOXGVImageView::mfOnDrop(const QMimeData* data, int32_t dropEffect, CPoint point)
{
    m_ptFeedback = CPoint(-1, -1);
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    // Set before the paste, because a move within this control overwrites it with 1 in
    // mfPasteData, and mfBeginDrag reads the result.
    QRVKDDDataSource::MfSetDeleteFlag(dropEffect);
    const BOOL done = mfPasteData(object, dropEffect, point.x, point.y);
    // The scroll at the press served the move onto this control; a drop ends it.
    m_ptScrollAtPress = CPoint(0, 0);
    return done;
}

// Puts figures into the view in one of three ways: a drop of the control's own drag, a clipboard
// paste marked by (-1, -1), or a drop from elsewhere at a client point. Whichever it is, one undo
// snapshot covers the whole action.
BOOL CQRVKOXGVImageView::mfPasteData(QRVKDDDataObject& data, int32_t dropEffect, int32_t x, int32_t y)
{
    const QRVKIMWaitCursor wait;
    auto pasted = std::make_unique<MCObCollection>();
    // Read before the snapshot is pushed, so a failure while reading leaves the undo stack and the
    // figures untouched.
    data.mfGetData(*pasted);
    mfPushUndo(m_pDrawItems.get());
    const double zoom = mfGetZoom();
    const CPoint scroll = mfGetScrollPosition();
    const CPoint origin = mfGetImageOrigin();
    const std::vector<QRVKIDDrawfigure*> figures = MfFiguresOf(pasted.get());

    if (QRVKDDDataSource::mm_NowDragOwner == mfGetWindow()) {
        // A drop onto this control itself: the figures land where their outline was shown, however
        // the view was scrolled since the press.
        std::vector<QRVKIDDrawfigure*> moved;
        if (dropEffect == DROPEFFECT_COPY) {
            mfUnselectAll();
            moved = figures;
            for (QRVKIDDrawfigure* figure : figures) {
                m_pDrawItems->mfAdd(figure);
            }
            // m_pDrawItems holds these figures now; the temporary collection must not delete them
            // when it goes out of scope.
            pasted->mfSetAutoDelete(false);
        } else {
            // The drag source (this control) must delete nothing when the drag ends.
            QRVKDDDataSource::MfSetDeleteFlag(1);
            for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
                if (figure->mfGetSelectcon()) {
                    moved.push_back(figure);
                }
            }
        }
        const CPoint start = QRVKDDDataSource::mm_DragStartPoint;
        // Both points are taken with their own scroll position, so scrolling during the drag
        // counts as movement. Pressed at x 100 with scroll 0 and dropped at x 150 with scroll 20
        // at zoom 2.0, the shift is (170 - 100) / 2 = 35. The image origin cancels out and is left
        // out.
        const CSize offset(MfUnzoom((x + scroll.x) - (start.x + m_ptScrollAtPress.x), zoom),
                           MfUnzoom((y + scroll.y) - (start.y + m_ptScrollAtPress.y), zoom));
        for (QRVKIDDrawfigure* figure : moved) {
            MfMoveFigure(*figure, offset);
        }
    } else if (x == -1 && y == -1) {
        // A paste from the clipboard: a cascade near the visible page's corner, all selected.
        mfUnselectAll();
        for (QRVKIDDrawfigure* figure : figures) {
            figure->mfSetSelectcon(1);
        }
        // Runs after the selection is set, because mfArrangePasted places just the selected
        // figures, and before they join the view's own collection.
        mfArrangePasted(pasted.get());
        for (QRVKIDDrawfigure* figure : figures) {
            m_pDrawItems->mfAdd(figure);
        }
        pasted->mfSetAutoDelete(false);
    } else {
        // A drop from another control or program: the group keeps its layout and its top-left
        // figure lands at the drop point.
        mfUnselectAll();
        const QRVKIDDrawfigure* reference = nullptr;
        int64_t nearest = std::numeric_limits<int64_t>::max();
        for (QRVKIDDrawfigure* figure : figures) {
            figure->mfSetSelectcon(1);
            m_pDrawItems->mfAdd(figure);
            const CRect r = figure->mfGetRect();
            // Squared distance of the rectangle's top-left corner from the page origin, in 64 bits
            // so that large coordinates do not overflow. Corners at (30, 40) and (10, 60) give
            // 2500 and 3700, so the first becomes the reference. On a tie the earlier figure
            // stays.
            const int64_t distance = int64_t(r.left) * r.left + int64_t(r.top) * r.top;
            if (distance < nearest) {
                nearest = distance;
                reference = figure;
            }
        }
        pasted->mfSetAutoDelete(false);
        // Data without figures leaves no reference, and nothing is moved.
        if (reference) {
            const CRect r = const_cast<QRVKIDDrawfigure*>(reference)->mfGetRect();
            // The drop point in page coordinates minus the reference corner. Client x 120, scroll
            // 30, origin 10 and zoom 2.0 give page x 70; with the corner at 30 the whole group
            // shifts by 40.
            const CSize offset(MfUnzoom(x + scroll.x - origin.x, zoom) - r.left,
                               MfUnzoom(y + scroll.y - origin.y, zoom) - r.top);
            for (QRVKIDDrawfigure* figure : figures) {
                MfMoveFigure(*figure, offset);
            }
        }
    }
    viewport()->update();
    return true;
}

BOOL CQRVKOXGVImageView::mfArrangePasted(MCObCollection* pasted)
{
    std::vector<QRVKIDDrawfigure*> selected;
    for (QRVKIDDrawfigure* figure : MfFiguresOf(pasted)) {
        if (figure->mfGetSelectcon()) {
            selected.push_back(figure);
        }
    }
    // Without selected figures there is nothing to place, and the result is false.
    if (selected.empty()) {
        return false;
    }
    // The cascade runs in client pixels over the part of the page in view, and each position is
    // taken into page coordinates once, for the rectangle and the points alike.
    const CPoint scroll = mfGetScrollPosition();
    const CPoint origin = mfGetImageOrigin();
    const CRect client = mfGetClientRect();
    const CRect page(CPoint(origin.x - scroll.x, origin.y - scroll.y), mfGetZoomImageSize());
    CRect area;
    // When no part of the page is in view the intersection is empty, and the whole client area is
    // used, so the figures still land where the user can see them.
    if (!area.IntersectRect(client, page)) {
        area = client;
    }
    MCObCollection positions;
    MfCalcPointRect(area, CPoint(area.left + kPasteInset, area.top + kPasteInset),
                    static_cast<int32_t>(selected.size()), &positions);
    BOOL placed = false;
    // Stops at the shorter of the two lists; a figure without a calculated position keeps its old
    // place.
    for (size_t k = 0; k < selected.size() && k < static_cast<size_t>(positions.mfGetEntry()); ++k) {
        // A position is packed into one number, x in the low 16 bits and y in the high 16 bits:
        // 0x0014000A is x 10, y 20.
        const auto id = static_cast<uint32_t>(static_cast<MCIdObject*>(positions[static_cast<int32_t>(k)])->mfGetId());
        const CPoint at = mfClientToPage(CPoint(static_cast<int32_t>(id & 0xFFFF), static_cast<int32_t>(id >> 16)));
        QRVKIDDrawfigure* figure = selected[k];
        const CPoint start = figure->mfGetStartPoint();
        const CPoint end = figure->mfGetEndPoint();
        CRect r = figure->mfGetRect();
        // Normalized first so that width and height are not negative; the comparisons below rely
        // on left <= right and top <= bottom.
        r.NormalizeRect();
        const CRect moved(at, r.Size());
        // Keeps the direction of the line. From (50, 10) to (20, 40) the start is right of the end
        // and above it, so it goes to the right top corner and the end to the left bottom one.
        figure->mfSetStartPoint(CPoint(start.x <= end.x ? moved.left : moved.right,
                                       start.y <= end.y ? moved.top : moved.bottom));
        figure->mfSetEndPoint(CPoint(start.x <= end.x ? moved.right : moved.left,
                                     start.y <= end.y ? moved.bottom : moved.top));
        figure->mfSetRect(moved);
        placed = true;
    }
    return placed;
}

// --- Drop target -----------------------------------------------------------------------------------

void CQRVKOXGVImageView::dragEnterEvent(QDragEnterEvent* event)
{
    // Starts as a refusal, so unless the handler delivers an effect the event is answered with
    // IgnoreAction and not accepted.
    int32_t effect = DROPEFFECT_NONE;
    MfCatchLadder([&] {
        effect = mfOnDragEnter(event->mimeData(), MfKeyState(event->buttons(), event->modifiers()), eventPoint(event));
    });
    event->setDropAction(dropActionOf(effect));
    event->setAccepted(effect != DROPEFFECT_NONE);
}

void CQRVKOXGVImageView::dragMoveEvent(QDragMoveEvent* event)
{
    int32_t effect = DROPEFFECT_NONE;
    MfCatchLadder([&] {
        effect = mfOnDragOver(event->mimeData(), MfKeyState(event->buttons(), event->modifiers()), eventPoint(event));
    });
    event->setDropAction(dropActionOf(effect));
    event->setAccepted(effect != DROPEFFECT_NONE);
}

void CQRVKOXGVImageView::dragLeaveEvent(QDragLeaveEvent*)
{
    MfCatchLadder([&] { mfOnDragLeave(); });
}

void CQRVKOXGVImageView::dropEvent(QDropEvent* event)
{
    // The drop takes the effect this control answered while the data was over it (move within the
    // control unless Ctrl is held, copy from elsewhere), not the platform's proposal, which is copy
    // whenever copying is allowed.
    int32_t effect = DROPEFFECT_NONE;
    BOOL done = false;
    MfCatchLadder([&] {
        QRVKDDDataObject object;
        object.mfAttachDataObject(event->mimeData());
        const CPoint point = eventPoint(event);
        // The effect is worked out again from the keys held at the drop, so pressing or releasing
        // Ctrl at the last moment counts.
        if (mfIsAcceptData(object, MfKeyState(event->buttons(), event->modifiers()), &effect, point.x, point.y)) {
            done = mfOnDrop(event->mimeData(), effect, point);
        }
    });
    // The action is reported after the paste and just when it succeeded: the source of a move
    // deletes its data on this answer, and a failed drop must not cost it the figures.
    event->setDropAction(dropActionOf(done ? effect : DROPEFFECT_NONE));
    event->setAccepted(done != false);
}
