// The two folder tree controls as their hosts see them: the disk-folder tree (QRVKOXFV) and the
// managed-folder tree (QRVKOXMF) share one dispatch interface and one set of events, with the
// dispatch ids below. Hosts include this header only and create a control by class id
// (platform/com/ComControls.h); they never link the control libraries:
//     IQRVKTVTree* tree = MfCreateControl<IQRVKTVTree>(CLSID_QRVKOXFV, parent);
//     tree->SetEventSink(&myEvents);
//
// Folders cross as IQRVKSFFolder pointers (QRVKOXFV/QRVKOXFVLib.h); an answered folder carries a
// reference for the host. Data being dragged or dropped crosses as a Variant of type VT_BYREF
// whose reference is a COleDataObject (data offered to the tree) or a COleDataSource (data the
// tree is to fill: the drag-and-drop library's QRVKDDDataSource is one, so the host's own objects
// travel beside the folders' file list), valid during the call or event only.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"

#define CLSID_QRVKOXFV "{A9E0A755-4667-11D4-88C8-00C04F167AB9}"
#define PROGID_QRVKOXFV "QRVKOXFV.QRVKOXFVCtrl.1"
#define CLSID_QRVKOXFVPropPage "{A9E0A756-4667-11D4-88C8-00C04F167AB9}"
#define CLSID_QRVKOXMF "{0AA18B56-4676-11D4-88C8-00C04F167AB9}"
#define PROGID_QRVKOXMF "QRVKOXMF.QRVKOXMFCtrl.1"
#define CLSID_QRVKOXMFPropPage "{0AA18B57-4676-11D4-88C8-00C04F167AB9}"

// Dispatch ids of _DQRVKOXFV and _DQRVKOXMF.
enum : DISPID
{
    DISPID_QRVKTV_BackColor = -501,
    DISPID_QRVKTV_BackMode = 1,
    DISPID_QRVKTV_EditMode = 2,
    DISPID_QRVKTV_ClipboardFormat = 3,
    DISPID_QRVKTV_ExecCommand = 4,
    DISPID_QRVKTV_QueryCommand = 5,
    DISPID_QRVKTV_SelectedFolder = 6,
    DISPID_QRVKTV_GetFolderItem = 7,
    DISPID_QRVKTV_AboutBox = -552,
};

// Dispatch ids of _DQRVKOXFVEvents.
enum : DISPID
{
    DISPID_QRVKOXFVEV_EndLabelEdit = 1,
    DISPID_QRVKOXFVEV_BeginLabelEdit = 2,
    DISPID_QRVKOXFVEV_OLEDragDrop = 3,
    DISPID_QRVKOXFVEV_OLEStartDrag = 4,
    DISPID_QRVKOXFVEV_OLECompleteDrag = 5,
    DISPID_QRVKOXFVEV_OLEDragOver = 6,
    DISPID_QRVKOXFVEV_NotifySignal = 7,
    DISPID_QRVKOXFVEV_SelChanged = 8,
    DISPID_QRVKOXFVEV_ShowContextMenu = 9,
};

// Dispatch ids of _DQRVKOXMFEvents.
enum : DISPID
{
    DISPID_QRVKOXMFEV_SelChanged = 1,
    DISPID_QRVKOXMFEV_BeginLabelEdit = 2,
    DISPID_QRVKOXMFEV_EndLabelEdit = 3,
    DISPID_QRVKOXMFEV_OLEDragDrop = 4,
    DISPID_QRVKOXMFEV_OLEStartDrag = 5,
    DISPID_QRVKOXMFEV_OLECompleteDrag = 6,
    DISPID_QRVKOXMFEV_OLEDragOver = 7,
    DISPID_QRVKOXMFEV_NotifySignal = 8,
    DISPID_QRVKOXMFEV_ShowContextMenu = 9,
};

// Stock events of both.
enum : DISPID
{
    DISPID_QRVKTVEV_KeyDown = -602,
    DISPID_QRVKTVEV_KeyUp = -604,
    DISPID_QRVKTVEV_MouseDown = -605,
    DISPID_QRVKTVEV_MouseMove = -606,
    DISPID_QRVKTVEV_MouseUp = -607,
};

