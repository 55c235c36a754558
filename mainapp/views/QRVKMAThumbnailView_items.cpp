// The view's item commands, data transfer and their control events: sorting, shell verbs, paste and
// drop of documents, keywords and shell files, paste special, renaming. The work on records and
// folders is the filing library's; here are the view's choices of what to hand it.
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "mainapp/views/QRVKMAWatchSuspension.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "mainapp/bars/QRVKMAControlFolderList.h"
#include "mainapp/filing/QRVKMADataTransfer.h"
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/views/QRVKMAPasteInformationDlg.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/COleDataObject.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMimeData>
#include <QThread>

#include <algorithm>
#include <cerrno>

namespace {

// These numbers are the header that tells one kind of the library's own drag data from another.
// OnBeginDrag writes the document number into its source, and mfPasteSpecial and mfImportFiles
// compare against it when data comes back, so both sides must change together.
constexpr int32_t kDocumentData = 1;
constexpr int32_t kKeywordData = 3;
// How long a search window gives a drop's side to finish before it looks for the dragged files.
constexpr unsigned long kDragEndWaitMs = 1000;

// Adopt takes over the reference that comes with the new object. The result can be null, so
// callers test it before they bind a path.
CComPtr<IQRVKSFFolder> newFolderObject()
{
    return CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
}

CComPtr<IQRVKSFFolderContents> newContents()
{
    return CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
}

} // namespace

// Finds the open view that shows the given folder, or null. Qt lists the windows in activation
// history with the latest one last, so the list is reversed: when two windows show the same
// folder, the one used most recently is returned. Views without a folder of their own are passed
// over before paths are compared.
QRVKMAThumbnailView* QRVKMAThumbnailView::MfFindFolderView(const CString& folder)
{
    auto* frame = dynamic_cast<CMainFrame*>(MfGetMainWindow());
    if (!frame || !frame->mfGetMdiArea()) {
        return nullptr;
    }
    QList<QMdiSubWindow*> windows = frame->mfGetMdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    for (QMdiSubWindow* window : windows) {
        auto* child = qobject_cast<CChildFrame*>(window);
        auto* view = child ? dynamic_cast<QRVKMAThumbnailView*>(child->GetActiveView()) : nullptr;
        if (view && view->mfGetDirSpace() && !view->mfGetFolderPath().IsEmpty() &&
            QRVKMAControlFolderList::MfRelation(view->mfGetFolderPath(), folder) ==
                QRVKMAControlFolderList::Relation::Same) {
            return view;
        }
    }
    return nullptr;
}

// Works on the first record of the offered data only; further records are ignored. The answer is 0
// on each path, after a completed paste as well, so a caller cannot read success from it.
int QRVKMAThumbnailView::mfPasteSpecial(MCObCollection* targets, const QMimeData* data, int32_t)
{
    QRVKDDDataObject offered;
    offered.mfAttachDataObject(data);
    if (!m_pDirSpace || !offered.mfHasFormat() || offered.mfGetHeader() != kDocumentData) {
        return 0;
    }
    // The data is unpacked before the dialog opens, so data that yields no document ends the
    // command without asking the user anything.
    MCObCollection records;
    offered.mfGetData(records);
    auto* source = records.mfGetEntry() > 0 ? dynamic_cast<QRVKDI_T_File*>(records[0]) : nullptr;
    if (!source) {
        return 0;
    }
    // The user chooses first: the folder's writer lock is never held while a dialog waits, so a
    // rescan or another program's write is not held up behind it.
    QRVKMAPasteInformationDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return 0;
    }
    const CWaitCursor wait;
    MfPasteSpecialOnto(targets, *source, dialog.m_bKeyword, dialog.m_bTag, m_pDirSpace->mfGetId(), this);
    return 0;
}

// Adds the two things the static test cannot know: whether anything is selected, and the folder
// path, which stays empty for a view without a folder.
BOOL QRVKMAThumbnailView::mfIsPasteData(const QMimeData* data, int32_t& effect, BOOL fromDrop,
                                        BOOL forPasteSpecial)
{
    const bool selection = mfGetCurrentControl().GetSelectedCount() > 0;
    return MfIsPasteData(data, effect, fromDrop, forPasteSpecial, selection,
                         m_pDirSpace ? mfGetFolderPath() : CString());
}

