/*
 * Implements a shell folder object in two forms: bound to a shell item through its parent and a
 * relative item id, or virtual, with name, attributes and images held in the object itself. The
 * first link is the parent (null for the Desktop), and further links only carry signals. A bound
 * folder stores no path: its place is worked out from the chain of parents when asked for, and the
 * path of folders below is kept only within one look scope. Bind, BindByPath or Create must come
 * first, since most getters answer S_OK on an unbound folder and leave the output untouched.
 * m_mutex guards the fields and is let go before other folders are asked.
 */
#include "QRVKOXFV/QRVKSFFolder.h"

#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFDrop.h"
#include "QRVKOXFV/QRVKSFObjects.h"
#include "QRVKOXFV/QRVKSFShellFolder.h"
#include "QRVKOXFV/QRVKSFStoreLocks.h"

#include "COMDLL/MCLookScope.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "platform/com/DispatchGuard.h"
#include "platform/com/TaskMemory.h"
#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"
#include "platform/win/PostedMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Whether the place holds items as a folder does (what a shell item is made for).
bool isFolderPlace(const QRVKSFLocation& place)
{
    // Only a file-system place costs a look at the disk, so a path that is gone or names a plain
    // file is no folder place. The Desktop and the printers count without a check.
    return place.kind == QRVKSFLocation::Kind::Desktop || place.kind == QRVKSFLocation::Kind::Printers ||
           (place.kind == QRVKSFLocation::Kind::FileSystem && MfPathIsDirectory(place.path));
}

// Line numbers the error texts of the shell's refusals name, as callers have always seen them.
constexpr int kRenameErrorLine = 757;
constexpr int kDropErrorLine = 1716;
// The bits get_Validity asks for. It tests SFATTR_FILESYSTEM, SFATTR_CANDELETE and SFATTR_FOLDER
// in the answer, so a changed mask has to keep asking for those three.
constexpr uint32_t kValidityMask = 0x60000177;

// A refusal of the shell as a dispatch exception: "File = QRVKSFFolder(<line>) \n<text>\n".
[[noreturn]] void throwShellRefusal(int line, uint16_t code, const CString& description)
{
    // Without a description the text is the general one, and the line number does not appear in
    // it.
    CString text;
    if (description.IsEmpty()) {
        text = MfQRVKOXFVLoadString(QRVKOXFV_IDS_UNKNOWNERROR);
    } else {
        text.Format("File = %s(%d) \n%s\n", "QRVKSFFolder", line, description.GetString());
    }
    throw COleDispatchException(text, code);
}

// The Windows error number a file-system failure stands for, as the low word of its HRESULT.
uint16_t errorCodeOf(int error)
{
    // The low word is what the dispatch exception carries as its code: a rename that fails with
    // EACCES reports 5, one onto a taken name 183. An error with no case of its own becomes
    // 0x4005, the low word of E_FAIL.
    switch (error) {
    case ENOENT:
        return 2;
    case EACCES:
    case EPERM:
    case EBUSY:
        return 5;
    case EEXIST:
    case ENOTEMPTY:
        return 183;
    case ENAMETOOLONG:
    case EINVAL:
        return 123;
    default:
        return 0x4005;
    }
}

// A taken name gets the shell's own text, and other errors the system's wording.
CString reasonOf(int error)
{
    return error == EEXIST || error == ENOTEMPTY ? MfQRVKOXFVLoadString(QRVKOXFV_IDS_NAMEEXISTS)
                                                 : CString(std::strerror(error));
}

// The walks of signals in progress on this thread, so a cycle of links ends instead of recursing
// without end.
thread_local std::vector<const void*> t_signalWalk;

// Asks the folder for its own id without its parents'. Gives nothing for an object that is no
// folder, or for a folder that has no id to hand out.
std::optional<QRVKSFItemIdList> relativeIdOf(IDispatch* object)
{
    auto* folder = dynamic_cast<IQRVKSFFolder*>(object);
    if (!folder) {
        return std::nullopt;
    }
    Variant id;
    // An unbound folder answers S_OK without writing the id, so the variant is checked as well as
    // the result.
    if (folder->GetItemID(&id, 0) != S_OK || id.vt() != VT_BYREF || !id.byref()) {
        return std::nullopt;
    }
    auto* list = static_cast<LPITEMIDLIST>(id.byref());
    // The list belongs to this caller after GetItemID, so it is read first and then freed, whether
    // or not the reading succeeded.
    std::optional<QRVKSFItemIdList> read = QRVKSFItemIdList::MfFromBytes(list);
    CoTaskMemFree(list);
    return read;
}

} // namespace

