/*
 * Keeps a tree view in step with a model of folder objects: each item refers to one folder, and
 * its children are merged from that folder's contents. Expanding or selecting an item fetches the
 * contents, registers their signal object in the shared watch list and starts it. A posted signal
 * then reaches the host through event(), which changes nothing in the tree; a later mfApplySignals
 * walks down to the folders with pending signals and refills or removes their items. Since items
 * can vanish during such work, code that still needs a folder afterwards holds its own reference.
 * Events to the host go through one optional sink.
 */
#include "QRVKOXFV/tree/QRVKTVFolderTreeBase.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/MfPath.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/com/OleColor.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIDirSpace.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>

namespace {

// Attributes requested for a folder about to be inserted; mfInsertFolderItem reads just the
// subfolder and share bits from the answer.
constexpr uint32_t kInsertMask = 0xE0020177;
// The string resource for a refused rename; it is used as a format that takes the folder's path.
constexpr int kCannotRenameId = 203;

// The 32-bit value a host left in a cancel variant; 0 for anything that is no number.
int64_t cancelValue(const Variant& cancel)
{
    switch (cancel.vt()) {
    case VT_I4:
        return cancel.lVal();
    case VT_I2:
        return cancel.iVal();
    case VT_BOOL:
        return cancel.boolVal();
    case VT_UI1:
        return cancel.bVal();
    // A host that leaves a string or an empty variant therefore does not cancel.
    default:
        return 0;
    }
}

// The watch set's order of entries: the signal's owner folder, as an interface pointer.
CComPtr<IDispatch> ownerOf(IQRVKSFSignal* signal)
{
    IDispatch* owner = nullptr;
    if (!signal || signal->get_OwnerFolder(&owner) != S_OK) {
        return CComPtr<IDispatch>();
    }
    // get_OwnerFolder hands over a reference, so it is adopted here and released with the returned
    // pointer.
    return CComPtr<IDispatch>::Adopt(owner);
}

// Children first by name with ASCII case ignored, then exactly, so that equal names stand together.
bool nameLess(const CString& a, const CString& b)
{
    const int folded = a.CompareNoCase(b.str());
    // The exact comparison breaks ties: "a" and "A" are equal when folded, so "A" comes first by
    // its code. Without it the two could interleave and the pairing in mfFillChildren would miss
    // matches.
    return folded != 0 ? folded < 0 : a.str() < b.str();
}

} // namespace

// The module is kept by reference and must outlive the control, which uses it later for strings
// and the about box.
QRVKTVFolderTreeBase::QRVKTVFolderTreeBase(QWidget* parent, const QRVKOXControlModule& module,
                                           int16_t editModeDefault)
    : QRVKTVTreeBase(parent), m_module(module), m_editMode(editModeDefault)
{
}

QRVKTVFolderTreeBase::~QRVKTVFolderTreeBase()
{
    // Virtual calls made from here stop at this class, so a derived control's override of
    // mfReleaseItemData is not reached.
    mfReleaseTree();
}

// ---------------------------------------------------------------- folder object helpers

CComPtr<IQRVKSFFolder> QRVKTVFolderTreeBase::MfNewFolder()
{
    return CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
}

CComPtr<IQRVKSFFolderContents> QRVKTVFolderTreeBase::MfNewContents()
{
    return CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
}

CString QRVKTVFolderTreeBase::MfPathOf(IQRVKSFFolder* folder, int32_t form)
{
    CString path;
    if (folder) {
        // The result is not checked: a folder that gives no path leaves the string empty, and
        // callers take empty to mean "no path".
        folder->get_Path(form, &path);
    }
    return path;
}

CString QRVKTVFolderTreeBase::MfNameOf(IQRVKSFFolder* folder)
{
    CString name;
    if (folder) {
        folder->get_Name(&name);
    }
    return name;
}

uint32_t QRVKTVFolderTreeBase::MfAttributesOf(IQRVKSFFolder* folder, uint32_t mask)
{
    int32_t attributes = 0;
    if (folder) {
        folder->get_Attributes(static_cast<int32_t>(mask), &attributes);
    }
    return static_cast<uint32_t>(attributes);
}

CComPtr<IQRVKSFFolder> QRVKTVFolderTreeBase::MfJunctionOf(IQRVKSFFolder* folder, int32_t index)
{
    IDispatch* link = nullptr;
    if (!folder || folder->get_Junction(index, &link) != S_OK || !link) {
        return CComPtr<IQRVKSFFolder>();
    }
    // The link came with a reference, which this holder releases on return; the returned pointer
    // takes its own. A link that is no folder gives null, not an error.
    const auto held = CComPtr<IDispatch>::Adopt(link);
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(link));
}

