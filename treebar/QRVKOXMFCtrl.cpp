/*
 * Shows a set of managed folders side by side under a root that has no parent folder. mfAddFolder
 * links a managed folder's parent directory to that root and lists it in m_directories;
 * mfRemoveFolder calls detachDirectory once no top-level item from that directory is left. Change
 * signals arrive through mfApplySignals and mfApplySignal, which refill items or remove them. The
 * current path is set when a folder is added, follows its rename and is emptied when the managed
 * folder around it is removed.
 */
#include "treebar/QRVKOXMFCtrl.h"

#include "treebar/QRVKOXMFModule.h"

#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/SystemImageList.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr int32_t kRootAttributes = static_cast<int32_t>(0xA0000010);
constexpr int kRootNameId = 201;

// The directory a top-level folder lies in, the key of the junction bookkeeping.
CString directoryOf(const CString& path)
{
    // For "/home/u/data" the key is "/home/u". mfRemoveFolder compares two keys with ==, so both
    // must be made here, from the normalized spelling.
    return MfPathRemove(MfPathNormalize(path));
}

} // namespace

QRVKOXMFCtrl::QRVKOXMFCtrl(QWidget* parent)
    : QRVKTVFolderTreeBase(parent, MfQRVKOXMFModule(), QRVKTV_EDITMODE_EVENTS)
{
    mfApplyBackColor();
    mfApplyEditMode();
    m_root = MfNewFolder();
    // Other methods tell the root from real folders by comparing with m_root, so no control comes
    // into being without one.
    if (!m_root) {
        throw CComError(E_FAIL, "The root folder cannot be made.");
    }
    // The host program's own icon, from its executable's path (not from its whole command line).
    const int32_t icon = MfGetFileImageIndex(CString::FromQString(QCoreApplication::applicationFilePath()));
    m_root->Create(m_module.mfLoadString(kRootNameId), kRootAttributes, 0, 0, mfGetWindowHandle());
    m_root->put_nImage(icon);
    m_root->put_nSelectedImage(icon);
    mfSelectCaret(mfInsertFolderItem(m_root, nullptr, TVI_LAST));
}

QRVKOXMFCtrl::~QRVKOXMFCtrl()
{
    // A copy, because detachDirectory erases from m_directories and would upset a loop over the
    // list itself. The links go before the tree is released, while m_root is still there to be
    // recognised.
    const std::vector<CComPtr<IQRVKSFFolder>> directories = m_directories;
    for (const CComPtr<IQRVKSFFolder>& directory : directories) {
        detachDirectory(directory);
    }
    mfReleaseTree();
}

void QRVKOXMFCtrl::detachDirectory(IQRVKSFFolder* directory)
{
    // Keeps the directory alive to the end of the method, and is the value the list entry is
    // compared with below.
    const CComPtr<IQRVKSFFolder> held(directory);
    // The root's link first: taking junction 1 away moves the later links down by one.
    for (int32_t index = 2;; ++index) {
        // For links 1 = contents, 2 = some other object, 3 = the root, the loop passes 2, clears 3
        // and stops. Adopt takes over the reference get_Junction returned, so each turn gives its
        // own back.
        IDispatch* link = nullptr;
        // Any result but S_OK ends the list; a directory with no link to this root leaves the loop
        // here.
        if (directory->get_Junction(index, &link) != S_OK) {
            break;
        }
        const auto linked = CComPtr<IDispatch>::Adopt(link);
        if (link == static_cast<IDispatch*>(m_root.get())) {
            directory->put_Junction(index, nullptr);
            break;
        }
    }
    directory->put_Junction(1, nullptr);
    mfUnwatchFolder(directory);
    std::erase(m_directories, held);
}

int QRVKOXMFCtrl::mfOnGetDispInfo(QRVKTVNotify& n)
{
    if (!n.text) {
        return 0;
    }
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    // Junction 1 on the parent directory marks a folder as top-level. Such folders show their
    // path, so "/a/data" and "/b/data" can be told apart; the others show the bare name.
    if (MfHasJunction(MfJunctionOf(folder, 0), 1)) {
        *n.text = MfPathOf(folder, SFADDR_FORDISPLAY);
        return 0;
    }
    *n.text = MfNameOf(folder);
    return 0;
}