// Fills two results in one pass over the selection: records into out, folder objects into
// contents. With the flags OnBeginDrag passes (0, 0, 1, 1, 0), a combination of three documents
// adds three folder objects, one for each member, but a single record, the combination itself. On
// a 0 answer, or when the exception for a missing file leaves the method, both may already be
// partly filled, so callers must not take them as complete.
BOOL QRVKMAThumbnailView::mfCollectSelection(MCObCollection& out, IQRVKSFFolderContents* contents,
                                             BOOL expand, BOOL skipCombinations, BOOL memberFolderObjects,
                                             BOOL skipListFileObject, BOOL skipFileObjects)
{
    // The records gathered here still belong to the view; out only refers to them and must not
    // delete them when it is destroyed.
    out.mfSetAutoDelete(0);
    const HWND window = mfGetSafeHwnd();
    const auto addFolderObject = [&](const CString& path) {
        // A file that has gone ends the command with its name.
        if (!QFileInfo::exists(path.ToQString())) {
            throw CFileException(CFileException::fileNotFound, ENOENT, path);
        }
        const CComPtr<IQRVKSFFolder> folder = newFolderObject();
        if (!folder || folder->BindByPath(path, window) != S_OK) {
            return false;
        }
        // With no contents given, the path is still checked and bound, so a bad file stops the
        // command even when nobody collects the object.
        if (contents) {
            contents->Add(folder);
        }
        return true;
    };
    for (QRVKDI_T_File* record : mfSelectedRecords()) {
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(record)) {
            if (expand || memberFolderObjects) {
                for (MCObIterator m(combination->mfGetT_Files());
                     combination->mfGetT_Files() && !m.mfIsOver(); m.mfNext()) {
                    auto* member = static_cast<QRVKDI_T_File*>(m.mfGetObject());
                    // The path is copied into its own string first, and then the record lets go of
                    // its folder. The same pair of calls stands wherever this code takes a
                    // record's path; keep them together and in this order.
                    const CString path = member->mfGetFullPath();
                    member->mfReleaseDirSpace();
                    if (memberFolderObjects && !addFolderObject(path)) {
                        return 0;
                    }
                    if (expand) {
                        out.mfAdd(member);
                    }
                }
            }
            if (skipCombinations && skipListFileObject) {
                continue;
            }
            if (!skipCombinations) {
                out.mfAdd(combination);
            }
            if (!skipListFileObject) {
                // The combination's own folder: a search window shows combinations of many and
                // has none of its own.
                const QRVKDIDirSpacePtr space(QRVKDIDirSpace::MfGetDirSpace(combination->mfGetDirSpace()));
                if (!space) {
                    return 0;
                }
                CString list;
                space->mfGetFullPathName(MfPathGetFileName(combination->mfVCGetFileName()).GetString(), list);
                CComPtr<IDispatch> listObject;
                // Asking for the list file's object requires contents: without it, or when no item
                // is found for the path, the whole collection fails with 0.
                if (!MfGetFolderItemByPath(list, listObject) || !contents) {
                    return 0;
                }
                contents->Add(listObject);
            }
            continue;
        }
        const CString path = record->mfGetFullPath();
        record->mfReleaseDirSpace();
        if (!skipFileObjects && !addFolderObject(path)) {
            return 0;
        }
        out.mfAdd(record);
    }
    return 1;
}

// Sorts the view's collection in place and then rebuilds both controls from it, so the order lives
// in the collection and not in the controls. The key is the column number that OnColumnClick
// passes on. An unknown key keeps the present order but still refills the controls; a missing
// collection returns before they are emptied.
void QRVKMAThumbnailView::mfSortItems(int key, BOOL descending)
{
    MCObCollection* files = mfGetFileCollection();
    if (!files) {
        return;
    }
    switch (key) {
    case 0:
        QRVKDI_T_File::MfSortByName(files, descending);
        break;
    case 1:
        QRVKDI_T_File::MfSortByNum(files, descending);
        break;
    case 2:
        QRVKDI_T_File::MfSortByDate(files, descending);
        break;
    case 3:
        QRVKDI_T_File::MfSortBySize(files, descending);
        break;
    case 4:
        QRVKDI_T_File::MfSortByTag(files, descending);
        break;
    case 5:
        QRVKDI_T_File::MfSortByKeyword(files, descending);
        break;
    case 6:
        QRVKDI_T_File::MfSortByMarker(files, descending);
        break;
    default:
        break;
    }
    mfGetCurrentControl().DeleteAllItems();
    mfGetOtherControl().DeleteAllItems();
    mfFillControls();
}