bool QRVKTVFolderTreeBase::MfHasJunction(IQRVKSFFolder* folder, int32_t index)
{
    IDispatch* link = nullptr;
    if (!folder || folder->get_Junction(index, &link) != S_OK || !link) {
        return false;
    }
    // Only the link's existence matters, so its reference is given back at once.
    link->Release();
    return true;
}

int32_t QRVKTVFolderTreeBase::MfCountOf(IQRVKSFFolderContents* contents)
{
    int32_t count = 0;
    if (contents) {
        contents->get_Count(&count);
    }
    return count;
}

CComPtr<IQRVKSFFolder> QRVKTVFolderTreeBase::MfItemOf(IQRVKSFFolderContents* contents, int32_t index)
{
    IDispatch* item = nullptr;
    if (!contents || contents->get_Item(index, &item) != S_OK || !item) {
        return CComPtr<IQRVKSFFolder>();
    }
    // Same ownership as in MfJunctionOf: the received reference ends here and the caller gets a
    // new one, or null if the item is no folder.
    const auto held = CComPtr<IDispatch>::Adopt(item);
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(item));
}

// ---------------------------------------------------------------- items

int QRVKTVFolderTreeBase::mfOnGetDispInfo(QRVKTVNotify& n)
{
    // A null text pointer means the caller did not ask for the text. mfInsertFolderItem also sends
    // this notification to learn what a child shows.
    if (n.text) {
        *n.text = MfNameOf(MfFolderOf(n.item));
    }
    return 0;
}

// Returns the existing child when one already shows the folder's name, so the result is not
// necessarily a new item, and the given folder is then not stored in the tree. A null parent means
// the top level.
HTREEITEM QRVKTVFolderTreeBase::mfInsertFolderItem(IQRVKSFFolder* folder, HTREEITEM parent,
                                                   HTREEITEM insertAfter)
{
    if (!folder) {
        return nullptr;
    }
    const uint32_t attributes = MfAttributesOf(folder, kInsertMask);
    const CString name = MfNameOf(folder);
    // Against the text each child shows: a managed folder at the top shows its path, so two managed
    // folders of one name in different directories both get their item.
    for (HTREEITEM child = parent ? mfItems().mfGetChild(parent) : mfItems().mfGetRoot(); child;
         child = mfItems().mfGetNextSibling(child)) {
        CString text;
        QRVKTVNotify shown{QRVKTVCode::GetDispInfo, child};
        shown.text = &text;
        mfNotify(shown);
        if (text == name) {
            return child;
        }
    }
    // Both images start at 0, which is what the item gets if the folder does not supply an index.
    int32_t image = 0;
    int32_t selectedImage = 0;
    folder->get_nImage(&image);
    folder->get_nSelectedImage(&selectedImage);
    return mfItems().mfInsertItem(parent, insertAfter, folder, image, selectedImage,
                                  (attributes & SFATTR_HASSUBFOLDER) != 0, (attributes & SFATTR_SHARE) != 0);
}

CComPtr<IQRVKSFFolderContents> QRVKTVFolderTreeBase::mfGetFolderContents(IQRVKSFFolder* folder)
{
    IDispatch* contents = nullptr;
    // Anything other than S_OK counts as no contents, S_FALSE included.
    if (!folder || folder->get_Contents(static_cast<int32_t>(SFATTR_FOLDER), &contents) != S_OK ||
        !contents) {
        return CComPtr<IQRVKSFFolderContents>();
    }
    const auto held = CComPtr<IDispatch>::Adopt(contents);
    return CComPtr<IQRVKSFFolderContents>(dynamic_cast<IQRVKSFFolderContents*>(contents));
}

