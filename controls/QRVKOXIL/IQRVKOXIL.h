// The icon list control as its hosts see it: the class identity, the dispatch ids, the members of its
// dispatch interface as typed calls, and the events it calls on its host (see IQRVKOXIV.h for how
// hosts create a control and receive its events).
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/mfc/MfcTypes.h"

#include <QFont>

#include <cstdint>

class CDC;
class QMimeData;

// The control and its property page carry separate class ids, while the ProgID belongs to the
// control alone. Hosts find the classes by these strings, so a changed character makes a class
// unreachable for a host that still holds the old text.
#define CLSID_QRVKOXIL "{1711E9DC-F4D3-44E6-A286-C539749254B8}"
#define PROGID_QRVKOXIL "QRVKOXIL.QRVKOXILIconListBox.1"
#define CLSID_QRVKOXILPropPage "{620032B7-B56B-44F8-A0A8-ADA8C645E793}"

// Dispatch ids of _DQRVKOXIL.
enum : DISPID
{
    // A late-bound host may hold these numbers, so a member keeps its id for good and a new member
    // takes an unused one. The stock members of the interface below, such as BackColor, Font and
    // Refresh, have no entry here.
    DISPID_QRVKOXIL_SelectedFrameColor = 1,
    DISPID_QRVKOXIL_SelectedNameColor = 2,
    DISPID_QRVKOXIL_NameBkColor = 3,
    DISPID_QRVKOXIL_FrameType = 4,
    DISPID_QRVKOXIL_NameFrameType = 5,
    DISPID_QRVKOXIL_FrameSize = 6,
    DISPID_QRVKOXIL_NameMgn = 7,
    DISPID_QRVKOXIL_IconMgn = 8,
    DISPID_QRVKOXIL_EveryVScroll = 9,
    DISPID_QRVKOXIL_Editable = 10,
    DISPID_QRVKOXIL_SelectedCount = 11,
    DISPID_QRVKOXIL_AddItem = 12,
    DISPID_QRVKOXIL_DeleteAllItems = 13,
    DISPID_QRVKOXIL_DeleteItem = 14,
    DISPID_QRVKOXIL_DoLabelEdit = 15,
    DISPID_QRVKOXIL_HitTest = 16,
    DISPID_QRVKOXIL_InternalEndOfEdit = 17,
    DISPID_QRVKOXIL_RefreshItem = 18,
    DISPID_QRVKOXIL_SelectAll = 19,
    DISPID_QRVKOXIL_SelectItem = 20,
    DISPID_QRVKOXIL_EnsureVisible = 21,
    DISPID_QRVKOXIL_IsSelected = 22,
};

// Dispatch ids of _DQRVKOXILEvents.
enum : DISPID
{
    // Events are numbered in a space of their own: 1 is BeginDrag here and SelectedFrameColor
    // above. Both enums are unnamed and share the underlying type DISPID, so the compiler does not
    // notice an event id used where a member id is meant.
    DISPID_QRVKOXILEV_BeginDrag = 1,
    DISPID_QRVKOXILEV_ChangeSelected = 2,
    DISPID_QRVKOXILEV_EndOfLabelEdit = 3,
    DISPID_QRVKOXILEV_GetItemName = 4,
    DISPID_QRVKOXILEV_IsCopyData = 5,
    DISPID_QRVKOXILEV_IsDeleteData = 6,
    DISPID_QRVKOXILEV_IsPasteData = 7,
    DISPID_QRVKOXILEV_OnDrop = 8,
    DISPID_QRVKOXILEV_ShowContextMenu = 9,
    DISPID_QRVKOXILEV_RealizePallete = 10,
    DISPID_QRVKOXILEV_DrawItemIcon = 11,
    // The negative ids are the stock ones OLE defines for mouse and keyboard events, so the
    // platform fixes their values.
    DISPID_QRVKOXILEV_Click = -600,
    DISPID_QRVKOXILEV_DblClick = -601,
    DISPID_QRVKOXILEV_KeyDown = -602,
    DISPID_QRVKOXILEV_KeyPress = -603,
    DISPID_QRVKOXILEV_KeyUp = -604,
    DISPID_QRVKOXILEV_MouseDown = -605,
    DISPID_QRVKOXILEV_MouseMove = -606,
    DISPID_QRVKOXILEV_MouseUp = -607,
};

