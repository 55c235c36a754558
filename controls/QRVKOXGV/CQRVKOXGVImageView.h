// The picture view control: a page of an image file (CQRVKOXShareImageView) with the drawn figures
// of that page over it, which the user selects, moves, resizes and draws with the mouse; a trim
// tool marks a part of the page to copy as a picture; undo, clipboard, z-order and drag and drop of
// figures; the dispatch interface of IQRVKOXGV.h.
//
// Figures are kept in page coordinates (pixels of the page at zoom 1.0, stretched to square
// pixels). A page point p shows at p × zoom + image origin − scroll; a client point c maps back as
// (c + scroll − origin) ÷ zoom, truncated toward zero.
//
// The modal mouse loops of Windows are state here: a handle drag and a new figure run the figure
// library's tracker, the rubber band and the trim band a band loop, and the drag watch of the
// drag-and-drop library decides between a click and a drag. Their feedback, the handles and the
// outline of figures dragged over the control are painted last, in the paint.
//
// Sources: CQRVKOXGVImageView.cpp (state, overlay, members), _mouse.cpp (tools, cursors, bands),
// _edit.cpp (undo, clipboard, order, drag and drop).
#pragma once

#include "controls/QRVKOXGV/CQRVKOXShareImageView.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "controls/base/QRVKOXDispatchTable.h"
#include "platform/com/OleInput.h"

#include <QPointer>

#include <memory>

class MCObCollection;
class QMimeData;
class QRVKDDDataObject;
class QRVKDDDataSource;
class QRVKIDDrawRect;
class QRVKIDDrawfigure;
class QRVKIDFigureTracker;
class CQRVKOXGVBandLoop;

class CQRVKOXGVImageView : public CQRVKOXShareImageView, public IQRVKOXGV
{
    Q_OBJECT
public:
    explicit CQRVKOXGVImageView(QWidget* parent = nullptr);
    ~CQRVKOXGVImageView() override;

    // IComControl: the window belongs to its parent.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, args);
    }

    // IQRVKOXGV.
    void SetEventSink(IQRVKOXGVEvents* sink) override { m_pEvents = sink; }
    VARIANT_BOOL GetShowDrawItem() const override;
    void SetShowDrawItem(VARIANT_BOOL show) override;
    int32_t GetUndoMax() const override { return m_nUndoMax; }
    void SetUndoMax(int32_t steps) override;
    CString GetFileName() const override { return mfGetFileName(); }
    void SetFileName(const CString& path) override;
    double GetZoom() const override { return mfGetZoom(); }
    void SetZoom(double zoom) override;
    std::unique_ptr<MCObCollection> GetDrawItems() override;
    void SetDrawItems(const MCObCollection* items) override;
    std::unique_ptr<QRVKIDDrawfigure> GetDrawTool() override;
    void SetDrawTool(QRVKIDDrawfigure* figure) override;
    int32_t GetSelectTool() const override { return m_nSelectTool; }
    void SetSelectTool(int32_t tool) override;
    int32_t GetSelectedCount() const override { return 0; }
    VARIANT_BOOL GetIsEnableCopy() override;
    VARIANT_BOOL GetIsEnablePaste() override;
    VARIANT_BOOL GetIsEnableDelete() override;
    VARIANT_BOOL GetIsEnableUndo() override;
    VARIANT_BOOL GetDrawItemUpdated() override;
    void SetDrawItemUpdated(VARIANT_BOOL updated) override;
    VARIANT_BOOL GetIsEnableBringToTop() override;
    VARIANT_BOOL GetIsEnableBringToBottom() override;
    int32_t GetImagePage() override { return mfGetPage(); }
    void SetImagePage(int32_t page) override;
    int32_t GetZoomFit() const override { return mfGetZoomFit(); }
    void SetZoomFit(int32_t fit) override;
    int32_t GetImageMaxPage() override;
    VARIANT_BOOL GetIsEnableSelectAll() override;
    COLORREF GetBackColor() const override { return mfGetBackColor(); }
    void SetBackColor(COLORREF color) override { mfSetBackColor(color); }
    int16_t GetAppearance() const override { return m_sAppearance; }
    void SetAppearance(int16_t appearance) override;
    int16_t GetBorderStyle() const override { return m_sBorderStyle; }
    void SetBorderStyle(int16_t style) override;
    void DoCopy() override;
    void DoPaste() override;
    void DoDelete() override;
    void DoUndo() override;
    void BringToTop() override;
    void BringToBottom() override;
    void DoSelectAll() override;
    void DoPreparePrintDC(CDC* dc, int32_t page) override;
    void DoPrint(CDC* dc, int32_t page) override;
    int32_t GetPrintPage(CDC* dc) override { return mfGetMaxPage(); }
    void SetPrintDrawItems(const MCObCollection* items) override;
    void Refresh() override;
    void AboutBox() override;
    std::vector<CString> GetPropPageIDs() const override;
    void SaveProperties(CArchive& ar) override;
    void LoadProperties(CArchive& ar) override;
    void ResetState() override;

    // The paint: the page, then the figures, handles, trim frame and feedback over it.
    void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid) override;
    void mfDrawOverlay(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid, BOOL bPrinting) override;
    BOOL mfHasOverlay() override;

    // Selection, used by the editing members.
    BOOL mfUnselectAll();
    // Starts the rubber band at the client point; done(changed) when the button comes up.
    void mfSelectByRubberBand(CPoint point);
    void mfGetSelectedFigures(MCObCollection* collection);
    BOOL mfCanCopy();
    BOOL mfCanDelete();

    // Editing: the undo stack, clipboard, order and drag and drop.
    void mfPushUndo(MCObCollection* figures);
    void mfUndo();
    BOOL mfDeleteSelected();
    void mfBeginDrag();
    std::unique_ptr<QRVKDDDataSource> mfCreateDataSource(int32_t purpose);
    virtual int32_t mfOnDragEnter(const QMimeData* data, uint32_t keyState, CPoint point);
    virtual int32_t mfOnDragOver(const QMimeData* data, uint32_t keyState, CPoint point);
    virtual BOOL mfOnDrop(const QMimeData* data, int32_t dropEffect, CPoint point);
    virtual void mfOnDragLeave();
    virtual int32_t mfOnDragScroll(uint32_t keyState, CPoint point) { return DROPEFFECT_NONE; }
    virtual BOOL mfIsAcceptData(QRVKDDDataObject& data, uint32_t keyState, int32_t* pEffect, int32_t x,
                                int32_t y);
    virtual BOOL mfPasteData(QRVKDDDataObject& data, int32_t dropEffect, int32_t x, int32_t y);
    BOOL mfArrangePasted(MCObCollection* pasted);

    // State for the host's tests.
    MCObCollection* mfGetFigures() const { return m_pDrawItems.get(); }
    MCObCollection* mfGetUndoStack() const { return m_pUndo.get(); }
    BOOL mfGetUndoDropped() const { return m_bUndoDropped; }
    QRVKIDDrawRect* mfGetTrimFrame() const { return m_pTrimFrame.get(); }
    int32_t mfGetHandleUnderCursor() const { return m_nHitHandle; }
    CPoint mfGetPressPoint() const { return m_ptPress; }
    CPoint mfGetFeedbackPoint() const { return m_ptFeedback; }
    // The window the figures and loops work in (the viewport; its parent holds the scroll bars).
    QWidget* mfGetWindow() const { return viewport(); }
    // A client point of the viewport in page coordinates.
    CPoint mfClientToPage(CPoint client);
    // Whether a band, a tracker or a drag watch is running.
    bool mfIsMouseLoopRunning() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The tools' presses and the select tool's release.
    void mfPressSelect(uint32_t keyState, CPoint point);
    void mfPressTrim(CPoint point);
    void mfPressDraw(uint32_t keyState, CPoint point);
    void mfReleaseSelect(uint32_t keyState, CPoint point);
    // The cursor for the last mouse position (what WM_SETCURSOR did on Windows).
    void mfUpdateCursor();
    void mfDrawHandles(CDC* pDC);
    void mfDrawDragFeedback(CDC* pDC);
    // Repaints at once (invalidate and update).
    void mfRepaintNow();
    // Replaces the figures, keeping the collection the control owns.
    void mfReplaceFigures(std::unique_ptr<MCObCollection> figures);
    void mfDeleteUndoStack();
    // Moves the figures to the front (true) or the back (false) keeping their order.
    void mfReorderSelected(bool toFront);