// Runs the verb once for each selected file. A failure shows its error box and the loop goes on,
// so one bad file does not stop the others, and several failures show several boxes.
void QRVKMAThumbnailView::mfExecuteShellVerb(const char* verb)
{
    MCObCollection files;
    if (!mfGetSelectedT_FileCollection(files, 1)) {
        return;
    }
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!file) {
            continue;
        }
        const CString path = file->mfGetFullPath();
        file->mfReleaseDirSpace();
        if (!MfShellExecuteVerb(this, verb, path, CString())) {
            MfShowLastErrorBox();
        }
    }
}

// Chooses one of three routes by what is offered: keywords for the documents in targets, documents
// to be filed in this folder, or plain shell files. Only the keyword route uses targets, and it
// answers 0 even after the keywords are added. A 1 means that the filing call was made and
// returned, not that each file arrived.
BOOL QRVKMAThumbnailView::mfImportFiles(MCObCollection* targets, const QMimeData* data, int mode,
                                        int32_t& effect)
{
    if (!data) {
        return 0;
    }
    QRVKDDDataObject offered;
    offered.mfAttachDataObject(data);
    // Keywords go to the documents they fall on, whatever folders those are in: they need no folder
    // of the view's own, and a search window has none.
    if (offered.mfHasFormat() && offered.mfGetHeader() == kKeywordData) {
        const CWaitCursor wait;
        MCObCollection keywords;
        offered.mfGetData(keywords);
        MfAddKeywordsTo(targets, &keywords, this);
        return 0;
    }
    if (!m_pDirSpace) {
        return 0;
    }
    CComPtr<IDispatch> folder;
    // Both ways end in the same kind of pointer, so the filing calls below need not know whether
    // the folder came from the tree or was bound here.
    if (!MfGetFolderItemByPath(mfGetFolderPath(), folder)) {
        // Without the frame's tree (a window of its own), a folder object of the path serves.
        CComPtr<IQRVKSFFolder> own = newFolderObject();
        if (!own || own->BindByPath(mfGetFolderPath(), mfGetSafeHwnd()) != S_OK) {
            return 0;
        }
        folder = CComPtr<IDispatch>(own.get());
    }
    const CComPtr<IQRVKSFFolderContents> contents = newContents();
    if (!contents || contents->Create(folder, mfGetSafeHwnd()) != S_OK) {
        return 0;
    }
    const CWaitCursor wait;
    COleDataObject shell;
    shell.Attach(data);
    // Data in the library's own format with a header other than these two is refused with 0. It
    // does not fall through to the shell route, even if it carries files too.
    if (offered.mfHasFormat()) {
        if (offered.mfGetHeader() == kDocumentData) {
            MCObCollection records;
            offered.mfGetData(records);
            // The views of the folders the documents leave must not rescan while they go.
            CString sources;
            // Bit 2 of effect is the move bit. Each record adds its folder's number and a colon,
            // with repeats kept: two documents from folder 4 and one from folder 7 give "4:4:7:".
            // Message 2 must go out before the filing starts, and message 3 later carries the same
            // list.
            if (effect & 2) {
                for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
                    if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
                        sources.AppendFormat("%d:", static_cast<int>(file->mfGetDirSpace()));
                    }
                }
                mfDoMessage(mfGetNotifyId(), 2, sources.GetString());
            }
            // Their watches resume after this view's own, also when the filing fails.
            struct ResumeOthers
            {
                QRVKMAThumbnailView& view;
                CString sources;
                bool move;
                ~ResumeOthers()
                {
                    if (move) {
                        view.mfDoMessage(view.mfGetNotifyId(), 3, sources.GetString());
                    }
                }
            } resumeOthers{*this, sources, (effect & 2) != 0};
            // Declared after resumeOthers on purpose: locals are destroyed in reverse order, so
            // this view's watch resumes first and message 3 follows. Swapping the two declarations
            // would turn that order round.
            const QRVKMAWatchSuspension suspended(m_pSignal.get());
            MfPasteFiles(folder, contents, &records, &shell, this, effect);
            return 1;
        }
        return 0;
    }
    const QRVKMAWatchSuspension suspended(m_pSignal.get());
    QRVKEVIF settings;
    CString autoCreate;
    settings.mfRead("fold/Folder of Lumi Vane Tressory/AutoCreate", autoCreate, mfGetFolderPath());
    // The setting is compared without regard to case, so "True" and "TRUE" both switch it on, and
    // any other text leaves it off.
    MfImportShellFiles(folder, contents, &shell, effect, m_pDirSpace->mfGetId(),
                       autoCreate.CompareNoCase("TRUE") == 0, this);
    (void)mode;
    return 1;
}

