// The thumbnail view control as its hosts see it: the class identity, the dispatch ids, the members
// of its dispatch interface as typed calls, and the events it calls on its host. Hosts include this
// header only and create the control by class id (platform/com/ComControls.h); they never link it:
//     IQRVKOXIV* view = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, parent);
//     view->SetEventSink(&myEvents);
//
// The items are (id1, id2) identities with page counters; the control asks the host for everything
// else (names, pictures, icons, permissions) through the events. Drawing events hand the host the
// drawing context of the control's off-screen bitmap or of the printer, valid during the event only;
// the rectangles are in that context's coordinates.
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/mfc/MfcTypes.h"

#include <QFont>

#include <cstdint>

class CDC;
class MCArrayTOBJECT;
class QMimeData;

#define CLSID_QRVKOXIV "{350FF832-3372-452D-940F-87BB741A67A0}"
#define PROGID_QRVKOXIV "QRVKOXIV.QRVKOXIVImageView.1"
#define CLSID_QRVKOXIVPropPage "{FE418DF1-C454-44B9-8430-AE2E32302C87}"

// Dispatch ids of _DQRVKOXIV (properties, then methods).
enum : DISPID
{
    DISPID_QRVKOXIV_SelectedNameColor = 1,
    DISPID_QRVKOXIV_SelectedFrameColor = 2,
    DISPID_QRVKOXIV_FrameSize = 3,
    DISPID_QRVKOXIV_NameMgn = 4,
    DISPID_QRVKOXIV_ThumbnailFrameType = 5,
    DISPID_QRVKOXIV_NameFrameType = 6,
    DISPID_QRVKOXIV_ThumbnailSize = 7,
    DISPID_QRVKOXIV_ViewName = 8,
    DISPID_QRVKOXIV_FrameType = 9,
    DISPID_QRVKOXIV_AjustWindowSize = 10,
    DISPID_QRVKOXIV_Editable = 11,
    DISPID_QRVKOXIV_AjustItemScroll = 12,
    DISPID_QRVKOXIV_EveryVScroll = 13,
    DISPID_QRVKOXIV_ShowIcon = 14,
    DISPID_QRVKOXIV_ShowImageSel = 15,
    DISPID_QRVKOXIV_ImageCountTextFrameType = 16,
    DISPID_QRVKOXIV_ImageCountTextForeColor = 17,
    DISPID_QRVKOXIV_ImageCountTextBackColor = 18,
    DISPID_QRVKOXIV_EveryShowImageCount = 19,
    DISPID_QRVKOXIV_ImageCountArrowRepeatStart = 20,
    DISPID_QRVKOXIV_ImageCountArrowRepeatInterval = 21,
    DISPID_QRVKOXIV_SelectedCount = 22,
    DISPID_QRVKOXIV_SelectAll = 23,
    DISPID_QRVKOXIV_AddItem = 24,
    DISPID_QRVKOXIV_SetItemPropertys = 25,
    DISPID_QRVKOXIV_SelectItem = 26,
    DISPID_QRVKOXIV_GetItemPropertys = 27,
    DISPID_QRVKOXIV_InternalEndOfEdit = 28,
    DISPID_QRVKOXIV_DoLabelEdit = 29,
    DISPID_QRVKOXIV_RefreshItem = 30,
    DISPID_QRVKOXIV_DoPrint = 31,
    DISPID_QRVKOXIV_DoPreparePrintDC = 32,
    DISPID_QRVKOXIV_GetPrintPage = 33,
    DISPID_QRVKOXIV_DeleteAllItems = 34,
    DISPID_QRVKOXIV_DeleteItem = 35,
    DISPID_QRVKOXIV_HitTest = 36,
    DISPID_QRVKOXIV_EnsureVisible = 37,
    DISPID_QRVKOXIV_ReplaceItem = 38,
    DISPID_QRVKOXIV_AddItemAfter = 39,
    DISPID_QRVKOXIV_GetSelectedsList = 40,
    DISPID_QRVKOXIV_IsSelected = 41,
};

