/*
 * Hosts the folder tree control and turns frame commands, tree events and drags into calls on it.
 * Commands act through the tree's ExecCommand, and whether they are enabled is asked of the
 * selected folder's attributes or of the tree itself. New Folder and drops also need the
 * managed-folder bar, which is fetched from the frame's services at each use and may be absent. A
 * drag out carries the folder's path as text, while a drop is accepted by the kind in its header.
 * Command handlers and tree events run inside MfCatchLadder.
 */
#include "mainapp/bars/QRVKMAFolderContainerDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/bars/QRVKMABarMenu.h"
#include "mainapp/bars/QRVKMABarTexts.h"
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/bars/QRVKMAControlFolderList.h"
#include "mainapp/bars/QRVKMAFolderObjects.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/com/ByReference.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/ShellFileDrop.h"

#include <QGroupBox>
#include <QResizeEvent>

namespace {

void showBox(const CString& message)
{
    CString text = message;
    MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
}

} // namespace

QRVKMAFolderContainerDlg::QRVKMAFolderContainerDlg(CMainFrame& frame)
    : QRVKMABarDlgBase(kTemplateId), m_frame(frame)
{
    m_pGroup = new QGroupBox(this);
    m_pGroup->setObjectName("1006");
    m_pTree = MfCreateControl<IQRVKTVTree>(CLSID_QRVKOXFV, this);
    m_pTree->GetWidget()->setObjectName("1001");
    m_pTree->SetBackColor(0x00FFFFFF);
    m_pTree->SetBackMode(1);
    m_pTree->SetEditMode(2);
    m_pTree->SetEventSink(this);
    setFocusProxy(m_pTree->GetWidget());
    // The services can be null; the bar then works with its tree unregistered.
    if (QRVKMAFrameServices* services = m_frame.mfGetFrameServices()) {
        services->mfSetFolderTree(m_pTree);
    }
}

QRVKMAFolderContainerDlg::~QRVKMAFolderContainerDlg()
{
    // The tree is detached from its sink first, because this object stops being a valid event
    // receiver once its destructor has run.
    if (m_pTree) {
        m_pTree->SetEventSink(nullptr);
    }
}

void QRVKMAFolderContainerDlg::mfOnInitDialog()
{
    m_pTree->ExecCommand(SFCMDID_EXPAND, 0, Variant());
}

HWND QRVKMAFolderContainerDlg::mfGetSafeHwnd()
{
    return MfGetWindowHandle(this);
}

void QRVKMAFolderContainerDlg::resizeEvent(QResizeEvent* event)
{
    QRVKMABarDlgBase::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // The group box starts 8 pixels above the bar and is 8 taller, which hides its top edge and
    // keeps its bottom edge on the bar's. For a 200 by 100 bar the tree gets 196 by 96 at (1, 2),
    // leaving margins of 1 left, 3 right and 2 above and below.
    m_pGroup->setGeometry(0, -8, cx, cy + 8);
    m_pTree->GetWidget()->setGeometry(1, 2, cx - 4, cy - 4);
}

void QRVKMAFolderContainerDlg::mfOnNotifyRefreshWindow(double, DWORD)
{
    const CWaitCursor wait;
    m_pTree->ExecCommand(SFCMDID_REFRESH, 0, Variant());
}

CComPtr<IQRVKSFFolder> QRVKMAFolderContainerDlg::mfGetSelectedFolder()
{
    // Adopt takes over the reference that SelectedFolder hands out, and MfAsFolder adds its own
    // before that one is released. The result is null when the selection is not a folder object.
    return MfAsFolder(CComPtr<IDispatch>::Adopt(m_pTree->SelectedFolder()).get());
}

