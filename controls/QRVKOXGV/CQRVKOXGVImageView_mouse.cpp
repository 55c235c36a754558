// The tools of the picture view: selecting with clicks, Ctrl and the rubber band, dragging handles,
// marking the trim frame, drawing new figures; the cursors, the stock mouse and key events and the
// context-menu event.
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "controls/QRVKOXGV/CQRVKOXGVBandLoop.h"
#include "controls/QRVKOXGV/CQRVKOXGVFigures.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "controls/base/CQRVKOXShareViewModel.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/QRVKIDFigureTracker.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CPen.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// QPointF::toPoint rounds to the nearest pixel, so a fractional position of 10.6 becomes 11.
CPoint clientPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

// The Windows virtual-key code of a key, for the stock key events.
int16_t virtualKey(const QKeyEvent* event)
{
    const int key = event->key();
    // Qt numbers the letters and digits by their ASCII capitals, just as Windows does, so Key_A
    // (0x41) passes through unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<int16_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // The function keys run on without gaps in both numberings: F5 gives 0x70 + 4 = 0x74, and
        // F24 gives 0x87.
        return static_cast<int16_t>(0x70 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        // A key without an entry above still reaches the host through KeyDown and KeyUp, with code
        // 0.
        return 0;
    }
}

// The cursors of the handles, the trim and the drawing tools, by their cursor resource numbers.
QCursor toolCursor(int resource)
{
    switch (resource) {
    case 119:
        return QCursor(Qt::SizeFDiagCursor);
    case 104:
        return QCursor(Qt::SizeVerCursor);
    case 118:
        return QCursor(Qt::SizeBDiagCursor);
    case 117:
        return QCursor(Qt::SizeHorCursor);
    case 120:
        return QCursor(Qt::SizeAllCursor);
    // Only the two hand-drawn cursors are left. They are function-local statics, built once on the
    // first call that gets this far, because a QBitmap can't be made before the application object
    // exists.
    default:
        break;
    }
    // The trim cursor is a cross with a dotted corner, the drawing cursor a cross with a pen dot.
    static const QCursor trim = [] {
        QBitmap shape(32, 32);
        QBitmap mask(32, 32);
        shape.clear();
        mask.clear();
        // The same strokes go into both bitmaps: a pixel set in shape and mask shows black, one
        // set in neither is transparent.
        for (QBitmap* bitmap : {&shape, &mask}) {
            QPainter painter(bitmap);
            painter.setPen(Qt::color1);
            painter.drawLine(15, 4, 15, 26);
            painter.drawLine(4, 15, 26, 15);
            for (int i = 18; i < 30; i += 2) {
                painter.drawPoint(i, 18);
                painter.drawPoint(18, i);
            }
        }
        // The hot spot (15, 15) is where the two lines of the cross meet.
        return QCursor(shape, mask, 15, 15);
    }();
    static const QCursor draw = [] {
        QBitmap shape(32, 32);
        QBitmap mask(32, 32);
        shape.clear();
        mask.clear();
        for (QBitmap* bitmap : {&shape, &mask}) {
            QPainter painter(bitmap);
            painter.setPen(Qt::color1);
            painter.drawLine(15, 2, 15, 12);
            painter.drawLine(15, 18, 15, 28);
            painter.drawLine(2, 15, 12, 15);
            painter.drawLine(18, 15, 28, 15);
            // drawRect with a one-pixel pen covers 14 to 16 both ways, a 3 by 3 square centred on
            // the hot spot in the gap the four arms leave.
            painter.drawRect(14, 14, 2, 2);
        }
        return QCursor(shape, mask, 15, 15);
    }();
    // Any number without a case of its own gets the drawing cursor; mfUpdateCursor asks for it
    // with 115.
    return resource == 123 ? trim : draw;
}

} // namespace

// Fires the stock mouse event that the member pointer names. Moves pass the set of buttons held
// down, while presses and releases pass just the one that changed. Without an event sink nothing
// happens.
void CQRVKOXGVImageView::mfFireMouse(void (IQRVKOXGVEvents::*fire)(int16_t, int16_t, int32_t, int32_t),
                                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, CPoint point)
{
    if (m_pEvents) {
        (m_pEvents->*fire)(MfStockButton(buttons), MfStockShift(modifiers), point.x, point.y);
    }
}