QRVKSFFolder::QRVKSFFolder()
{
    // Paired with the destructor; get_NumberOfObject reports this count.
    ++MfQRVKSFCounters().folders;
}

QRVKSFFolder::~QRVKSFFolder()
{
    --MfQRVKSFCounters().folders;
}

bool QRVKSFFolder::isBound() const
{
    const std::lock_guard lock(m_mutex);
    return m_bound;
}

// Means something only while the folder is bound: unbindLocked leaves m_shellItem as it was, so
// callers test isBound first.
bool QRVKSFFolder::isVirtual() const
{
    const std::lock_guard lock(m_mutex);
    return !m_shellItem;
}

OLE_HANDLE QRVKSFFolder::mfGetWindow() const
{
    const std::lock_guard lock(m_mutex);
    return m_hWnd;
}

// The caller holds m_mutex. The links are handed back instead of being released here, because
// letting go of the last reference to a parent runs its destructor, and that belongs outside the
// lock. The item id and m_shellItem stay as they were, so whoever binds again must set them.
QRVKSFFolder::Links QRVKSFFolder::unbindLocked()
{
    m_name.Empty();
    m_hWnd = 0;
    m_attributes = 0;
    m_image = 0;
    m_selectedImage = 0;
    m_bound = false;
    m_itemsLocation.reset();
    Links released;
    released.swap(m_links);
    return released;
}

// The place this folder's own id is relative to. Empty for an unbound or virtual folder and when
// the parent is no longer a folder. A null parent gives the Desktop place, also for the Desktop
// itself, whose empty id is then resolved against it.
std::optional<QRVKSFLocation> QRVKSFFolder::parentLocation()
{
    // The parent is only copied under the lock and asked after it is released, since the parent
    // takes its own lock.
    CComPtr<IDispatch> parent;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_bound || !m_shellItem) {
            return std::nullopt;
        }
        if (!m_links.empty()) {
            parent = m_links.front();
        }
    }
    if (!parent) {
        return QRVKSFLocation{QRVKSFLocation::Kind::Desktop, CString(), false};
    }
    // A chain of our own folders is placed from its item ids, and only the parent is asked of the
    // file system, as its shell item would be: a folder further up that is gone or is no folder
    // leaves no folder at the parent's path either. One look at the disk instead of one per level.
    if (auto* own = dynamic_cast<QRVKSFFolder*>(parent.get())) {
        std::optional<QRVKSFLocation> place;
        // True with an empty place is a final answer: there is no folder there. Only false, for a
        // chain that holds a folder of another class, leads on to the shell item.
        if (own->itemsLocation(place)) {
            return place;
        }
    }
    auto* parentFolder = dynamic_cast<IQRVKSFFolder*>(parent.get());
    IUnknown* shell = nullptr;
    if (!parentFolder || parentFolder->get_ShellItem(&shell) != S_OK || !shell) {
        return std::nullopt;
    }
    // get_ShellItem hands over a reference, so it is adopted without adding another.
    const CComPtr<IUnknown> held = CComPtr<IUnknown>::Adopt(shell);
    auto* shellFolder = dynamic_cast<QRVKSFShellFolder*>(shell);
    if (!shellFolder) {
        return std::nullopt;
    }
    return shellFolder->Location();
}

// Recurses up to the folder without a parent and resolves one id per level on the way back: for
// Desktop > docs > notes, docs is resolved against the Desktop and notes against the result. False
// means that a parent is of another class and the chain cannot be followed; true with an empty
// place means that the chain was followed and leads nowhere.
bool QRVKSFFolder::chainLocation(std::optional<QRVKSFLocation>& place)
{
    CComPtr<IDispatch> parent;
    QRVKSFItemIdList own;
    {
        const std::lock_guard lock(m_mutex);
        // An unbound or virtual folder in the chain has no place, and so neither has anything
        // below it. That is a known answer, hence true.
        if (!m_bound || !m_shellItem) {
            place.reset();
            return true;
        }
        if (!m_links.empty()) {
            parent = m_links.front();
        }
        own = m_itemId;
    }
    QRVKSFLocation above{QRVKSFLocation::Kind::Desktop, CString(), false};
    if (parent) {
        auto* folder = dynamic_cast<QRVKSFFolder*>(parent.get());
        if (!folder || !folder->chainLocation(place)) {
            return false;
        }
        if (!place) {
            return true;
        }
        above = *place;
    }
    const QRVKSFLocation resolved = QRVKSFNamespace::MfResolve(above, own);
    place = resolved.IsValid() ? std::optional<QRVKSFLocation>(resolved) : std::nullopt;
    return true;
}