// Dispatch ids of _DQRVKOXIVEvents.
enum : DISPID
{
    DISPID_QRVKOXIVEV_GetItemName = 1,
    DISPID_QRVKOXIVEV_ChangeSelected = 2,
    DISPID_QRVKOXIVEV_ShowContextMenu = 3,
    DISPID_QRVKOXIVEV_EndOfLabelEdit = 4,
    DISPID_QRVKOXIVEV_BeginDrag = 5,
    DISPID_QRVKOXIVEV_IsPasteData = 6,
    DISPID_QRVKOXIVEV_IsCopyData = 7,
    DISPID_QRVKOXIVEV_IsDeleteData = 8,
    DISPID_QRVKOXIVEV_DrawItemIcon = 9,
    DISPID_QRVKOXIVEV_DrawItem = 10,
    DISPID_QRVKOXIVEV_DrawItemPrint = 11,
    DISPID_QRVKOXIVEV_DrawItemIconPrint = 12,
    DISPID_QRVKOXIVEV_RealizePallete = 13,
    DISPID_QRVKOXIVEV_OnDrop = 14,
    DISPID_QRVKOXIVEV_IsSetFocus = 15,
    DISPID_QRVKOXIVEV_Click = -600,
    DISPID_QRVKOXIVEV_DblClick = -601,
    DISPID_QRVKOXIVEV_MouseDown = -605,
    DISPID_QRVKOXIVEV_MouseMove = -606,
    DISPID_QRVKOXIVEV_MouseUp = -607,
    DISPID_QRVKOXIVEV_KeyUp = -604,
};

// The host's side: every event, called synchronously on the user-interface thread. By-reference
// answers come preset to the control's default; the control acts on what the host leaves there.
// A host overrides the events it handles.
class IQRVKOXIVEvents
{
public:
    virtual ~IQRVKOXIVEvents() = default;
    // The name of the item (a string is used as it is, another type converted; empty = no tooltip).
    virtual void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) {}
    virtual void ChangeSelected() {}
    virtual void ShowContextMenu(int32_t screenX, int32_t screenY) {}
    // A changed, non-empty, trimmed name was committed; bOk comes FALSE and is not read back.
    virtual void EndOfLabelEdit(int32_t id1, double id2, int32_t showImage, const CString& newval,
                                VARIANT_BOOL& bOk)
    {
    }
    // A drag of the selection begins with 1 (copy) or 3 (copy or move); the host runs it.
    virtual void BeginDrag(int32_t drEffect) {}
    // During a drag over the control: drEffect comes preset to the key state, bOk FALSE.
    virtual void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                             VARIANT_BOOL& bOk)
    {
    }
    virtual void IsCopyData(VARIANT_BOOL& bOk) {}
    virtual void IsDeleteData(VARIANT_BOOL& bOk) {}
    virtual void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                              double id2, int32_t showImage)
    {
    }
    virtual void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                          double id2, int32_t showImage)
    {
    }
    virtual void DrawItemPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                               double id2, int32_t showImage)
    {
    }
    virtual void DrawItemIconPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t id1, double id2, int32_t showImage)
    {
    }
    virtual void RealizePallete(CDC* dc) {}
    // Data dropped at the client point; bRetval comes FALSE.
    virtual void OnDrop(const QMimeData* data, int32_t dropEffect, int32_t x, int32_t y,
                        VARIANT_BOOL& bRetval)
    {
    }
    // At a mouse-down: may the control take the focus? bSetFocus comes TRUE.
    virtual void IsSetFocus(VARIANT_BOOL& bSetFocus) {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void KeyUp(int16_t& keyCode, int16_t shift) {}
    virtual void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {}
};

// The members of _DQRVKOXIV. A member that fails raises COleDispatchException (100 with the
// class-library exception's message, 200 "System Error" for anything else).
class IQRVKOXIV : public IComControl
{
public:
    // The host that receives the events; none (the default) drops them with their presets.
    virtual void SetEventSink(IQRVKOXIVEvents* sink) = 0;