// The point has to be stored before the cursor update, which does its hit test at m_ptLastMouse
// and not at an argument.
void CQRVKOXGVImageView::mouseMoveEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        m_ptLastMouse = clientPoint(event);
        mfFireMouse(&IQRVKOXGVEvents::MouseMove, event->buttons(), event->modifiers(), m_ptLastMouse);
        mfUpdateCursor();
    });
}

// The host hears MouseDown for every button and before anything else happens, so a tool it
// switches to in its handler already applies to this press. Only the left button goes on to the
// tools.
void CQRVKOXGVImageView::mousePressEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        const CPoint point = clientPoint(event);
        mfFireMouse(&IQRVKOXGVEvents::MouseDown, event->button(), event->modifiers(), point);
        if (event->button() != Qt::LeftButton) {
            return;
        }
        setFocus(Qt::MouseFocusReason);
        m_bLeftDownInside = true;
        // The cursor update that Windows makes at every press, at the press point.
        m_ptLastMouse = point;
        // Besides the cursor this refreshes m_nHitHandle, which mfPressSelect reads to tell a
        // handle press from a figure press. It must therefore run before the tool is called.
        mfUpdateCursor();
        const uint32_t keyState = MfKeyState(event->buttons(), event->modifiers());
        if (m_nSelectTool == QRVKOXGV_TOOL_SELECT) {
            mfPressSelect(keyState, point);
        } else if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
            mfPressTrim(point);
        } else {
            mfPressDraw(keyState, point);
        }
    });
}

void CQRVKOXGVImageView::mouseReleaseEvent(QMouseEvent* event)
{
    MfCatchLadder([&] {
        const CPoint point = clientPoint(event);
        // Other buttons report MouseUp whatever the tool or the pending press, and never touch the
        // selection.
        if (event->button() != Qt::LeftButton) {
            mfFireMouse(&IQRVKOXGVEvents::MouseUp, event->button(), event->modifiers(), point);
            return;
        }
        // Only the select tool with a press pending takes a release, stock events included.
        if (m_nSelectTool != QRVKOXGV_TOOL_SELECT || m_ptPress == CPoint(-1, -1)) {
            return;
        }
        mfFireMouse(&IQRVKOXGVEvents::MouseUp, event->button(), event->modifiers(), point);
        // The host gets MouseUp, then Click, and only then does the selection change, so a Click
        // handler still sees the selection as it was before the release.
        if (m_bLeftDownInside && m_pEvents) {
            m_pEvents->Click();
        }
        m_bLeftDownInside = false;
        mfReleaseSelect(MfKeyState(event->buttons(), event->modifiers()), point);
    });
}

// Overrides Qt's default, which would pass the event to mousePressEvent. Hence the second press of
// a double click fires no MouseDown, starts no tool and sets no pending press.
void CQRVKOXGVImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is no second press.
    MfCatchLadder([&] {
        if (event->button() == Qt::LeftButton && m_pEvents) {
            m_pEvents->DblClick();
        }
    });
}

void CQRVKOXGVImageView::contextMenuEvent(QContextMenuEvent* event)
{
    MfCatchLadder([&] {
        // The menu key asks at the control's client origin.
        const QPoint screen =
            event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(QPoint(0, 0)) : event->globalPos();
        if (m_pEvents) {
            m_pEvents->ShowContextMenu(screen.x(), screen.y());
        }
    });
    // Stands outside the guarded block, so it also runs when there is no event sink; an accepted
    // event isn't offered to the parent widget.
    event->accept();
}

void CQRVKOXGVImageView::keyPressEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        if (!m_pEvents) {
            return;
        }
        int16_t keyCode = virtualKey(event);
        m_pEvents->KeyDown(keyCode, MfStockShift(event->modifiers()));
        const QString text = event->text();
        // KeyPress follows KeyDown only for keys that yield a single ASCII character: Return gives
        // 0x0D, while an arrow key has no text and an accented letter such as 0xE9 is above the
        // limit.
        if (text.size() == 1 && text.at(0).unicode() < 0x80) {
            int16_t ascii = static_cast<int16_t>(text.at(0).unicode());
            m_pEvents->KeyPress(ascii);
        }
    });
}

void CQRVKOXGVImageView::keyReleaseEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        if (m_pEvents) {
            int16_t keyCode = virtualKey(event);
            m_pEvents->KeyUp(keyCode, MfStockShift(event->modifiers()));
        }
    });
}