void QRVKMAThumbnailView::OnChangeSelected()
{
    mfUpdateStatusLine();
}

// Printing uses the same drawing as the screen, here and in the icon form below, so a change to
// either drawing method also changes the printed page.
void QRVKMAThumbnailView::OnDrawItemPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t id1, double id2, int32_t showImage)
{
    OnDrawItem(dc, left, top, right, bottom, id1, id2, showImage);
}

void QRVKMAThumbnailView::OnDrawItemIconPrint(CDC* dc, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t id1, double id2, int32_t showImage)
{
    OnDrawItemIcon(dc, left, top, right, bottom, id1, id2, showImage);
}

// The parameter says ascending while mfSortItems wants descending, so the value is turned round:
// column 2 with a VT_I4 of 0 becomes mfSortItems(2, 1), by date and descending. A parameter of any
// other type counts as ascending.
void QRVKMAThumbnailView::OnColumnClick(int32_t column, const Variant& param)
{
    const bool ascending =
        param.vt() == VT_BOOL ? param.boolVal() != 0 : (param.vt() == VT_I4 ? param.lVal() != 0 : true);
    mfSortItems(column, ascending ? 0 : 1);
}

void QRVKMAThumbnailView::OnShowContextMenu(QRVKMAILVControlBase&, int32_t screenX, int32_t screenY)
{
    mfTrackContextMenu(QPoint(screenX, screenY));
}

void QRVKMAThumbnailView::OnDblClick(QRVKMAILVControlBase&)
{
    // Only the primary button opens; the secondary one held means the user meant something else.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) ||
        mfGetCurrentControl().GetSelectedCount() != 1) {
        return;
    }
    mfStartCompanionProgram(IDS_VIEWERFILE);
}

// Builds one data source from two parts: copies of the selected records, and folder objects for
// the files behind them. mfDoDragDrop then runs the drag, and its result goes to mfEndDrag along
// with the view's own records, not the copies, since those are the ones that may have to be
// forgotten.
void QRVKMAThumbnailView::OnBeginDrag(QRVKMAILVControlBase& control, int32_t effect)
{
    const CComPtr<IQRVKSFFolderContents> contents = newContents();
    if (!contents) {
        return;
    }
    contents->Create(nullptr, mfGetSafeHwnd());
    MCObCollection collected;
    const BOOL complete = mfCollectSelection(collected, contents, 0, 0, 1, 1, 0);
    QRVKDDDataSource* source = new QRVKDDDataSource(1);
    // The source is deleted when the method ends, also after an exception. The raw pointer serves
    // the calls below and must not be kept beyond them.
    std::unique_ptr<QRVKDDDataSource> owned(source);
    for (MCObIterator it(&collected); complete && !it.mfIsOver(); it.mfNext()) {
        auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!record) {
            continue;
        }
        // The drag carries clones, so unloading the linked data and letting go of the folder touch
        // only the copy; the record on display keeps both. The release below hands the clone over
        // to the source.
        std::unique_ptr<QRVKDIContentsBase> clone = record->mfClone();
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(clone.get())) {
            file->mfUnloadLinkDatas();
            file->mfReleaseDirSpace();
        }
        source->mfAdd(clone.release());
    }
    if (source->mfGetObjects()) {
        source->mfCacheData(kDocumentData);
    }
    contents->Action(SFCMDID_COPY, 1, Variant::FromByRef(static_cast<CObject*>(source)));
    mfEndDrag(source->mfDoDragDrop(control.mfGetWidget(), effect), collected);
}

// Goes on only if the view is not a QRVKDINotifyOf and the drag's result has the copy bit, 1. A
// cancelled drag (0) or a plain move (2) returns at once, without the wait, which blocks the
// calling thread for a full second.
void QRVKMAThumbnailView::mfEndDrag(int32_t effect, MCObCollection& dragged)
{
    if (dynamic_cast<QRVKDINotifyOf<QRVKMAThumbnailView>*>(this) || !(effect & 1)) {
        return;
    }
    // The thread only sleeps: a sleeping thread takes nothing from the drop's side at any priority,
    // and an unprivileged thread lowered to idle could never be raised again.
    QThread::msleep(kDragEndWaitMs);
    MfForgetGoneDocuments(&dragged, this);
}

