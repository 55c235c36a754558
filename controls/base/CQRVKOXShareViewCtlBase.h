// The control base of the item views (thumbnail view, icon list): a scroll area over the shared
// item model, with the incremental paint through one off-screen bitmap, printing in pages, the name
// tooltip, the drag feedback and drop target, and the in-place name editor.
//
// The subclass gives the cell size and paints one item (mfRecalcLayout, mfDrawItem); everything the
// host decides arrives through the subclass's hooks, which fire its events.
//
// No modal loops: a press waits for the drag watch of the drag-and-drop
// library, the rubber band is a rectangle the widget keeps while the button is held, and the drag
// outlines (exclusive-or outlines of the selection) are painted last, over the off-screen bitmap's
// copy, in every paint.
#pragma once

#include "controls/base/CQRVKOXLabelEdit.h"
#include "controls/base/CQRVKOXShareViewModel.h"
#include "controls/base/QRVKOXClock.h"
#include "controls/base/QRVKOXDispatchTable.h"
#include "controls/base/QRVKOXDragScroll.h"
#include "platform/com/ComClassFactory.h"
#include "platform/com/OleColor.h"
#include "platform/com/OleInput.h"
#include "platform/mfc/MfcTypes.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>

#include <memory>
#include <optional>

class CDC;
class QDropEvent;
class QMimeData;
class QRVKOXControlModule;

// The action a drop effect answers a drag with: the proposed one when the effect allows it, else the
// first the effect and the source allow; none for an effect of 0.
Qt::DropAction MfDropActionFor(int32_t effect, const QDropEvent* event);

class CQRVKOXShareViewCtlBase : public QAbstractScrollArea, public CQRVKOXShareViewModel, public IComControl
{
    Q_OBJECT
public:
    explicit CQRVKOXShareViewCtlBase(QWidget* parent = nullptr);
    ~CQRVKOXShareViewCtlBase() override;

    // IComControl: the window belongs to its parent.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    // Stock properties.
    COLORREF mfGetBackColor() const { return m_backColor; }
    void mfSetBackColor(COLORREF color);
    COLORREF mfGetForeColor() const { return m_foreColor; }
    void mfSetForeColor(COLORREF color);

    // The control library's module: its strings, and the members every item view answers by name
    // (AboutBox, and InternalEndOfEdit under its dispatch id in the control's interface).
    void mfJoinModule(const QRVKOXControlModule& module, DISPID internalEndOfEditId);
    void AboutBox();

    // The stock border: none for 0, else a sunken 3-D edge, or a flat line with Appearance 0.
    void mfApplyBorderStyle(int16_t borderStyle, int16_t appearance);

    // The clock of the repeating actions; tests give a manual one.
    void mfSetClock(QRVKOXClock* clock) { m_clock = clock ? clock : &MfSystemClock(); }
    QRVKOXClock& mfGetClock() const { return *m_clock; }
    // The height of one line of the control's font: its ascent and descent together, rounded to
    // whole pixels as the platform measured a font's text height.
    int mfGetTextHeight() const;