// Returning 1 refuses the edit. It starts only for a real folder, and only after mfExecCommand has
// seen the rename command.
int QRVKOXMFCtrl::mfOnBeginLabelEdit(QRVKTVNotify& n)
{
    QRVKTVTreeBase::mfOnBeginLabelEdit(n);
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    if (!folder || folder == m_root.get() || !m_renamePermit) {
        return 1;
    }
    // One rename command permits one edit; the next needs a new command.
    m_renamePermit = false;
    QRVKTVFolderTreeBase::mfOnBeginLabelEdit(n);
    m_editing = 1;
    if (n.editor) {
        // The item of a top-level folder shows a path, but only the name is edited, so the
        // editor's text is replaced.
        n.editor->setText(MfNameOf(folder).ToQString());
        n.editor->selectAll();
    }
    return 0;
}

// The old path has to be read before the base class renames the folder. If it was the current
// path, that follows: with "/home/u/a" current, a rename to "b" makes it "/home/u/b".
int QRVKOXMFCtrl::mfOnEndLabelEdit(QRVKTVNotify& n)
{
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    const CComPtr<IQRVKSFFolder> held(folder);
    const CString before = MfPathOf(folder);
    const int renamed = QRVKTVFolderTreeBase::mfOnEndLabelEdit(n);
    if (renamed == 1 && !before.IsEmpty() && MfPathIsEqual(before, m_currentPath)) {
        m_currentPath = MfPathOf(folder);
    }
    return 0;
}

int QRVKOXMFCtrl::mfOnDblClk(QRVKTVNotify&)
{
    Hit where = Hit::Nowhere;
    HTREEITEM const item = mfHitTest(mfGetLastPoint(), &where);
    if (!item) {
        return 1;
    }
    // A double-click on the expand button, or with the caret on the root, opens nothing.
    if (where == Hit::Button || MfFolderOf(mfGetCaret()) == m_root.get()) {
        return 0;
    }
    mfFireNotifySignal(QRVKOXMF_SIGNAL_OPEN);
    return 1;
}

int QRVKOXMFCtrl::mfOnClick(QRVKTVNotify& n)
{
    Hit where = Hit::Nowhere;
    HTREEITEM const item = mfHitTest(mfGetLastPoint(), &where);
    if (item && where == Hit::OnItem && MfFolderOf(item) != m_root.get()) {
        mfExpand(item, true);
    }
    return QRVKTVTreeBase::mfOnClick(n);
}

// Over an item the base class decides. Over empty space the host is asked by an event, and the
// effect as it stands afterwards is returned.
int32_t QRVKOXMFCtrl::mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point)
{
    if (mfHitTest(point)) {
        return QRVKTVFolderTreeBase::mfOnDragOver(data, keyState, point);
    }
    Variant variant = Variant::FromByRef(static_cast<CObject*>(data));
    auto effect = static_cast<int32_t>(keyState);
    mfFireOLEDragOver(nullptr, variant, effect, static_cast<int32_t>(keyState), point.x, point.y);
    return effect;
}

int QRVKOXMFCtrl::mfApplySignals(HTREEITEM item, int sort)
{
    if (QRVKTVFolderTreeBase::mfApplySignals(item, sort) != 0) {
        return 1;
    }
    // The children are collected first, since dropping an item during the walk would lose the way
    // to its next sibling.
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = mfItems().mfGetChild(item); child; child = mfItems().mfGetNextSibling(child)) {
        children.push_back(child);
    }
    mfDropVanishedItems(children);
    return 0;
}

int QRVKOXMFCtrl::mfApplySignal(int type, HTREEITEM item, int sort, int)
{
    IQRVKSFFolder* const folder = MfFolderOf(item);
    if (!folder) {
        return 0;
    }
    // Holds the folder while its item, and the item's reference with it, may go.
    const CComPtr<IQRVKSFFolder> held(folder);
    if (type & 2) {
        held->put_Signal(type | SFSIGNAL_RAISED | SFSIGNAL_RESET);
        return mfRemoveFolder(item, 0, 1);
    }
    if (!MfJunctionOf(held, 0)) {
        return 0; // the root
    }
    // Starts at 0, so a folder whose validity cannot be read counts as gone and its item is
    // removed.
    int32_t valid = 0;
    held->get_Validity(&valid);
    if (valid) {
        return mfFillChildren(item, sort, 1, 0);
    }
    return mfRemoveFolder(item, SFEXECOPT_DONTPROMPTUSER, 1);
}

