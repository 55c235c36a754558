// The item commands of a folder window with their update rules: open, shell verbs, property,
// printing of the thumbnails, selection, mode, display size, sorting, thumbnails and markers, the
// folder's thumbnail settings, scanning and the searchable-text commands, the data-transfer commands
// (copy, paste, paste special, delete, rename) and the context menu that offers them.
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "mainapp/views/QRVKMAWatchSuspension.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyWithVC.h"
#include "mainapp/bars/QRVKMABarMenu.h"
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/filing/QRVKMAAcquireToFolder.h"
#include "mainapp/filing/QRVKMADataTransfer.h"
#include "mainapp/filing/QRVKMASearchTextCommands.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMACommandTable.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMAShell.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/COleDataObject.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVFolDLG.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace {

using QRVKMACmd::kOpenWithApplication;
using QRVKMACmd::kSlideShow;

// The names of the display sizes, by command.
const char* sizeName(UINT id)
{
    // Every id other than small and medium gives "Large", so only the three size commands may be
    // passed. The result must be a name that mfGetThumbnailDisplaySize knows, since that answers 0
    // for others.
    return id == QRVKMACmd::kSizeSmall ? "Small" : id == QRVKMACmd::kSizeMedium ? "Medium" : "Large";
}

// The printer the program prints on: the one chosen in Print Setup, else the system's default.
std::unique_ptr<QPrinter> programPrinter()
{
    // The caller owns the printer and must keep it alive for as long as a dialog or painter uses
    // it. An empty chosen name leaves the printer as Qt constructed it, on the system's default.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const CString chosen = MfGetProgramPrinter();
    if (!chosen.IsEmpty()) {
        printer->setPrinterName(chosen.ToQString());
    }
    return printer;
}

// A page's drawing context as the thumbnail control lays pages out: the printable area in device
// pixels, its origin at the painter's.
CRect printArea(QPrinter& printer)
{
    // The rectangle's offset, which is the page margin, is dropped because a painter on a QPrinter
    // already starts at the printable area's corner. At 600 dpi, a printable area of 8 by 10
    // inches gives CRect(0, 0, 4800, 6000).
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    return CRect(0, 0, area.width(), area.height());
}

// Makes the empty container that mfCollectSelection fills with folder objects for copy and delete.
// Adopt takes over the reference the creation returned, so the smart pointer is its one owner
// here.
CComPtr<IQRVKSFFolderContents> newContents(HWND window)
{
    auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
    contents->Create(nullptr, window);
    return contents;
}

// The clipboard keeps ownership of the data and may replace it when its content changes, so the
// pointer is fetched anew for each use and not stored.
const QMimeData* clipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

// The question answered Yes, then the selection (unexpanded) into selection; false when either fails.
bool confirmedSelection(QRVKMAThumbnailView& view, int question, MCObCollection& selection)
{
    // The selection is collected only after the box has closed with Yes, so it is the one standing
    // at that moment. Any other answer leaves the collection untouched.
    CString text;
    return MfMessageBox(question, text, MB_YESNO | MB_ICONQUESTION) == IDYES &&
           view.mfGetSelectedT_FileCollection(selection, 0);
}

} // namespace