// The place of this folder as a parent of others: chainLocation's result, emptied if no folder is
// there now. The return value has chainLocation's meaning.
bool QRVKSFFolder::itemsLocation(std::optional<QRVKSFLocation>& place)
{
    // Zero means that no look scope is open; then nothing is kept and each call looks again.
    const uint64_t scope = MCLookScope::MfCurrent();
    if (scope != 0) {
        const std::lock_guard lock(m_mutex);
        // The stored scope number must match, so an answer from an earlier scope is passed over
        // without having to be cleared.
        if (m_itemsLocation && m_itemsLocation->scope == scope) {
            place = m_itemsLocation->place;
            return true;
        }
    }
    // Runs without the lock, as it climbs through the parents and each of them locks itself.
    if (!chainLocation(place)) {
        return false;
    }
    if (place && !isFolderPlace(*place)) {
        place.reset();
    }
    if (scope != 0) {
        const std::lock_guard lock(m_mutex);
        // An empty place is kept too, so a missing folder is looked up once per scope. Whatever
        // changes this folder's id or links must reset this entry, as unbindLocked, put_Name and
        // put_Junction do.
        m_itemsLocation = ItemsLocation{scope, place};
    }
    return true;
}

// Resolves this folder's id against the parent's place on each call. Unlike itemsLocation it does
// not require the result to be a folder, so items that are plain files get a place as well.
std::optional<QRVKSFLocation> QRVKSFFolder::mfGetLocation()
{
    const std::optional<QRVKSFLocation> parent = parentLocation();
    if (!parent) {
        return std::nullopt;
    }
    QRVKSFItemIdList own;
    {
        const std::lock_guard lock(m_mutex);
        own = m_itemId;
    }
    const QRVKSFLocation place = QRVKSFNamespace::MfResolve(*parent, own);
    if (!place.IsValid()) {
        return std::nullopt;
    }
    return place;
}

// A virtual folder gives its stored name, a bound one the display name of its present place. If
// that place cannot be found, the name is empty and the result still S_OK.
HRESULT QRVKSFFolder::get_Name(CString* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        if (isVirtual()) {
            const std::lock_guard lock(m_mutex);
            *pVal = m_name;
            return S_OK;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        const CString name = place ? QRVKSFNamespace::MfGetDisplayName(*place, SHGDN_NORMAL) : CString();
        {
            const std::lock_guard lock(m_mutex);
            m_name = name;
        }
        *pVal = name;
        return S_OK;
    });
}

// Changes the stored name of a virtual folder, or renames the item on disk. S_FALSE means that
// this kind of folder cannot be renamed; a bad name or a failed rename is thrown as a dispatch
// exception with its reason.
HRESULT QRVKSFFolder::put_Name(const CString& newVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        // Starts at zero, so attributes that could not be read count as no permission to rename.
        int32_t attributes = 0;
        get_Attributes(SFATTR_CANRENAME, &attributes);
        if ((static_cast<uint32_t>(attributes) & SFATTR_CANRENAME) == 0) {
            return S_FALSE;
        }
        if (isVirtual()) {
            const std::lock_guard lock(m_mutex);
            m_name = newVal;
            return S_OK;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        // Only an item inside a file system has a name to change on disk; a root and the places
        // without a path are turned down.
        if (!place || place->kind != QRVKSFLocation::Kind::FileSystem || place->root) {
            return S_FALSE;
        }
        // The name comes from the user: one plain name that fits the file system, nothing that would
        // move the folder elsewhere.
        if (!MfIsPlainName(newVal) || newVal.GetLength() > 255) {
            throwShellRefusal(
                kRenameErrorLine, 123,
                CString::Formatted(MfQRVKOXFVLoadString(QRVKOXFV_IDS_BADNAME), newVal.GetString()));
        }
        const CString oldPath = place->path;
        const CString oldName = MfPathGetFileName(oldPath);
        // An unchanged name ends here, before the store check and the rename, which would find the
        // name taken by the folder itself.
        if (newVal == oldName) {
            return S_OK;
        }
        // A folder that a live store holds must keep its path, so it is refused before the disk is
        // touched.
        if (!MfIsFreeOfLiveStore(oldPath)) {
            throwShellRefusal(
                kRenameErrorLine, 5,
                CString::Formatted(MfQRVKOXFVLoadString(QRVKOXFV_IDS_CANNOTRENAME), oldPath.GetString()));
        }
        // Only the last part changes: /data/old renamed to new becomes /data/new.
        const CString newPath = MfPathAdd(MfPathRemove(oldPath), newVal);
        // Zero is success, any other value an errno. An existing item at the new path makes the
        // rename fail instead of being replaced.
        if (const int error = MfRenameNoReplace(oldPath, newPath)) {
            throwShellRefusal(kRenameErrorLine, errorCodeOf(error),
                              CString::Formatted(MfQRVKOXFVLoadString(QRVKOXFV_IDS_CANNOTRENAMEBECAUSE),
                                                 oldPath.GetString(), reasonOf(error).GetString()));
        }
        const std::lock_guard lock(m_mutex);
        std::vector<QRVKSFItemIdList::Item> items = m_itemId.Items();
        if (!items.empty()) {
            // The last item of the id carries the folder's own name. Without this step the folder
            // would go on looking for its old name and lose its place after a successful rename.
            items.back().text = newVal.str();
        }
        m_itemId = QRVKSFItemIdList(std::move(items));
        m_itemsLocation.reset();
        m_name = newVal;
        return S_OK;
    });
}