int QRVKOXMFCtrl::mfRemoveFolder(HTREEITEM item, int32_t options, int treeOnly)
{
    const CComPtr<IQRVKSFFolder> folder(MfFolderOf(item));
    const CComPtr<IQRVKSFFolder> directory = MfJunctionOf(folder, 0);
    if (!folder || !directory) {
        return 0;
    }
    // Read before the base class removes the item, because the bookkeeping below still needs the
    // folder's place and path.
    const bool topLevel = MfHasJunction(directory, 1);
    const CString path = MfPathOf(folder);
    const int removed = QRVKTVFolderTreeBase::mfRemoveFolder(item, options, treeOnly);
    if (removed == 0 || !topLevel) {
        return removed;
    }
    const CString directoryPath = directoryOf(path);
    // Counts the top-level items left from the same directory. With "/home/u/a" and "/home/u/b"
    // shown, removing the first leaves 1 and the links stay; removing the second leaves 0 and they
    // are undone.
    int left = 0;
    for (HTREEITEM top = mfItems().mfGetChild(mfItems().mfGetRoot()); top;
         top = mfItems().mfGetNextSibling(top)) {
        if (!top->folder) {
            return 0;
        }
        if (directoryOf(MfPathOf(top->folder)) == directoryPath) {
            ++left;
        }
    }
    if (left == 0) {
        const std::vector<CComPtr<IQRVKSFFolder>> directories = m_directories;
        for (const CComPtr<IQRVKSFFolder>& one : directories) {
            if (MfPathIsEqual(MfPathOf(one), directoryPath)) {
                detachDirectory(one);
            }
        }
    }
    // At or below the removed folder by whole components: "/data" does not hold "/home/u/data".
    if (!m_currentPath.IsEmpty() && !path.IsEmpty() && MfPathIsSubFolder(path, m_currentPath, true)) {
        // Emptied before the signal, so a host that asks for the path while handling it already
        // gets the empty one.
        m_currentPath.Empty();
        mfFireNotifySignal(QRVKOXMF_SIGNAL_CURRENTREMOVED);
    }
    return removed;
}

// Collects the folder's parents up to the top, then walks down from the root item by name. With
// "/home/u/data" managed, "/home/u/data/x" passes over "home" and "u", matches "data", then finds
// or inserts "x". If no level matches, the root item is returned.
HTREEITEM QRVKOXMFCtrl::mfLocateFolderItem(IQRVKSFFolder* folder)
{
    std::vector<CComPtr<IQRVKSFFolder>> chain;
    for (CComPtr<IQRVKSFFolder> at(folder); at; at = MfJunctionOf(at, 0)) {
        // A parent chain that runs in a circle would otherwise never end.
        if (std::find(chain.begin(), chain.end(), at) != chain.end()) {
            break;
        }
        chain.push_back(at);
    }
    std::reverse(chain.begin(), chain.end());
    HTREEITEM current = mfItems().mfGetRoot();
    if (chain.size() <= 1) {
        return current;
    }
    bool found = false;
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
        if (!match && !found) {
            continue; // the levels above the managed folder
        }
        if (!match) {
            // Below a matched level a missing item is made on the way. Its parent link is pointed
            // at the folder object the tree already holds, so both agree on the parent.
            chain[i]->put_Junction(0, current->folder);
            match = mfInsertFolderItem(chain[i], current, TVI_LAST);
            mfSetChildButton(match, 1);
        }
        found = true;
        current = match;
    }
    return current;
}

