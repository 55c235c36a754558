// The picture view control as its hosts see it: the class identity, the dispatch ids, the members of
// its dispatch interface as typed calls, and the events it calls on its host. Hosts include this
// header only and create the control by class id (platform/com/ComControls.h); they never link it:
//     IQRVKOXGV* view = MfCreateControl<IQRVKOXGV>(CLSID_QRVKOXGV, parent);
//     view->SetEventSink(&myEvents);
//     view->SetFileName(path);            // keeps the figures, clears the undo history
//     view->SetImagePage(page);
//     view->SetDrawItems(&pageFigures);   // the control keeps a copy of its own
//
// Figures cross the interface as copies: a put copies what the host passes (the host keeps it), a
// get hands the host a new copy it owns. Printing draws through the host's printer context:
//     view->SetPrintDrawItems(&figures); view->DoPreparePrintDC(dc, page); view->DoPrint(dc, page);
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDC;
class MCObCollection;
class QRVKIDDrawfigure;

#define CLSID_QRVKOXGV "{0AEA2A2A-3C69-4904-BD1E-805F27509138}"
#define PROGID_QRVKOXGV "QRVKOXGV.QRVKOXGVImageView.1"
#define CLSID_QRVKOXGVPropPage "{B859375B-DA11-48D3-B23A-96269E30BB65}"
#define CLSID_StockColorPage "{0BE35201-8F91-11CE-9DE3-00AA004BB851}"

// Dispatch ids of _DQRVKOXGV (properties, then methods).
enum : DISPID
{
    DISPID_QRVKOXGV_ShowDrawItem = 1,
    DISPID_QRVKOXGV_UndoMax = 2,
    DISPID_QRVKOXGV_FileName = 3,
    DISPID_QRVKOXGV_Zoom = 4,
    DISPID_QRVKOXGV_DrawItems = 5,
    DISPID_QRVKOXGV_DrawTool = 6,
    DISPID_QRVKOXGV_SelectTool = 7,
    DISPID_QRVKOXGV_SelectedCount = 8,
    DISPID_QRVKOXGV_IsEnableCopy = 9,
    DISPID_QRVKOXGV_IsEnablePaste = 10,
    DISPID_QRVKOXGV_IsEnableDelete = 11,
    DISPID_QRVKOXGV_IsEnableUndo = 12,
    DISPID_QRVKOXGV_DrawItemUpdated = 13,
    DISPID_QRVKOXGV_IsEnableBringToTop = 14,
    DISPID_QRVKOXGV_IsEnableBringToBottom = 15,
    DISPID_QRVKOXGV_ImagePage = 16,
    DISPID_QRVKOXGV_ZoomFit = 17,
    DISPID_QRVKOXGV_ImageMaxPage = 18,
    DISPID_QRVKOXGV_IsEnableSelectAll = 19,
    DISPID_QRVKOXGV_DoCopy = 20,
    DISPID_QRVKOXGV_DoPaste = 21,
    DISPID_QRVKOXGV_DoDelete = 22,
    DISPID_QRVKOXGV_DoUndo = 23,
    DISPID_QRVKOXGV_BringToTop = 24,
    DISPID_QRVKOXGV_BringToBottom = 25,
    DISPID_QRVKOXGV_DoSelectAll = 26,
    DISPID_QRVKOXGV_DoPreparePrintDC = 27,
    DISPID_QRVKOXGV_DoPrint = 28,
    DISPID_QRVKOXGV_GetPrintPage = 29,
    DISPID_QRVKOXGV_SetPrintDrawItems = 30,
    DISPID_QRVKOXGV_BackColor = -501,
    DISPID_QRVKOXGV_BorderStyle = -504,
    DISPID_QRVKOXGV_Appearance = -520,
};

// Dispatch ids of _DQRVKOXGVEvents.
enum : DISPID
{
    DISPID_QRVKOXGVEV_ShowContextMenu = 1,
    DISPID_QRVKOXGVEV_Click = -600,
    DISPID_QRVKOXGVEV_DblClick = -601,
    DISPID_QRVKOXGVEV_KeyDown = -602,
    DISPID_QRVKOXGVEV_KeyPress = -603,
    DISPID_QRVKOXGVEV_KeyUp = -604,
    DISPID_QRVKOXGVEV_MouseDown = -605,
    DISPID_QRVKOXGVEV_MouseMove = -606,
    DISPID_QRVKOXGVEV_MouseUp = -607,
};

// Values of SelectTool: any other value draws with the template that DrawTool gave.
constexpr int32_t QRVKOXGV_TOOL_SELECT = 100;
constexpr int32_t QRVKOXGV_TOOL_TRIM = 101;

// Values of ZoomFit.
constexpr int32_t QRVKOXGV_FIT_NONE = 0;
constexpr int32_t QRVKOXGV_FIT_WIDTH = 1;
constexpr int32_t QRVKOXGV_FIT_PAGE = 2;

// The version that opens the control's stored properties.
constexpr uint32_t QRVKOXGV_PROPERTY_VERSION = 0x10000;