void QRVKMAThumbnailView::OnIsCopyData(QRVKMAILVControlBase&, VARIANT_BOOL& ok)
{
    ok = mfGetCurrentControl().GetSelectedCount() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

void QRVKMAThumbnailView::OnIsDeleteData(QRVKMAILVControlBase&, VARIANT_BOOL& ok)
{
    ok = mfGetCurrentControl().GetSelectedCount() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

// When the data cannot be pasted, ok and effect keep the values the caller gave them. Once it can,
// ok is true even if effect then becomes 0: the data is acceptable, but not at this place or in
// this number. Dragging two documents within one control ends that way.
void QRVKMAThumbnailView::OnIsPasteData(QRVKMAILVControlBase& control, const QMimeData* data,
                                        int32_t keyState, int32_t& effect, int32_t x, int32_t y,
                                        VARIANT_BOOL& ok)
{
    int32_t offered = 0;
    if (!mfIsPasteData(data, offered, 1, 0)) {
        return;
    }
    ok = VARIANT_TRUE;
    effect = MfApplyDropKeys(offered, keyState);
    // A move inside the very control that began the drag is a stack: of one document, onto another.
    if (QRVKDDDataSource::mm_NowDragOwner == control.mfGetWidget() && effect == 2) {
        QRVKDDDataObject dragged;
        dragged.mfAttachDataObject(data);
        MCObCollection records;
        dragged.mfGetData(records);
        if (records.mfGetEntry() > 1) {
            effect = 0;
            return;
        }
        int32_t id1 = 0;
        double id2 = 0;
        auto* first = records.mfGetEntry() == 1 ? dynamic_cast<QRVKDI_T_File*>(records[0]) : nullptr;
        // The number pair names a document, so equal pairs mean that the one document hovers over
        // itself, which cannot be stacked. Over bare space HitTest fails and the effect stays a
        // move; OnDrop then finds nothing under the pointer and does nothing.
        if (first && control.HitTest(x, y, id1, id2)) {
            int32_t space = 0;
            double key = 0;
            first->mfGetItemId(space, key);
            if (space == id1 && key == id2) {
                effect = 0;
            }
        }
    }
}

// Follows the same split as OnIsPasteData. A move within the control that began the drag only
// stacks, and leaves result as the caller set it; everything else goes through mfImportFiles.
void QRVKMAThumbnailView::OnDrop(QRVKMAILVControlBase& control, const QMimeData* data, int32_t effect,
                                 int32_t x, int32_t y, VARIANT_BOOL& result)
{
    int32_t id1 = 0;
    double id2 = 0;
    QRVKDI_T_File* under = control.HitTest(x, y, id1, id2) ? mfGetItem(id1, id2) : nullptr;
    if (QRVKDDDataSource::mm_NowDragOwner == control.mfGetWidget() && effect == 2) {
        QRVKDDDataObject dragged;
        dragged.mfAttachDataObject(data);
        MCObCollection records;
        dragged.mfGetData(records);
        if (records.mfGetEntry() == 1 && under) {
            auto* record = dynamic_cast<QRVKDI_T_File*>(records[0]);
            int32_t space = 0;
            double key = 0;
            if (record) {
                record->mfGetItemId(space, key);
            }
            // The record from the drag data is a copy. Its number pair is used to look up the
            // view's own record, and that one is stacked. If the view no longer has it, nothing
            // happens.
            if (QRVKDI_T_File* shown = record ? mfGetItem(space, key) : nullptr) {
                mfStackFile(under, shown);
            }
        }
        return;
    }
    // Holds at most one target, the document under the pointer, and is empty when the drop fell on
    // bare space. The record belongs to the view.
    MCObCollection targets(std::make_unique<CObList>(), 0, nullptr, false);
    if (under) {
        targets.mfAdd(under);
    }
    // effect is this method's own copy, so a change made to it during the import does not reach
    // the control.
    result = mfImportFiles(&targets, data, 1, effect) ? VARIANT_TRUE : VARIANT_FALSE;
}

// A name typed for a record that the view no longer finds, or in a folder that fails the check, is
// dropped before anything is changed.
void QRVKMAThumbnailView::OnEndOfLabelEdit(QRVKMAILVControlBase&, int32_t id1, double id2, int32_t showImage,
                                           const CString& newName, VARIANT_BOOL&)
{
    QRVKDI_T_File* record = mfGetItem(id1, id2);
    if (!record || !MfCheckFolderUsable(m_pDirSpace.get(), 1)) {
        return;
    }
    const CWaitCursor wait;
    record->mfSetCurrentImage(showImage);
    // The third argument is the same record seen as a combination, or null for a single document,
    // which lets the renaming tell the two apart.
    MfRenameDocument(*record, newName, dynamic_cast<QRVKDI_T_FileVC*>(record), this);
}