// One switch serves all three codes: each case works out the update rule and stores the action in
// run, and the tail decides which of them is used. Code::Command runs the action without looking
// at enabled, so a caller that needs the rule must ask mfIsCommandEnabled first, as
// mfTrackContextMenu does. The rules are evaluated for every code, so a case must do nothing with
// a lasting effect outside its lambda.
bool QRVKMAThumbnailView::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    const int32_t selected = mfGetCurrentControl().GetSelectedCount();
    const bool thumbnails = m_nMode == kModeThumbnail;
    const bool hasFiles = m_pFiles && m_pFiles->mfGetEntry() > 0;
    bool enabled = false;
    // -1 means the command carries no check mark, and the tail then leaves the mark alone; 0 and 1
    // clear and set it.
    int check = -1;
    // Called before this method returns, so the actions may capture by reference. Variables
    // declared inside a case's own braces are gone by then and must be captured by value, as
    // target, key, descending and special are.
    std::function<void()> run;
    switch (id) {
    case QRVKMACmd::kFileOpen:
        enabled = selected == 1;
        run = [&] { mfStartCompanionProgram(IDS_VIEWERFILE); };
        break;
    case kOpenWithApplication:
        enabled = selected > 0;
        run = [&] { mfExecuteShellVerb("open"); };
        break;
    case kSlideShow: {
        // The records are looked up only when exactly one item is selected, which spares the walk
        // over a large selection at each update. The command is then offered only when that one
        // record is a combination.
        std::vector<QRVKDI_T_File*> records =
            selected == 1 ? mfSelectedRecords() : std::vector<QRVKDI_T_File*>();
        enabled = records.size() == 1 && dynamic_cast<QRVKDI_T_FileVC*>(records[0]);
        run = [&] { mfStartCompanionProgram(IDS_SLIDESHOWFILE); };
        break;
    }
    case QRVKMACmd::kPrintDocument:
        enabled = selected > 0;
        run = [&] { mfExecuteShellVerb("print"); };
        break;
    case QRVKMACmd::kProperty:
        enabled = selected == 1;
        run = [&] { mfShowProperty(); };
        break;
    case QRVKMACmd::kFilePrint:
        enabled = thumbnails;
        run = [&] {
            const std::unique_ptr<QPrinter> printer = programPrinter();
            QPrintDialog dialog(printer.get(), this);
            // mfPrintThumbnails knows pages and a page range but no selection, so the dialog must
            // not offer to print one.
            dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
            dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
            if (dialog.exec() == QDialog::Accepted) {
                const CWaitCursor wait;
                mfPrintThumbnails(*printer);
            }
        };
        break;
    case QRVKMACmd::kFilePrintPreview:
        enabled = thumbnails;
        run = [&] {
            const std::unique_ptr<QPrinter> printer = programPrinter();
            QPrintPreviewDialog preview(printer.get(), this);
            // The preview asks for its pages through this signal, possibly several times while it
            // is open, for instance after a change of paper. Each time the whole run is laid out
            // again on the printer it passes.
            connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                    [this](QPrinter* shown) { mfPrintThumbnails(*shown); });
            preview.exec();
        };
        break;
    case QRVKMACmd::kSizeSmall:
    case QRVKMACmd::kSizeMedium:
    case QRVKMACmd::kSizeLarge:
        enabled = thumbnails;
        // The mark follows the pixel size the control really has, not the name kept in the
        // settings.
        check = mfGetCurrentControl().GetThumbnailSize() == mfGetThumbnailDisplaySize(sizeName(id)) ? 1 : 0;
        run = [&] { mfSetDisplaySize(sizeName(id)); };
        break;
    case QRVKMACmd::kCreateThumbnail:
        enabled = thumbnails && selected > 0;
        run = [&] { mfRecreateThumbnails(); };
        break;
    case QRVKMACmd::kDeleteMarker:
        enabled = selected > 0;
        run = [&] { mfDeleteMarkers(); };
        break;
    case QRVKMACmd::kThumbnailResolution:
        enabled = true;
        run = [&] {
            QRVKEVFolDLG dialog;
            dialog.mfSetDir(mfGetFolderPath().GetString());
            MfQRVKEVDoModal(&dialog);
        };
        break;
    case QRVKMACmd::kAcquire:
        enabled = true;
        run = [&] { mfAcquire(); };
        break;
    case QRVKMACmd::kImportText:
        enabled = selected == 1;
        run = [&] {
            MCObCollection selection;
            if (mfGetSelectedT_FileCollection(selection, 0)) {
                MfImportText(this, &selection, this);
            }
        };
        break;
    case QRVKMACmd::kTextRecognition: {
        // This collection serves the update rule only and ends with the case block, so the action
        // collects a selection of its own when it runs.
        MCObCollection selection;
        enabled = selected == 1 && mfGetSelectedT_FileCollection(selection, 0) &&
                  MfCanRecognizeText(&selection, selected);
        run = [&] {
            MCObCollection records;
            if (mfGetSelectedT_FileCollection(records, 0)) {
                MfRecognizeText(this, &records, this);
            }
        };
        break;
    }
    case QRVKMACmd::kSelectAll:
        enabled = true;
        run = [&] { mfGetCurrentControl().SelectAll(VARIANT_TRUE); };
        break;
    case QRVKMACmd::kViewThumbnail:
    case QRVKMACmd::kViewList: {
        const int target = id == QRVKMACmd::kViewThumbnail ? kModeThumbnail : kModeList;
        enabled = true;
        check = m_nMode == target ? 1 : 0;
        run = [&, target] {
            // Choosing the mode already shown ends here, so neither the settings nor the selection
            // is touched.
            if (m_nMode == target) {
                return;
            }
            // The ids must be read before mfShowMode, because mfGetSelectedsList reads the current
            // control and the switch makes the other one current.
            MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 100, 10);
            mfGetSelectedsList(ids);
            mfShowMode(target, true);
            QRVKEVIF settings;
            // A view without a folder path, such as a search window, keeps its mode in the Env
            // folder's settings.
            const CString folder = mfGetFolderPath().IsEmpty()
                                       ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                                       : mfGetFolderPath();
            settings.mfSet("fold/Folder of Lumi Vane Tressory/FolderViewMode", folder);
            settings.mfWrite("fold/Folder of Lumi Vane Tressory/FolderViewMode",
                             target == kModeThumbnail ? "THUMBNAIL" : "LIST");
            QRVKMAILVControlBase& now = mfGetCurrentControl();
            // The control now shown may still hold a selection from when it was last in use. It is
            // cleared first, so that exactly the carried items end up selected; both controls hold
            // the same items, so the ids are valid in either.
            now.SelectAll(VARIANT_FALSE);
            for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
                now.SelectItem(ids[i].wSpaceId, ids[i].dKey, VARIANT_TRUE);
            }
        };
        break;
    }
    case QRVKMACmd::kSortNameAsc:
    case QRVKMACmd::kSortNameDesc:
    case QRVKMACmd::kSortDateAsc:
    case QRVKMACmd::kSortDateDesc:
    case QRVKMACmd::kSortSizeAsc:
    case QRVKMACmd::kSortSizeDesc: {
        enabled = hasFiles;
        // The keys are those of mfSortItems. For example kSortDateDesc gives key 2 with descending
        // TRUE, and kSortSizeAsc falls through to key 3 with descending FALSE.
        const int key = (id == QRVKMACmd::kSortNameAsc || id == QRVKMACmd::kSortNameDesc)   ? 0
                        : (id == QRVKMACmd::kSortDateAsc || id == QRVKMACmd::kSortDateDesc) ? 2
                                                                                            : 3;
        const BOOL descending = id == QRVKMACmd::kSortNameDesc || id == QRVKMACmd::kSortDateDesc ||
                                id == QRVKMACmd::kSortSizeDesc;
        run = [&, key, descending] { mfSortItems(key, descending); };
        break;
    }
    case QRVKMACmd::kEditCopy:
        enabled = selected > 0;
        run = [&] {
            const CComPtr<IQRVKSFFolderContents> contents = newContents(mfGetSafeHwnd());
            MCObCollection records;
            // A selection that cannot be collected still copies the files collected so far.
            if (!mfCollectSelection(records, contents, 0, 0, 1, 1, 0)) {
                records.mfEmpty();
            }
            MfCopyDocuments(&records, contents, this);
        };
        break;
    case QRVKMACmd::kEditPaste:
    case QRVKMACmd::kPasteSpecial: {
        const bool special = id == QRVKMACmd::kPasteSpecial;
        int32_t effect = 0;
        // The clipboard is examined only for an update. For the other codes the answer is not
        // used, so the examination is spared.
        enabled = code == Code::Update ? mfIsPasteData(clipboardData(), effect, 0, special) != 0 : true;
        run = [&, special] {
            MCObCollection selection;
            if (!mfGetSelectedT_FileCollection(selection, 0)) {
                return;
            }
            // The effect is fixed to 1, a copy, so pasting here never asks for a move. The callee
            // may write another effect back, which is ignored.
            int32_t copy = 1;
            if (special) {
                mfPasteSpecial(&selection, clipboardData(), copy);
            } else {
                mfImportFiles(&selection, clipboardData(), 0, copy);
            }
        };
        break;
    }
    case QRVKMACmd::kEditDelete:
        enabled = selected > 0;
        run = [&] {
            const CComPtr<IQRVKSFFolderContents> contents = newContents(mfGetSafeHwnd());
            MCObCollection records;
            // Unlike copy, delete expands combinations into their members and also takes the list
            // file's folder object, so that a combination goes as a whole. Here a selection that
            // cannot be collected ends the command, where copy goes on with what it has.
            if (!mfCollectSelection(records, contents, 1, 0, 1, 0, 0)) {
                return;
            }
            // Every record's folder is checked before the user is asked, because the records may
            // lie in different folders. One folder that cannot be used cancels the whole deletion
            // before anything is removed.
            for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
                auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
                QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(file->mfGetDirSpace());
                if (!MfCheckFolderUsable(space.get(), 1)) {
                    return;
                }
            }
            if (!MfConfirmDelete()) {
                return;
            }
            const CWaitCursor wait;
            // Must be constructed before the deletion and live past it: the files removed here
            // would otherwise signal this window's own watch. As a local it ends with the action,
            // also when the deletion raises an error.
            const QRVKMAWatchSuspension suspended(m_pSignal.get());
            MfDeleteDocuments(contents, &records, this);
        };
        break;
    case QRVKMACmd::kEditRename:
        enabled = selected == 1;
        run = [&] {
            MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 100, 10);
            mfGetSelectedsList(ids);
            // Only the first selected item is edited. This just opens the label for editing; the
            // new name arrives later in OnEndOfLabelEdit.
            if (ids.mfGetEntry() > 0) {
                mfGetCurrentControl().DoLabelEdit(ids[0].wSpaceId, ids[0].dKey);
            }
        };
        break;
    default:
        // Ids without a case above go on with the same code and ui; that method answers false for
        // an id it does not know either.
        return mfOnOperationCmdMsg(id, code, ui);
    }
    if (code == Code::HasHandler) {
        return true;
    }
    if (code == Code::Update) {
        if (ui) {
            ui->Enable(enabled);
            if (check >= 0) {
                ui->SetCheck(check);
            }
        }
        return true;
    }
    // Errors raised by an action end in the ladder. TRUE therefore means that the command was
    // handled here, not that it succeeded.
    MfCatchLadder([&] { run(); });
    return true;
}