// Merges the folder's contents into the item's children. Unless forced, a collapsed item gets at
// most its expand button updated, because its children are read when it is opened. Returns 0 when
// an item without a folder is met, here or in a recursive call, and 1 otherwise, even if the
// contents could not be had.
int QRVKTVFolderTreeBase::mfFillChildren(HTREEITEM item, int sort, int noRecursion, int force)
{
    IQRVKSFFolder* const folder = MfFolderOf(item);
    if (!folder) {
        return 0;
    }
    // A collapsed item that already has children keeps them and its button as they are; the
    // contents are not even fetched.
    if (force == 0 && !mfIsExpanded(item) && mfItems().mfGetChild(item)) {
        return 1;
    }
    const CComPtr<IQRVKSFFolderContents> contents = mfGetFolderContents(folder);
    if (!contents) {
        mfSetChildButton(item, 0);
        return 1;
    }
    // Hidden folders (a name starting with ".") are not shown, as the desktop's file managers hide
    // them; the contents object itself still lists them for its other users.
    std::vector<CComPtr<IQRVKSFFolder>> shown;
    // The contents count from 1, so the last index is the count itself.
    for (int32_t i = 1, all = MfCountOf(contents); i <= all; ++i) {
        // Find gives 0 only for a leading dot: ".git" is dropped, while "a.b" (1) and "docs" (-1)
        // stay.
        if (CComPtr<IQRVKSFFolder> found = MfItemOf(contents, i); found && MfNameOf(found).Find('.') != 0) {
            shown.push_back(std::move(found));
        }
    }
    const auto count = static_cast<int32_t>(shown.size());
    mfSetChildButton(item, count > 0 ? 1 : 0);
    // A collapsed item without children stops here: the button now tells whether there is
    // something to open.
    if (force == 0 && !mfIsExpanded(item)) {
        return 1;
    }

    // An item and a folder of the contents are one folder when their paths are: managed folders of
    // one name in different directories are siblings here.
    struct Entry
    {
        CString name;
        CString path;
        HTREEITEM item = nullptr;
        CComPtr<IQRVKSFFolder> folder;
    };
    std::vector<Entry> entries;
    for (HTREEITEM child = mfItems().mfGetChild(item); child; child = mfItems().mfGetNextSibling(child)) {
        // The merge gives up before any child has been removed or inserted.
        if (!child->folder) {
            return 0;
        }
        // Tree items go into the list before the folders of the contents. The stable sort keeps
        // that order among equals, so the item comes first in a matching pair.
        entries.push_back(Entry{MfNameOf(child->folder), MfPathOf(child->folder), child, {}});
    }
    for (const CComPtr<IQRVKSFFolder>& found : shown) {
        entries.push_back(Entry{MfNameOf(found), MfPathOf(found), nullptr, found});
    }
    // The path decides between equal names, which puts an item right beside the folder it stands
    // for even when several siblings share a name.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return nameLess(a.name, b.name) || (a.name == b.name && a.path.str() < b.path.str());
    });

    for (size_t at = 0; at < entries.size();) {
        const Entry& entry = entries[at];
        const Entry* next = at + 1 < entries.size() ? &entries[at + 1] : nullptr;
        // An entry without an equal neighbour exists on one side only. With items A and B and
        // contents B and C the sorted list is A, B, B, C: A is removed from the tree, the two Bs
        // are a pair and stay, C is inserted. Entries with an empty name are never paired, as
        // nothing shows that they are the same folder.
        if (!next || next->name != entry.name || next->path != entry.path || entry.name.IsEmpty()) {
            if (entry.item) {
                mfRemoveFolder(entry.item, SFEXECOPT_DONTPROMPTUSER, 1);
            } else {
                mfInsertFolderItem(entry.folder, item, TVI_LAST);
                mfSetChildButton(item, 1);
            }
            at += 1;
            continue;
        }
        HTREEITEM const kept = entry.item ? entry.item : next->item;
        // The recursion is not forced, so it merges the expanded children and leaves collapsed
        // ones to the early returns above. A 0 from below ends the whole merge, with the remaining
        // entries untouched.
        if (noRecursion == 0 && kept && mfFillChildren(kept, sort, 0, 0) == 0) {
            return 0;
        }
        // A pair uses up two entries, the item and its folder.
        at += 2;
    }
    if (count > 0 && sort != 0) {
        mfSortChildren(item, folder);
    }
    return 1;
}

// Only a flag of exactly 1 shows the button; any other value collapses the item and takes the
// button away. Returns false for a handle that is no longer an item, so callers may pass one that
// could have gone.
bool QRVKTVFolderTreeBase::mfSetChildButton(HTREEITEM item, int flag)
{
    if (!mfItems().mfIsItem(item)) {
        return false;
    }
    if (flag == 1) {
        mfItems().mfSetChildButton(item, true);
        return true;
    }
    mfCollapseReset(item);
    // The selected folder stays watched even without children, so that a first subfolder created
    // in it is still noticed.
    if (item != mfGetCaret()) {
        mfUnwatchFolder(MfFolderOf(item));
    }
    mfItems().mfSetChildButton(item, false);
    return true;
}

// Removes from the tree, and from the given list, the items whose folders are no longer valid. If
// an item without a folder turns up it returns 0, and the items dropped before that stay dropped.
int QRVKTVFolderTreeBase::mfDropVanishedItems(std::vector<HTREEITEM>& items)
{
    for (auto at = items.begin(); at != items.end();) {
        IQRVKSFFolder* const folder = MfFolderOf(*at);
        if (!folder) {
            return 0;
        }
        int32_t valid = 0;
        folder->get_Validity(&valid);
        if (valid == 0) {
            mfRemoveFolder(*at, 0, 1);
            // The handle must not be used after the removal, so it leaves the list too; erase
            // gives the next position, which is why only the other branch advances.
            at = items.erase(at);
        } else {
            ++at;
        }
    }
    return 1;
}

