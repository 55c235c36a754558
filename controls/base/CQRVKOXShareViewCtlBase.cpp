/*
 * Turns Qt mouse, key, wheel, focus and scroll-bar events into calls on the inherited item model
 * and into the stock events a subclass fires. The model reaches the window back through the
 * overrides here for size, invalidation, scrolling and posted scroll codes, and it has the last
 * word on the scroll position. Item cells are held in layout coordinates, so the scroll position
 * is subtracted before a cell is compared with the mouse or used to place the editor. The drag
 * watch, the rubber band and the name editor do not block: each keeps state or a callback that a
 * later event or call completes.
 */
#include "controls/base/CQRVKOXShareViewCtlBase.h"

#include "COMDLL/MCString.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "controls/base/CQRVKOXLabelEdit.h"
#include "controls/base/QRVKOXControlModule.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

CPoint clientPoint(const QMouseEvent* event)
{
    // Qt gives fractional positions; rounding takes x 10.6 to 11.
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

} // namespace

CQRVKOXShareViewCtlBase::CQRVKOXShareViewCtlBase(QWidget* parent)
    : QAbstractScrollArea(parent), m_clock(&MfSystemClock())
{
    // A press takes the focus only when the host allows it (mousePressEvent), so Qt must not give it
    // to a click first.
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt does not erase the viewport before a paint, so the paint code must cover the whole
    // invalid area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and neither the tooltip cell nor
    // the mouse-move event would follow a hovering mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    // Qt emits this signal once the slider position is adjusted but before the value follows,
    // which lets onScrollAction put the model's position in its place.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { MfCatchLadder([&] { onScrollAction(action); }); });
    verticalScrollBar()->installEventFilter(this);
    // At creation the bar shows when it is to be kept; the subclass's answer is known only once
    // it is constructed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The widget is the context of the queued call, so Qt discards the call if the widget
            // is destroyed before the event loop gets to it.
            MfCatchLadder([this] {
                if (mfIsEveryVScroll())
                    mfHideVertScroll();
            });
        },
        Qt::QueuedConnection);
}

CQRVKOXShareViewCtlBase::~CQRVKOXShareViewCtlBase()
{
    // The pointer is a QPointer, so it tests false if the editor is already gone. Deleting here
    // ends the editor while this class's members still exist; Qt's own deletion of child widgets
    // would come after them.
    if (m_pEditor) {
        m_pEditor->mfAbandon();
        delete m_pEditor;
    }
}

void CQRVKOXShareViewCtlBase::mfSetBackColor(COLORREF color)
{
    m_backColor = color;
    // The off-screen bitmap still holds pixels in the old color, so it has to go before the
    // repaint is scheduled.
    mfDropOffscreen();
    viewport()->update();
}

void CQRVKOXShareViewCtlBase::mfSetForeColor(COLORREF color)
{
    m_foreColor = color;
    mfDropOffscreen();
    viewport()->update();
}

void CQRVKOXShareViewCtlBase::mfApplyBorderStyle(int16_t borderStyle, int16_t appearance)
{
    if (borderStyle == 0) {
        setFrameStyle(QFrame::NoFrame);
    } else {
        setFrameStyle(appearance != 0 ? QFrame::StyledPanel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
    }
}

int CQRVKOXShareViewCtlBase::mfGetTextHeight() const
{
    return qRound(QFontMetricsF(font()).height());
}

void CQRVKOXShareViewCtlBase::mfJoinModule(const QRVKOXControlModule& module, DISPID internalEndOfEditId)
{
    // Only the address is kept, so the module must outlive the control.
    m_pModule = &module;
    m_dispatch.mfAdd("AboutBox", DISPID_ABOUTBOX, 0, [this](std::vector<Variant>&) {
        AboutBox();
        return Variant();
    });
    // Ends an edit for a caller that holds just the dispatch interface, which is what
    // mfDoLabelEdit gives the editor. The first argument tells whether the text is to be taken,
    // the second is the text.
    m_dispatch.mfAdd("InternalEndOfEdit", internalEndOfEditId, 2, [this](std::vector<Variant>& args) {
        mfInternalEndOfEdit(MfArgBool(args[0]), MfArgText(args[1]));
        return Variant();
    });
}

void CQRVKOXShareViewCtlBase::AboutBox()
{
    if (m_pModule) {
        m_pModule->mfAboutBox();
    }
}

CString CQRVKOXShareViewCtlBase::mfLoadString(int id)
{
    if (m_pModule) {
        return m_pModule->mfLoadString(id);
    }
    // Before a module is joined only the blank-name refusal has a text; other ids give an empty
    // string.
    return id == 201 ? CString("\"Name\" cannot be the blank.") : CString();
}

// ---- the model's window ------------------------------------------------------------------------

CSize CQRVKOXShareViewCtlBase::mfGetClientSize() const
{
    return CSize(viewport()->width(), viewport()->height());
}

void CQRVKOXShareViewCtlBase::mfInvalidate(const CRect* rect)
{
    // The rectangle is used as client coordinates; the caller must already have taken off the
    // scroll position.
    if (rect) {
        viewport()->update(rect->ToQRect());
    } else {
        viewport()->update();
    }
}

void CQRVKOXShareViewCtlBase::mfUpdateWindow()
{
    // Paints what is invalid now, as the platform's update of a window did.
    if (QWidget* window = viewport()->window(); window && window->isVisible()) {
        // Qt gathers update() calls into an event posted to the top-level window, so it is flushed
        // there and not on the viewport. Just these two event types are sent; queued calls such as
        // those of mfPostVScroll keep waiting.
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateLater);
    }
}

