/*
 * Runs the pane of managed folders, whose one record of what is managed is the tree control: the
 * saved list, the search scope and the overlap checks are read back from it. Start-up adds the
 * default folder, then those of the list file, and starts a worker whose finds come back as posted
 * messages. Managed folders enter through mfAddControlFolder, which keeps them from overlapping
 * and merges their keywords into the master list. Commands arrive through mfOnCmdMsg, are enabled
 * by the kind of folder selected, and act on the tree or through the bar hooks.
 */
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/QRVKMABarLayout.h"
#include "mainapp/bars/QRVKMABarMenu.h"
#include "mainapp/bars/QRVKMABarTexts.h"
#include "mainapp/bars/QRVKMAControlFolderList.h"
#include "mainapp/bars/QRVKMAFolderObjects.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMAKnownFolders.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "mainapp/threads/QRVKMADetectMonitorThread.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVFolDLG.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Keyword.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QResizeEvent>

#include <sys/stat.h>

namespace {

// Appears in the command table only with the handler that disables it.
constexpr UINT kDeleteMarker = 32805;
// The signal that takes a managed folder off the tree: raised, set, type 2.
constexpr int32_t kTakeOffTree = SFSIGNAL_RAISED | SFSIGNAL_SET | 0x2;

// format has to hold exactly one %s, which takes the path.
void warn(const char* format, const CString& path)
{
    CString text;
    text.Format(format, path.GetString());
    MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
}

// Gives the button's id, so callers compare with IDYES; the format rule is that of warn.
int ask(const char* format, const CString& path)
{
    CString text;
    text.Format(format, path.GetString());
    return MfMessageBox(0, text, MB_YESNO | MB_ICONQUESTION);
}

} // namespace

QRVKMAControlFolderContainerDlg::QRVKMAControlFolderContainerDlg(CMainFrame& frame)
    : QRVKMABarDlgBase(kTemplateId), m_frame(frame)
{
    m_pGroup = new QGroupBox(this);
    m_pGroup->setObjectName("1006");
    m_pTree = MfCreateControl<IQRVKTVTree>(CLSID_QRVKOXMF, this);
    m_pTree->GetWidget()->setObjectName("1013");
    // From here on the tree calls back into this pane for label edits, signals and context menus,
    // until the destructor detaches it.
    m_pTree->SetEventSink(this);
    setFocusProxy(m_pTree->GetWidget());
    if (QRVKMAFrameServices* services = m_frame.mfGetFrameServices()) {
        services->mfSetManageFolderDlg(this, this);
        services->mfSetManagedFolderTree(m_pTree);
        QRVKMASetupFlow& setup = services->mfGetSetupFlow();
        setup.getDefaultFolder = [this] { return mfGetDefaultControlFolder(); };
        // The last argument keeps the add silent: the setup flow gets its answer as a bool and no
        // box comes up.
        setup.addFolder = [this](const CString& folder) { return mfAddControlFolder(folder, 0, false) != 0; };
        setup.setDefaultFolder = [this](const CString& folder) { mfSetDefaultControlFolder(folder); };
    }
}

QRVKMAControlFolderContainerDlg::~QRVKMAControlFolderContainerDlg()
{
    // The list is saved first, as it is read from the tree. Detection is stopped before its worker
    // is destroyed, and the sink is taken off last, so the tree does not call into a pane that is
    // gone. The ladder keeps an exception from leaving the destructor.
    MfCatchLadder([&] { mfSaveControlFolderList(); });
    MfDeleteFile(mfBackupPath(), false);
    mfStopDetection();
    m_pDetect.reset();
    if (m_pTree) {
        m_pTree->SetEventSink(nullptr);
    }
}

CString QRVKMAControlFolderContainerDlg::mfBackupPath() const
{
    return QRVKMAControlFolderList::MfGetListPath() + QRVKMAControlFolderList::kBackupExt;
}

HWND QRVKMAControlFolderContainerDlg::mfGetSafeHwnd()
{
    return MfGetWindowHandle(this);
}