// Covers the item, its following siblings and everything below them, so passing the first root
// clears the whole tree. The items themselves remain, and MfFolderOf gives null for them from then
// on.
void QRVKTVFolderTreeBase::mfReleaseItemData(HTREEITEM item)
{
    for (HTREEITEM at = item; at; at = mfItems().mfGetNextSibling(at)) {
        mfReleaseItemData(mfItems().mfGetChild(at));
        at->folder = nullptr;
    }
}

void QRVKTVFolderTreeBase::mfReleaseTree()
{
    mfReleaseItemData(mfItems().mfGetRoot());
    // The signal objects end their watch threads with their last reference.
    m_watches.clear();
}

int QRVKTVFolderTreeBase::mfAddFolder(HTREEITEM item, IQRVKSFFolder* folder)
{
    IQRVKSFFolder* const owner = MfFolderOf(item);
    if (!owner || !folder) {
        return 0;
    }
    // Junction 0 is the link to the parent, which mfLocateFolderItem climbs; it is set first so
    // that the folder is placed before the tree shows it.
    folder->put_Junction(0, owner);
    HTREEITEM const added = mfInsertFolderItem(folder, item, TVI_LAST);
    mfSetChildButton(item, 1);
    mfEnsureVisible(added);
    return 1;
}

// Finds the folder's item and inserts missing items on the way down. The chain of parents is
// collected from the folder up and then reversed, so entry 0 is the topmost ancestor. A search by
// path comes first; if it does not arrive, a search by name starts over from the root. A null
// folder, or one without a parent, gives the root item.
HTREEITEM QRVKTVFolderTreeBase::mfLocateFolderItem(IQRVKSFFolder* folder)
{
    std::vector<CComPtr<IQRVKSFFolder>> chain;
    for (CComPtr<IQRVKSFFolder> at(folder); at; at = MfJunctionOf(at, 0)) {
        if (std::find(chain.begin(), chain.end(), at) != chain.end()) {
            break; // a circle of links
        }
        chain.push_back(at);
    }
    std::reverse(chain.begin(), chain.end());
    HTREEITEM const root = mfItems().mfGetRoot();
    if (chain.size() <= 1) {
        return root;
    }
    IQRVKSFFolder* const rootFolder = MfFolderOf(root);
    if (!rootFolder) {
        return nullptr;
    }

    // By path, from the entry that is the root's own folder on.
    const CString rootPath = MfPathOf(rootFolder);
    if (!rootPath.IsEmpty()) {
        HTREEITEM current = root;
        bool inside = false;
        bool reached = true;
        for (size_t i = 1; i < chain.size() && reached; ++i) {
            const CString path = MfPathOf(chain[i]);
            if (!inside) {
                // Entries above the root's folder are skipped. With the root at /home and the
                // chain top, /, /home, /home/u, entry 2 switches the search on and entry 3 is the
                // first one looked up among the children.
                inside = path == rootPath;
                continue;
            }
            HTREEITEM match = nullptr;
            for (HTREEITEM child = mfItems().mfGetChild(current); child;
                 child = mfItems().mfGetNextSibling(child)) {
                if (!child->folder) {
                    return nullptr;
                }
                if (MfPathOf(child->folder) == path) {
                    match = child;
                    break;
                }
            }
            if (!match && !path.IsEmpty()) {
                // Below the root's own folder the entry's parent is the current item's folder, so
                // the missing item is built here, as the search by name builds it.
                chain[i]->put_Junction(0, current->folder);
                match = mfInsertFolderItem(chain[i], current, TVI_LAST);
                mfSetChildButton(match, 1);
            }
            // A missing item whose path is empty cannot be matched or built by path, so this pass
            // ends and the names decide.
            reached = match != nullptr;
            current = match ? match : current;
        }
        // If the wanted folder is the root's own, the loop ends with the root still current. Entry
        // 0 is not compared in the loop, so a chain that starts at the root's folder is left to
        // the search by name.
        if (inside && reached) {
            return current;
        }
    }

    // By name from the root, building what is missing.
    HTREEITEM current = root;
    // Here entry 0 is taken to be the root item, whatever its path.
    for (size_t i = 1; i < chain.size(); ++i) {
        const CString name = MfNameOf(chain[i]);
        HTREEITEM match = nullptr;
        for (HTREEITEM child = mfItems().mfGetChild(current); child;
             child = mfItems().mfGetNextSibling(child)) {
            if (!child->folder) {
                return nullptr;
            }
            if (MfNameOf(child->folder) == name) {
                match = child;
                break;
            }
        }
        if (!match) {
            chain[i]->put_Junction(0, current->folder);
            match = mfInsertFolderItem(chain[i], current, TVI_LAST);
            // The new item's contents have not been read yet, so it gets a button on trust;
            // expanding it takes the button away if there is nothing inside.
            mfSetChildButton(match, 1);
        }
        current = match;
    }
    return current;
}