    virtual COLORREF GetSelectedNameColor() const = 0;
    virtual void SetSelectedNameColor(COLORREF color) = 0;
    virtual COLORREF GetSelectedFrameColor() const = 0;
    virtual void SetSelectedFrameColor(COLORREF color) = 0;
    virtual int16_t GetFrameSize() const = 0;
    virtual void SetFrameSize(int16_t value) = 0;
    virtual int16_t GetNameMgn() const = 0;
    virtual void SetNameMgn(int16_t value) = 0;
    virtual int16_t GetThumbnailFrameType() const = 0;
    virtual void SetThumbnailFrameType(int16_t value) = 0;
    virtual int16_t GetNameFrameType() const = 0;
    virtual void SetNameFrameType(int16_t value) = 0;
    virtual int16_t GetThumbnailSize() const = 0;
    virtual void SetThumbnailSize(int16_t value) = 0;
    virtual VARIANT_BOOL GetViewName() const = 0;
    virtual void SetViewName(VARIANT_BOOL value) = 0;
    virtual int16_t GetFrameType() const = 0;
    virtual void SetFrameType(int16_t value) = 0;
    virtual VARIANT_BOOL GetAjustWindowSize() const = 0;
    virtual void SetAjustWindowSize(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetEditable() const = 0;
    virtual void SetEditable(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetAjustItemScroll() const = 0;
    virtual void SetAjustItemScroll(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetEveryVScroll() const = 0;
    virtual void SetEveryVScroll(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetShowIcon() const = 0;
    virtual void SetShowIcon(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetShowImageSel() const = 0;
    virtual void SetShowImageSel(VARIANT_BOOL value) = 0;
    virtual int16_t GetImageCountTextFrameType() const = 0;
    virtual void SetImageCountTextFrameType(int16_t value) = 0;
    virtual COLORREF GetImageCountTextForeColor() const = 0;
    virtual void SetImageCountTextForeColor(COLORREF color) = 0;
    virtual COLORREF GetImageCountTextBackColor() const = 0;
    virtual void SetImageCountTextBackColor(COLORREF color) = 0;
    virtual VARIANT_BOOL GetEveryShowImageCount() const = 0;
    virtual void SetEveryShowImageCount(VARIANT_BOOL value) = 0;
    virtual int32_t GetImageCountArrowRepeatStart() const = 0;
    virtual void SetImageCountArrowRepeatStart(int32_t value) = 0;
    virtual int32_t GetImageCountArrowRepeatInterval() const = 0;
    virtual void SetImageCountArrowRepeatInterval(int32_t value) = 0;
    virtual int32_t GetSelectedCount() const = 0;
    virtual VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const = 0;
    // Stock properties.
    virtual COLORREF GetBackColor() const = 0;
    virtual void SetBackColor(COLORREF color) = 0;
    virtual COLORREF GetForeColor() const = 0;
    virtual void SetForeColor(COLORREF color) = 0;
    virtual QFont GetFont() const = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual int16_t GetBorderStyle() const = 0;
    virtual void SetBorderStyle(int16_t value) = 0;
    virtual int16_t GetAppearance() const = 0;
    virtual void SetAppearance(int16_t value) = 0;
    virtual VARIANT_BOOL GetEnabled() const = 0;
    virtual void SetEnabled(VARIANT_BOOL value) = 0;

    virtual VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) = 0;
    virtual void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage) = 0;
    virtual VARIANT_BOOL SetItemPropertys(int32_t id1, double id2, int32_t imageCount, int32_t showImage) = 0;
    virtual VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) = 0;
    virtual VARIANT_BOOL GetItemPropertys(int32_t id1, double id2, int32_t& imageCount,
                                          int32_t& showImage) = 0;
    virtual void InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval) = 0;
    virtual void DoLabelEdit(int32_t id1, double id2) = 0;
    virtual void Refresh() = 0;
    virtual void RefreshItem(int32_t id1, double id2) = 0;
    virtual void DoPrint(CDC* dc, int32_t page) = 0;
    virtual void DoPreparePrintDC(CDC* dc, int32_t page) = 0;
    virtual int32_t GetPrintPage(CDC* dc) = 0;
    virtual void DeleteAllItems() = 0;
    virtual void DeleteItem(int32_t id1, double id2) = 0;
    virtual VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) = 0;
    virtual void EnsureVisible(int32_t id1, double id2) = 0;
    virtual void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2, int32_t imageCount,
                             int32_t showImage) = 0;
    virtual void AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage,
                              int32_t beforeId1, double beforeId2) = 0;
    // Empties the host's array and appends one record per selected item, in display order.
    virtual void GetSelectedsList(MCArrayTOBJECT* list) = 0;
    virtual void AboutBox() = 0;
};