BOOL QRVKMAFolderContainerDlg::mfIsSelectedFolderValid()
{
    // No selection gives an empty path, so it ends in the same message as a folder that has
    // vanished from disk.
    const CString path = MfFolderPath(mfGetSelectedFolder());
    if (path.IsEmpty() || !MfIsExistFile(path)) {
        showBox(QRVKMABarText::kInvalidPath);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- commands

bool QRVKMAFolderContainerDlg::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using Self = QRVKMAFolderContainerDlg;
    // Each row ties a command to its handler and to the function that enables it, so a new command
    // needs both in one row.
    return MfDispatchCmd<Self>(this,
                               {
                                   {QRVKMACmd::kNewFolder, &Self::OnNewFolder, &Self::OnUpdateNewFolder},
                                   {QRVKMACmd::kEditDelete, &Self::OnDelete, &Self::OnUpdateDelete},
                                   {QRVKMACmd::kEditRename, &Self::OnRename, &Self::OnUpdateRename},
                               },
                               id, code, ui);
}

void QRVKMAFolderContainerDlg::OnUpdateNewFolder(QRVKMACmdUI& ui)
{
    // Both bits must be present, hence the comparison with the whole mask instead of a test for
    // nonzero. With no folder selected the attributes are 0 and the command is disabled.
    const int32_t both = SFATTR_FILESYSTEM | SFATTR_FOLDER;
    ui.Enable(isVisible() && (MfFolderAttributes(mfGetSelectedFolder(), both) & both) == both);
}

void QRVKMAFolderContainerDlg::OnUpdateDelete(QRVKMACmdUI& ui)
{
    ui.Enable(isVisible() &&
              (MfFolderAttributes(mfGetSelectedFolder(), SFATTR_CANDELETE) & SFATTR_CANDELETE) != 0);
}

void QRVKMAFolderContainerDlg::OnUpdateRename(QRVKMACmdUI& ui)
{
    // Unlike the other two commands, the tree itself is asked whether it can rename now.
    ui.Enable(isVisible() && m_pTree->QueryCommand(SFCMDID_RENAME) != 0);
}

// Copies the template into the selected folder, shows the copy in the tree, puts it under
// management and then lets the user name it. A failure ends the sequence at that step, and what
// was done before it stays.
void QRVKMAFolderContainerDlg::OnNewFolder()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        // Every folder here is a path of its own: no drive roots to tell apart.
        if (!mfIsSelectedFolderValid()) {
            return;
        }
        const CComPtr<IQRVKSFFolder> copy =
            MfReplicateNewFolder(MfFolderPath(mfGetSelectedFolder()), mfGetSafeHwnd());
        // MfReplicateNewFolder has already shown its message when it returns null.
        if (!copy) {
            return;
        }
        const CString path = MfFolderPath(copy);
        const Variant pathArg = Variant::FromBstr(path);
        // The copy has to be in the tree before it can be selected by its path.
        m_pTree->ExecCommand(SFCMDID_ADDFOLDER, 0, Variant::FromByRef(copy.get()));
        m_pTree->ExecCommand(SFCMDID_SELECT, 0, pathArg);
        QRVKMAFrameServices* services = m_frame.mfGetFrameServices();
        QRVKMAControlFolderContainerDlg* managed = services ? services->mfGetManageFolderDlg() : nullptr;
        // The folder already exists on disk and in the tree here; returning leaves it there and
        // skips managing and naming it.
        if (!managed) {
            showBox(MfMALoadString(QRVKMA_IDS_UNSPECIFIEDERROR));
            return;
        }
        if (!managed->mfAddControlFolder(path, 0, false)) {
            showBox(QRVKMABarText::kInvalidPath);
            return;
        }
        // Renaming comes last, so the label edit opens on a folder that is already managed. The
        // path is passed explicitly, while OnRename passes none and relies on the selection.
        m_pTree->ExecCommand(SFCMDID_RENAME, 0, pathArg);
    });
}

void QRVKMAFolderContainerDlg::OnDelete()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        if (MfConfirmDelete()) {
            // The user has just confirmed, so the tree is told not to ask a second time.
            m_pTree->ExecCommand(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER, Variant());
        }
    });
}

void QRVKMAFolderContainerDlg::OnRename()
{
    MfCatchLadder([&] { m_pTree->ExecCommand(SFCMDID_RENAME, 0, Variant()); });
}

// ---------------------------------------------------------------- tree events

void QRVKMAFolderContainerDlg::EndLabelEdit(CString&, IDispatch* Folder, Variant&)
{
    MfCatchLadder([&] {
        const CComPtr<IQRVKSFFolder> folder = MfAsFolder(Folder);
        if (folder && mfIsSelectedFolderValid()) {
            if (QRVKMAFrameServices* services = m_frame.mfGetFrameServices()) {
                services->mfSuspendTreeSignals(MfFolderPath(folder), true);
            }
        }
    });
}

void QRVKMAFolderContainerDlg::OLEStartDrag(IDispatch* Folder, int32_t&, int32_t)
{
    MfCatchLadder([&] {
        auto source = std::make_unique<QRVKMADataSource>(1);
        auto* text = new MCStringObject;
        text->m_str = MfFolderPath(MfAsFolder(Folder));
        source->mfAdd(text);
        // The path must be in the source before its data is cached under the folders kind, which a
        // drop target reads to tell what is dragged.
        source->mfCacheData(QRVKDD_KIND_FOLDERS);
        // The tree gets a bare pointer, and the source is destroyed when this block ends, so it
        // lives just as long as this call.
        m_pTree->ExecCommand(SFCMDID_DRAGSTART, 0, Variant::FromByRef(static_cast<CObject*>(source.get())));
    });
}