// Gives false only when there is no default folder to work with; other folders that fail are
// passed over.
bool QRVKMAControlFolderContainerDlg::mfOnInitDialog()
{
    bool usable = false;
    MfCatchLadder([&] {
        // An exception leaves usable false, so it is treated like a missing default folder.
        const CString folder = mfGetDefaultControlFolder();
        usable = !folder.IsEmpty() && mfAddControlFolder(folder, 0, false);
    });
    if (!usable) {
        CString text(QRVKMABarText::kNoUsableDefault);
        MfMessageBox(0, text, MB_OK);
        // Queued, so the frame closes from its event loop and not while it is still in the middle
        // of making this pane.
        QMetaObject::invokeMethod(&m_frame, "close", Qt::QueuedConnection);
        return false;
    }
    std::vector<CString> listed;
    MfCatchLadder([&] {
        const CString list = QRVKMAControlFolderList::MfGetListPath();
        // The list as it stood at start-up is kept beside it until the pane is destroyed, as the
        // list itself is rewritten from the tree.
        MfDeleteFile(mfBackupPath(), false);
        MfCopyFile(list, mfBackupPath(), true, false);
        listed = QRVKMAControlFolderList::MfRead(list);
        for (const CString& folder : listed) {
            // A folder that is not there now is not added, and so drops out of the list at the
            // next save.
            if (MfPathIsDirectory(folder)) {
                // A ladder for each folder, so one that fails does not keep the rest of the list
                // from being added.
                MfCatchLadder([&] { mfAddControlFolder(folder, 0, false); });
            }
        }
    });
    // Made once: a second call keeps the worker that is already running.
    if (!m_pDetect) {
        // Folders listed but gone stay known to the detection for this run, so it does not offer
        // them again as new.
        m_pDetect = MfMakeDetectWorker(mfGetSafeHwnd(), listed);
        if (m_pDetect) {
            m_pDetect->mfStart();
        }
    }
    m_pTree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromByRef(nullptr));
    m_pTree->ExecCommand(SFCMDID_EXPAND, 0, Variant::FromByRef(nullptr));
    return true;
}

// An empty setting is filled with the program's own default location and written back, so later
// calls read the same path. The result is empty when the folder is not on the disk, while the
// setting keeps its value.
CString QRVKMAControlFolderContainerDlg::mfGetDefaultControlFolder()
{
    CString folder = MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, "");
    if (folder.IsEmpty()) {
        folder = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULT);
        MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, folder);
    }
    return MfPathIsDirectory(folder) ? folder : CString();
}

// Stores the choice only if it is an existing directory. The tree is not touched: a caller that
// wants the folder managed adds it as well.
BOOL QRVKMAControlFolderContainerDlg::mfSetDefaultControlFolder(const CString& path)
{
    if (path.IsEmpty() || !MfPathIsDirectory(path)) {
        return false;
    }
    return MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, path);
}