void CQRVKOXGVImageView::mfUpdateCursor()
{
    const int handle = QRVKIDDrawfigure::MfHitHandle(mfGetWindow(), m_pDrawItems.get(), m_ptLastMouse, mfGetZoom(),
                                                     mfGetImageOrigin());
    QWidget* window = mfGetWindow();
    if (m_nSelectTool == QRVKOXGV_TOOL_SELECT) {
        // Stored under the select tool only. The other tools leave the old value alone, which does
        // no harm as long as each press updates the cursor before mfPressSelect reads it.
        m_nHitHandle = handle;
        switch (handle) {
        case QRVKID_HANDLE_TOPLEFT:
        case QRVKID_HANDLE_BOTTOMRIGHT:
            window->setCursor(toolCursor(119));
            break;
        case QRVKID_HANDLE_TOP:
        case QRVKID_HANDLE_BOTTOM:
            window->setCursor(toolCursor(104));
            break;
        case QRVKID_HANDLE_TOPRIGHT:
        case QRVKID_HANDLE_BOTTOMLEFT:
            window->setCursor(toolCursor(118));
            break;
        case QRVKID_HANDLE_LEFT:
        case QRVKID_HANDLE_RIGHT:
            window->setCursor(toolCursor(117));
            break;
        case QRVKID_HANDLE_START:
        case QRVKID_HANDLE_END:
            window->setCursor(toolCursor(120));
            break;
        default:
            // No handle under the mouse: the widget goes back to the cursor it inherits from its
            // parent.
            window->unsetCursor();
            break;
        }
    } else if (m_nSelectTool == QRVKOXGV_TOOL_TRIM) {
        window->setCursor(toolCursor(123));
    } else {
        window->setCursor(toolCursor(115));
    }
}

// --- Select tool -----------------------------------------------------------------------------------

void CQRVKOXGVImageView::mfPressSelect(uint32_t keyState, CPoint point)
{
    const double zoom = mfGetZoom();
    const CPoint origin = mfGetImageOrigin();
    // A handle goes before the figure hit test. This path returns without setting m_ptPress, since
    // the tracker and not mfReleaseSelect finishes the gesture.
    if (m_nHitHandle != QRVKID_HANDLE_NONE) {
        QRVKIDDrawfigure* figure = QRVKIDDrawfigure::MfGetSelectedFigure(m_pDrawItems.get());
        if (figure && figure->mfIsFigure()) {
            // The undo step is taken before the tracker gets the figure, because mfTrackerDone
            // pushes one only for new figures.
            mfPushUndo(m_pDrawItems.get());
            m_pTrackedFigure = figure;
            mfStartTracker(figure, keyState, point, m_nHitHandle);
        }
        return;
    }
    m_ptPress = point;
    m_ptScrollAtPress = mfGetScrollPosition();
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    QRVKIDDrawfigure* hit = QRVKIDDrawfigure::MfHitTest(mfGetWindow(), m_pDrawItems.get(), point, zoom, origin);
    if (hit == nullptr) {
        // Ctrl on an empty spot starts no band and keeps the selection; mfReleaseSelect leaves it
        // alone in that case too.
        if (!ctrl) {
            mfSelectByRubberBand(point);
        }
        return;
    }
    if (!ctrl) {
        // A press on a figure already selected keeps the whole selection, so that several can be
        // dragged together. With A, B and C selected, a press on B drags all three; if no drag
        // follows, the release leaves only B selected.
        if (!hit->mfGetSelectcon()) {
            mfUnselectAll();
            hit->mfSetSelectcon(1);
            mfRepaintNow();
        }
        if (mfCanCopy()) {
            mfWatchDrag(hit, false);
        }
        return;
    }
    // With Ctrl a figure joins the selection only when the press becomes a drag; a click toggles it
    // at the release.
    mfWatchDrag(hit, true);
}

// Waits to learn whether the press turns into a drag. The answer comes through a callback, so the
// code after the call can't rely on it.
void CQRVKOXGVImageView::mfWatchDrag(QRVKIDDrawfigure* hit, bool addOnDrag)
{
    m_bWatchingDrag = true;
    // The view may be destroyed before the answer arrives; the QPointer is then null and the
    // callback leaves without touching any member.
    QPointer<QWidget> guard(this);
    QRVKDDDataSource::MfIsBeginDragDrop(mfGetWindow(), m_ptPress, [this, guard, hit, addOnDrag](bool drag) {
        if (!guard) {
            return;
        }
        // Cleared ahead of the test for a drag, so the flag goes down with either answer.
        m_bWatchingDrag = false;
        MfCatchLadder([&] {
            // No drag: m_ptPress stays set, and so the coming release is still taken as a click.
            if (!drag) {
                return;
            }
            // The figure may have gone meanwhile (a host's undo); only one still here is added.
            if (addOnDrag) {
                for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
                    // Only the pointer values are compared; hit itself is not dereferenced, as its
                    // figure may already be deleted.
                    if (figure == hit) {
                        figure->mfSetSelectcon(1);
                        mfRepaintNow();
                        break;
                    }
                }
            }
            // Asked here as well because the Ctrl path starts the watch without asking, and the
            // answer may have changed since the press.
            if (mfCanCopy()) {
                mfBeginDrag();
            }
            // The drag took the release.
            m_ptPress = CPoint(-1, -1);
        });
    });
}