int QRVKTVFolderTreeBase::mfSelectFolder(IQRVKSFFolder* folder)
{
    HTREEITEM const item = mfLocateFolderItem(folder);
    if (!item) {
        return 0;
    }
    mfEnsureVisible(item);
    return mfSelectCaret(item) ? 1 : 0;
}

int QRVKTVFolderTreeBase::mfSelectPath(const CString& path)
{
    const CComPtr<IQRVKSFFolder> folder = MfNewFolder();
    if (!folder || folder->BindByPath(path, mfGetWindowHandle()) != S_OK) {
        return 0;
    }
    // Binding may succeed and still end at another folder than the one asked for. Both paths are
    // normalized first, so a mere difference in spelling does not count as one.
    if (MfPathNormalize(MfPathOf(folder, SFADDR_FORPARSING)) != MfPathNormalize(path)) {
        return 0;
    }
    return mfSelectFolder(folder);
}

// ---------------------------------------------------------------- watching

int QRVKTVFolderTreeBase::mfWatchContents(IQRVKSFFolderContents* contents)
{
    IDispatch* owner = nullptr;
    if (!contents || contents->get_OwnerFolder(&owner) != S_OK || !owner) {
        return 0;
    }
    const auto held = CComPtr<IDispatch>::Adopt(owner);
    for (const CComPtr<IQRVKSFSignal>& signal : m_watches) {
        // Compares object identity, not paths; both sides are IDispatch pointers, which makes them
        // comparable.
        if (ownerOf(signal).get() == owner) {
            return 0;
        }
    }
    IDispatch* signal = nullptr;
    if (contents->get_SignalObject(&signal) != S_OK || !signal) {
        return 0;
    }
    auto* typed = dynamic_cast<IQRVKSFSignal*>(signal);
    if (!typed) {
        return 0;
    }
    m_watches.emplace_back(typed);
    return 1;
}

int QRVKTVFolderTreeBase::mfUnwatchFolder(IQRVKSFFolder* folder)
{
    if (!folder) {
        return 0;
    }
    if (MfHasJunction(folder, 1)) {
        return 1;
    }
    const auto found =
        std::find_if(m_watches.begin(), m_watches.end(), [&](const CComPtr<IQRVKSFSignal>& signal) {
            return ownerOf(signal).get() == static_cast<IDispatch*>(folder);
        });
    if (found == m_watches.end()) {
        return 0;
    }
    const CComPtr<IQRVKSFSignal> released = *found; // its thread ends outside the set's walk
    m_watches.erase(found);
    folder->put_Junction(1, nullptr);
    return 1;
}

int QRVKTVFolderTreeBase::mfSuspendAllWatches(int flag)
{
    // Works on a copy, so a change to the watch set during Suspend cannot invalidate the loop, and
    // the copied references keep each signal alive until it ends.
    const std::vector<CComPtr<IQRVKSFSignal>> watches = m_watches;
    for (const CComPtr<IQRVKSFSignal>& signal : watches) {
        signal->Suspend(flag);
    }
    return 1;
}

int QRVKTVFolderTreeBase::mfSuspendWatchesBelow(const CString& path)
{
    const std::vector<CComPtr<IQRVKSFSignal>> watches = m_watches;
    for (const CComPtr<IQRVKSFSignal>& signal : watches) {
        const CComPtr<IDispatch> owner = ownerOf(signal);
        const CString folderPath = MfPathOf(dynamic_cast<IQRVKSFFolder*>(owner.get()));
        // Strictly below, by whole path components.
        if (!folderPath.IsEmpty() && MfPathIsSubFolder(path, folderPath, true) &&
            MfPathNormalize(folderPath) != MfPathNormalize(path)) {
            signal->Suspend(1);
        }
    }
    return 1;
}

std::vector<CComPtr<IQRVKSFFolder>> QRVKTVFolderTreeBase::mfWatchedFolders() const
{
    std::vector<CComPtr<IQRVKSFFolder>> folders;
    for (const CComPtr<IQRVKSFSignal>& signal : m_watches) {
        const CComPtr<IDispatch> owner = ownerOf(signal);
        // Gives one entry per watch, null where the owner cannot be had or is no folder.
        folders.emplace_back(dynamic_cast<IQRVKSFFolder*>(owner.get()));
    }
    return folders;
}

bool QRVKTVFolderTreeBase::event(QEvent* event)
{
    if (const auto* message = PostedMessage<QRVKSFFolderSignalMessage>::From(event, WM_FOLDERSIGNAL)) {
        // The value is copied out first, so the host's handler does not depend on the message.
        // Exceptions it throws are caught here, because Qt does not support them passing through
        // its event loop.
        const int32_t signal = message->signal;
        MfCatchLadder([&] { mfFireNotifySignal(signal); });
        return true;
    }
    return QRVKTVTreeBase::event(event);
}