// Values of NotifySignal that the managed-folder tree raises itself.
constexpr int32_t QRVKOXMF_SIGNAL_CURRENTREMOVED = 3;
constexpr int32_t QRVKOXMF_SIGNAL_OPEN = 4;

// The host's side: every event, called synchronously on the user-interface thread. By-reference
// answers come preset; the control acts on what the host leaves there.
class IQRVKTVTreeEvents
{
public:
    virtual ~IQRVKTVTreeEvents() = default;
    // A label edit ends with a new name (EditMode 2); a Cancel other than 0 keeps the old name.
    virtual void EndLabelEdit(CString& NewName, IDispatch* Folder, Variant& Cancel) {}
    // A label edit begins (EditMode 2); Cancel comes as I4 0, and exactly 1 refuses the edit.
    virtual void BeginLabelEdit(IDispatch* Folder, Variant& Cancel) {}
    virtual void KeyDown(int16_t& KeyCode, int16_t Shift) {}
    virtual void KeyUp(int16_t& KeyCode, int16_t Shift) {}
    virtual void MouseDown(int16_t Button, int16_t Shift, int32_t x, int32_t y) {}
    virtual void MouseMove(int16_t Button, int16_t Shift, int32_t x, int32_t y) {}
    virtual void MouseUp(int16_t Button, int16_t Shift, int32_t x, int32_t y) {}
    // Data dropped on Target; an Effect left at 0 fails the drop. The tree itself moves nothing.
    virtual void OLEDragDrop(IDispatch* Target, Variant& DropData, int32_t& Effect) {}
    // Folder is about to be dragged; the host starts the drag with SFCMDID_DRAGSTART.
    virtual void OLEStartDrag(IDispatch* Folder, int32_t& AllowedEffects, int32_t Button) {}
    // A drag the tree started has ended; a move effect removes the dragged item from the tree.
    virtual void OLECompleteDrag(int32_t& Effect) {}
    // Data is dragged over Target (none: over empty space or a scroll band); with the
    // SFDROPEFFECT_SCROLL bit left in Effect the target item is highlighted.
    virtual void OLEDragOver(IDispatch* Target, Variant& DropData, int32_t& Effect, int32_t KeyState,
                             int32_t x, int32_t y)
    {
    }
    // A folder signal arrived (SF_SIGNAL bits), or the managed-folder tree's own 3 or 4.
    virtual void NotifySignal(int32_t Signal) {}
    virtual void SelChanged(IDispatch* Folder) {}
    // Screen coordinates of the right button's release or of the control (menu key).
    virtual void ShowContextMenu(int32_t x, int32_t y) {}
};

// The members of _DQRVKOXFV and _DQRVKOXMF. Their failures reach the host as answers and error
// boxes, except GetFolderItem of the managed-folder tree, which raises a dispatch exception.
class IQRVKTVTree : public IComControl
{
public:
    // The host that receives the events; none (the default) drops them with their presets.
    virtual void SetEventSink(IQRVKTVTreeEvents* sink) = 0;

    virtual COLORREF GetBackColor() const = 0;
    virtual void SetBackColor(COLORREF color) = 0;
    virtual int16_t GetBackMode() const = 0;
    virtual void SetBackMode(int16_t value) = 0;
    virtual int16_t GetEditMode() const = 0;
    virtual void SetEditMode(int16_t value) = 0;
    virtual int32_t GetClipboardFormat() const = 0;
    virtual void SetClipboardFormat(int32_t value) = 0;

    virtual int32_t ExecCommand(int32_t cmdID, int32_t cmdececopt, const Variant& pInVar) = 0;
    virtual int32_t QueryCommand(int32_t cmdID) = 0;
    virtual IDispatch* SelectedFolder() = 0;
    // path null: the managed-folder tree's top-level folders as a collection.
    virtual IDispatch* GetFolderItem(CString* path) = 0;
    virtual void AboutBox() = 0;
};