// ---- the commands of their own ----------------------------------------------------------------------

void QRVKMAThumbnailView::mfShowProperty()
{
    MCObCollection selection;
    if (!mfGetSelectedT_FileCollection(selection, 0) || selection.mfGetEntry() == 0) {
        return;
    }
    auto* record = dynamic_cast<QRVKDI_T_File*>(selection[0]);
    if (!record) {
        return;
    }
    QRVKMAControlFolderContainerDlg* bar = MfGetManageFolderDlg();
    if (!bar) {
        CString text;
        MfMessageBox(QRVKMA_IDS_UNSPECIFIEDERROR, text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    MCObCollection folders;
    for (const CString& path : bar->mfGetControlFolderPaths()) {
        // The string stays with the unique_ptr until it is filled, then release hands it to the
        // collection. The collection is a local that outlives the modal dialog reading it.
        auto folder = std::make_unique<MCStringObject>();
        folder->m_str = path;
        folders.mfAdd(folder.release());
    }
    CQRVKMAFPFilePropertyWithVC::MfDoModal(record, 1, &folders);
}

// The control is resized first and the choice stored afterwards. What is stored is the name, not
// the pixel count, because mfGetThumbnailDisplaySize reads the folder's size back as a name.
void QRVKMAThumbnailView::mfSetDisplaySize(const char* name)
{
    mfGetCurrentControl().SetThumbnailSize(static_cast<int16_t>(mfGetThumbnailDisplaySize(name)));
    const CString folder = mfGetFolderPath().IsEmpty()
                               ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                               : mfGetFolderPath();
    QRVKEVIF settings;
    settings.mfSet(QRVKEVKey::ThumbnailViewSize, folder);
    settings.mfWrite(QRVKEVKey::ThumbnailViewSize, name);
}

int QRVKMAThumbnailView::mfPrintThumbnails(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        return 0;
    }
    int printed = 0;
    {
        // The context gives the painter its state back before the painter ends.
        CDC dc(&painter, true, printArea(printer));
        const int pages = m_thumbnail.GetPrintPage(&dc);
        // A range the user gave is kept inside the pages there are.
        const int first = std::max(1, printer.fromPage());
        // Without a range both ends are 0, which gives page 1 to the last. With 5 pages and a
        // range of 2 to 9, first is 2 and last is 5, so 4 pages are printed; a range starting at 7
        // prints none and returns 0.
        const int last = printer.toPage() > 0 ? std::min(pages, printer.toPage()) : pages;
        for (int page = first; page <= last; ++page) {
            // Beginning the painter already opened the first sheet, so a new one is asked for only
            // between pages. Testing printed and not page keeps a range that starts at page 2 from
            // giving a blank sheet first. When no new page can be had, the count so far is
            // returned.
            if (printed > 0 && !printer.newPage()) {
                break;
            }
            m_thumbnail.DoPreparePrintDC(&dc, page);
            m_thumbnail.DoPrint(&dc, page);
            ++printed;
        }
    }
    painter.end();
    return printed;
}

void QRVKMAThumbnailView::mfRecreateThumbnails()
{
    MCObCollection selection;
    if (!confirmedSelection(*this, IDS_RECREATETHUMBNAIL, selection)) {
        return;
    }
    MCObCollection files;
    // The records belong to the view; an owning collection would delete them when this local one
    // ends.
    files.mfSetAutoDelete(0);
    for (MCObIterator it(&selection); !it.mfIsOver(); it.mfNext()) {
        // A combination is itself a file record, so this cast must be tried before the plain one.
        // Its current member stands in for it, and a combination without one is skipped.
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject())) {
            if (QRVKDI_T_File* current = combination->mfGetT_File()) {
                files.mfAdd(current);
            }
        } else if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            files.mfAdd(file);
        }
    }
    const CWaitCursor wait;
    mfCreateThumbnailNow(&files);
}