// Addr picks the form of the path. A folder whose place cannot be found gives an empty string with
// S_OK, while a virtual folder gives S_FALSE.
HRESULT QRVKSFFolder::get_Path(int32_t Addr, CString* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal || isVirtual()) {
            return S_FALSE;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        if (!place) {
            *pVal = CString();
            return S_OK;
        }
        switch (static_cast<uint32_t>(Addr)) {
        case SFADDR_FORDISPLAY:
            *pVal = QRVKSFNamespace::MfGetDisplayName(*place, SHGDN_FORADDRESSBAR | SHGDN_FORPARSING);
            break;
        case SFADDR_FORPARSING:
            *pVal = QRVKSFNamespace::MfGetDisplayName(*place, SHGDN_FORPARSING);
            break;
        case SFADDR_NAMEONLY: {
            // A place without a file-system path has no file name either and gives an empty
            // string.
            const CString path = QRVKSFNamespace::MfGetFileSystemPath(*place);
            *pVal = path.IsEmpty() ? CString() : MfPathGetFileName(path);
            break;
        }
        default:
            *pVal = QRVKSFNamespace::MfGetFileSystemPath(*place);
            break;
        }
        return S_OK;
    });
}

// A virtual folder returns its stored attributes whole, whatever Attr asks for. A bound one is
// asked for the bits in Attr, and zero is the answer when its place is gone; get_Validity builds
// on that.
HRESULT QRVKSFFolder::get_Attributes(int32_t Attr, int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        if (isVirtual()) {
            const std::lock_guard lock(m_mutex);
            *pVal = static_cast<int32_t>(m_attributes);
            return S_OK;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        const uint32_t attributes =
            place ? QRVKSFNamespace::MfGetAttributes(*place, static_cast<uint32_t>(Attr)) : 0;
        {
            const std::lock_guard lock(m_mutex);
            m_attributes = attributes;
        }
        *pVal = static_cast<int32_t>(attributes);
        return S_OK;
    });
}

// Fills a new contents object with the children as folders bound to this one. A virtual folder has
// no children to list and gives an empty contents object; a bound one that cannot be listed gives
// S_FALSE.
HRESULT QRVKSFFolder::get_Contents(int32_t Attr, IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        const CComPtr<IQRVKSFFolderContents> contents = MfNewQRVKSFFolderContents();
        if (!contents) {
            return S_FALSE;
        }
        const OLE_HANDLE window = mfGetWindow();
        contents->Create(this, window);
        if (!isVirtual()) {
            const std::optional<QRVKSFLocation> place = mfGetLocation();
            // Zero asks for everything. Otherwise the mask works twice: SFATTR_FOLDER in it
            // decides whether folders or the other items are listed, and then a child stays only
            // if it has at least one of the mask's bits.
            const uint32_t mask = static_cast<uint32_t>(Attr);
            uint32_t flags = SHCONTF_INCLUDEHIDDEN;
            if (mask == 0) {
                flags |= SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
            } else if (mask & SFATTR_FOLDER) {
                flags |= SHCONTF_FOLDERS;
            } else {
                flags |= SHCONTF_NONFOLDERS;
            }
            const auto children = place ? QRVKSFNamespace::MfEnumerate(*place, flags) : std::nullopt;
            if (!children) {
                return S_FALSE;
            }
            for (const QRVKSFItemIdList& child : *children) {
                const CComPtr<IQRVKSFFolder> folder = MfNewQRVKSFFolder();
                if (!folder) {
                    return S_FALSE;
                }
                LPITEMIDLIST bytes = child.mfCopyOut();
                Variant id = Variant::FromByRef(bytes);
                // Bind keeps this folder as the child's parent and reads the id into a list of its
                // own, so the bytes can be freed right after.
                const HRESULT bound = folder->Bind(this, &id, window);
                CoTaskMemFree(bytes);
                // A child that cannot be bound is left out; the others are still listed.
                if (bound != S_OK) {
                    continue;
                }
                int32_t attributes = 0;
                if (mask == 0 || (folder->get_Attributes(Attr, &attributes) == S_OK &&
                                  (static_cast<uint32_t>(attributes) & mask) != 0)) {
                    contents->Add(folder);
                }
            }
        }
        *pVal = contents.CopyOut();
        return S_OK;
    });
}