void CQRVKOXShareViewCtlBase::mfScrollWindow(int dx, int dy)
{
    // Moves the pixels already on screen, and the viewport's child widgets with them, so that only
    // the uncovered strip is invalidated.
    viewport()->scroll(dx, dy);
}

void CQRVKOXShareViewCtlBase::mfApplyVertScroll()
{
    QScrollBar* bar = verticalScrollBar();
    // With signals blocked, the changes below do not come back as user scrolling. The former state
    // is remembered and restored, so a caller that had already blocked them keeps them blocked.
    const bool blocked = bar->blockSignals(true);
    m_applyingScroll = true;
    setVerticalScrollBarPolicy(mfIsVertScrollShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A bar kept visible without anything to scroll shows as having nothing to scroll.
    bar->setRange(0, mfGetVertScrollMax() == 0 ? 0 : mfGetVertScrollLimit());
    bar->setPageStep(std::max(mfGetVertScrollPage(), 1));
    bar->setSingleStep(std::max(mfGetCellHeight(), 1));
    // Set after the range, because Qt clamps the value to it: position 600 under an old maximum of
    // 300 would end up as 300.
    bar->setValue(mfGetScrollPos(1));
    m_applyingScroll = false;
    bar->blockSignals(blocked);
}

void CQRVKOXShareViewCtlBase::mfPostVScroll(int code)
{
    // Runs from the event loop after the current event is finished, with position 0 because the
    // code carries all the information.
    QMetaObject::invokeMethod(
        this, [this, code] { MfCatchLadder([&] { mfOnVScroll(code, 0); }); }, Qt::QueuedConnection);
}

void CQRVKOXShareViewCtlBase::onScrollAction(int action)
{
    QScrollBar* bar = verticalScrollBar();
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        break;
    default:
        // Other actions are dropped here, so the initial -1 never reaches the model.
        return;
    }
    // Raised just for this call, so it covers paints that run inside it, for instance through
    // mfUpdateWindow.
    m_bBlitAll = true;
    // The slider position matters for a thumb drag: a drag to 340 passes 340, and if the model
    // settles on 300 the bar is put back to 300.
    mfOnVScroll(code, bar->sliderPosition());
    m_bBlitAll = false;
    // The model decides the position; the bar only asked.
    bar->setSliderPosition(mfGetScrollPos(1));
}

