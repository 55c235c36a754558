// The report list control as its hosts see it: the class identity, the dispatch ids, the members of
// its dispatch interface as typed calls, and the events it calls on its host. Hosts create it by
// class id (platform/com/ComControls.h) and never link it:
//     IQRVKOXLV* list = MfCreateControl<IQRVKOXLV>(CLSID_QRVKOXLV, parent);
//     list->SetEventSink(&myEvents);
//
// Rows hold only (id1, id2) identities; every text of a row comes from the host through GetItemAttr
// when the row is drawn, and only for rows in view.
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/MfcTypes.h"

#include <QFont>

#include <cstdint>

class MCArrayTOBJECT;
class QMimeData;

#define CLSID_QRVKOXLV "{C84FF045-FA0A-446D-B79F-3008CEACB4CA}"
#define PROGID_QRVKOXLV "QRVKOXLV.QRVKOXLVImageList.1"
#define CLSID_QRVKOXLVPropPage "{27678138-5EA3-47F8-B1EF-1ED21B6C9F3E}"

// Dispatch ids of _DQRVKOXLV.
enum : DISPID
{
    DISPID_QRVKOXLV_SelectedCount = 1,
    DISPID_QRVKOXLV_AddItem = 2,
    DISPID_QRVKOXLV_DoLabelEdit = 3,
    DISPID_QRVKOXLV_DeleteAllItems = 4,
    DISPID_QRVKOXLV_DeleteItem = 5,
    DISPID_QRVKOXLV_HitTest = 6,
    DISPID_QRVKOXLV_EnsureVisible = 7,
    DISPID_QRVKOXLV_SelectAll = 8,
    DISPID_QRVKOXLV_SelectItem = 9,
    DISPID_QRVKOXLV_GetSelectedsList = 10,
    DISPID_QRVKOXLV_ReplaceItem = 11,
    DISPID_QRVKOXLV_AddItemAfter = 12,
    DISPID_QRVKOXLV_IsSelected = 13,
};

// Dispatch ids of _DQRVKOXLVEvents.
enum : DISPID
{
    DISPID_QRVKOXLVEV_GetItemAttr = 1,
    DISPID_QRVKOXLVEV_BeginDrag = 2,
    DISPID_QRVKOXLVEV_IsCopyData = 3,
    DISPID_QRVKOXLVEV_IsPasteData = 4,
    DISPID_QRVKOXLVEV_IsDeleteData = 5,
    DISPID_QRVKOXLVEV_OnDrop = 6,
    DISPID_QRVKOXLVEV_EndOfLabelEdit = 7,
    DISPID_QRVKOXLVEV_ShowContextMenu = 8,
    DISPID_QRVKOXLVEV_ColumnClick = 9,
};

// The host's side, called synchronously from inside the list's own handling; by-reference answers
// come preset (empty variants, 0, FALSE) and the control acts on what the host leaves there.
class IQRVKOXLVEvents
{
public:
    virtual ~IQRVKOXLVEvents() = default;
    // The texts of a row in view, and its name at the end of an edit; showImage is always -1.
    virtual void GetItemAttr(int32_t id1, double id2, int32_t showImage, Variant& name, int32_t& imageCount,
                             COleDateTime& date, double& size, Variant& tag, Variant& keyword,
                             VARIANT_BOOL& marker)
    {
    }
    // A drag of the selection begins: 3 copy or move, 1 copy only.
    virtual void BeginDrag(int32_t drEffect) {}
    virtual void IsCopyData(VARIANT_BOOL& bOk) {}
    virtual void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                             VARIANT_BOOL& bOk)
    {
    }
    virtual void IsDeleteData(VARIANT_BOOL& bOk) {}
    virtual void OnDrop(const QMimeData* data, int32_t dropEffect, int32_t x, int32_t y, VARIANT_BOOL& bOk) {}
    // A changed, trimmed, non-empty name; the edit stands exactly when the host sets bOk.
    virtual void EndOfLabelEdit(int32_t id1, double id2, int32_t showImage, const CString& newval,
                                VARIANT_BOOL& bOk)
    {
    }
    virtual void ShowContextMenu(int32_t screenX, int32_t screenY) {}
    // Param is a VT_I4: 1 when the column was clicked an odd number of times in a row, else 0.
    virtual void ColumnClick(int32_t iSubItem, const Variant& param) {}
    virtual void Click() {}
    virtual void DblClick() {}
    virtual void KeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void KeyPress(int16_t& keyAscii) {}
    virtual void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void KeyUp(int16_t& keyCode, int16_t shift) {}
};

// The members of _DQRVKOXLV. A member that fails raises COleDispatchException (100 with the
// class-library exception's message, 200 "System Error" for anything else).
class IQRVKOXLV : public IComControl
{
public:
    virtual void SetEventSink(IQRVKOXLVEvents* sink) = 0;

    virtual int32_t GetSelectedCount() const = 0;
    virtual void AddItem(int32_t id1, double id2) = 0;
    virtual void DoLabelEdit(int32_t id1, double id2) = 0;
    virtual void DeleteAllItems() = 0;
    virtual void DeleteItem(int32_t id1, double id2) = 0;
    // The point (-1, -1) gives the first selected row.
    virtual VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) = 0;
    virtual void EnsureVisible(int32_t id1, double id2) = 0;
    virtual VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) = 0;
    virtual VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) = 0;
    virtual void GetSelectedsList(MCArrayTOBJECT* list) = 0;
    virtual void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2) = 0;
    // After the row of (beforeId1, beforeId2), or first when there is none.
    virtual void AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage,
                              int32_t beforeId1, double beforeId2) = 0;
    virtual VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const = 0;
    virtual void Refresh() = 0;
    virtual int16_t GetAppearance() const = 0;
    virtual void SetAppearance(int16_t value) = 0;
    virtual QFont GetFont() const = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual int16_t GetBorderStyle() const = 0;
    virtual void SetBorderStyle(int16_t value) = 0;
    virtual void AboutBox() = 0;
};