HRESULT QRVKSFFolder::get_ShellItem(IUnknown** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal || isVirtual()) {
            return S_FALSE;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        if (!place) {
            return S_FALSE;
        }
        // A plain file has a place but no shell item. parentLocation relies on this refusal: what
        // is no folder cannot be a parent.
        if (!isFolderPlace(*place)) {
            return S_FALSE;
        }
        *pVal = new QRVKSFShellFolder(*place);
        return S_OK;
    });
}

// With blnFull 0 gives only this folder's id, otherwise the parents' ids in front of it: for docs
// > notes, notes alone or docs followed by notes. The recursion ends at the folder whose parent is
// null. The list handed out is a fresh copy that the caller frees with CoTaskMemFree.
HRESULT QRVKSFFolder::GetItemID(Variant* ppidl, int32_t blnFull)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!ppidl || isVirtual()) {
            return S_FALSE;
        }
        QRVKSFItemIdList own;
        CComPtr<IDispatch> parent;
        {
            const std::lock_guard lock(m_mutex);
            own = m_itemId;
            if (!m_links.empty()) {
                parent = m_links.front();
            }
        }
        QRVKSFItemIdList result = own;
        if (blnFull != 0 && parent) {
            auto* parentFolder = dynamic_cast<IQRVKSFFolder*>(parent.get());
            Variant parentId;
            if (!parentFolder || parentFolder->GetItemID(&parentId, 1) != S_OK || parentId.vt() != VT_BYREF ||
                !parentId.byref()) {
                return S_FALSE;
            }
            auto* bytes = static_cast<LPITEMIDLIST>(parentId.byref());
            const std::optional<QRVKSFItemIdList> absolute = QRVKSFItemIdList::MfFromBytes(bytes);
            CoTaskMemFree(bytes);
            if (!absolute) {
                return S_FALSE;
            }
            result = absolute->mfConcat(own);
        }
        *ppidl = Variant::FromByRef(result.mfCopyOut());
        return S_OK;
    });
}

// Parent and id bind below that parent; an id alone binds below a new Desktop; neither binds to
// the Desktop itself. A parent without an id is recorded as the first link, but the folder stays
// unbound and the result is S_FALSE.
HRESULT QRVKSFFolder::Bind(IDispatch* lpDispatch, Variant* ppidl, OLE_HANDLE hWnd)
{
    return MfDispatchGuard([&]() -> HRESULT {
        std::optional<QRVKSFItemIdList> given;
        bool malformed = false;
        if (ppidl && ppidl->vt() == VT_BYREF && ppidl->byref()) {
            given = QRVKSFItemIdList::MfFromBytes(static_cast<LPCITEMIDLIST>(ppidl->byref()));
            // Only remembered here, because the old binding is dropped even when the new id cannot
            // be read.
            malformed = !given;
        }
        Links released;
        {
            const std::lock_guard lock(m_mutex);
            released = unbindLocked();
            m_hWnd = hWnd;
        }
        // Outside the lock, as the old parent may be destroyed here.
        released.clear();
        if (malformed) {
            return S_FALSE;
        }

        CComPtr<IDispatch> parent;
        QRVKSFItemIdList own;
        if (lpDispatch) {
            parent = lpDispatch;
            if (!given) {
                const std::lock_guard lock(m_mutex);
                m_links.push_back(parent);
                return S_FALSE;
            }
            own = *given;
        } else if (given) {
            const CComPtr<IQRVKSFFolder> desktop = MfNewQRVKSFFolder();
            if (!desktop || desktop->Bind(nullptr, nullptr, hWnd) != S_OK) {
                return S_FALSE;
            }
            parent = desktop.get();
            own = *given;
        }
        // The parent's position is filled even when it is null, since parentLocation and
        // put_Signal look for the parent at the front.
        const std::lock_guard lock(m_mutex);
        m_links.push_back(parent); // empty for the Desktop
        // Also needed for the Desktop: unbinding leaves the old id in place, and the empty one
        // replaces it.
        m_itemId = std::move(own);
        m_bound = true;
        m_shellItem = true;
        return S_OK;
    });
}