void QRVKMAThumbnailView::mfDeleteMarkers()
{
    MCObCollection selection;
    if (!confirmedSelection(*this, IDS_DELETEMARKER, selection)) {
        return;
    }
    const CWaitCursor wait;
    for (MCObIterator it(&selection); !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!file) {
            continue;
        }
        QRVKDBTrans trans(file->mfGetDirSpaceObject()->mfGetConnection());
        // The update lock is taken before the record's linked data is loaded, so no other writer
        // can change the markers between the load and the update.
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        file->mfLoadLinkDatas(1);
        // The empty collection is the new set of markers, which is how all the old ones are
        // deleted.
        MCObCollection none;
        file->mfDoUpdateMarkersSQL(&none, -1);
        const std::shared_ptr<MCObCollection> buckets = trans.mfCommitTrans();
        // The broadcast follows the commit, so receivers that read the database find the deletion
        // done. An error at a later record leaves the earlier ones deleted and announced.
        mfDoDBUpdate(buckets.get());
    }
}

void QRVKMAThumbnailView::mfAcquire()
{
    // The null test must come first, as the space is used by the check after it. Without a
    // writable folder the scan is not begun.
    if (!m_pDirSpace || !MfCheckFolderUsable(m_pDirSpace.get(), 1)) {
        return;
    }
    MCObCollection added;
    MfAcquireToFolder(mfGetFolderPath(), this, &added);
    // Records that the scan added are handed on even when there are none, since an empty
    // collection starts no thread.
    mfStartCreateThumbnailThread(&added, mfGetFolderPath());
}