    // Painting: OnDraw and its parts.
    virtual void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    virtual void mfFillBackground(CDC* pDC, const CRect& rect);
    virtual void mfDrawItems(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    virtual void mfPrintItems(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    virtual void mfDrawDropHighlight(CDC* pDC, const CRect& rect);
    virtual void mfInvertCell(CDC* pDC, const CRect& rect);
    // Frame types of the properties: 0 none, 1 raised, 2 sunken.
    virtual void mfDraw3dFrame(CDC* pDC, const CRect& rect, int type);
    virtual void mfAfterDraw(CDC* pDC) {}
    void mfFrameCell(CDC* pDC, const VIEWITEM& item, COLORREF color);
    // Sets the blit-all flag, drops a clean off-screen bitmap and invalidates (everything for none).
    void mfInvalidateAll(const CRect* rect = nullptr);
    void mfDropOffscreenIfClean();
    void mfBlitOffscreen(CDC* pDC);
    void mfScrollOffscreen(int dx, int dy);
    const QImage& mfGetOffscreen() const { return m_bmpOffscreen; }

    // Printing: the host asks for the page count, then prepares and prints each 1-based page on its
    // own drawing context.
    int mfGetColumnCount() const;
    int mfGetRowsPerPage(CDC* pDC) const;
    CRect mfGetPrintRect(CDC* pDC) const;
    int mfGetPrintPageCount(CDC* pDC) const;
    void mfPreparePrintDC(CDC* pDC, int page);
    void mfPrintPage(CDC* pDC, int page);

    // Drag feedback (the outlines of the selection that follow the mouse of this control's drag).
    void mfBeginDragFeedback(int x, int y) override;
    void mfMoveDragFeedback(int x, int y);
    void mfDrawDragFeedback(int x, int y);
    bool mfIsFeedbackShown() const { return !m_drawnFeedback.empty(); }

    // Drop target: what the platform's drop events become. Effects are the drop effects 1 copy,
    // 2 move, 4 link; key states the MK_ flags.
    int32_t OnDragEnter(const QMimeData* data, uint32_t keyState, CPoint point);
    int32_t OnDragOver(const QMimeData* data, uint32_t keyState, CPoint point);
    bool OnDrop(const QMimeData* data, int32_t effect, CPoint point);
    void OnDragLeave();
    // Scrolls a line while the point rests in the band at the top or bottom edge; always none.
    int32_t OnDragScroll(uint32_t keyState, CPoint point);
    void mfSetDropHighlight(int x, int y);
    const VIEWITEM& mfGetDropItem() const { return m_dropItem; }

    // Name editing.
    void mfDoLabelEdit(int32_t id1, double id2);
    void mfInternalEndOfEdit(bool editable, const CString& newval);
    CQRVKOXLabelEdit* mfGetEditor() const { return m_pEditor; }
    const VIEWITEM& mfGetEditItem() const { return m_editItem; }

    // The tooltip's text and cell (layout coordinates), as the last mouse move left them.
    const CString& mfGetTipText() const { return m_strTip; }
    const CRect& mfGetTipRect() const { return m_rcTip; }

    // The model's window.
    CSize mfGetClientSize() const override;
    void mfInvalidate(const CRect* rect) override;
    void mfUpdateWindow() override;
    void mfScrollWindow(int dx, int dy) override;
    void mfApplyVertScroll() override;
    void mfDropOffscreen() override { m_bmpOffscreen = QImage(); }
    void mfWatchDragStart(CPoint point, std::function<void(bool)> answer) override;
    void mfTrackRubberBand(CPoint start, std::function<void(CRect)> answer) override;
    void mfPostVScroll(int code) override;
    // The rubber band being drawn, client coordinates; none outside a band.
    std::optional<CRect> mfGetRubberBand() const;

protected:
    // Hooks of the subclasses (besides the model's).
    virtual void mfDrawItem(CDC* pDC, const CRect& rect, VIEWITEM& item) {}
    virtual void mfOnDrawBackground(CDC* pDC) {}
    virtual CPoint mfAdjustDragPoint(int x, int y) { return CPoint(x, y); }
    virtual CRect mfGetDropRect() { return CRect(); }
    // The host's answer whether the data may be dropped at the point; effect comes preset to the
    // key state and is the drag's answer when the host agrees.
    virtual bool mfAskPaste(const QMimeData* data, uint32_t keyState, int32_t& effect, int x, int y)
    {
        return false;
    }
    virtual bool mfDoDrop(const QMimeData* data, int32_t effect, int x, int y) { return false; }
    virtual void mfRealizePalette(CDC* pDC) {}
    // A left press or double click, after the focus and the stock event: the selection logic by
    // default. A control with parts of its own in a cell (the page arrows) takes them here first.
    virtual void mfOnLeftButtonDown(uint32_t flags, CPoint point);
    virtual void mfOnLeftDoubleClick(uint32_t flags, CPoint point);
    // Whether the edited item is repainted when the editor opens and at every end of an edit (so
    // its name under the editor is left out); otherwise only after a rename was handed to the host.
    virtual bool mfRepaintsEditedItem() const { return true; }
    // Where the editor opens for an item: its name box in layout coordinates (the cell by default).
    virtual CRect mfGetNameBox(const VIEWITEM& item) { return item.rcItem; }
    // The host applies a committed new name.
    virtual void mfFireEndOfLabelEdit(const VIEWITEM& item, const CString& newval) {}
    // The control's string (201: the refusal of a blank name), from its module once joined.
    virtual CString mfLoadString(int id);
    // Stock events.
    virtual void mfFireClick() {}
    virtual void mfFireDblClick() {}
    virtual void mfFireMouseDown(int16_t button, int16_t shift, int x, int y) {}
    virtual void mfFireMouseUp(int16_t button, int16_t shift, int x, int y) {}
    virtual void mfFireMouseMove(int16_t button, int16_t shift, int x, int y) {}
    virtual void mfFireKeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void mfFireKeyUp(int16_t& keyCode, int16_t shift) {}
    virtual void mfFireKeyPress(int16_t& keyAscii) {}

    // The members by name and id; the subclasses add theirs.
    QRVKOXDispatchTable m_dispatch;

    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onScrollAction(int action);
    void paintOverlays(QPainter& painter);
    void updateTooltip(CPoint point);
    void dragOverEvent(QDragMoveEvent* event);
    void updateDragScroll(uint32_t keyState, CPoint point);
    void closeEditor();
    CRect feedbackBounds(CPoint at) const;

    const QRVKOXControlModule* m_pModule = nullptr;
    COLORREF m_backColor = QRVK_SYSCOLOR_WINDOW;
    COLORREF m_foreColor = QRVK_SYSCOLOR_WINDOWTEXT;
    QRVKOXClock* m_clock;

    // Paint.
    QImage m_bmpOffscreen;
    bool m_bBlitAll = false;
    bool m_bFirstPaint = true;
    CPoint m_ptLastScroll{0, 0};
    bool m_applyingScroll = false;

    // Tooltip.
    QFont m_fontTip;
    CString m_strTip;
    CRect m_rcTip;

    // Drag feedback: the points whose outlines are drawn now (exclusive-or: drawing a point twice
    // takes it away).
    CPoint m_ptFeedback{-1, -1};
    int m_nFeedback = 0;
    std::vector<CPoint> m_drawnFeedback;
    QRVKOXDragScroll m_dragScroll;

    // Rubber band.
    bool m_bandActive = false;
    CPoint m_bandStart;
    CPoint m_bandEnd;
    std::function<void(CRect)> m_bandAnswer;

    // Name editing.
    QPointer<CQRVKOXLabelEdit> m_pEditor;
    VIEWITEM m_editItem;

    bool m_leftPressedInside = false;
    bool m_inPaint = false;
};