// Builds a chain with one folder per item and returns its last: items a, b, c with count 2 give
// Desktop > a > b and return b, and count 0 gives the Desktop. Each folder holds its parent, so
// the returned one keeps the chain alive. Any failure returns null.
CComPtr<IQRVKSFFolder> QRVKSFFolder::MfBindLevels(const QRVKSFItemIdList& items, size_t count, OLE_HANDLE hWnd)
{
    CComPtr<IQRVKSFFolder> previous = MfNewQRVKSFFolder();
    if (!previous || previous->Bind(nullptr, nullptr, hWnd) != S_OK) {
        return {};
    }
    for (size_t i = 0; i < count && i < items.Count(); ++i) {
        const CComPtr<IQRVKSFFolder> next = MfNewQRVKSFFolder();
        if (!next) {
            return {};
        }
        LPITEMIDLIST bytes = QRVKSFItemIdList({items.Items()[i]}).mfCopyOut();
        Variant id = Variant::FromByRef(bytes);
        const HRESULT bound = next->Bind(previous, &id, hWnd);
        CoTaskMemFree(bytes);
        if (bound != S_OK) {
            return {};
        }
        previous = next;
    }
    return previous;
}

HRESULT QRVKSFFolder::BindByPath(const CString& Path, OLE_HANDLE hWnd)
{
    return MfDispatchGuard([&]() -> HRESULT {
        const std::optional<QRVKSFItemIdList> absolute = QRVKSFNamespace::MfParse(Path);
        // Checked before the unbinding, so a path that cannot be parsed leaves the present binding
        // alone. Refusing an empty id also keeps items.size() - 1 below from wrapping round.
        if (!absolute || absolute->IsEmpty()) {
            return S_FALSE;
        }
        Links released;
        {
            const std::lock_guard lock(m_mutex);
            released = unbindLocked();
            m_hWnd = hWnd;
        }
        released.clear();

        const auto& items = absolute->Items();
        // Every item but the last becomes a folder of its own; the last is this folder. If the
        // chain fails, this folder is already unbound and stays so.
        const CComPtr<IQRVKSFFolder> previous = MfBindLevels(*absolute, items.size() - 1, hWnd);
        if (!previous) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_mutex);
        m_links.push_back(CComPtr<IDispatch>(previous.get()));
        m_itemId = QRVKSFItemIdList({items.back()});
        m_bound = true;
        m_shellItem = true;
        return S_OK;
    });
}

// Only a virtual folder uses the stored images; for a bound one the shell picks the icon, from a
// default location when its place is gone.
HRESULT QRVKSFFolder::iconIndex(int32_t* pVal, bool open)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        if (isVirtual()) {
            const std::lock_guard lock(m_mutex);
            *pVal = open ? m_selectedImage : m_image;
            return S_OK;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        *pVal = QRVKSFNamespace::MfGetIconIndex(place.value_or(QRVKSFLocation{}), open);
        return S_OK;
    });
}

HRESULT QRVKSFFolder::get_nImage(int32_t* pVal)
{
    return iconIndex(pVal, false);
}

// The stored number shows only while the folder is virtual, and a later Bind or Create overwrites
// it.
HRESULT QRVKSFFolder::put_nImage(int32_t newVal)
{
    const std::lock_guard lock(m_mutex);
    m_image = newVal;
    return S_OK;
}

HRESULT QRVKSFFolder::get_nSelectedImage(int32_t* pVal)
{
    return iconIndex(pVal, true);
}

HRESULT QRVKSFFolder::put_nSelectedImage(int32_t newVal)
{
    const std::lock_guard lock(m_mutex);
    m_selectedImage = newVal;
    return S_OK;
}

// Orders two items by their own ids, both resolved against this folder, whatever parents they were
// bound to. S_FALSE if either has no id or does not resolve.
HRESULT QRVKSFFolder::get_Compare(IDispatch* lpSubSFolder1, IDispatch* lpSubSFolder2, int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal || isVirtual()) {
            return S_FALSE;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        const std::optional<QRVKSFItemIdList> first = relativeIdOf(lpSubSFolder1);
        const std::optional<QRVKSFItemIdList> second = relativeIdOf(lpSubSFolder2);
        if (!place || !first || !second) {
            return S_FALSE;
        }
        const QRVKSFLocation a = QRVKSFNamespace::MfResolve(*place, *first);
        const QRVKSFLocation b = QRVKSFNamespace::MfResolve(*place, *second);
        if (!a.IsValid() || !b.IsValid()) {
            return S_FALSE;
        }
        *pVal = static_cast<int16_t>(QRVKSFNamespace::MfCompare(a, b));
        return S_OK;
    });
}