// Handles the pending signals at and below the item. The walk through the children stops at the
// first one that answers nonzero, so one call may leave other branches pending. Returns 0 when
// nothing was pending or the item has no folder.
int QRVKTVFolderTreeBase::mfApplySignals(HTREEITEM item, int sort)
{
    IQRVKSFFolder* const folder = MfFolderOf(item);
    if (!folder) {
        return 0;
    }
    int32_t signal = 0;
    folder->get_Signal(&signal);
    const int type = signal & SFSIGNAL_TYPEMASK;
    if (type == 0) {
        return 0;
    }
    int answered = 0;
    if (signal & SFSIGNAL_THROUGH) {
        // A child may leave the tree while its signal is applied: its sibling is taken first.
        for (HTREEITEM child = mfItems().mfGetChild(item); child && answered == 0;) {
            HTREEITEM const next = mfItems().mfGetNextSibling(child);
            answered = mfApplySignals(child, sort);
            child = next;
        }
    }
    // The folder itself changed, so it is applied whatever the children answered.
    if (signal & SFSIGNAL_RAISED) {
        return mfApplySignal(type, item, sort, 0);
    }
    // No child had anything to answer, so the mark that something below is pending is cleared
    // here. When a child did answer, the mark stays and the next call comes back for the rest.
    if (answered == 0) {
        return mfApplySignal(type, item, sort, 1);
    }
    return answered;
}

int QRVKTVFolderTreeBase::mfApplySignal(int type, HTREEITEM item, int sort, int kind)
{
    IQRVKSFFolder* const folder = MfFolderOf(item);
    if (!folder) {
        return 0;
    }
    const CComPtr<IQRVKSFFolder> held(folder); // the item may go below
    // Resets one mark only: kind 1 the one for changes below, any other kind the folder's own. It
    // is done before the refill, so a signal raised during the refill is not wiped out.
    held->put_Signal(type | SFSIGNAL_RESET | (kind == 1 ? SFSIGNAL_THROUGH : SFSIGNAL_RAISED));
    int32_t valid = 0;
    held->get_Validity(&valid);
    if (valid) {
        // Merges this level only and without force, so a collapsed item is not filled.
        return mfFillChildren(item, sort, 1, 0);
    }
    return mfRemoveFolder(item, SFEXECOPT_DONTPROMPTUSER, 1);
}

// ---------------------------------------------------------------- the tree view's notifications

int QRVKTVFolderTreeBase::mfOnItemExpanding(QRVKTVNotify& n)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out, exceptions included; override cursors
    // are stacked, so each set needs its restore.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    const CComPtr<IQRVKSFFolderContents> contents = mfGetFolderContents(folder);
    if (!contents) {
        return 0;
    }
    if (MfCountOf(contents) > 0) {
        if (n.expand) {
            // The watch starts before the children are read, so a folder created in between still
            // raises a signal. It reports directories being created, deleted or renamed.
            if (mfWatchContents(contents)) {
                contents->SetNotifySignal(FILE_NOTIFY_CHANGE_DIR_NAME);
            }
            // Forced, because the item does not count as expanded yet and would otherwise only get
            // its button updated.
            mfFillChildren(n.item, 1, 1, 1);
        } else {
            mfUnwatchFolder(folder);
        }
    } else {
        mfSetChildButton(n.item, 0);
    }
    return 0;
}

// Moves the watch along with the selection and tells the host. The very first selection, with no
// old item, is watched but not reported.
int QRVKTVFolderTreeBase::mfOnSelChanged(QRVKTVNotify& n)
{
    bool toAncestor = false;
    if (n.item) {
        IQRVKSFFolder* const folder = MfFolderOf(n.item);
        const CComPtr<IQRVKSFFolderContents> contents = mfGetFolderContents(folder);
        if (!folder || !contents) {
            return 0;
        }
        if (MfCountOf(contents) == 0) {
            mfSetChildButton(n.item, 0);
            // Walks up from the old item to see whether the new one is its ancestor. This is
            // looked at only when the new folder is empty, as when the selected last subfolder has
            // gone and the selection falls back to its parent; then no change is reported.
            for (HTREEITEM up = n.oldItem ? n.oldItem->parent : nullptr; up && !toAncestor; up = up->parent) {
                toAncestor = up == n.item;
            }
        } else {
            mfSetChildButton(n.item, 1);
        }
        if (mfWatchContents(contents)) {
            contents->SetNotifySignal(FILE_NOTIFY_CHANGE_DIR_NAME);
        }
        if (!n.oldItem) {
            return 0;
        }
    }
    if (n.oldItem && !toAncestor) {
        if (IQRVKSFFolder* const old = MfFolderOf(n.oldItem)) {
            // An expanded folder keeps its watch after losing the selection, since its children
            // are still on show.
            if (!mfIsExpanded(n.oldItem)) {
                mfUnwatchFolder(old);
            }
        }
        // The new item may be null here, and the host then receives a null folder.
        mfFireSelChanged(MfFolderOf(n.item));
    }
    return 0;
}