bool CQRVKOXShareViewCtlBase::eventFilter(QObject* watched, QEvent* event)
{
    // The end of every scroll-bar interaction, as the platform's bar reported it.
    if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonRelease) {
        // Posted rather than called, so the bar handles its own release first; the event is still
        // passed on below.
        mfPostVScroll(SB_ENDSCROLL);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CQRVKOXShareViewCtlBase::mfWatchDragStart(CPoint point, std::function<void(bool)> answer)
{
    QRVKDDDataSource::MfIsBeginDragDrop(viewport(), point, [this, answer = std::move(answer)](bool drag) {
        // The answer may come after the press handler has returned, so it gets a catch ladder of
        // its own.
        MfCatchLadder([&] { answer(drag); });
    });
}

void CQRVKOXShareViewCtlBase::mfTrackRubberBand(CPoint start, std::function<void(CRect)> answer)
{
    // Returns at once with an empty band at the start point. Moves then stretch it, the left
    // button's release answers with the rectangle, and Escape answers with an empty one. Until
    // then presses and double clicks are ignored.
    m_bandActive = true;
    m_bandStart = start;
    m_bandEnd = start;
    m_bandAnswer = std::move(answer);
}

std::optional<CRect> CQRVKOXShareViewCtlBase::mfGetRubberBand() const
{
    if (!m_bandActive) {
        return std::nullopt;
    }
    CRect band(m_bandStart.x, m_bandStart.y, m_bandEnd.x, m_bandEnd.y);
    // The mouse may go up or left of the start: from (50, 80) to (20, 30) gives left 20, top 30,
    // right 50, bottom 80.
    band.NormalizeRect();
    return band;
}

// ---- events ------------------------------------------------------------------------------------

bool CQRVKOXShareViewCtlBase::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        CRect cell = m_rcTip;
        // The cell is stored in layout coordinates but the mouse is in client ones: a cell top of
        // 500 with the view scrolled to 450 lies at 50.
        cell.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
        if (!m_strTip.IsEmpty() && cell.PtInRect(CPoint(help->pos().x(), help->pos().y()))) {
            QToolTip::setFont(m_fontTip);
            // Given the cell as its area, Qt hides the tip by itself once the mouse leaves the
            // cell.
            QToolTip::showText(help->globalPos(), m_strTip.ToQString(), viewport(), cell.ToQRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CQRVKOXShareViewCtlBase::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewport()->update();
}

void CQRVKOXShareViewCtlBase::mousePressEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        if (m_bandActive) {
            return;
        }
        const CPoint point = clientPoint(event);
        const uint32_t flags = MfKeyState(event->buttons(), event->modifiers());
        const int16_t shift = MfStockShift(event->modifiers());
        if (event->button() == Qt::LeftButton) {
            // Cleared first, so a press that is refused the focus cannot lead to a click through
            // an earlier press.
            m_leftPressedInside = false;
            // When the focus is refused, neither the mouse-down event nor a later click is fired,
            // but the selection logic below still runs.
            if (mfAskSetFocus()) {
                setFocus(Qt::MouseFocusReason);
                mfFireMouseDown(MfStockButton(event->button()), shift, point.x, point.y);
                m_leftPressedInside = true;
            }
            mfOnLeftButtonDown(flags, point);
        } else if (event->button() == Qt::RightButton) {
            // For the right button the event comes before the focus question, and is fired
            // whatever the answer.
            mfFireMouseDown(MfStockButton(event->button()), shift, point.x, point.y);
            if (mfAskSetFocus()) {
                setFocus(Qt::MouseFocusReason);
            }
            mfOnMouseDownSelect(flags, point.x, point.y, WM_RBUTTONDOWN);
        } else {
            mfFireMouseDown(MfStockButton(event->button()), shift, point.x, point.y);
        }
    });
}

void CQRVKOXShareViewCtlBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        if (event->button() != Qt::LeftButton || m_bandActive) {
            return;
        }
        // Qt sends this event in place of the second press, so no mouse-down is fired for it. The
        // first release has already cleared m_leftPressedInside, so the second one fires a
        // mouse-up but no further click.
        mfOnLeftDoubleClick(MfKeyState(event->buttons(), event->modifiers()), clientPoint(event));
    });
}

void CQRVKOXShareViewCtlBase::mfOnLeftButtonDown(uint32_t flags, CPoint point)
{
    mfOnMouseDownSelect(flags, point.x, point.y, WM_LBUTTONDOWN);
}

void CQRVKOXShareViewCtlBase::mfOnLeftDoubleClick(uint32_t flags, CPoint point)
{
    // The host hears of the double click before the selection logic acts on it. An override that
    // handles the click without calling this one must fire the event itself if the host is to get
    // it.
    mfFireDblClick();
    mfOnMouseDownSelect(flags, point.x, point.y, WM_LBUTTONDBLCLK);
}