// Gives 1 while the item still seems to be there and 0 once it is gone.
HRESULT QRVKSFFolder::get_Validity(int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        // Zero until read, so an item whose attributes cannot be had counts as gone.
        int32_t read = 0;
        get_Attributes(static_cast<int32_t>(kValidityMask), &read);
        const auto attributes = static_cast<uint32_t>(read);
        if (attributes == 0) {
            *pVal = 0;
            return S_OK;
        }
        // Only deletable file-system items are checked further; the rest are valid as soon as they
        // show any attribute.
        if ((attributes & (SFATTR_FILESYSTEM | SFATTR_CANDELETE)) != (SFATTR_FILESYSTEM | SFATTR_CANDELETE)) {
            *pVal = 1;
            return S_OK;
        }
        CString path;
        // Asked for folders' sake: a deletable folder that still shows attributes but whose path
        // no longer exists gives 0, while a plain file gives 1 without a look at the path.
        get_Path(SFADDR_FORFILESYS, &path);
        *pVal = (attributes & SFATTR_FOLDER) == 0 || MfIsExistFile(path) ? 1 : 0;
        return S_OK;
    });
}

// Joins all signals with a count above zero into one value, type in the low bits and kind from bit
// 24 up. Type 3 of kind 1 alone gives 0x01000003; several at once are combined with OR.
HRESULT QRVKSFFolder::get_Signal(int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        uint32_t value = 0;
        for (uint32_t type = 1; type <= 15; ++type) {
            for (uint32_t kind = 1; kind <= 2; ++kind) {
                if (m_counters[type][kind - 1].load() > 0) {
                    value |= type | (kind << 24);
                }
            }
        }
        *pVal = static_cast<int32_t>(value);
        return S_OK;
    });
}

// Counts a signal up, or down for a reset, and hands it on to the linked folders. It works on an
// unbound folder too. Type 3 with kind 2 is counted in m_counters[3][1]; a type or kind out of
// range is not counted but still passed on.
HRESULT QRVKSFFolder::put_Signal(int32_t newVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        const auto value = static_cast<uint32_t>(newVal);
        const uint32_t type = value & SFSIGNAL_TYPEMASK;
        uint32_t kind = (value & SFSIGNAL_KINDMASK) >> 24;
        if (kind == 0) {
            kind = 1;
        }
        const bool reset = (value & SFSIGNAL_RESET) != 0;
        if (type >= 1 && type <= 15 && (kind == 1 || kind == 2)) {
            std::atomic<uint32_t>& counter = m_counters[type][kind - 1];
            if (reset) {
                uint32_t current = counter.load();
                // Stops at zero, so a reset without a matching signal cannot wrap the unsigned
                // counter. A failed exchange reloads current, and the test is then made again.
                while (current > 0 && !counter.compare_exchange_weak(current, current - 1)) {
                }
            } else {
                ++counter;
            }
        }
        // The sender's kind is not passed on; the linked folders get SFSIGNAL_THROUGH in its
        // place.
        const auto passOn =
            static_cast<int32_t>((reset ? SFSIGNAL_RESET : SFSIGNAL_SET) | type | SFSIGNAL_THROUGH);

        // Tested after the counting. Only folders on the present walk are stopped: one reached
        // over two separate paths counts twice, and a reset over the same links takes both off
        // again.
        if (std::find(t_signalWalk.begin(), t_signalWalk.end(), this) != t_signalWalk.end()) {
            return S_OK; // reached again through a cycle of links: counted, not passed on again
        }
        Links links;
        OLE_HANDLE window = 0;
        {
            const std::lock_guard lock(m_mutex);
            // Copied so that the walk runs without the lock; a cycle of links can come back to
            // this folder, which would then lock again.
            links = m_links;
            window = m_hWnd;
        }
        const bool topLevel = links.empty() || !links.front();
        // Only a folder without a parent tells its window, and only of a signal being set, not of
        // a reset. The message holds a reference, so the folder lives until the message is done
        // with.
        if (topLevel && window != 0 && !reset) {
            MfPostMessage(window, WM_FOLDERSIGNAL,
                          QRVKSFFolderSignalMessage{CComPtr<IQRVKSFFolder>(this), passOn});
        }
        t_signalWalk.push_back(this);
        // Takes this folder off the walk on every way out, an exception from a linked folder
        // included. Left on it, the folder would pass on no further signal on this thread.
        struct WalkEnd
        {
            ~WalkEnd() { t_signalWalk.pop_back(); }
        } walkEnd;
        // From the last link to the parent at the front. A null link fails the cast and is passed
        // over.
        for (auto link = links.rbegin(); link != links.rend(); ++link) {
            // A link that is no folder (the contents object that marks a directory of managed folders)
            // takes no signal; the walk goes on to the links nearer to the parent.
            if (auto* folder = dynamic_cast<IQRVKSFFolder*>(link->get())) {
                folder->put_Signal(passOn);
            }
        }
        return S_OK;
    });
}

