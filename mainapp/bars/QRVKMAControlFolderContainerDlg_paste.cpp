// Drags, drops and pastes on the managed-folder tree: disk folders from the folder tree bar become
// managed folders, document records are filed into the target folder (through its open folder
// window when it has one), managed folders and shell files are copied or moved into it. The
// dropped data is outside input: it is read through the drag-and-drop library's checked reader and
// the shell's file list only.
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/QRVKMAFolderObjects.h"
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "platform/com/ByReference.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/ShellFileDrop.h"

#include <sys/stat.h>

namespace {

// Cast once to signed so it combines with the int32_t effects without mixed-sign arithmetic.
constexpr int32_t kScroll = static_cast<int32_t>(SFDROPEFFECT_SCROLL);

// The drag-and-drop library's kind of the data; 0 without its format.
int32_t kindOf(const COleDataObject& data)
{
    // A fresh reader is attached on each call, so no state carries over between drags. The 0 for
    // plain shell files matches neither folder kind in mfIsPasteData, which is why a shell folder
    // is refused there.
    QRVKDDDataObject reader;
    reader.mfAttachDataObject(data.GetMimeData());
    return reader.mfHasFormat() ? reader.mfGetHeader() : 0;
}

// A precondition for the bars' own drags too: data that carries only the library's format, with no
// file list, is turned down before its kind is looked at.
bool offersFiles(const COleDataObject& data)
{
    const QMimeData* mime = data.GetMimeData();
    return mime && (mime->hasUrls() || mime->hasFormat("x-special/gnome-copied-files"));
}

} // namespace

// Checks the data against the folder selected in the tree, as no target is passed in. The effect
// is both input and output: it arrives as the offered effects and leaves as the accepted ones, or
// 0 on every refusal. Acceptance is all or nothing, so one unsuitable path refuses the whole set.
BOOL QRVKMAControlFolderContainerDlg::mfIsPasteData(COleDataObject* data, int32_t* effect)
{
    const int32_t incoming = *effect;
    *effect = 0;
    if (!data || !data->GetMimeData() || !offersFiles(*data)) {
        return false;
    }
    const std::vector<CString> paths = MfGetFileDropPaths(*data->GetMimeData());
    // Remote addresses only: nothing here to copy.
    if (paths.empty()) {
        return false;
    }
    const int32_t kind = kindOf(*data);
    const int selected = mfGetSelectedFolderKind();
    int32_t computed = incoming;
    for (const CString& path : paths) {
        struct stat status
        {
        };
        // stat follows symbolic links, so a link to a folder counts as a folder, while a dangling
        // link or a vanished file refuses the drop.
        if (::stat(path.GetString(), &status) != 0) {
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            // A folder from the shell is refused: only the bars' own folders say what they are.
            if (kind == QRVKDD_KIND_FOLDERS) {
                // Taking a folder into management leaves it where it is, so a move is never
                // reported. With copy 1 and move 2, an incoming 3 becomes 1, and an incoming 2
                // also becomes 1.
                computed = (computed | SFDROPEFFECT_COPY) & ~(SFDROPEFFECT_MOVE | kScroll);
            } else if (kind == QRVKDD_KIND_MANAGEDFOLDERS && selected > kRoot) {
                computed |= kScroll;
            } else {
                return false;
            }
        } else if (selected <= kRoot) {
            // Files need a real folder to go into: both no selection (-1) and the root (0) are
            // refused.
            return false;
        }
    }
    *effect = computed;
    return true;
}

