// The folder object model as its hosts see it: the class ids and ProgIDs by which they create the
// folder, folder-contents and change-signal objects, the enumerations of their arguments, and the
// three interfaces. Hosts include this header and create the objects through the class-id
// registry; they never link against the library that implements them.
//
// Members return S_OK, or S_FALSE when they cannot do their work (their outputs then stay as they
// were). A failure that the caller must see raises COleDispatchException (100 with a class-library
// message, 200 "System Error", or the code a member names); CComError passes through unchanged.
// Interface pointers returned through out-parameters carry a reference for the caller, except
// IQRVKSFFolderContents::get_SignalObject. Every member may be called from any thread.
#pragma once

#include "platform/com/CComPtr.h"
#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CString.h"
#include "platform/win/WindowHandles.h"

#include <cstdint>

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

// Class ids, ProgIDs (versioned and version-independent) and names of the three classes. The
// signal class's ProgIDs are spelt "QRKV", unlike its name.
constexpr const char* LIBID_QRVKOXFVLib = "{A9E0A752-4667-11D4-88C8-00C04F167AB9}";
constexpr const char* CLSID_QRVKSFFolder = "{8290C941-4673-11D4-88C8-00C04F167AB9}";
constexpr const char* IID_IQRVKSFFolder = "{8290C940-4673-11D4-88C8-00C04F167AB9}";
constexpr const char* PROGID_QRVKSFFolder = "QRVKOXFV.QRVKSFFolder.1";
constexpr const char* PROGID_QRVKSFFolder_VI = "QRVKOXFV.QRVKSFFolder";
constexpr const char* CLSID_QRVKSFFolderContents = "{C1591761-4673-11D4-88C8-00C04F167AB9}";
constexpr const char* IID_IQRVKSFFolderContents = "{C1591760-4673-11D4-88C8-00C04F167AB9}";
constexpr const char* PROGID_QRVKSFFolderContents = "QRVKOXFV.QRVKSFFolderContents.1";
constexpr const char* PROGID_QRVKSFFolderContents_VI = "QRVKOXFV.QRVKSFFolderContents";
constexpr const char* CLSID_QRVKSFSignal = "{F4D64041-4715-11D4-88C9-00C04F167AB9}";
constexpr const char* IID_IQRVKSFSignal = "{F4D64040-4715-11D4-88C9-00C04F167AB9}";
constexpr const char* PROGID_QRVKSFSignal = "QRVKOXFV.QRKVSFSignal.1";
constexpr const char* PROGID_QRVKSFSignal_VI = "QRVKOXFV.QRKVSFSignal";

// Folder attributes.
enum SF_ATTR : uint32_t
{
    SFATTR_ALL = 0x0,
    SFATTR_CANCOPY = 0x1,
    SFATTR_CANMOVE = 0x2,
    SFATTR_CANLINK = 0x4,
    SFATTR_CANRENAME = 0x10,
    SFATTR_CANDELETE = 0x20,
    SFATTR_HASPROPSHEET = 0x40,
    SFATTR_DROPTARGET = 0x100,
    SFATTR_LINK = 0x10000,
    SFATTR_SHARE = 0x20000,
    SFATTR_READONLY = 0x40000,
    SFATTR_GHOSTED = 0x80000,
    SFATTR_NONENUMERATED = 0x100000,
    SFATTR_NEWCONTENT = 0x200000,
    SFATTR_VALIDATE = 0x1000000,
    SFATTR_REMOVABLE = 0x2000000,
    SFATTR_COMPRESSED = 0x4000000,
    SFATTR_BROWSABLE = 0x8000000,
    SFATTR_FILESYSANCESTOR = 0x10000000,
    SFATTR_FOLDER = 0x20000000,
    SFATTR_FILESYSTEM = 0x40000000,
    SFATTR_HASSUBFOLDER = 0x80000000,
};

// Forms of Path.
enum SF_ADDR : uint32_t
{
    SFADDR_FORFILESYS = 0,
    SFADDR_FORDISPLAY = 1,
    SFADDR_FORPARSING = 2,
    SFADDR_FORHDROP = 4,
    SFADDR_NAMEONLY = 0x80,
};

// Commands of the tree controls and of IQRVKSFFolderContents::Action.
enum SF_CMDID : uint32_t
{
    SFCMDID_COPY = 0x1,
    SFCMDID_CUT = 0x2,
    SFCMDID_PASTE = 0x4,
    SFCMDID_DELETE = 0x8,
    SFCMDID_UNDO = 0x10,
    SFCMDID_REFRESH = 0x20,
    SFCMDID_DRAGSTART = 0x100,
    SFCMDID_MOVE = 0x200,
    SFCMDID_SIG_REFRESH = 0x400,
    SFCMDID_REPLICATE = 0x800,
    SFCMDID_EXPAND = 0x1000,
    SFCMDID_COLLAPSE = 0x2000,
    SFCMDID_SELECT = 0x4000,
    SFCMDID_RENAME = 0x8000,
    SFCMDID_DODROP = 0x10000,
    SFCMDID_ADDFOLDER = 0x100000,
    SFCMDID_SUSPEND = 0x800000,
};