// True means that nothing is left to do: the folder was added, is already covered by a managed
// one, or the user said no. False means that it cannot be managed. With bMessages off, neither
// questions nor warnings are shown. The number in the middle is not used.
BOOL QRVKMAControlFolderContainerDlg::mfAddControlFolder(const CString& path, int, BOOL bMessages)
{
    if (path.IsEmpty()) {
        return false;
    }
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a directory passes as one.
    if (::stat(path.GetString(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        // A path whose attributes cannot be read, or a file: no folder to manage.
        if (bMessages) {
            warn(QRVKMABarText::kSystemFolder, path);
        }
        return false;
    }
    QRVKMAFrameServices* services = m_frame.mfGetFrameServices();
    CComPtr<IDispatch> driver;
    if (!services || !services->mfGetFolderItem(path, driver)) {
        return false;
    }
    CComPtr<IQRVKSFFolder> folder = MfAsFolder(driver.get());
    if (!folder) {
        return false;
    }
    // Saying no is not a failure, so the caller gets true although nothing was added.
    if (bMessages && ask(QRVKMABarText::kAskManage, path) != IDYES) {
        return true;
    }
    // The folder object's own form of the path is used from here on, for the comparisons and for
    // the keywords, and not the text passed in.
    const CString newPath = MfFolderPath(folder);
    // Keeps managed folders from lying inside one another. With /a/docs managed, adding /a/docs or
    // /a/docs/2024 changes nothing, as it is covered already. Adding /a takes /a/docs off the tree
    // first, and /a then stands for both.
    for (const CComPtr<IQRVKSFFolder>& managed :
         MfFoldersOf(CComPtr<IDispatch>::Adopt(m_pTree->GetFolderItem(nullptr)).get())) {
        const CString managedPath = MfFolderPath(managed);
        switch (QRVKMAControlFolderList::MfRelation(managedPath, newPath)) {
        case QRVKMAControlFolderList::Relation::Same:
        case QRVKMAControlFolderList::Relation::Inside:
            if (bMessages) {
                warn(QRVKMABarText::kAlreadyExists, path);
            }
            return true;
        case QRVKMAControlFolderList::Relation::Encloses:
            mfTakeOffTree(managed);
            break;
        case QRVKMAControlFolderList::Relation::Apart:
            break;
        }
    }
    m_pTree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromByRef(nullptr));
    // Lives to the end of the method, so the wait cursor also covers the merging of keywords.
    const CWaitCursor wait;
    m_pTree->ExecCommand(SFCMDID_ADDFOLDER, 0, Variant::FromByRef(folder.get()));
    mfMergeKeywords(newPath);
    QRVKEVIF settings;
    settings.mfSet(QRVKEVKey::AutoCreate, newPath);
    return true;
}

// Brings the folder's keywords into the master list in one transaction on the master's connection.
void QRVKMAControlFolderContainerDlg::mfMergeKeywords(const CString& path)
{
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
    QRVKDBTrans trans(master->mfGetConnection());
    // Under the update lock: another program taking a folder in at the same time merges into the
    // same master list.
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(path);
    // A folder taken in gets its database now.
    space->mfGetConnection();
    QRVKDI_T_Keyword::MfMargeKeyword(space->mfGetId());
    // The commit gives back the changed records, which are announced only now, when the data
    // behind them is stored. The shared pointer keeps them alive during the call.
    const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
    mfDoDBUpdate(changes.get());
}

// A null folder is let through, so callers need not check whether the tree still had the one they
// asked for.
void QRVKMAControlFolderContainerDlg::mfTakeOffTree(IQRVKSFFolder* folder)
{
    if (folder) {
        folder->put_Signal(kTakeOffTree);
        // The signal reaches the tree as a posted message: delivered now, so the list saved next
        // and the folders counted next no longer hold the folder.
        QCoreApplication::sendPostedEvents(m_pTree->GetWidget(), MfMessageEventType(WM_FOLDERSIGNAL));
    }
}

// The paths as the tree holds them at this moment; an item without a path is left out.
std::vector<CString> QRVKMAControlFolderContainerDlg::mfGetControlFolderPaths()
{
    std::vector<CString> paths;
    for (const CComPtr<IQRVKSFFolder>& managed :
         MfFoldersOf(CComPtr<IDispatch>::Adopt(m_pTree->GetFolderItem(nullptr)).get())) {
        const CString path = MfFolderPath(managed);
        if (!path.IsEmpty()) {
            paths.push_back(path);
        }
    }
    return paths;
}

// A folder whose space cannot be opened is left out and the others still count, so the result can
// be shorter than the list of paths.
std::vector<WORD> QRVKMAControlFolderContainerDlg::mfGetControlFolderSpaceIds()
{
    std::vector<WORD> ids;
    for (const CString& path : mfGetControlFolderPaths()) {
        MfCatchLadder([&] {
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(path);
            ids.push_back(space->mfGetId());
        });
    }
    return ids;
}

// Tells the user the reason itself, so on false the caller has only to stop.
BOOL QRVKMAControlFolderContainerDlg::mfIsRemovableControlFolder(const CString& path)
{
    const CString defaultFolder = mfGetDefaultControlFolder();
    // The default folder is checked first, and by path relation and not by plain text. Only the
    // folder itself is held back here, not one inside or around it.
    if (!defaultFolder.IsEmpty() &&
        QRVKMAControlFolderList::MfRelation(defaultFolder, path) == QRVKMAControlFolderList::Relation::Same) {
        warn(QRVKMABarText::kDefaultNotRemovable, path);
        return false;
    }
    if (!QRVKDIDirSpace::MfIsRemoveDir(path, 0)) {
        CString text;
        text.Format(QRVKMABarText::kCannotRemove, path.GetString());
        MfPutErrorMsg(text);
        return false;
    }
    return true;
}

BOOL QRVKMAControlFolderContainerDlg::mfRemoveControlFolder(const CString& path)
{
    if (ask(QRVKMABarText::kAskRemove, path) != IDYES) {
        return false;
    }
    CString asked = path;
    // The folder object is fetched while the tree still holds it, since the signal that takes it
    // off is sent through it. The path is copied because the tree wants a pointer it may write to.
    CComPtr<IQRVKSFFolder> folder =
        MfAsFolder(CComPtr<IDispatch>::Adopt(m_pTree->GetFolderItem(&asked)).get());
    QRVKDIDirSpace::MfRemoveDirSpaceFiles(path, 1);
    mfTakeOffTree(folder);
    // Without this the detection would go on treating the folder as known and would not offer it
    // again.
    mfForgetKnownFolder(path);
    return true;
}

void QRVKMAControlFolderContainerDlg::mfForgetKnownFolder(const CString& path)
{
    if (!m_pDetect) {
        return;
    }
    // The worker's list is taken out, changed and set back as a whole. Paths are matched by
    // MfPathIsEqual and the first match is dropped; when none matches, the same list goes back.
    std::vector<CString> known = m_pDetect->mfGetKnownFolders();
    for (auto it = known.begin(); it != known.end(); ++it) {
        if (MfPathIsEqual(*it, path)) {
            known.erase(it);
            break;
        }
    }
    m_pDetect->mfSetKnownFolders(known);
}

void QRVKMAControlFolderContainerDlg::mfAddKnownFolder(const CString& path)
{
    if (!m_pDetect) {
        return;
    }
    std::vector<CString> known = m_pDetect->mfGetKnownFolders();
    known.push_back(path);
    m_pDetect->mfSetKnownFolders(known);
}

void QRVKMAControlFolderContainerDlg::mfSaveControlFolderList()
{
    if (!m_pTree) {
        return;
    }
    // The tree lists only managed folders that exist, so a folder gone is not written back.
    QRVKMAControlFolderList::MfWrite(QRVKMAControlFolderList::MfGetListPath(), mfGetControlFolderPaths());
}

void QRVKMAControlFolderContainerDlg::mfStopDetection()
{
    // The worker is told to stop before the queue is cleared; the other way round, a find posted
    // in between would stay in the queue.
    if (m_pDetect) {
        m_pDetect->mfSetStop();
    }
    MfRemovePostedMessages(mfGetSafeHwnd(), WM_DETECTFOLDER);
}

bool QRVKMAControlFolderContainerDlg::event(QEvent* event)
{
    // The worker's finds are handled here, in the thread of the window, so the tree is not touched
    // from the worker. The path is copied out of the message before it is used.
    if (const auto* found = PostedMessage<QRVKMADetectedFolder>::From(event, WM_DETECTFOLDER)) {
        const CString path = found->path;
        MfCatchLadder([&] { mfOnDetectFolder(path); });
        return true;
    }
    return QRVKMABarDlgBase::event(event);
}

void QRVKMAControlFolderContainerDlg::mfOnDetectFolder(const CString& path)
{
    CComPtr<IQRVKSFFolder> folder = MfNewFolderObject();
    if (!folder) {
        return;
    }
    folder->BindByPath(path, 0);
    // Either of the two attributes is enough. The path becomes known only after the add gave true,
    // which it also does for a folder inside a managed one; a folder refused stays unknown to the
    // detection.
    if (MfFolderAttributes(folder, SFATTR_CANCOPY | SFATTR_CANMOVE) != 0 &&
        mfAddControlFolder(path, 0, false)) {
        mfAddKnownFolder(path);
    }
}

void QRVKMAControlFolderContainerDlg::resizeEvent(QResizeEvent* event)
{
    QRVKMABarDlgBase::resizeEvent(event);
    MfLayoutBarPane(m_pGroup, m_pTree->GetWidget(), event->size());
}

// Both arguments are ignored: whatever the notice is about, the whole tree is read again.
void QRVKMAControlFolderContainerDlg::mfOnNotifyRefreshWindow(double, DWORD)
{
    const CWaitCursor wait;
    m_pTree->ExecCommand(SFCMDID_REFRESH, 0, Variant());
}

// ---------------------------------------------------------------- selection

CComPtr<IQRVKSFFolder> QRVKMAControlFolderContainerDlg::mfGetSelectedFolder()
{
    // The tree hands out a reference that the caller has to release; Adopt takes it over without
    // adding another.
    return MfAsFolder(CComPtr<IDispatch>::Adopt(m_pTree->SelectedFolder()).get());
}

CString QRVKMAControlFolderContainerDlg::mfGetSelectedPath()
{
    return MfFolderPath(mfGetSelectedFolder());
}

// The order of the kinds is relied on: no selection lies below kRoot, and managed folders and
// subfolders lie above it. The update handlers and the search compare with < and >.
int QRVKMAControlFolderContainerDlg::mfGetSelectedFolderKind()
{
    const CComPtr<IQRVKSFFolder> selected = mfGetSelectedFolder();
    if (!selected) {
        return kNoSelection;
    }
    // An item without a folder junction is taken for the root.
    if (!MfFolderJunction(selected, 0)) {
        return kRoot;
    }
    // The managed folder the tree holds for the selected path: the selection itself, or one above it.
    CString path = MfFolderPath(selected);
    const CComPtr<IQRVKSFFolder> top =
        MfAsFolder(CComPtr<IDispatch>::Adopt(m_pTree->GetFolderItem(&path)).get());
    // With /a/docs managed, selecting it gives the same path twice and so kManagedFolder.
    // Selecting /a/docs/2024 makes top /a/docs, the paths differ, and the answer is kSubFolder, as
    // it also is when the tree finds no top.
    return top && MfPathIsEqual(MfFolderPath(top), MfFolderPath(selected)) ? kManagedFolder : kSubFolder;
}

// Shows the warning itself, so commands simply return on false. A selection without a path fails
// as well as one whose folder has gone from the disk.
BOOL QRVKMAControlFolderContainerDlg::mfIsSelectedFolderValid()
{
    const CString path = mfGetSelectedPath();
    if (path.IsEmpty() || !MfIsExistFile(path)) {
        CString text(QRVKMABarText::kInvalidPath);
        MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- commands

bool QRVKMAControlFolderContainerDlg::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using Self = QRVKMAControlFolderContainerDlg;
    // Each row gives a command, what runs it and what enables it. Rows without a run handler are
    // there so that the pane answers the command as disabled. The commands of the context menu
    // have their rows here too.
    return MfDispatchCmd<Self>(
        this,
        {
            {QRVKMACmd::kFileOpen, &Self::OnOpen, &Self::OnUpdateKindAbove0},
            {QRVKMACmd::kNewFolder, &Self::OnNewFolder, &Self::OnUpdateAlways},
            {QRVKMACmd::kRemoveFolder, &Self::OnRemoveFolder, &Self::OnUpdateRemoveFolder},
            {QRVKMACmd::kSearch, &Self::OnSearch, &Self::OnUpdateSearch},
            {QRVKMACmd::kAcquire, &Self::OnAcquire, &Self::OnUpdateKindAbove0},
            {QRVKMACmd::kEditCopy, &Self::OnCopy, &Self::OnUpdateKindAbove0},
            {QRVKMACmd::kEditPaste, &Self::OnPaste, &Self::OnUpdatePaste},
            {QRVKMACmd::kEditDelete, &Self::OnDelete, &Self::OnUpdateDelete},
            {QRVKMACmd::kEditRename, &Self::OnRename, &Self::OnUpdateKindAbove0},
            {QRVKMACmd::kThumbnailResolution, &Self::OnThumbnailResolution, &Self::OnUpdateKindAbove0},
            {QRVKMACmd::kSelectAll, nullptr, &Self::OnUpdateNever},
            {QRVKMACmd::kPasteSpecial, nullptr, &Self::OnUpdateNever},
            {kDeleteMarker, nullptr, &Self::OnUpdateNever},
        },
        id, code, ui);
}

void QRVKMAControlFolderContainerDlg::OnUpdateKindAbove0(QRVKMACmdUI& ui)
{
    // A hidden bar enables nothing, here and in the other update handlers.
    ui.Enable(isVisible() && mfGetSelectedFolderKind() > kRoot);
}

void QRVKMAControlFolderContainerDlg::OnUpdateAlways(QRVKMACmdUI& ui)
{
    // The selection does not count here: on the root the command adds a folder, and elsewhere
    // OnNewFolder checks the selection itself.
    ui.Enable(isVisible());
}

void QRVKMAControlFolderContainerDlg::OnUpdateRemoveFolder(QRVKMACmdUI& ui)
{
    // Remove is for a managed folder itself and Delete for a folder below one, so the two are not
    // enabled together.
    ui.Enable(isVisible() && mfGetSelectedFolderKind() == kManagedFolder);
}

void QRVKMAControlFolderContainerDlg::OnUpdateSearch(QRVKMACmdUI& ui)
{
    // The root counts too, as it stands for a search through all managed folders.
    ui.Enable(isVisible() && mfGetSelectedFolderKind() >= kRoot);
}

void QRVKMAControlFolderContainerDlg::OnUpdateDelete(QRVKMACmdUI& ui)
{
    ui.Enable(isVisible() && mfGetSelectedFolderKind() == kSubFolder);
}

void QRVKMAControlFolderContainerDlg::OnUpdatePaste(QRVKMACmdUI& ui)
{
    bool enable = false;
    if (isVisible()) {
        // The clipboard is opened only while the bar is visible. The effect is needed for the
        // question alone and is dropped; OnPaste works with one of its own.
        COleDataObject clipboard;
        int32_t effect = SFDROPEFFECT_COPY;
        enable = clipboard.AttachClipboard() && mfIsPasteData(&clipboard, &effect);
    }
    ui.Enable(enable);
}

void QRVKMAControlFolderContainerDlg::OnUpdateNever(QRVKMACmdUI& ui)
{
    ui.Enable(false);
}

void QRVKMAControlFolderContainerDlg::OnOpen()
{
    MfCatchLadder([&] {
        // The selection is checked before the hook, so a folder that is gone is reported even when
        // no hook is installed.
        if (mfIsSelectedFolderValid() && MfGetBarHooks().openFolder) {
            MfGetBarHooks().openFolder(mfGetSelectedPath());
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnNewFolder()
{
    MfCatchLadder([&] {
        // On the root a new folder means taking in an existing one that the user picks; anywhere
        // else a copy of the template folder is made inside the selected one.
        if (mfGetSelectedFolderKind() == kRoot) {
            // An empty choice is refused by the add.
            mfAddControlFolder(MfBrowseForFolder(CString()), 0, false);
            return;
        }
        if (!mfIsSelectedFolderValid()) {
            return;
        }
        const CComPtr<IQRVKSFFolder> copy = MfReplicateNewFolder(mfGetSelectedPath(), mfGetSafeHwnd());
        if (!copy) {
            return;
        }
        // The copy has to be in the tree before it can be selected and renamed, as those two
        // commands find it by its path. The rename leaves the user typing the new folder's name.
        const Variant path = Variant::FromBstr(MfFolderPath(copy));
        m_pTree->ExecCommand(SFCMDID_ADDFOLDER, 0, Variant::FromByRef(copy.get()));
        m_pTree->ExecCommand(SFCMDID_SELECT, 0, path);
        m_pTree->ExecCommand(SFCMDID_RENAME, 0, path);
    });
}

void QRVKMAControlFolderContainerDlg::OnRemoveFolder()
{
    MfCatchLadder([&] {
        const CString path = mfGetSelectedPath();
        // The refusals come before the question, so the user is not asked about a folder that
        // cannot be removed.
        if (mfIsRemovableControlFolder(path)) {
            mfRemoveControlFolder(path);
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnSearch()
{
    MfCatchLadder([&] {
        if (QWidget* parent = parentWidget()) {
            parent->setFocus();
        }
        const int kind = mfGetSelectedFolderKind();
        if (kind < kRoot) {
            return;
        }
        std::vector<WORD> ids;
        // The root searches every managed folder whose space opens; any other selection searches
        // just that one folder.
        if (kind == kRoot) {
            ids = mfGetControlFolderSpaceIds();
        } else {
            if (!mfIsSelectedFolderValid()) {
                return;
            }
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(mfGetSelectedPath());
            ids.push_back(space->mfGetId());
        }
        // Declared before the dialog, which is given a pointer to it, so the ids outlive the
        // dialog.
        MCArrayDWORD spaces(std::make_unique<MCBigMemory>(0), 100, 100);
        for (const WORD id : ids) {
            spaces.mfAdd(id);
        }
        QRVKMASearchDialog dialog(MfGetMainWindow());
        dialog.mfSetup(MfGetSearchRuleFolder(), &spaces);
        // The results are passed on only after the dialog ended with 1, and while it still exists,
        // since they are read from it; the window opened by the hook copies them.
        if (MfQRVKMASRDoModal(&dialog) == 1 && MfGetBarHooks().openSearchResults) {
            MfGetBarHooks().openSearchResults(dialog.mfGetSearchResults());
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnAcquire()
{
    MfCatchLadder([&] {
        if (!mfIsSelectedFolderValid()) {
            return;
        }
        const CString path = mfGetSelectedPath();
        // Scanning writes documents into the folder: not while another machine holds it.
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(path);
        if (!MfCheckFolderUsable(space, true)) {
            return;
        }
        if (MfGetBarHooks().acquire) {
            // The pane itself is the sender, so the changes made by scanning are broadcast in its
            // name.
            MfGetBarHooks().acquire(path, *this);
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnCopy()
{
    MfCatchLadder([&] {
        if (!mfIsSelectedFolderValid()) {
            return;
        }
        const std::unique_ptr<QRVKMADataSource> source =
            MfFolderDataSource(0, mfGetSelectedPath(), QRVKDD_KIND_MANAGEDFOLDERS);
        // The tree fills the data source, and the clipboard is touched only when it reports
        // success; otherwise its earlier content stays. The cast hands over a pointer to the base
        // class, the type under which the source is passed.
        const int32_t result =
            m_pTree->ExecCommand(SFCMDID_COPY, 0, Variant::FromByRef(static_cast<CObject*>(source.get())));
        if (result == SFRESULT_OK) {
            source->SetClipboard();
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnPaste()
{
    MfCatchLadder([&] {
        if (!mfIsSelectedFolderValid()) {
            return;
        }
        COleDataObject clipboard;
        if (!clipboard.AttachClipboard()) {
            return;
        }
        const CComPtr<IQRVKSFFolder> target = mfGetSelectedFolder();
        int32_t effect = SFDROPEFFECT_COPY;
        // The false says that this is a paste and not a drop. The effect starts as copy.
        mfPasteData(target.get(), &clipboard, false, &effect);
    });
}

void QRVKMAControlFolderContainerDlg::OnDelete()
{
    MfCatchLadder([&] {
        if (mfIsSelectedFolderValid() && MfConfirmDelete()) {
            // The user has just been asked, so the tree is told not to ask a second time.
            m_pTree->ExecCommand(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER, Variant());
        }
    });
}

void QRVKMAControlFolderContainerDlg::OnRename()
{
    // Only starts the editing of the label; EndLabelEdit is called when the user has finished.
    MfCatchLadder([&] { m_pTree->ExecCommand(SFCMDID_RENAME, 0, Variant()); });
}

void QRVKMAControlFolderContainerDlg::OnThumbnailResolution()
{
    MfCatchLadder([&] {
        QRVKEVFolDLG dialog(MfGetMainWindow());
        dialog.mfSetDir(mfGetSelectedPath());
        MfQRVKEVDoModal(&dialog);
    });
}

// ---------------------------------------------------------------- tree events

void QRVKMAControlFolderContainerDlg::EndLabelEdit(CString&, IDispatch* Folder, Variant&)
{
    // The new text is neither changed nor refused. The tree signals for the folder's path are
    // suspended, and only if the selected folder still exists.
    MfCatchLadder([&] {
        const CComPtr<IQRVKSFFolder> folder = MfAsFolder(Folder);
        if (folder && mfIsSelectedFolderValid()) {
            if (QRVKMAFrameServices* services = m_frame.mfGetFrameServices()) {
                services->mfSuspendTreeSignals(MfFolderPath(folder), true);
            }
        }
    });
}

void QRVKMAControlFolderContainerDlg::NotifySignal(int32_t Signal)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        switch (Signal & SFSIGNAL_TYPEMASK) {
        case QRVKOXMF_SIGNAL_CURRENTREMOVED: {
            CString folder = mfGetDefaultControlFolder();
            CString asked = folder;
            // When the tree still holds the default folder, it was another folder that went and
            // nothing needs replacing. The lookup gets a copy of the path, as it takes a pointer
            // it may write to.
            if (!folder.IsEmpty() && CComPtr<IDispatch>::Adopt(m_pTree->GetFolderItem(&asked))) {
                return;
            }
            const CString title = MfMALoadString(QRVKMA_IDS_NODEFAULTFOLDER);
            // The program cannot run without a default folder, so the choice comes back until an
            // existing folder is picked and stored; cancelling gives an empty path and asks again.
            for (;;) {
                folder = MfBrowseForFolder(title);
                if (!folder.IsEmpty() && mfSetDefaultControlFolder(folder)) {
                    break;
                }
            }
            // Storing the choice does not put it in the tree, so it is added here, without
            // messages.
            mfAddControlFolder(folder, 0, false);
            break;
        }
        case QRVKOXMF_SIGNAL_OPEN:
            OnOpen();
            break;
        default:
            // Other signals count only when they carry a type and the set flag. The tree is
            // refreshed first and its suspension lifted after that.
            if ((Signal & SFSIGNAL_TYPEMASK) != 0 && (Signal & SFSIGNAL_SET) != 0) {
                m_pTree->ExecCommand(SFCMDID_SIG_REFRESH, 0, Variant::FromBool(false));
                m_pTree->ExecCommand(SFCMDID_SUSPEND, 0, Variant::FromBool(false));
            }
        }
    });
}

void QRVKMAControlFolderContainerDlg::ShowContextMenu(int32_t x, int32_t y)
{
    MfCatchLadder([&] {
        using namespace QRVKMACmd;
        // Each 0 is a separator, and Open is shown as the default. The choice goes through the
        // frame's router, so it comes back to this pane's command table like a pick from the main
        // menu.
        MfTrackBarMenu(m_frame,
                       {kFileOpen, 0, kNewFolder, kRemoveFolder, 0, kSearch, kAcquire, 0, kEditCopy,
                        kEditPaste, 0, kEditDelete, kEditRename, 0, kThumbnailResolution},
                       kFileOpen, QPoint(x, y));
    });
}