// The host's side: every event, called synchronously on the user-interface thread. A host overrides
// the events it handles. Mouse events carry the stock Button (1 left, 2 right, 4 middle) and Shift
// (1 Shift, 2 Ctrl, 4 Alt) values and client coordinates; key events the Windows virtual-key code.
class IQRVKOXGVEvents
{
public:
    virtual ~IQRVKOXGVEvents() = default;
    // At a right-button release or the menu key, in screen coordinates (for the key: the control's
    // client origin). The host shows its context menu there.
    virtual void ShowContextMenu(int32_t screenX, int32_t screenY) {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void KeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void KeyPress(int16_t& keyAscii) {}
    virtual void KeyUp(int16_t& keyCode, int16_t shift) {}
    virtual void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {}
};

// The members of _DQRVKOXGV. The members that can fail raise COleDispatchException: 100 with the
// message of the class-library or user error, 200 "System Error" for anything else.
class IQRVKOXGV : public IComControl
{
public:
    // The host that receives the events; none (the default) drops them.
    virtual void SetEventSink(IQRVKOXGVEvents* sink) = 0;

    virtual VARIANT_BOOL GetShowDrawItem() const = 0;
    virtual void SetShowDrawItem(VARIANT_BOOL show) = 0;
    // −1 = unlimited; a put applies from the next edit on.
    virtual int32_t GetUndoMax() const = 0;
    virtual void SetUndoMax(int32_t steps) = 0;
    virtual CString GetFileName() const = 0;
    virtual void SetFileName(const CString& path) = 0;
    virtual double GetZoom() const = 0;
    virtual void SetZoom(double zoom) = 0;
    // A new copy of the figures (null when the control has none), owned by the caller.
    virtual std::unique_ptr<MCObCollection> GetDrawItems() = 0;
    // Replaces the figures with a copy of items (which must not be null) and clears the undo history.
    virtual void SetDrawItems(const MCObCollection* items) = 0;
    // A new copy of the drawing template, null when there is none.
    virtual std::unique_ptr<QRVKIDDrawfigure> GetDrawTool() = 0;
    // A copy of figure (which must not be null; the control does not change it) becomes the template
    // and its kind the tool.
    virtual void SetDrawTool(QRVKIDDrawfigure* figure) = 0;
    virtual int32_t GetSelectTool() const = 0;
    virtual void SetSelectTool(int32_t tool) = 0;
    virtual int32_t GetSelectedCount() const = 0;
    virtual VARIANT_BOOL GetIsEnableCopy() = 0;
    virtual VARIANT_BOOL GetIsEnablePaste() = 0;
    virtual VARIANT_BOOL GetIsEnableDelete() = 0;
    virtual VARIANT_BOOL GetIsEnableUndo() = 0;
    // true when the figures changed since the last FileName or DrawItems put; a put of false marks
    // them stored.
    virtual VARIANT_BOOL GetDrawItemUpdated() = 0;
    virtual void SetDrawItemUpdated(VARIANT_BOOL updated) = 0;
    virtual VARIANT_BOOL GetIsEnableBringToTop() = 0;
    virtual VARIANT_BOOL GetIsEnableBringToBottom() = 0;
    // From 1; 0 without a file.
    virtual int32_t GetImagePage() = 0;
    virtual void SetImagePage(int32_t page) = 0;
    virtual int32_t GetZoomFit() const = 0;
    virtual void SetZoomFit(int32_t fit) = 0;
    virtual int32_t GetImageMaxPage() = 0;
    virtual VARIANT_BOOL GetIsEnableSelectAll() = 0;
    // Stock properties. BackColor is an OLE colour (a system colour has the top bit set).
    virtual COLORREF GetBackColor() const = 0;
    virtual void SetBackColor(COLORREF color) = 0;
    virtual int16_t GetAppearance() const = 0;
    virtual void SetAppearance(int16_t appearance) = 0;
    virtual int16_t GetBorderStyle() const = 0;
    virtual void SetBorderStyle(int16_t style) = 0;

    virtual void DoCopy() = 0;
    virtual void DoPaste() = 0;
    virtual void DoDelete() = 0;
    virtual void DoUndo() = 0;
    virtual void BringToTop() = 0;
    virtual void BringToBottom() = 0;
    virtual void DoSelectAll() = 0;
    // Maps the printer context for the page (fitted to the paper, turned by a quarter when page
    // and paper differ in orientation); then DoPrint draws the page through it.
    virtual void DoPreparePrintDC(CDC* dc, int32_t page) = 0;
    virtual void DoPrint(CDC* dc, int32_t page) = 0;
    // The number of pages to print; dc is not used.
    virtual int32_t GetPrintPage(CDC* dc) = 0;
    // The figures printed instead of the shown ones (a copy is kept); null prints the shown ones.
    virtual void SetPrintDrawItems(const MCObCollection* items) = 0;
    virtual void Refresh() = 0;
    virtual void AboutBox() = 0;

    // The control's property pages, in order: its own page and the stock colour page.
    virtual std::vector<CString> GetPropPageIDs() const = 0;
    // The stored properties (the stock colour, appearance and border and the control's extent),
    // behind QRVKOXGV_PROPERTY_VERSION. A load that fails raises CArchiveException and changes
    // nothing; ResetState restores the stock defaults.
    virtual void SaveProperties(CArchive& ar) = 0;
    virtual void LoadProperties(CArchive& ar) = 0;
    virtual void ResetState() = 0;
};