// Options of the commands.
enum SF_EXECOPT : uint32_t
{
    SFEXECOPT_DODEFAULT = 0,
    SFEXECOPT_DONTPROMPTUSER = 0x100,
    SFEXECOPT_NOERRORUI = 0x200,
    SFEXECOPT_DONTPROGRESS = 0x400,
    SFEXECOPT_AUTORENAME = 0x800,
    SFEXECOPT_ALLOWUNDO = 0x1000,
};

// Results of the commands.
enum SF_RESULT : uint32_t
{
    SFRESULT_OK = 0x1,
    SFRESULT_ABORT = 0x2000000,
    SFRESULT_ERROR = 0x4000000,
    SFRESULT_NOTIMPLIMENT = 0x8000000,
};

enum SF_DROPEFFECT : uint32_t
{
    SFDROPEFFECT_NONE = 0,
    SFDROPEFFECT_COPY = 0x1,
    SFDROPEFFECT_MOVE = 0x2,
    SFDROPEFFECT_LINK = 0x4,
    SFDROPEFFECT_SCROLL = 0x80000000,
};

// Change signals: a type in the low four bits (1 to 15; 1 = contents changed), SET or RESET, and a
// kind in bits 24 to 27 (1 raised on this folder, 2 passed through from a folder linked below it;
// 0 counts as 1).
enum SF_SIGNAL : uint32_t
{
    SFSIGNAL_TYPEMASK = 0xF,
    SFSIGNAL_NONE = 0,
    SFSIGNAL_CONTENTSDIRTY = 0x1,
    SFSIGNAL_SET = 0x10,
    SFSIGNAL_RESET = 0x20,
    SFSIGNAL_KINDMASK = 0xF000000,
    SFSIGNAL_RAISED = 0x1000000,
    SFSIGNAL_THROUGH = 0x2000000,
};

// The change-notification filter bits of a watch.
constexpr int32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr int32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
constexpr int32_t FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;
constexpr int32_t FILE_NOTIFY_CHANGE_SIZE = 0x8;
constexpr int32_t FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;
constexpr int32_t FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x20;
constexpr int32_t FILE_NOTIFY_CHANGE_CREATION = 0x40;
constexpr int32_t FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// The folder-signal message: posted by the top-level folder object of a chain to the window bound to
// it, once for every change that reaches it.
constexpr UINT WM_FOLDERSIGNAL = WM_APP + 11;

class IQRVKSFFolder;

// The payload of WM_FOLDERSIGNAL: the posting folder (held by the message, so it is still there when
// the message arrives) and the signal value it passed on.
struct QRVKSFFolderSignalMessage
{
    CComPtr<IQRVKSFFolder> folder;
    int32_t signal = 0;
};