int QRVKTVFolderTreeBase::mfOnDeleteItem(QRVKTVNotify& n)
{
    try {
        if (n.item && n.item->folder) {
            mfUnwatchFolder(n.item->folder);
        }
    } catch (...) {
        // the item goes whatever its watch did
    }
    // Done outside the try block, so the item's reference is released even if ending the watch
    // threw.
    if (n.item) {
        n.item->folder = nullptr;
    }
    return 0;
}

bool QRVKTVFolderTreeBase::mfCanRename(HTREEITEM item)
{
    // The answer is masked again, so other bits a folder may return do not count. An item without
    // a folder gives 0 and cannot be renamed.
    return (MfAttributesOf(MfFolderOf(item), SFATTR_CANRENAME) & SFATTR_CANRENAME) != 0;
}

// Returns 1 to refuse the edit and 0 to let it go on. The host is asked before the folder's own
// right to be renamed is checked, so it hears of the attempt even for a folder that cannot be
// renamed.
int QRVKTVFolderTreeBase::mfOnBeginLabelEdit(QRVKTVNotify& n)
{
    QRVKTVTreeBase::mfOnBeginLabelEdit(n);
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    if (!n.editor || !folder) {
        return 1;
    }
    if (mfGetEditMode() == QRVKTV_EDITMODE_EVENTS) {
        Variant cancel = Variant::FromI4(0);
        mfFireBeginLabelEdit(folder, cancel);
        // Here just the value 1 cancels, while at the end of the edit any nonzero value does.
        if (cancelValue(cancel) == 1) {
            return 1;
        }
    }
    if (!mfCanRename(n.item)) {
        return 1;
    }
    n.editor->setMaxLength(kLabelEditLimit);
    return 0;
}

// Returns 0 when the typed name is not taken and 1 once the rename has been attempted. An
// unchanged name is dropped at the start, before any check or event.
int QRVKTVFolderTreeBase::mfOnEndLabelEdit(QRVKTVNotify& n)
{
    QRVKTVTreeBase::mfOnEndLabelEdit(n);
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    if (!n.newText || !folder || *n.newText == MfNameOf(folder)) {
        return 0;
    }
    // The host's handler and the rename run below and could take the item away; this reference
    // keeps the folder alive through both.
    const CComPtr<IQRVKSFFolder> held(folder);
    const CString path = MfPathOf(folder);
    // A folder without a file system path has nothing to check on disk and goes straight to the
    // host.
    if (!path.IsEmpty()) {
        int allowed = 0;
        // An exception during the check makes the ladder return false, and the edit then ends
        // without a rename.
        if (!MfCatchLadder([&] { allowed = QRVKDIDirSpace::MfIsRemoveDir(path.GetString(), 0); })) {
            return 0;
        }
        if (!allowed) {
            MfPutErrorMsg(CString::Formatted(m_module.mfLoadString(kCannotRenameId), path.GetString()));
            return 0;
        }
    }
    // Stays 0 in the modes without events and when no sink is set, so the rename goes ahead.
    Variant cancel = Variant::FromI4(0);
    if (mfGetEditMode() == QRVKTV_EDITMODE_EVENTS) {
        CString name = *n.newText;
        mfFireEndLabelEdit(name, folder, cancel);
    }
    if (cancelValue(cancel) != 0) {
        return 0;
    }
    // With the watches suspended, the tree's own rename does not come back as a change signal. The
    // catch below swallows every exception, so the watches are resumed in any case.
    mfSuspendAllWatches(1);
    try {
        held->put_Name(*n.newText);
    } catch (...) {
        // the tree shows the folder's name as it stands; the folder object reported nothing new
    }
    mfSuspendAllWatches(0);
    return 1;
}

void QRVKTVFolderTreeBase::mfOnContextMenu(CPoint screen)
{
    // Windows uses -1, -1 for a menu opened from the keyboard; the menu then goes to the view's
    // top left corner, in screen coordinates.
    if (screen.x == -1 && screen.y == -1) {
        const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
        screen = CPoint(origin.x(), origin.y());
    }
    mfFireShowContextMenu(screen.x, screen.y);
}

// ---------------------------------------------------------------- appearance and properties