// Settles a click that became no drag. Ctrl toggles the figure hit, a plain click leaves it as the
// only one selected, and a plain click on nothing clears the selection.
void CQRVKOXGVImageView::mfReleaseSelect(uint32_t keyState, CPoint point)
{
    const bool ctrl = (keyState & MK_CONTROL) != 0;
    QRVKIDDrawfigure* hit =
        QRVKIDDrawfigure::MfHitTest(mfGetWindow(), m_pDrawItems.get(), point, mfGetZoom(), mfGetImageOrigin());
    bool changed = false;
    if (hit && ctrl) {
        hit->mfSetSelectcon(hit->mfGetSelectcon() ? 0 : 1);
        changed = true;
    } else if (hit) {
        for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
            const int want = figure == hit ? 1 : 0;
            if (figure->mfGetSelectcon() != want) {
                figure->mfSetSelectcon(want);
                changed = true;
            }
        }
    } else if (!ctrl) {
        changed = mfUnselectAll() != false;
    }
    m_ptPress = CPoint(-1, -1);
    // Repaints only if some figure's state really changed, so clicking the sole selected figure
    // again draws nothing.
    if (changed) {
        mfRepaintNow();
    }
}

void CQRVKOXGVImageView::mfSelectByRubberBand(CPoint point)
{
    // Must be set for each band before it starts: both kinds end in mfBandDone, which tells them
    // apart by this flag alone.
    m_bBandForTrim = false;
    m_pBand = std::make_unique<CQRVKOXGVBandLoop>(mfGetWindow(), point,
                                                  [this](CRect band, bool drawn) { mfBandDone(band, drawn); });
}

void CQRVKOXGVImageView::mfBandDone(CRect band, bool drawn)
{
    // The band loop ends inside its own event filter: it goes once the event is through.
    if (m_pBand) {
        m_pBand.release()->deleteLater();
    }
    // The band took the release, so no press is pending any more.
    m_ptPress = CPoint(-1, -1);
    // Cleared with the press, so that a later release can't fire a Click for a press the band has
    // used up.
    m_bLeftDownInside = false;
    MfCatchLadder([&] {
        if (m_bBandForTrim) {
            // A trim press without a drawn band keeps the earlier trim frame.
            if (!drawn) {
                return;
            }
            const CPoint scroll = mfGetScrollPosition();
            const CPoint origin = mfGetImageOrigin();
            const double zoom = mfGetZoom();
            // Turns client pixels into pixels from the image's corner, then unzooms them to page
            // units. With a scroll of 50 and an origin of 10, a band edge at 100 becomes 140
            // before unzooming.
            band.OffsetRect(scroll.x - origin.x, scroll.y - origin.y);
            const CRect page(MfUnzoom(band.left, zoom), MfUnzoom(band.top, zoom), MfUnzoom(band.right, zoom),
                             MfUnzoom(band.bottom, zoom));
            CQRVKOXDisplayDC display;
            const CSize size = mfGetPageSize(display.get());
            CRect overlap;
            // The intersection is only a test. A band that touches the page keeps its full size in
            // the frame, even past the page edge, and one wholly outside leaves the earlier frame
            // in place.
            if (overlap.IntersectRect(page, CRect(0, 0, size.cx, size.cy))) {
                auto frame = std::make_unique<QRVKIDDrawRect>(0);
                frame->mfSetRect(page);
                frame->mfSetColor(0);
                frame->mfSetStyle(PS_DOT);
                m_pTrimFrame = std::move(frame);
            }
            viewport()->update();
            return;
        }
        bool changed = false;
        // A click on an empty spot ends here as a band that was never drawn, and clears the
        // selection.
        if (!drawn) {
            changed = mfUnselectAll() != false;
        } else {
            const CPoint scroll = mfGetScrollPosition();
            const CPoint origin = mfGetImageOrigin();
            const double zoom = mfGetZoom();
            // The band is moved by the scroll position and each figure is zoomed and moved by the
            // origin, so both are compared in scrolled pixels. With a vertical scroll of 100, a
            // band from 20 to 80 covers 120 to 180.
            band.OffsetRect(scroll.x, scroll.y);
            for (QRVKIDDrawfigure* figure : MfFiguresOf(m_pDrawItems.get())) {
                CRect r = figure->mfScaleMultiple(figure->mfGetRect(), zoom);
                r.OffsetRect(origin.x, origin.y);
                // Only figures wholly inside count, and the band replaces the old selection.
                // PtInRect leaves out the right and bottom edges, so a figure ending exactly on
                // the band's right edge is not selected.
                const int want = band.PtInRect(r.TopLeft()) && band.PtInRect(r.BottomRight()) ? 1 : 0;
                if (figure->mfGetSelectcon() != want) {
                    figure->mfSetSelectcon(want);
                    changed = true;
                }
            }
        }
        if (changed) {
            mfRepaintNow();
        }
    });
}