// An item-id list: items of a 2-byte size (counting itself) and their bytes, ended by a size of 0.
// A list handed to a caller is a block of the COM task allocator, which the caller frees.
struct SHITEMID
{
    uint16_t cb;
    uint8_t abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// Dispatch ids of IQRVKSFFolder.
enum : DISPID
{
    DISPID_QRVKSFFOLDER_NAME = 0,
    DISPID_QRVKSFFOLDER_PATH = 1,
    DISPID_QRVKSFFOLDER_ATTRIBUTES = 2,
    DISPID_QRVKSFFOLDER_CONTENTS = 3,
    DISPID_QRVKSFFOLDER_SHELLITEM = 4,
    DISPID_QRVKSFFOLDER_GETITEMID = 5,
    DISPID_QRVKSFFOLDER_BIND = 6,
    DISPID_QRVKSFFOLDER_NIMAGE = 7,
    DISPID_QRVKSFFOLDER_NSELECTEDIMAGE = 8,
    DISPID_QRVKSFFOLDER_COMPARE = 9,
    DISPID_QRVKSFFOLDER_VALIDITY = 10,
    DISPID_QRVKSFFOLDER_SIGNAL = 11,
    DISPID_QRVKSFFOLDER_NUMBEROFOBJECT = 12,
    DISPID_QRVKSFFOLDER_CREATE = 13,
    DISPID_QRVKSFFOLDER_JUNCTION = 14,
    DISPID_QRVKSFFOLDER_DODROP = 15,
    DISPID_QRVKSFFOLDER_BINDBYPATH = 16,
};

// Dispatch ids of IQRVKSFFolderContents.
enum : DISPID
{
    DISPID_QRVKSFCONTENTS_ADD = 1,
    DISPID_QRVKSFCONTENTS_REMOVE = 2,
    DISPID_QRVKSFCONTENTS_COUNT = 3,
    DISPID_QRVKSFCONTENTS_ITEM = 4,
    DISPID_QRVKSFCONTENTS_NEWENUM = -4,
    DISPID_QRVKSFCONTENTS_OWNERFOLDER = 6,
    DISPID_QRVKSFCONTENTS_SETNOTIFYSIGNAL = 7,
    DISPID_QRVKSFCONTENTS_NUMBEROFOBJECT = 8,
    DISPID_QRVKSFCONTENTS_SIGNALOBJECT = 9,
    DISPID_QRVKSFCONTENTS_ACTION = 10,
    DISPID_QRVKSFCONTENTS_STATUS = 11,
    DISPID_QRVKSFCONTENTS_CREATE = 12,
};

// Dispatch ids of IQRVKSFSignal.
enum : DISPID
{
    DISPID_QRVKSFSIGNAL_SETNOTIFYSIGNAL = 1,
    DISPID_QRVKSFSIGNAL_OWNERFOLDER = 2,
    DISPID_QRVKSFSIGNAL_SUSPEND = 3,
};

// One folder: a folder of the namespace (the Desktop, a file-system folder or file, the Printers
// folder or a printer), or a virtual folder that a host makes up.
class IQRVKSFFolder : public IDispatch
{
public:
    virtual HRESULT get_Name(CString* pVal) = 0;
    // Renames the folder on disk (a virtual folder only takes the text). A name that is not one
    // plain file name, or that a live managed folder's locks forbid, is refused with a dispatch
    // exception.
    virtual HRESULT put_Name(const CString& newVal) = 0;
    virtual HRESULT get_Path(int32_t Addr, CString* pVal) = 0;
    virtual HRESULT get_Attributes(int32_t Attr, int32_t* pVal) = 0;
    virtual HRESULT get_Contents(int32_t Attr, IDispatch** pVal) = 0;
    virtual HRESULT get_ShellItem(IUnknown** pVal) = 0;
    // ppidl receives VT_BYREF with a new item-id list (CoTaskMemFree frees it).
    virtual HRESULT GetItemID(Variant* ppidl, int32_t blnFull) = 0;
    virtual HRESULT Bind(IDispatch* lpDispatch, Variant* ppidl, OLE_HANDLE hWnd) = 0;
    virtual HRESULT get_nImage(int32_t* pVal) = 0;
    virtual HRESULT put_nImage(int32_t newVal) = 0;
    virtual HRESULT get_nSelectedImage(int32_t* pVal) = 0;
    virtual HRESULT put_nSelectedImage(int32_t newVal) = 0;
    virtual HRESULT get_Compare(IDispatch* lpSubSFolder1, IDispatch* lpSubSFolder2, int32_t* pVal) = 0;
    virtual HRESULT get_Validity(int32_t* pVal) = 0;
    virtual HRESULT get_Signal(int32_t* pVal) = 0;
    virtual HRESULT put_Signal(int32_t newVal) = 0;
    virtual HRESULT get_NumberOfObject(int32_t* pVal) = 0;
    virtual HRESULT Create(const CString& NewName, int32_t Attr, int32_t nImage, int32_t nSelectedImage,
                           OLE_HANDLE hWnd) = 0;
    virtual HRESULT get_Junction(int32_t nIndex, IDispatch** pVal) = 0;
    virtual HRESULT put_Junction(int32_t nIndex, IDispatch* newVal) = 0;
    // lpDropData must answer IDataObject (platform/com/IDataObject.h).
    virtual HRESULT DoDrop(IUnknown* lpDropData, int32_t grfKeyState, int32_t x, int32_t y,
                           int32_t* pdwEffect) = 0;
    virtual HRESULT BindByPath(const CString& Path, OLE_HANDLE hWnd) = 0;
};

// The change watch of one folder.
class IQRVKSFSignal : public IDispatch
{
public:
    virtual HRESULT SetNotifySignal(IDispatch* lpDispatch, int32_t NotifyFilter) = 0;
    virtual HRESULT get_OwnerFolder(IDispatch** pVal) = 0;
    virtual HRESULT Suspend(int32_t flg) = 0;
};

// The enumerator of a folder collection.
class IEnumVARIANT : public IUnknown
{
public:
    virtual HRESULT Next(uint32_t celt, Variant* rgVar, uint32_t* pCeltFetched) = 0;
    virtual HRESULT Skip(uint32_t celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

// A collection of folder objects with file operations on them and an optional change watch.
class IQRVKSFFolderContents : public IDispatch
{
public:
    virtual HRESULT Add(IDispatch* lpDispatch) = 0;
    virtual HRESULT Remove(const Variant& index) = 0;
    virtual HRESULT get_Count(int32_t* pVal) = 0;
    virtual HRESULT get_Item(int32_t index, IDispatch** pVal) = 0;
    virtual HRESULT get__NewEnum(IUnknown** pVal) = 0;
    virtual HRESULT get_OwnerFolder(IDispatch** pVal) = 0;
    virtual HRESULT put_OwnerFolder(IDispatch* newVal) = 0;
    virtual HRESULT SetNotifySignal(int32_t NotifyFilter) = 0;
    virtual HRESULT get_NumberOfObject(int32_t* pVal) = 0;
    virtual HRESULT get_SignalObject(IDispatch** pVal) = 0;
    virtual HRESULT Action(int32_t cmdID, int32_t fAct, const Variant& pInVar) = 0;
    virtual HRESULT get_Status(int32_t nID, int32_t* pVal) = 0;
    virtual HRESULT Create(IDispatch* lpOwner, OLE_HANDLE hWnd) = 0;
};