BOOL QRVKMAControlFolderContainerDlg::mfPasteData(IDispatch* target, COleDataObject* data, BOOL bDrop,
                                                  int32_t* effect)
{
    // The check runs again here because it also computes the effect the later steps use. With null
    // data or a null target it is skipped and the effect stays as it came, so a caller has to go
    // by the return value.
    if (!data || !target || !mfIsPasteData(data, effect) || !offersFiles(*data)) {
        return false;
    }
    const CComPtr<IQRVKSFFolder> folder = MfAsFolder(target);
    CComPtr<IQRVKSFFolderContents> contents = MfNewFolderContents();
    if (!folder || !contents) {
        return false;
    }
    contents->Create(folder.get(), mfGetSafeHwnd());
    QRVKDDDataObject reader;
    reader.mfAttachDataObject(data->GetMimeData());
    if (!reader.mfHasFormat()) {
        // Files from the shell.
        if (!mfIsSelectedFolderValid()) {
            return false;
        }
        // An open folder window gets the first chance. Only -1 goes on to the direct paste below;
        // 0 means the window refused, and pasting anyway would override that refusal.
        const int viewed = mfPasteIntoView(MfFolderPath(folder), data, bDrop, effect);
        if (viewed >= 0) {
            return viewed == 1;
        }
        if (!MfPasteDropFiles(folder.get(), contents.get(), data, *effect)) {
            *effect = 0;
            return false;
        }
        return true;
    }
    switch (reader.mfGetHeader()) {
    case QRVKDD_KIND_RECORDS: {
        if (!mfIsSelectedFolderValid()) {
            return false;
        }
        const int viewed = mfPasteIntoView(MfFolderPath(folder), data, bDrop, effect);
        if (viewed >= 0) {
            return viewed == 1;
        }
        MCObCollection records;
        reader.mfGetData(records);
        return MfPasteFiles(folder.get(), contents.get(), &records, data, this, *effect);
    }
    case QRVKDD_KIND_FOLDERS: {
        const std::vector<CString> paths = MfGetFileDropPaths(*data->GetMimeData());
        if (paths.empty()) {
            *effect = 0;
            return false;
        }
        // The target's folder plays no part here, since the dropped path itself becomes managed;
        // the effect stays the copy set by mfIsPasteData.
        return mfAddControlFolder(paths.front(), 0, true);
    }
    case QRVKDD_KIND_MANAGEDFOLDERS:
        // The conditions run left to right, so nothing is copied or moved unless the selection is
        // valid and the junction call succeeds.
        if (mfIsSelectedFolderValid() && MfFolderJunction(folder, 0) &&
            MfPasteDropFiles(folder.get(), contents.get(), data, *effect)) {
            // The folders moved or copied show in every window once they are read again.
            QMetaObject::invokeMethod(
                &m_frame, [frame = &m_frame] { frame->mfExecuteCommand(QRVKMACmd::kWindowRefresh); },
                Qt::QueuedConnection);
            return true;
        }
        *effect = 0;
        return false;
    default:
        return false;
    }
}

int QRVKMAControlFolderContainerDlg::mfPasteIntoView(const CString& folder, COleDataObject* data, BOOL bDrop,
                                                     int32_t* effect)
{
    // An unset hook gives the same answer as no open window, so callers fall back to pasting
    // directly.
    if (!MfGetBarHooks().pasteIntoView) {
        return -1;
    }
    const int result = MfGetBarHooks().pasteIntoView(folder, data, bDrop, effect);
    if (result == 0) {
        *effect = 0;
    }
    return result;
}

void QRVKMAControlFolderContainerDlg::OLEDragOver(IDispatch*, Variant& DropData, int32_t& Effect, int32_t,
                                                  int32_t, int32_t)
{
    MfCatchLadder([&] {
        const int32_t incoming = Effect;
        // Set before the check, so a refusal or an exception leaves just the scroll effect. The
        // check works on a copy because it zeroes its argument: a shell folder offered with 3
        // gives 0 in the copy, while the tree still gets scroll.
        Effect = kScroll;
        if (COleDataObject* data = MfByReference<COleDataObject>(DropData)) {
            int32_t computed = incoming;
            if (mfIsPasteData(data, &computed)) {
                Effect = computed;
            }
        }
    });
}

void QRVKMAControlFolderContainerDlg::OLEDragDrop(IDispatch* Target, Variant& DropData, int32_t& Effect)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        if (!mfPasteData(Target, MfByReference<COleDataObject>(DropData), true, &Effect)) {
            Effect = 0;
        }
        // Runs after a refused drop as well, since the list is written from the tree as it now
        // stands; an exception in the paste skips it.
        mfSaveControlFolderList();
    });
}

void QRVKMAControlFolderContainerDlg::OLEStartDrag(IDispatch* Folder, int32_t&, int32_t)
{
    MfCatchLadder([&] {
        auto source = std::make_unique<QRVKMADataSource>(1);
        auto* text = new MCStringObject;
        text->m_str = MfFolderPath(MfAsFolder(Folder));
        source->mfAdd(text);
        // This kind is what kindOf and mfPasteData read back when the drag ends on the tree.
        source->mfCacheData(QRVKDD_KIND_MANAGEDFOLDERS);
        // The source stays owned here and is destroyed when the lambda ends, so the pointer handed
        // over is good only during this call.
        m_pTree->ExecCommand(SFCMDID_DRAGSTART, 0, Variant::FromByRef(static_cast<CObject*>(source.get())));
    });
}