// The root has no directory to list, so its contents are built anew on each call from the
// top-level items whose paths exist at that moment.
CComPtr<IQRVKSFFolderContents> QRVKOXMFCtrl::mfGetFolderContents(IQRVKSFFolder* folder)
{
    if (folder != m_root.get()) {
        return QRVKTVFolderTreeBase::mfGetFolderContents(folder);
    }
    CComPtr<IQRVKSFFolderContents> contents = MfNewContents();
    if (!contents) {
        return contents;
    }
    for (HTREEITEM top = mfItems().mfGetChild(mfItems().mfGetRoot()); top;
         top = mfItems().mfGetNextSibling(top)) {
        if (top->folder && MfIsExistFile(MfPathOf(top->folder))) {
            contents->Add(top->folder);
        }
    }
    contents->put_OwnerFolder(m_root);
    return contents;
}

int QRVKOXMFCtrl::mfAddFolder(HTREEITEM item, IQRVKSFFolder* folder)
{
    IQRVKSFFolder* const owner = MfFolderOf(item);
    if (!owner || !folder) {
        return 0;
    }
    // A folder with a parent is not the root, so the addition is an ordinary one.
    if (MfJunctionOf(owner, 0)) {
        return QRVKTVFolderTreeBase::mfAddFolder(item, folder);
    }
    const CString path = MfPathOf(folder);
    // The added folder becomes current if there is no current path or if it holds the current one:
    // with "/data/a/b" current, adding "/data/a" makes "/data/a" current.
    if (!path.IsEmpty() && (m_currentPath.IsEmpty() || MfPathIsSubFolder(path, m_currentPath, true))) {
        m_currentPath = path;
    }
    if (const CComPtr<IQRVKSFFolder> directory = MfJunctionOf(folder, 0);
        directory && !MfHasJunction(directory, 1)) {
        if (const CComPtr<IQRVKSFFolderContents> contents =
                QRVKTVFolderTreeBase::mfGetFolderContents(directory)) {
            // Junction 1 goes in before the root's link, which is why detachDirectory looks for
            // that link from index 2 on. A directory that already has a junction 1 is not linked
            // again.
            directory->put_Junction(1, contents);
            directory->put_Junction(-1, m_root); // its watch's signals reach this tree
            // Listed only when the junction was set here, so this control undoes no links but its
            // own.
            m_directories.push_back(directory);
            if (mfWatchContents(contents)) {
                contents->SetNotifySignal(FILE_NOTIFY_CHANGE_DIR_NAME);
            }
        }
    }
    mfInsertFolderItem(folder, item, TVI_LAST);
    mfSetChildButton(item, 1);
    return 1;
}

int QRVKOXMFCtrl::mfSelectFolder(IQRVKSFFolder* folder)
{
    if (!folder) {
        return mfSelectCaret(mfItems().mfGetRoot()) ? 1 : 0;
    }
    return QRVKTVFolderTreeBase::mfSelectFolder(folder);
}

int32_t QRVKOXMFCtrl::mfExecCommand(int32_t cmdID, int32_t options, const Variant& arg)
{
    if (cmdID == SFCMDID_RENAME) {
        // Set before the base class runs the command, as mfOnBeginLabelEdit refuses the edit
        // without it.
        m_renamePermit = true;
    }
    return QRVKTVFolderTreeBase::mfExecCommand(cmdID, options, arg);
}

// With no path the caller gets the contents of the whole root, otherwise the first top-level
// folder in tree order that fits, or null. For a managed "/home/u/data", both "/home/u/data/x" and
// "/home/u" find it.
IDispatch* QRVKOXMFCtrl::GetFolderItem(CString* path)
{
    // Errors reach the host as dispatch exceptions: no catch ladder here.
    if (!path) {
        return mfGetFolderContents(m_root).Detach();
    }
    const CString wanted = MfPathNormalize(*path);
    for (HTREEITEM top = mfItems().mfGetChild(mfItems().mfGetRoot()); top;
         top = mfItems().mfGetNextSibling(top)) {
        if (!top->folder) {
            continue;
        }
        const CString own = MfPathNormalize(MfPathOf(top->folder));
        if (own.IsEmpty() || wanted.IsEmpty()) {
            continue;
        }
        // A path inside the managed folder, its own path, or a path above it.
        if (MfPathIsSubFolder(own, wanted, true) || MfPathIsSubFolder(wanted, own, true)) {
            return top->folder.CopyOut();
        }
    }
    return nullptr;
}
