// The folder tree's commands, its drag source and drop target, paste and delete, and its members by
// dispatch id.
#include "QRVKOXFV/tree/QRVKTVFolderTreeBase.h"

#include "COMDLL/MfCatchLadder.h"
#include "QRVKOXFV/QRVKSFDispatch.h"
#include "platform/com/ByReference.h"
#include "platform/com/DispatchGuard.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/MountedDrives.h"
#include "platform/win/ShellFileDrop.h"

#include <QMimeData>

#include <sys/stat.h>

namespace {

// The file system a path lies on: "the same drive" of the system's drag rules.
bool sameDevice(const CString& a, const CString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // A path that cannot be read counts as lying elsewhere, so mfOnDragOver then makes a plain
    // drag a copy, which leaves the source files where they are.
    return ::stat(a.GetString(), &first) == 0 && ::stat(b.GetString(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

bool offersFileList(const COleDataObject* data)
{
    // Null data and data without MIME content both answer false, so callers need not test the
    // pointer first. The cast only drops const for the call.
    const QMimeData* mime = data ? const_cast<COleDataObject*>(data)->GetMimeData() : nullptr;
    return mime && !MfGetFileDropPaths(*mime).empty();
}

} // namespace

// ---------------------------------------------------------------- drag source

bool QRVKTVFolderTreeBase::mfCanCopy(HTREEITEM item)
{
    return (MfAttributesOf(MfFolderOf(item), SFATTR_CANCOPY) & SFATTR_CANCOPY) != 0;
}

bool QRVKTVFolderTreeBase::mfCanDelete(HTREEITEM item)
{
    return (MfAttributesOf(MfFolderOf(item), SFATTR_CANDELETE) & SFATTR_CANDELETE) != 0;
}

// Starts no drag itself: it remembers the item and tells the host, and the drag runs when
// SFCMDID_DRAGSTART reaches mfExecCommand. mfNotify passes 1 as the button for a left drag and 2
// for a right one.
int QRVKTVFolderTreeBase::mfOnBeginDrag(QRVKTVNotify& n, int button)
{
    IQRVKSFFolder* const folder = MfFolderOf(n.item);
    if (!folder || !mfCanCopy(n.item)) {
        return 0;
    }
    const uint32_t attributes = MfAttributesOf(folder, SFATTR_CANCOPY | SFATTR_CANMOVE | SFATTR_CANLINK);
    // The effects offered to the host add up bit by bit: a folder that can be copied and moved but
    // not linked gives DROPEFFECT_COPY | DROPEFFECT_MOVE, which is 1 | 2 = 3.
    int32_t allowed = 0;
    if (attributes & SFATTR_CANCOPY) {
        allowed |= DROPEFFECT_COPY;
    }
    if (attributes & SFATTR_CANMOVE) {
        allowed |= DROPEFFECT_MOVE;
    }
    if (attributes & SFATTR_CANLINK) {
        allowed |= DROPEFFECT_LINK;
    }
    // Stored before the event fires, because the host's handler may run SFCMDID_DRAGSTART at once;
    // with no item stored, mfQueryCommand would take the caret instead.
    m_dragItem = n.item;
    mfFireOLEStartDrag(folder, allowed, button);
    return 0;
}

// Fills the caller's data source, or a new one when given is null. A result that differs from
// given belongs to the caller, who must delete it; mfExecCommand and the base's mfStartDrag both
// compare the two pointers for this. Null means that the item cannot be copied, that the clipboard
// format is not the file list, or that no contents object could be made.
COleDataSource* QRVKTVFolderTreeBase::mfMakeDataSource(HTREEITEM item, COleDataSource* given, int32_t options)
{
    if (!mfCanCopy(item) || mfGetClipboardFormat() != QRVKTV_CF_HDROP) {
        return nullptr;
    }
    const CComPtr<IQRVKSFFolderContents> contents = MfNewContents();
    if (!contents) {
        return nullptr;
    }
    // Owns only a source made here, so that it is freed if Add or Action throws. With a given
    // source it stays empty, and the release below does nothing.
    std::unique_ptr<COleDataSource> made(given ? nullptr : new COleDataSource);
    COleDataSource* const source = given ? given : made.get();
    contents->Add(MfFolderOf(item));
    contents->Action(SFCMDID_COPY, options, Variant::FromByRef(static_cast<CObject*>(source)));
    made.release();
    return source;
}

// The base runs the drag to its end, and only then is the result acted on. After a move the files
// are already with the target, so the item leaves the tree alone (treeOnly is 1) and no delete is
// run on the disk.
int32_t QRVKTVFolderTreeBase::mfStartDrag(HTREEITEM item, COleDataSource* given)
{
    int32_t effect = QRVKTVTreeBase::mfStartDrag(item, given);
    mfFireOLECompleteDrag(effect);
    // The item is looked up again because the drag or the host's handler for the completed drag
    // may already have removed it from the tree.
    if ((effect & DROPEFFECT_MOVE) && mfItems().mfIsItem(item)) {
        mfRemoveFolder(item, SFEXECOPT_DONTPROMPTUSER, 1);
    }
    return effect;
}

// ---------------------------------------------------------------- drop target

bool QRVKTVFolderTreeBase::mfCanDrop(HTREEITEM, COleDataObject* data, uint32_t, int32_t*)
{
    if (mfGetClipboardFormat() != QRVKTV_CF_HDROP) {
        return false;
    }
    if (data) {
        return offersFileList(data);
    }
    COleDataObject clipboard;
    return clipboard.AttachClipboard() && offersFileList(&clipboard);
}

// Refines the base's answer, which rests on the keys alone, by the device of the dragged files and
// then by the host's event. An answer of 0 refuses the drop at this point.
int32_t QRVKTVFolderTreeBase::mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point)
{
    int32_t effect = QRVKTVTreeBase::mfOnDragOver(data, keyState, point);
    if (effect == 0) {
        return 0;
    }
    HTREEITEM const item = mfHitTest(point);
    IQRVKSFFolder* const target = MfFolderOf(item);
    if (!target) {
        return 0;
    }
    // Keeps the base's answer and skips the event for data without a file list. Null data stops
    // here too, before it is dereferenced below.
    if (!offersFileList(data)) {
        return effect;
    }
    const std::vector<CString> dropped = MfGetFileDropPaths(*data->GetMimeData());
    if (dropped.empty()) {
        return 0;
    }
    // Without a modifier key the base answers a move. If the first dropped path lies on another
    // device than the target, that becomes DROPEFFECT_SCROLL | DROPEFFECT_COPY; the first path
    // decides for the whole list. With Shift, Ctrl or Alt held, the base's choice stands.
    if ((keyState & (MK_SHIFT | MK_CONTROL | MK_ALT)) == 0 &&
        !sameDevice(dropped.front(), MfPathOf(target))) {
        effect = DROPEFFECT_SCROLL | DROPEFFECT_COPY;
    }
    Variant variant = Variant::FromByRef(static_cast<CObject*>(data));
    mfFireOLEDragOver(target, variant, effect, static_cast<int32_t>(keyState), point.x, point.y);
    // The bit is tested after the event because the host can change the effect. The highlighted
    // item is also what SelectedFolder reports ahead of the caret.
    if (effect & DROPEFFECT_SCROLL) {
        mfSetDropHighlight(item);
    }
    return effect;
}

// Asks the host before scrolling, with no target and no data in the event; if the host clears the
// scroll bit, the tree does not scroll. Both ways out answer without that bit, since the base
// returns DROPEFFECT_NONE, so dragMoveEvent goes on to mfOnDragOver.
int32_t QRVKTVFolderTreeBase::mfOnDragScroll(uint32_t keyState, CPoint point)
{
    int32_t effect = DROPEFFECT_SCROLL;
    Variant none = Variant::FromByRef(nullptr);
    mfFireOLEDragOver(nullptr, none, effect, static_cast<int32_t>(keyState), point.x, point.y);
    if (effect & DROPEFFECT_SCROLL) {
        return QRVKTVTreeBase::mfOnDragScroll(keyState, point);
    }
    return effect;
}

bool QRVKTVFolderTreeBase::mfOnDrop(COleDataObject* data, int32_t effect, CPoint point)
{
    // The base stores the point and clears the highlight, so it must run before the highlight is
    // set again below. Its own answer is not used, because a drop outside the rows is taken here
    // for the root.
    QRVKTVTreeBase::mfOnDrop(data, effect, point);
    HTREEITEM item = mfHitTest(point);
    if (!item) {
        item = mfItems().mfGetRoot();
    } else if (effect & DROPEFFECT_SCROLL) {
        mfSetDropHighlight(item);
    }
    IQRVKSFFolder* const target = MfFolderOf(item);
    if (!target) {
        return false;
    }
    // Data that the tree does not take is answered as done, and the host hears nothing of it.
    if (!mfCanDrop(item, data, 0, nullptr)) {
        return true;
    }
    Variant variant = Variant::FromByRef(static_cast<CObject*>(data));
    int32_t answer = effect;
    // The highlight has to last through this event, because SFCMDID_DODROP, when the host runs it
    // from its handler, finds the target folder there. It is cleared only afterwards. A host that
    // sets the answer to 0 makes dropEvent ignore the drop.
    mfFireOLEDragDrop(target, variant, answer);
    mfSetDropHighlight(nullptr);
    return answer != 0;
}

// Hands the drop to the folder object, with the point and key state that the base stored during
// the drag. DoDrop may change the effect, and the changed value is returned; a missing folder or
// missing data gives 0.
int32_t QRVKTVFolderTreeBase::mfDropOnFolder(HTREEITEM item, COleDataObject* data, int32_t effect)
{
    IQRVKSFFolder* const folder = MfFolderOf(item);
    if (!folder || !data) {
        return 0;
    }
    // False asks for the pointer without an added reference, so there is none to release here.
    IDataObject* object = data->GetIDataObject(false);
    const CPoint point = mfGetLastPoint();
    folder->DoDrop(object, static_cast<int32_t>(mfGetLastDragKeyState()), point.x, point.y, &effect);
    return effect;
}

// ---------------------------------------------------------------- paste and delete

int QRVKTVFolderTreeBase::mfPaste(HTREEITEM item, COleDataObject* data, int32_t options, int32_t effect, int)
{
    if (!mfCanDrop(item, data, 0, nullptr)) {
        return 0;
    }
    const CComPtr<IQRVKSFFolderContents> contents = mfGetFolderContents(MfFolderOf(item));
    if (!contents) {
        return 0;
    }
    // A move (SFCMDID_MOVE) moves the files, whatever the options or a copy's mark in the data say:
    // it pastes the same files without the mark.
    COleDataObject clipboard;
    // Declared out here rather than inside the branch, because data may point to moved, and moved
    // to unmarked, until Action has returned. Moved is declared last and so is destroyed first,
    // while the data it is attached to still exists.
    QMimeData unmarked;
    COleDataObject moved;
    if (effect == DROPEFFECT_MOVE) {
        // Only a move opens the clipboard here, since it has to rebuild the file list. A copy with
        // null data passes an empty Variant to Action instead.
        if (!data && clipboard.AttachClipboard()) {
            data = &clipboard;
        }
        if (data && data->GetMimeData()) {
            MfSetFileDropData(unmarked, MfGetFileDropPaths(*data->GetMimeData()), DROPEFFECT_NONE);
            moved.Attach(&unmarked);
            data = &moved;
        }
        options |= DROPEFFECT_MOVE;
    }
    contents->Action(SFCMDID_PASTE, options,
                     data ? Variant::FromByRef(static_cast<CObject*>(data)) : Variant());
    int32_t status = 0;
    // The outcome is read from the contents object, as nothing is taken from the Action call
    // itself.
    contents->get_Status(0, &status);
    if (status != SFRESULT_OK) {
        return 0;
    }
    // The target may have had no children before the paste, so it gets its expand button now.
    mfSetChildButton(item, 1);
    return 1;
}

// Deletes the folder on disk and then its item, or with treeOnly just the item; options matter
// only for the disk. Answers 1 once the item is gone and 0 if it is unknown, has no path or could
// not be deleted, in which case the tree stays as it was.
int QRVKTVFolderTreeBase::mfRemoveFolder(HTREEITEM item, int32_t options, int treeOnly)
{
    if (!mfItems().mfIsItem(item)) {
        return 0;
    }
    auto removeFromTree = [this](HTREEITEM gone) {
        // The parent is read first because the item must not be touched after mfDeleteItem. A
        // parent that has lost its last child also loses its expand button.
        HTREEITEM const parent = gone->parent;
        mfItems().mfDeleteItem(gone);
        if (parent && !mfItems().mfGetChild(parent)) {
            mfSetChildButton(parent, 0);
        }
        return 1;
    };
    if (treeOnly) {
        return removeFromTree(item);
    }
    IQRVKSFFolder* const folder = MfFolderOf(item);
    const CString path = MfPathOf(folder);
    if (path.IsEmpty()) {
        return 0;
    }
    const CComPtr<IQRVKSFFolderContents> contents = MfNewContents();
    if (!contents) {
        return 0;
    }
    contents->Create(nullptr, mfGetWindowHandle());
    contents->Add(folder);
    // Watches stay off from here until the function is left, so the tree's own delete does not
    // come back to it as an outside change while the item is still being removed.
    mfSuspendAllWatches(1);
    struct Resume
    {
        QRVKTVFolderTreeBase* tree;
        // Runs on each way out, a throw from Action included. On success the returned
        // removeFromTree call is evaluated first, so the watches resume only after the item has
        // gone.
        ~Resume() { tree->mfSuspendAllWatches(0); }
    } resume{this};
    contents->Action(SFCMDID_DELETE, options, Variant::FromBstr(path));
    int32_t status = 0;
    contents->get_Status(0, &status);
    if (status != SFRESULT_OK) {
        return 0;
    }
    return removeFromTree(item);
}

// ---------------------------------------------------------------- commands

int32_t QRVKTVFolderTreeBase::mfQueryCommand(int32_t cmdID)
{
    int32_t answer = 0;
    MfCatchLadder([&] {
        HTREEITEM const caret = mfGetCaret();
        if (!caret) {
            return;
        }
        switch (cmdID) {
        case SFCMDID_COPY:
            answer = mfCanCopy(caret);
            break;
        case SFCMDID_CUT:
            answer = mfIsCutEnabled() && mfCanCopy(caret) && mfCanDelete(caret);
            break;
        case SFCMDID_PASTE:
        case SFCMDID_MOVE:
            // Null data makes mfCanDrop look at the clipboard.
            answer = mfCanDrop(caret, nullptr, 0, nullptr);
            break;
        case SFCMDID_DELETE:
            answer = mfCanDelete(caret);
            break;
        case SFCMDID_DRAGSTART:
            // The query has a side effect: with no item left by mfOnBeginDrag, the caret becomes
            // the drag item. Because mfExecCommand queries first, the item is settled before its
            // own DRAGSTART case reads it.
            if (!m_dragItem) {
                m_dragItem = caret;
            }
            answer = mfCanCopy(m_dragItem);
            break;
        case SFCMDID_EXPAND:
            answer = mfIsExpanded(caret) ? 0 : 1;
            break;
        case SFCMDID_COLLAPSE:
            answer = mfIsExpanded(caret) ? 1 : 0;
            break;
        case SFCMDID_RENAME:
            answer = mfCanRename(caret);
            break;
        case SFCMDID_REFRESH:
        case SFCMDID_SIG_REFRESH:
        case SFCMDID_SELECT:
        case SFCMDID_DODROP:
        case SFCMDID_ADDFOLDER:
        case SFCMDID_SUSPEND:
            answer = 1;
            break;
        default:
            answer = 0;
        }
    });
    return answer;
}

// Runs a command on the caret item after mfQueryCommand has allowed it. The type and meaning of
// arg depend on the command: a data object or source, a folder, a path or a flag.
int32_t QRVKTVFolderTreeBase::mfExecCommand(int32_t cmdID, int32_t options, const Variant& arg)
{
    if (mfQueryCommand(cmdID) == 0) {
        return SFRESULT_ERROR;
    }
    int32_t result = SFRESULT_ERROR;
    const bool ran = MfCatchLadder([&] {
        HTREEITEM const caret = mfGetCaret();
        auto ok = [](bool done) -> int32_t { return done ? SFRESULT_OK : SFRESULT_ERROR; };
        switch (cmdID) {
        case SFCMDID_COPY: {
            COleDataSource* const given = MfByReference<COleDataSource>(arg);
            COleDataSource* const source = mfMakeDataSource(caret, given, 0);
            result = ok(source != nullptr);
            // A source made by mfMakeDataSource is owned here, while the caller's own must
            // survive. If the call failed with a given source, source is null and the delete does
            // nothing.
            if (source != given) {
                delete source;
            }
            break;
        }
        case SFCMDID_CUT:
            result = SFRESULT_NOTIMPLIMENT;
            break;
        case SFCMDID_PASTE:
        case SFCMDID_MOVE:
            // Paste and move differ only in the effect, and with DROPEFFECT_MOVE mfPaste rebuilds
            // the file list without its mark.
            result = ok(mfPaste(caret, MfByReference<COleDataObject>(arg), options,
                                cmdID == SFCMDID_PASTE ? DROPEFFECT_COPY : DROPEFFECT_MOVE, 0) == 1);
            break;
        case SFCMDID_DELETE:
            result = ok(mfRemoveFolder(caret, options, 0) == 1);
            break;
        case SFCMDID_REFRESH:
            // Sorting is left out only for an explicit false; an empty argument or one of another
            // type sorts.
            result = ok(mfRefresh(arg.vt() == VT_BOOL && !arg.boolVal() ? 0 : 1, 0) == 1);
            break;
        case SFCMDID_SIG_REFRESH:
            // The same rule for sorting holds here, while the second argument limits the refresh
            // to signals.
            result = ok(mfRefresh(arg.vt() == VT_BOOL ? (arg.boolVal() ? 1 : 0) : 1, 1) == 1);
            break;
        case SFCMDID_DRAGSTART: {
            HTREEITEM const item = m_dragItem ? m_dragItem : caret;
            // Cleared before the drag starts, since mfStartDrag returns only when the drag is over
            // and an item left here would be taken by the next DRAGSTART. The host learns the
            // effect from the completed drag event, not from this result.
            m_dragItem = nullptr;
            mfStartDrag(item, MfByReference<COleDataSource>(arg));
            result = SFRESULT_OK;
            break;
        }
        case SFCMDID_EXPAND:
            result = ok(mfExpand(caret, true));
            break;
        case SFCMDID_COLLAPSE:
            result = ok(mfExpand(caret, false));
            break;
        case SFCMDID_SELECT:
            // A string selects by path and a by-reference pointer by folder object. The pointer is
            // cast unchecked, so the caller must have stored exactly an IQRVKSFFolder pointer.
            if (arg.vt() == VT_BSTR) {
                mfSelectPath(arg.bstrVal());
            } else if (arg.vt() == VT_BYREF) {
                mfSelectFolder(static_cast<IQRVKSFFolder*>(arg.byref()));
            }
            result = SFRESULT_NOTIMPLIMENT;
            break;
        case SFCMDID_RENAME:
            mfEditLabel(caret);
            result = SFRESULT_OK;
            break;
        case SFCMDID_DODROP: {
            // The target is the highlight that mfOnDrop keeps during its event, so without a
            // highlighted item nothing is dropped. Here options carries the drop effect.
            HTREEITEM const target = mfGetDropHighlight();
            if (arg.vt() == VT_BYREF && arg.byref() && target) {
                mfDropOnFolder(target, MfByReference<COleDataObject>(arg), options);
                mfSetDropHighlight(nullptr);
            }
            result = SFRESULT_ERROR;
            break;
        }
        case SFCMDID_ADDFOLDER: {
            auto* folder = arg.vt() == VT_BYREF ? static_cast<IQRVKSFFolder*>(arg.byref()) : nullptr;
            // Nonzero options add the folder under the highlighted drop target, zero under the
            // caret.
            HTREEITEM const under = options != 0 ? mfGetDropHighlight() : caret;
            result = ok(folder && under && mfAddFolder(under, folder) == 1);
            break;
        }
        case SFCMDID_SUSPEND:
            // True suspends the watches and false resumes them, whereas a string suspends only
            // those below that path. Another type leaves the result at SFRESULT_ERROR.
            if (arg.vt() == VT_BOOL) {
                mfSuspendAllWatches(arg.boolVal() ? 1 : 0);
                result = SFRESULT_OK;
            } else if (arg.vt() == VT_BSTR) {
                mfSuspendWatchesBelow(arg.bstrVal());
                result = SFRESULT_OK;
            }
            break;
        default:
            result = SFRESULT_ERROR;
        }
    });
    // A command whose action threw was reported by the error box and answers OK, as hosts expect.
    return ran ? result : static_cast<int32_t>(SFRESULT_OK);
}

// Returns a folder object for the path with a reference added for the caller, or null if the path
// is null or cannot be bound.
IDispatch* QRVKTVFolderTreeBase::mfGetFolderItem(CString* path)
{
    IDispatch* answer = nullptr;
    MfCatchLadder([&] {
        if (!path) {
            return;
        }
        const CComPtr<IQRVKSFFolder> folder = MfNewFolder();
        if (!folder) {
            return;
        }
        folder->BindByPath(*path, mfGetWindowHandle());
        // An empty parsing path after the bind shows that it did not succeed.
        if (MfPathOf(folder, SFADDR_FORPARSING).IsEmpty()) {
            return;
        }
        HTREEITEM const item = mfLocateFolderItem(folder);
        // If the tree already has an item for this folder, the host gets the item's own object
        // rather than the fresh one.
        IQRVKSFFolder* const found = item && item->folder ? item->folder.get() : folder.get();
        // Needed before the block ends, because the local pointer then gives up its reference and
        // could destroy the fresh folder.
        found->AddRef();
        answer = found;
    });
    return answer;
}

int32_t QRVKTVFolderTreeBase::ExecCommand(int32_t cmdID, int32_t cmdececopt, const Variant& pInVar)
{
    return mfExecCommand(cmdID, cmdececopt, pInVar);
}

int32_t QRVKTVFolderTreeBase::QueryCommand(int32_t cmdID)
{
    return mfQueryCommand(cmdID);
}

IDispatch* QRVKTVFolderTreeBase::GetFolderItem(CString* path)
{
    return mfGetFolderItem(path);
}

IDispatch* QRVKTVFolderTreeBase::SelectedFolder()
{
    IDispatch* answer = nullptr;
    MfCatchLadder([&] {
        // The drop highlight goes before the caret, so a host that asks during a drag gets the
        // folder under the pointer. The result carries a reference for the caller.
        HTREEITEM const item = mfGetDropHighlight() ? mfGetDropHighlight() : mfGetCaret();
        if (IQRVKSFFolder* const folder = MfFolderOf(item)) {
            folder->AddRef();
            answer = folder;
        }
    });
    return answer;
}

// ---------------------------------------------------------------- by dispatch id

DISPID QRVKTVFolderTreeBase::GetIDOfName(std::string_view name)
{
    static const QRVKSFDispatchNames names = {
        {"BackColor", DISPID_QRVKTV_BackColor},
        {"BackMode", DISPID_QRVKTV_BackMode},
        {"EditMode", DISPID_QRVKTV_EditMode},
        {"ClipboardFormat", DISPID_QRVKTV_ClipboardFormat},
        {"ExecCommand", DISPID_QRVKTV_ExecCommand},
        {"QueryCommand", DISPID_QRVKTV_QueryCommand},
        {"SelectedFolder", DISPID_QRVKTV_SelectedFolder},
        {"GetFolderItem", DISPID_QRVKTV_GetFolderItem},
        {"AboutBox", DISPID_QRVKTV_AboutBox},
    };
    return MfQRVKSFFindName(names, name);
}

// Only the four properties look at the put flag; the methods ignore it. Each case checks the
// argument count before it reads args, which the indexing relies on.
Variant QRVKTVFolderTreeBase::Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args)
{
    return MfDispatchGuard([&]() -> Variant {
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        switch (id) {
        case DISPID_QRVKTV_BackColor:
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                SetBackColor(static_cast<COLORREF>(MfQRVKSFArgLong(args, 0)));
                return Variant();
            }
            return Variant::FromI4(static_cast<int32_t>(GetBackColor()));
        case DISPID_QRVKTV_BackMode:
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                SetBackMode(static_cast<int16_t>(MfQRVKSFArgLong(args, 0)));
                return Variant();
            }
            return Variant::FromI2(GetBackMode());
        case DISPID_QRVKTV_EditMode:
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                SetEditMode(static_cast<int16_t>(MfQRVKSFArgLong(args, 0)));
                return Variant();
            }
            return Variant::FromI2(GetEditMode());
        case DISPID_QRVKTV_ClipboardFormat:
            if (put) {
                MfQRVKSFExpectArgs(args, 1);
                SetClipboardFormat(MfQRVKSFArgLong(args, 0));
                return Variant();
            }
            return Variant::FromI4(GetClipboardFormat());
        case DISPID_QRVKTV_ExecCommand:
            MfQRVKSFExpectArgs(args, 3);
            // The arguments stand in declared order, command first, not reversed as in COM's
            // DISPPARAMS. The third is passed on whole because mfExecCommand chooses by its type.
            return Variant::FromI4(ExecCommand(MfQRVKSFArgLong(args, 0), MfQRVKSFArgLong(args, 1), args[2]));
        case DISPID_QRVKTV_QueryCommand:
            MfQRVKSFExpectArgs(args, 1);
            return Variant::FromI4(QueryCommand(MfQRVKSFArgLong(args, 0)));
        case DISPID_QRVKTV_SelectedFolder:
            MfQRVKSFExpectArgs(args, 0);
            return MfQRVKSFDispatchResult(SelectedFolder());
        case DISPID_QRVKTV_GetFolderItem: {
            MfQRVKSFExpectArgs(args, 1);
            // An empty or null argument becomes a null path, which mfGetFolderItem answers with
            // null.
            if (args[0].IsEmpty() || args[0].IsNull()) {
                return MfQRVKSFDispatchResult(GetFolderItem(nullptr));
            }
            CString path = MfQRVKSFArgText(args, 0);
            return MfQRVKSFDispatchResult(GetFolderItem(&path));
        }
        case DISPID_QRVKTV_AboutBox:
            MfQRVKSFExpectArgs(args, 0);
            AboutBox();
            return Variant();
        default:
            // Must not return, since the lambda has no Variant to give after it.
            MfQRVKSFNoMember();
        }
    });
}