private:
    void mfStartTracker(QRVKIDDrawfigure* figure, uint32_t keyState, CPoint point, int handle);
    void mfTrackerDone(int result);
    void mfBandDone(CRect band, bool drawn);
    void mfWatchDrag(QRVKIDDrawfigure* hit, bool addOnDrag);
    void mfFireMouse(void (IQRVKOXGVEvents::*fire)(int16_t, int16_t, int32_t, int32_t),
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, CPoint point);

    QRVKOXDispatchTable m_dispatch;
    IQRVKOXGVEvents* m_pEvents = nullptr;

    BOOL m_bShowDrawItem = true;
    int32_t m_nUndoMax = -1;
    std::unique_ptr<MCObCollection> m_pDrawItems;
    std::unique_ptr<MCObCollection> m_pUndo;
    std::unique_ptr<MCObCollection> m_pPrintDrawItems;
    int32_t m_nSelectTool = QRVKOXGV_TOOL_SELECT;
    std::unique_ptr<QRVKIDDrawfigure> m_pDrawTool;
    int32_t m_nHitHandle = 161;
    CPoint m_ptLastMouse{-1, -1};
    CPoint m_ptPress{-1, -1};
    CPoint m_ptScrollAtPress{-1, -1};
    // Where the outline of the control's own figures dragged over it is shown; (−1, −1) for none.
    CPoint m_ptFeedback{-1, -1};
    BOOL m_bUndoDropped = false;
    std::unique_ptr<QRVKIDDrawRect> m_pTrimFrame;
    int16_t m_sAppearance = 0;
    int16_t m_sBorderStyle = 0;

    // The mouse loops that stand for the modal ones.
    // A new figure while it is drawn; declared before the tracker, which refers to it until it ends.
    std::unique_ptr<QRVKIDDrawfigure> m_pTrackedNew;
    std::unique_ptr<QRVKIDFigureTracker> m_pTracker;
    QRVKIDDrawfigure* m_pTrackedFigure = nullptr; // a selected figure whose handle is dragged
    std::unique_ptr<CQRVKOXGVBandLoop> m_pBand;
    bool m_bBandForTrim = false;
    bool m_bWatchingDrag = false;
    bool m_bLeftDownInside = false;
};