void QRVKTVFolderTreeBase::mfApplyBackColor()
{
    QPalette palette = viewport()->palette();
    if (m_backMode == 0) {
        palette.setColor(QPalette::Base, parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                                        : QApplication::palette().color(QPalette::Window));
    } else if (m_backMode == 1) {
        const COLORREF color = MfTranslateColor(m_backColor);
        // A COLORREF holds red in its lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue
        // 0xFF. System colours such as the default have to be translated first, as their low bytes
        // are an index.
        palette.setColor(QPalette::Base, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    } else {
        return;
    }
    viewport()->setPalette(palette);
    setPalette(palette);
}

// Reads the mode through the virtual getter, so a derived control can supply its own. An unknown
// value leaves the edit triggers unchanged.
void QRVKTVFolderTreeBase::mfApplyEditMode()
{
    const int16_t mode = mfGetEditMode();
    if (mode == QRVKTV_EDITMODE_NONE) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else if (mode == QRVKTV_EDITMODE_AUTO || mode == QRVKTV_EDITMODE_EVENTS) {
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    }
}

void QRVKTVFolderTreeBase::SetBackColor(COLORREF color)
{
    m_backColor = color;
    mfApplyBackColor();
}

void QRVKTVFolderTreeBase::SetBackMode(int16_t value)
{
    m_backMode = value;
    mfApplyBackColor();
}

void QRVKTVFolderTreeBase::SetEditMode(int16_t value)
{
    m_editMode = value;
    mfApplyEditMode();
}

void QRVKTVFolderTreeBase::AboutBox()
{
    m_module.mfAboutBox();
}

// ---------------------------------------------------------------- events

void QRVKTVFolderTreeBase::mfFireNotifySignal(int32_t signal)
{
    // The sink is a plain pointer the tree does not own, and null means that nobody listens. The
    // same holds for the events below.
    if (m_sink) {
        m_sink->NotifySignal(signal);
    }
}

void QRVKTVFolderTreeBase::mfFireBeginLabelEdit(IQRVKSFFolder* folder, Variant& cancel)
{
    // Without a sink cancel keeps the caller's value, so a caller that starts with 0 goes on.
    if (m_sink) {
        m_sink->BeginLabelEdit(folder, cancel);
    }
}

void QRVKTVFolderTreeBase::mfFireEndLabelEdit(CString& newName, IQRVKSFFolder* folder, Variant& cancel)
{
    if (m_sink) {
        m_sink->EndLabelEdit(newName, folder, cancel);
    }
}

void QRVKTVFolderTreeBase::mfFireOLEStartDrag(IQRVKSFFolder* folder, int32_t& allowedEffects, int32_t button)
{
    // The effects are passed by reference, so the host can narrow them; without a sink the
    // caller's value stands. The other drag events pass their effect in the same way.
    if (m_sink) {
        m_sink->OLEStartDrag(folder, allowedEffects, button);
    }
}

void QRVKTVFolderTreeBase::mfFireOLECompleteDrag(int32_t& effect)
{
    if (m_sink) {
        m_sink->OLECompleteDrag(effect);
    }
}

void QRVKTVFolderTreeBase::mfFireOLEDragDrop(IQRVKSFFolder* target, Variant& data, int32_t& effect)
{
    if (m_sink) {
        m_sink->OLEDragDrop(target, data, effect);
    }
}

void QRVKTVFolderTreeBase::mfFireOLEDragOver(IQRVKSFFolder* target, Variant& data, int32_t& effect,
                                             int32_t keyState, int32_t x, int32_t y)
{
    if (m_sink) {
        m_sink->OLEDragOver(target, data, effect, keyState, x, y);
    }
}

void QRVKTVFolderTreeBase::mfFireSelChanged(IQRVKSFFolder* folder)
{
    if (m_sink) {
        m_sink->SelChanged(folder);
    }
}

void QRVKTVFolderTreeBase::mfFireShowContextMenu(int32_t x, int32_t y)
{
    if (m_sink) {
        m_sink->ShowContextMenu(x, y);
    }
}

void QRVKTVFolderTreeBase::mfFireKeyDown(int16_t& keyCode, int16_t shift)
{
    // The key code is a reference too, so the caller has to go on with the value it finds after
    // the call.
    if (m_sink) {
        m_sink->KeyDown(keyCode, shift);
    }
}

void QRVKTVFolderTreeBase::mfFireKeyUp(int16_t& keyCode, int16_t shift)
{
    if (m_sink) {
        m_sink->KeyUp(keyCode, shift);
    }
}

void QRVKTVFolderTreeBase::mfFireMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y)
{
    if (m_sink) {
        m_sink->MouseDown(button, shift, x, y);
    }
}

void QRVKTVFolderTreeBase::mfFireMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y)
{
    if (m_sink) {
        m_sink->MouseMove(button, shift, x, y);
    }
}

void QRVKTVFolderTreeBase::mfFireMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y)
{
    if (m_sink) {
        m_sink->MouseUp(button, shift, x, y);
    }
}