void CQRVKOXShareViewCtlBase::mouseReleaseEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        const CPoint point = clientPoint(event);
        const int16_t shift = MfStockShift(event->modifiers());
        if (event->button() == Qt::LeftButton && m_bandActive) {
            m_bandEnd = point;
            // Must be read while the band is still active; afterwards mfGetRubberBand returns
            // nothing to dereference.
            const CRect band = *mfGetRubberBand();
            m_bandActive = false;
            viewport()->update();
            // The callback is moved out and the band state cleared before the call, so the answer
            // may start a new band without having it wiped afterwards.
            const std::function<void(CRect)> answer = std::move(m_bandAnswer);
            m_bandAnswer = nullptr;
            answer(band);
            return;
        }
        mfFireMouseUp(MfStockButton(event->button()), shift, point.x, point.y);
        if (event->button() == Qt::LeftButton) {
            // The order for the host is mouse-up, then click; the model's own release handling
            // follows both.
            if (m_leftPressedInside) {
                mfFireClick();
            }
            m_leftPressedInside = false;
            mfOnLeftButtonUp(MfKeyState(event->buttons(), event->modifiers()), point.x, point.y);
        } else if (event->button() == Qt::RightButton) {
            const QPoint screen = viewport()->mapToGlobal(QPoint(point.x, point.y));
            mfFireShowContextMenu(screen.x(), screen.y());
        }
    });
}

void CQRVKOXShareViewCtlBase::mouseMoveEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        const CPoint point = clientPoint(event);
        if (m_bandActive) {
            const std::optional<CRect> old = mfGetRubberBand();
            m_bandEnd = point;
            // The old and new bands are joined so that a shrinking band also erases the outline it
            // leaves behind; the margin takes in the lines along the edges.
            QRect dirty = old->ToQRect().united(mfGetRubberBand()->ToQRect());
            viewport()->update(dirty.adjusted(-1, -1, 2, 2));
            return;
        }
        mfFireMouseMove(MfStockButton(event->buttons()), MfStockShift(event->modifiers()), point.x, point.y);
        updateTooltip(point);
    });
}

void CQRVKOXShareViewCtlBase::updateTooltip(CPoint point)
{
    int index = 0;
    if (!mfHitTest(point.x, point.y, &index, true)) {
        // With text and cell both empty, the next tooltip request hides the tip instead of showing
        // an old name.
        m_rcTip = CRect();
        m_strTip.Empty();
        return;
    }
    const VIEWITEM item = mfGetItems()[static_cast<size_t>(index)];
    const CString text = mfGetItemName(item);
    if (text.IsEmpty()) {
        m_strTip.Empty();
        QToolTip::hideText();
        return;
    }
    // Moves within one cell change nothing, so a visible tip stays. The cell is compared too,
    // because two neighbors may carry the same name.
    if (text != m_strTip || item.rcItem != m_rcTip) {
        m_rcTip = item.rcItem;
        m_strTip = text;
        m_fontTip = font();
        QToolTip::hideText();
    }
}

void CQRVKOXShareViewCtlBase::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has a vertical delta of 0 and does not scroll.
    if (delta != 0) {
        MfCatchLadder([&] { mfOnMouseWheel(delta); });
    }
    // Accepted even when nothing scrolled, so that a parent window does not scroll instead.
    event->accept();
}

void CQRVKOXShareViewCtlBase::keyPressEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        if (m_bandActive && event->key() == Qt::Key_Escape) {
            // Cancels the band. As on release, the state is cleared before the answer is called,
            // here with an empty rectangle.
            m_bandActive = false;
            viewport()->update();
            const std::function<void(CRect)> answer = std::move(m_bandAnswer);
            m_bandAnswer = nullptr;
            answer(CRect());
            return;
        }
        const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
        switch (event->key()) {
        case Qt::Key_Left:
            // Arrow keys go to the model and return, so they do not reach the key-down and
            // key-press events below.
            mfOnArrowKey(VK_LEFT, shift);
            return;
        case Qt::Key_Up:
            mfOnArrowKey(VK_UP, shift);
            return;
        case Qt::Key_Right:
            mfOnArrowKey(VK_RIGHT, shift);
            return;
        case Qt::Key_Down:
            mfOnArrowKey(VK_DOWN, shift);
            return;
        default:
            break;
        }
        // The platform's key code is preferred because Qt numbers special keys differently; Qt's
        // code is the fallback when the platform gives 0.
        int16_t keyCode =
            static_cast<int16_t>(event->nativeVirtualKey() ? event->nativeVirtualKey() : event->key());
        mfFireKeyDown(keyCode, MfStockShift(event->modifiers()));
        // Keys without text, such as F1, fire no key press. The bound keeps the character within a
        // signed 16-bit value, whose maximum is 0x7FFF.
        if (!event->text().isEmpty() && event->text()[0].unicode() < 0x8000) {
            int16_t ascii = static_cast<int16_t>(event->text()[0].unicode());
            mfFireKeyPress(ascii);
        }
    });
}