// The host's side, called synchronously; by-reference answers come preset to the control's
// default and the control acts on what the host leaves there.
class IQRVKOXILEvents
{
public:
    // The events have empty bodies instead of being pure, so a host overrides just those it needs.
    // An event it leaves alone returns with its by-reference arguments exactly as the control
    // preset them.
    virtual ~IQRVKOXILEvents() = default;
    virtual void BeginDrag(int32_t drEffect) {}
    virtual void ChangeSelected() {}
    // A changed, non-empty, trimmed name was committed; bOk comes FALSE and is not read back.
    virtual void EndOfLabelEdit(int32_t id1, double id2, const CString& newval, VARIANT_BOOL& bOk) {}
    // The pair id1 and id2 together identifies a row, here and in the other calls that take both.
    // The name comes back through retval.
    virtual void GetItemName(int32_t id1, double id2, Variant& retval) {}
    virtual void IsCopyData(VARIANT_BOOL& bOk) {}
    virtual void IsDeleteData(VARIANT_BOOL& bOk) {}
    // The host answers twice: bOk accepts or refuses the data, and drEffect, passed by reference,
    // may be changed to another drop effect. OnDrop below takes the effect by value, so there it
    // is settled.
    virtual void IsPasteData(const QMimeData* data, int32_t keyState, int32_t& drEffect, int32_t x, int32_t y,
                             VARIANT_BOOL& bOk)
    {
    }
    virtual void OnDrop(const QMimeData* data, int32_t drEffect, int32_t x, int32_t y, VARIANT_BOOL& bRetval)
    {
    }
    virtual void ShowContextMenu(int32_t screenX, int32_t screenY) {}
    virtual void RealizePallete(CDC* dc) {}
    // The four edges are the icon box, not the whole row. For a row at y 20 to 40 with all three
    // margins at 2 the host gets 4, 22, 20, 38.
    virtual void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                              double id2)
    {
    }
    virtual void Click() {}
    virtual void DblClick() {}
    // The key code is passed by reference so that the host can replace it; the shift state is for
    // reading only.
    virtual void KeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void KeyPress(int16_t& keyAscii) {}
    virtual void KeyUp(int16_t& keyCode, int16_t shift) {}
    virtual void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {}
};

// The members of _DQRVKOXIL. A member that fails raises COleDispatchException (100 with the
// class-library exception's message, 200 "System Error" for anything else).
class IQRVKOXIL : public IComControl
{
public:
    // The sink is a plain pointer and may point to an object on the stack or a member of the host,
    // so the host must keep it alive for as long as the control can raise events.
    virtual void SetEventSink(IQRVKOXILEvents* sink) = 0;

    // A COLORREF holds its bytes as 0x00bbggrr, so 0x0000FFFF is yellow and not cyan.
    virtual COLORREF GetSelectedFrameColor() const = 0;
    virtual void SetSelectedFrameColor(COLORREF color) = 0;
    virtual COLORREF GetSelectedNameColor() const = 0;
    virtual void SetSelectedNameColor(COLORREF color) = 0;
    virtual COLORREF GetNameBkColor() const = 0;
    virtual void SetNameBkColor(COLORREF color) = 0;
    virtual int16_t GetFrameType() const = 0;
    virtual void SetFrameType(int16_t value) = 0;
    virtual int16_t GetNameFrameType() const = 0;
    virtual void SetNameFrameType(int16_t value) = 0;
    virtual int16_t GetFrameSize() const = 0;
    virtual void SetFrameSize(int16_t value) = 0;
    virtual int16_t GetNameMgn() const = 0;
    virtual void SetNameMgn(int16_t value) = 0;
    virtual int16_t GetIconMgn() const = 0;
    virtual void SetIconMgn(int16_t value) = 0;
    virtual VARIANT_BOOL GetEveryVScroll() const = 0;
    virtual void SetEveryVScroll(VARIANT_BOOL value) = 0;
    virtual VARIANT_BOOL GetEditable() const = 0;
    virtual void SetEditable(VARIANT_BOOL value) = 0;
    // This property has no setter, and a property put on its dispatch id raises CComError.
    virtual int32_t GetSelectedCount() const = 0;
    // The dispatch member behind this getter is IsSelected, a property that takes the id pair as
    // arguments.
    virtual VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const = 0;
    virtual int16_t GetAppearance() const = 0;
    virtual void SetAppearance(int16_t value) = 0;
    virtual COLORREF GetBackColor() const = 0;
    virtual void SetBackColor(COLORREF color) = 0;
    virtual VARIANT_BOOL GetEnabled() const = 0;
    virtual void SetEnabled(VARIANT_BOOL value) = 0;
    virtual int16_t GetBorderStyle() const = 0;
    virtual void SetBorderStyle(int16_t value) = 0;
    virtual QFont GetFont() const = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual COLORREF GetForeColor() const = 0;
    virtual void SetForeColor(COLORREF color) = 0;

    virtual void AddItem(int32_t id1, double id2) = 0;
    virtual void DeleteAllItems() = 0;
    virtual void DeleteItem(int32_t id1, double id2) = 0;
    virtual void DoLabelEdit(int32_t id1, double id2) = 0;
    // The answer comes in two parts: the return value says whether a row was hit, and retId1 and
    // retId2 name it. With rows 20 pixels high and no scrolling, y = 45 falls in the third row,
    // since 45 / 20 is 2 counted from zero.
    virtual VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) = 0;
    virtual void InternalEndOfEdit(VARIANT_BOOL Editable, const CString& newval) = 0;
    virtual void Refresh() = 0;
    virtual void RefreshItem(int32_t id1, double id2) = 0;
    // One call serves both directions: VARIANT_TRUE selects the rows and VARIANT_FALSE clears the
    // selection.
    virtual VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) = 0;
    virtual VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) = 0;
    virtual void EnsureVisible(int32_t id1, double id2) = 0;
    virtual void AboutBox() = 0;
};