// --- Trim and drawing tools ------------------------------------------------------------------------

void CQRVKOXGVImageView::mfPressTrim(CPoint point)
{
    // Sends the result to the trim branch of mfBandDone; the selection is not touched.
    m_bBandForTrim = true;
    m_pBand = std::make_unique<CQRVKOXGVBandLoop>(mfGetWindow(), point,
                                                  [this](CRect band, bool drawn) { mfBandDone(band, drawn); });
}

void CQRVKOXGVImageView::mfPressDraw(uint32_t keyState, CPoint point)
{
    if (!m_pDrawTool) {
        return;
    }
    // Works on a copy, so the tool's own figure stays unchanged as the pattern for the next press.
    std::unique_ptr<QRVKIDDrawfigure> figure(m_pDrawTool->mfClone());
    const double zoom = mfGetZoom();
    // An image is placed by the press alone, without a tracker. The undo step comes before mfAdd,
    // so that it holds the collection without the image.
    if (dynamic_cast<QRVKIDDrawImage*>(figure.get())) {
        mfPushUndo(m_pDrawItems.get());
        const CPoint scroll = mfGetScrollPosition();
        const CPoint origin = mfGetImageOrigin();
        figure->mfSetInitialRect(CPoint(MfUnzoom(point.x + scroll.x, zoom), MfUnzoom(point.y + scroll.y, zoom)),
                                 CPoint(MfUnzoom(origin.x, zoom), MfUnzoom(origin.y, zoom)));
        m_pDrawItems->mfAdd(figure.release());
        mfRepaintNow();
        return;
    }
    // The view owns the new figure while the tracker works on it; it joins the collection only in
    // mfTrackerDone.
    m_pTrackedNew = std::move(figure);
    mfStartTracker(m_pTrackedNew.get(), keyState, point, QRVKID_HANDLE_NONE);
}

void CQRVKOXGVImageView::mfStartTracker(QRVKIDDrawfigure* figure, uint32_t keyState, CPoint point, int handle)
{
    // Shift is read once, from the state at the press.
    const UINT flags = (keyState & MK_SHIFT) ? QRVKID_MK_SHIFT : 0;
    m_pTracker = std::make_unique<QRVKIDFigureTracker>(*figure, mfGetWindow(), flags, point, handle, mfGetZoom(),
                                                       mfGetImageOrigin());
    // With this as the context object, Qt drops the connection when the view is destroyed.
    connect(m_pTracker.get(), &QRVKIDMouseLoop::finished, this, [this](int result) { mfTrackerDone(result); });
}

void CQRVKOXGVImageView::mfTrackerDone(int result)
{
    // The tracker ends inside its own event filter: it goes once the event is through.
    if (m_pTracker) {
        m_pTracker.release()->deleteLater();
    }
    // This pointer owns nothing; the figure belongs to the collection and stays there.
    m_pTrackedFigure = nullptr;
    MfCatchLadder([&] {
        // Moving the pointer out empties the member at once, and a figure not added is deleted at
        // the end of this block. Null means the tracker was working on an existing figure, whose
        // undo step mfPressSelect has already pushed.
        if (std::unique_ptr<QRVKIDDrawfigure> figure = std::move(m_pTrackedNew)) {
            // A figure the library finds empty (a click without moving) is dropped with no undo step.
            if (result) {
                mfPushUndo(m_pDrawItems.get());
                m_pDrawItems->mfAdd(figure.release());
            }
        }
        mfRepaintNow();
    });
}