void CQRVKOXShareViewCtlBase::keyReleaseEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        int16_t keyCode =
            static_cast<int16_t>(event->nativeVirtualKey() ? event->nativeVirtualKey() : event->key());
        mfFireKeyUp(keyCode, MfStockShift(event->modifiers()));
    });
}

void CQRVKOXShareViewCtlBase::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The same call serves gaining and losing the focus, and carries no direction.
    MfCatchLadder([this] { mfOnFocusChange(); });
}

void CQRVKOXShareViewCtlBase::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    MfCatchLadder([this] { mfOnFocusChange(); });
}

void CQRVKOXShareViewCtlBase::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse's menu request is the right button's release (mouseReleaseEvent); the keyboard's
    // opens at the client origin.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        MfCatchLadder([this] {
            const QPoint screen = viewport()->mapToGlobal(QPoint(0, 0));
            mfFireShowContextMenu(screen.x(), screen.y());
        });
    }
    // Accepted for the mouse as well, so that Qt does not offer the request to the parent.
    event->accept();
}

// ---- name editing ------------------------------------------------------------------------------

void CQRVKOXShareViewCtlBase::closeEditor()
{
    if (m_pEditor) {
        m_pEditor->mfAbandon();
        m_pEditor = nullptr;
    }
}

void CQRVKOXShareViewCtlBase::mfDoLabelEdit(int32_t id1, double id2)
{
    // The cells must be current before the item's position is used for scrolling and for the
    // editor.
    mfLayoutItems();
    int index = 0;
    if (!mfFindItem(id1, id2, &index)) {
        return;
    }
    bool scrolled = mfScrollItemIntoView(m_items[static_cast<size_t>(index)]);
    // A cell that is only partly in view may have its name outside it, and the editor with it: the
    // whole cell comes into view (its top when it is taller than the client area).
    const CRect cell = m_items[static_cast<size_t>(index)].rcItem;
    const int top = cell.top - mfGetScrollPos(1);
    const int height = mfGetClientSize().cy;
    // With a client height of 300 and the view at 100, a cell from 350 to 450 has top 250 and ends
    // at 350, beyond the edge, so the view moves to 450 - 300 = 150. A cell starting at 80 has top
    // -20, and the view moves to 80.
    if (top < 0 || top + cell.Height() > height) {
        scrolled = mfSetVertScrollPos(cell.Height() > height || top < 0 ? cell.top : cell.bottom - height) ||
                   scrolled;
    }
    if (scrolled) {
        mfInvalidate(nullptr);
        // Painted at once, so the editor opens over the cell's final place.
        viewport()->repaint();
    }
    closeEditor();
    VIEWITEM& item = m_items[static_cast<size_t>(index)];
    // A copy, so the edit can still name its item when the list changes meanwhile. It is set
    // before the invalidation, so that the repaint already knows which item is being edited.
    m_editItem = item;
    if (mfRepaintsEditedItem()) {
        mfInvalidateItem(item);
    }
    const CString name = mfGetItemName(m_editItem);
    CRect box = mfGetNameBox(m_editItem);
    // Done after the scrolling above, because the editor is placed in client coordinates.
    box.OffsetRect(-mfGetScrollPos(0), -mfGetScrollPos(1));
    m_pEditor = new CQRVKOXLabelEdit(viewport());
    m_pEditor->mfStart(static_cast<IDispatch*>(this), viewport(), box.left, box.top, name, font());
}

void CQRVKOXShareViewCtlBase::mfInternalEndOfEdit(bool editable, const CString& newval)
{
    // The edit is over, so the pointer is only let go here; nothing is deleted.
    m_pEditor = nullptr;
    const VIEWITEM edited = m_editItem;
    bool renamed = false;
    // A cancelled edit skips the name check, so a blank text then raises no message.
    if (editable) {
        const CString current = mfGetItemName(edited);
        MCString trimmed(newval);
        trimmed.mfTrim();
        if (trimmed.IsEmpty()) {
            MfPutErrorMsg(mfLoadString(201));
        } else if (trimmed.Compare(current) != 0) {
            // Reached only for a real change: " Plan " typed for an item named "Plan" is equal
            // after trimming and fires nothing.
            mfFireEndOfLabelEdit(edited, trimmed);
            renamed = true;
        }
    }
    // Reset before the redraw, so that the item is painted as no longer being edited.
    m_editItem = VIEWITEM();
    if (renamed || mfRepaintsEditedItem()) {
        mfRedrawItem(edited.id1, edited.id2);
    }
}