// Recognises a managed folder by its drag header and returns its path, or an empty string for any
// other data. Both the hover and the drop handler rely on that empty string to turn data away.
CString QRVKMAFolderContainerDlg::mfGetDroppedManagedFolder(const Variant& dropData)
{
    COleDataObject* data = MfByReference<COleDataObject>(dropData);
    if (!data || !data->GetMimeData()) {
        return {};
    }
    QRVKDDDataObject reader;
    reader.mfAttachDataObject(data->GetMimeData());
    const std::vector<CString> paths = MfGetFileDropPaths(*data->GetMimeData());
    // A plain file drag can carry paths too, so the header's kind decides. The path list is
    // checked before front() is called, which must not happen on an empty vector.
    if (!reader.mfHasFormat() || reader.mfGetHeader() != QRVKDD_KIND_MANAGEDFOLDERS || paths.empty()) {
        return {};
    }
    // With several paths in the data, the first one alone is used.
    return paths.front();
}

void QRVKMAFolderContainerDlg::OLEDragOver(IDispatch*, Variant& DropData, int32_t& Effect, int32_t, int32_t,
                                           int32_t)
{
    MfCatchLadder([&] {
        // Refusal is set first, so each early return below leaves the drop refused.
        Effect = 0;
        const CString path = mfGetDroppedManagedFolder(DropData);
        QRVKMAFrameServices* services = m_frame.mfGetFrameServices();
        QRVKMAControlFolderContainerDlg* managed = services ? services->mfGetManageFolderDlg() : nullptr;
        if (path.IsEmpty() || !managed) {
            return;
        }
        // The lookup takes a pointer to a changeable string, so it gets a copy of the constant
        // path.
        CString asked = path;
        const CComPtr<IQRVKSFFolder> folder =
            MfAsFolder(CComPtr<IDispatch>::Adopt(managed->mfGetTree()->GetFolderItem(&asked)).get());
        // The item found is compared by real path; one that merely contains the dragged folder or
        // lies inside it does not count.
        if (folder && QRVKMAControlFolderList::MfRelation(MfFolderPath(folder), path) ==
                          QRVKMAControlFolderList::Relation::Same) {
            // A nonzero effect is needed for the drop to be offered at all; OLEDragDrop sets it
            // back to 0 after the removal.
            Effect = SFDROPEFFECT_COPY;
        }
    });
}

void QRVKMAFolderContainerDlg::OLEDragDrop(IDispatch*, Variant& DropData, int32_t& Effect)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        const CString path = mfGetDroppedManagedFolder(DropData);
        if (path.IsEmpty()) {
            return;
        }
        QRVKMAFrameServices* services = m_frame.mfGetFrameServices();
        QRVKMAControlFolderContainerDlg* managed = services ? services->mfGetManageFolderDlg() : nullptr;
        if (!managed) {
            showBox(MfMALoadString(QRVKMA_IDS_UNSPECIFIEDERROR));
            return;
        }
        CString asked = path;
        // The folder must be removable and also be present in the managed tree; otherwise the drop
        // does nothing and shows no message.
        if (managed->mfIsRemovableControlFolder(path) &&
            CComPtr<IDispatch>::Adopt(managed->mfGetTree()->GetFolderItem(&asked))) {
            managed->mfRemoveControlFolder(path);
            // Nothing was copied or moved: the drag's source removes nothing.
            Effect = 0;
        }
    });
}

void QRVKMAFolderContainerDlg::NotifySignal(int32_t Signal)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        // Both bits are required: a signal with one of them alone is ignored. The refresh is sent
        // before the suspension is switched off.
        if ((Signal & SFSIGNAL_CONTENTSDIRTY) && (Signal & SFSIGNAL_SET)) {
            m_pTree->ExecCommand(SFCMDID_SIG_REFRESH, 0, Variant::FromBool(false));
            m_pTree->ExecCommand(SFCMDID_SUSPEND, 0, Variant::FromBool(false));
        }
    });
}

void QRVKMAFolderContainerDlg::ShowContextMenu(int32_t x, int32_t y)
{
    MfCatchLadder([&] {
        using namespace QRVKMACmd;
        // The menu uses the ids of the table in mfOnCmdMsg, where its commands are handled and
        // enabled.
        MfTrackBarMenu(m_frame, {kNewFolder, 0, kEditDelete, kEditRename}, 0, QPoint(x, y));
    });
}