// Needs no binding, as the count covers all living folders of this class and not this one's
// contents.
HRESULT QRVKSFFolder::get_NumberOfObject(int32_t* pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        *pVal = MfQRVKSFCounters().folders.load();
        return S_OK;
    });
}

// Makes the folder virtual, dropping any earlier binding. No parent is set, so the links start out
// empty and are added with put_Junction.
HRESULT QRVKSFFolder::Create(const CString& NewName, int32_t Attr, int32_t nImage, int32_t nSelectedImage,
                             OLE_HANDLE hWnd)
{
    return MfDispatchGuard([&]() -> HRESULT {
        // Declared before the lock and so destroyed after it: the old links are let go once the
        // mutex is free.
        Links released;
        const std::lock_guard lock(m_mutex);
        released = unbindLocked();
        m_name = NewName;
        m_attributes = static_cast<uint32_t>(Attr);
        m_image = nImage;
        m_selectedImage = nSelectedImage;
        m_hWnd = hWnd;
        m_bound = true;
        m_shellItem = false;
        return S_OK;
    });
}

// Index 0 is the parent, and any negative index means the last link. The caller gets a reference
// of its own. For the Desktop, index 0 gives null with S_OK; an index past the end gives null with
// S_FALSE.
HRESULT QRVKSFFolder::get_Junction(int32_t nIndex, IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        if (!pVal) {
            return S_FALSE;
        }
        CComPtr<IDispatch> link;
        {
            const std::lock_guard lock(m_mutex);
            if (m_links.empty() || (nIndex >= 0 && static_cast<size_t>(nIndex) >= m_links.size())) {
                *pVal = nullptr;
                return S_FALSE;
            }
            link = nIndex < 0 ? m_links.back() : m_links[static_cast<size_t>(nIndex)];
        }
        *pVal = link.Detach();
        return S_OK;
    });
}

// Sets, adds or removes a link. A negative index appends; an index in use replaces that link, or
// removes it when newVal is null.
HRESULT QRVKSFFolder::put_Junction(int32_t nIndex, IDispatch* newVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        CComPtr<IDispatch> released; // let go of outside the lock
        const std::lock_guard lock(m_mutex);
        // The parent may be what changes here, and with it the place of the items below.
        m_itemsLocation.reset();
        if (nIndex < 0) {
            m_links.emplace_back(newVal);
            return S_OK;
        }
        if (m_links.empty()) {
            // The front position is the parent's, so an empty one is put there before further
            // links are numbered.
            m_links.emplace_back();
        }
        const auto index = static_cast<size_t>(nIndex);
        if (index < m_links.size()) {
            released = m_links[index];
            if (newVal) {
                m_links[index] = newVal;
            } else {
                // The links behind it move down by one, so their indices change.
                m_links.erase(m_links.begin() + static_cast<ptrdiff_t>(index));
            }
            return S_OK;
        }
        if (index == m_links.size() + 1) {
            if (newVal) {
                m_links.emplace_back(newVal);
            } else {
                released = m_links.back();
                m_links.pop_back();
            }
            return S_OK;
        }
        if (index == m_links.size() && newVal) {
            m_links.emplace_back(newVal);
        }
        return S_FALSE;
    });
}

// Hands the drop to the folder's present place.
HRESULT QRVKSFFolder::DoDrop(IUnknown* lpDropData, int32_t grfKeyState, int32_t x, int32_t y,
                             int32_t* pdwEffect)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!isBound()) {
            return S_OK;
        }
        // A virtual folder, or one whose parent is gone, declines quietly with S_FALSE. A folder
        // that has a parent but cannot take the drop raises an exception with a text for the user.
        if (!parentLocation()) {
            return S_FALSE;
        }
        const std::optional<QRVKSFLocation> place = mfGetLocation();
        if (!place || !MfIsDropTarget(*place)) {
            throwShellRefusal(kDropErrorLine, 0x4005, MfQRVKOXFVLoadString(QRVKOXFV_IDS_NOTDROPTARGET));
        }
        MfDropOnFolder(*place, lpDropData, grfKeyState, pdwEffect, mfGetWindow());
        return S_OK;
    });
}