bool QRVKMAThumbnailView::mfIsCommandEnabled(UINT id)
{
    QRVKMACmdUI ui(id);
    // An id that no handler knows makes mfOnCmdMsg return false and so counts as disabled.
    return mfOnCmdMsg(id, Code::Update, &ui) && ui.m_bEnabled;
}

std::unique_ptr<QMenu> QRVKMAThumbnailView::mfMakeContextMenu()
{
    // The main window is the menu's parent when there is one, otherwise the view. The update rules
    // are asked through the callback, so the menu shows the state at the time it is made.
    return MfMakeCommandMenu(MfGetMainWindow() ? MfGetMainWindow() : static_cast<QWidget*>(this),
                             MfGetThumbnailContextMenu(), QRVKMACmd::kFileOpen,
                             [this](UINT id) { return mfIsCommandEnabled(id); });
}

void QRVKMAThumbnailView::mfTrackContextMenu(QPoint screen)
{
    std::unique_ptr<QMenu> menu = mfMakeContextMenu();
    // The window may close while its menu is open (the program's exit, a folder taken away).
    const QPointer<QRVKMAThumbnailView> alive(this);
    // The result is 0 when the menu closes without a choice. While the menu is open events are
    // still handled, so no member may be touched afterwards until alive has been tested.
    const UINT chosen = MfTrackCommandMenu(*menu, screen);
    menu.reset();
    // The rule is asked again: the menu's wait may have changed the selection or the folder.
    if (alive && chosen && mfIsCommandEnabled(chosen)) {
        // A command needs no ui object; that is only for Code::Update.
        mfOnCmdMsg(chosen, Code::Command, nullptr);
    }
}
