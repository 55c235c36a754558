// The folder window's commands that change the documents themselves: turning image files, format
// change, search from the folder, stacking documents into combinations and taking them apart, and
// saving a combination as one real file.
//
// Where the care belongs: a document's file is only ever replaced whole (turned or written in memory
// or a temporary file, then renamed over it), and its records change only once the new file is in
// place, so a failure or a Cancel leaves every file in its old form or its new one. Names typed by
// the user are checked before anything is written.
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "mainapp/views/QRVKMAActualCombinationDlg.h"
#include "mainapp/views/QRVKMATurnAhead.h"
#include "mainapp/views/QRVKMAWatchSuspension.h"

#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "imaging/QRVKIMFormatChangeDlg.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMPdf.h"
#include "mainapp/filing/QRVKMAFilingSupport.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAKnownFolders.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace QRVKMACmd;
using qrvkma_filing::cloneOf;

QRVKDI_T_FileVC* asCombination(CObject* object)
{
    return dynamic_cast<QRVKDI_T_FileVC*>(object);
}

std::pair<int32_t, double> idOf(const QRVKDI_T_File& record)
{
    int32_t id1 = 0;
    double id2 = 0;
    record.mfGetItemId(id1, id2);
    return {id1, id2};
}

// The members of a combination, in list order (a snapshot).
std::vector<QRVKDI_T_File*> membersOf(QRVKDI_T_FileVC& combination)
{
    std::vector<QRVKDI_T_File*> members;
    for (MCObIterator it(combination.mfGetT_Files()); combination.mfGetT_Files() && !it.mfIsOver();
         it.mfNext()) {
        if (auto* member = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            members.push_back(member);
        }
    }
    return members;
}

// Whether a record's file may be turned, converted or combined: an image file that is no PDF.
bool isConvertibleImage(QRVKDI_T_File& record)
{
    return record.mfIsImageDataFile() && !QRVKEVIF::MfIsPDFFile(record.mfGetFileName());
}

int box(int id, UINT flags, const CString& argument = CString())
{
    CString text = MfMALoadString(id);
    if (!argument.IsEmpty()) {
        text = CString::Formatted(text.GetString(), argument.GetString());
    }
    return MfMessageBox(0, text, flags);
}

bool asked(int id, const CString& argument = CString())
{
    return box(id, MB_YESNO | MB_ICONQUESTION, argument) == IDYES;
}

// Moves every member of from into into at into's current position, keeping their order; from's
// list file goes with its last member.
void moveMembers(QRVKDI_T_FileVC& from, QRVKDI_T_FileVC& into)
{
    MCObCollection members;
    members.mfSetAutoDelete(0);
    from.mfRemoveAll(members);
    std::vector<CObject*> taken;
    for (MCObIterator it(&members); !it.mfIsOver(); it.mfNext()) {
        taken.push_back(it.mfGetObject());
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        into.mfAddT_File(static_cast<QRVKDI_T_File*>(*it));
    }
}

// The folder-in-use check of a record's folder, with its message. Taking a combination apart
// rewrites its list file: the folder is checked before the list is written at all.
// A new document made of others (a format change, a save as actual) takes what they were given:
// their keywords, and their comments and searchable texts joined in their order. Read before the
// new document's row is written, which may be where one of them stood.
struct TakenInformation
{
    std::vector<std::unique_ptr<MCObCollection>> keywords;
    CString comment;
    CString text;
};

TakenInformation informationOf(const std::vector<QRVKDI_T_File*>& sources)
{
    TakenInformation taken;
    for (QRVKDI_T_File* source : sources) {
        source->mfLoadLinkDatas(1);
        if (QRVKDI_T_Tag* tag = source->mfGetTag()) {
            taken.comment += tag->m_strTag;
        }
        if (QRVKDI_T_SearchText* searchText = source->mfGetSearchText()) {
            taken.text += searchText->m_strSrchTxt;
        }
        taken.keywords.push_back(std::make_unique<MCObCollection>());
        source->mfGetKeywords(*taken.keywords.back());
    }
    return taken;
}

// The row of the new file name in folder space, made afresh: whatever a row of that name held
// before (a replaced document's, one left by a file that went) is not the new document's. In the
// caller's update-locked transaction.
void newDocumentRow(QRVKDI_T_File& made, WORD space, const CString& name, TakenInformation& taken)
{
    QRVKDI_T_File old(space);
    old.mfSetFileName(name.GetString());
    old.mfDoDeleteFileInfoIfExistSQL();
    old.mfReleaseDirSpace();
    made.mfSetFileName(name.GetString());
    made.mfDoCreateOrLoadFileInfoSQL();
    for (const std::unique_ptr<MCObCollection>& keywords : taken.keywords) {
        made.mfDoInsertKeywordsSQL(keywords.get());
    }
    if (!taken.comment.IsEmpty()) {
        QRVKDI_T_Tag tag(space);
        tag.m_strTag = taken.comment;
        made.mfDoSetTagSQL(&tag);
    }
    if (!taken.text.IsEmpty()) {
        QRVKDI_T_SearchText searchText(space);
        searchText.m_strSrchTxt = taken.text;
        made.mfDoSetSearchTextSQL(&searchText);
    }
}

bool folderUsable(QRVKDI_T_File& record)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(record.mfGetDirSpace());
    return MfCheckFolderUsable(space.get(), 1) != 0;
}

// The progress window of a long command, closed however the command ends. Cancel is seen between
// two files, never inside one.
class Progress
{
public:
    Progress(QWidget* owner, int32_t steps) : m_dialog(MCProgressDlg::MfCreate(owner, 1))
    {
        m_dialog->mfSetMinMax(0, steps);
    }
    ~Progress() { m_dialog->DestroyWindow(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step(const CString& text, int32_t position) { m_dialog->mfSetMessage(text.GetString(), position); }
    bool cancelled() const { return m_dialog->mfIsCancel() != 0; }

private:
    MCProgressDlg* m_dialog;
};

} // namespace

// ---- the command table ------------------------------------------------------------------------------

bool QRVKMAThumbnailView::mfOnOperationCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using V = QRVKMAThumbnailView;
    return MfDispatchCmd<V>(
        this,
        {
            {kRotateRight, &V::OnRotateRight, &V::OnUpdateRotate},
            {kRotateLeft, &V::OnRotateLeft, &V::OnUpdateRotate},
            {kRotate180, &V::OnRotate180, &V::OnUpdateRotate},
            {kFormatChange, &V::OnFormatChange, &V::OnUpdateFormatChange},
            {kSearch, &V::OnSearch, &V::OnUpdateAlways},
            {kStackDocuments, &V::OnStackDocuments, &V::OnUpdateStackDocuments},
            {kUnstackDocument, &V::OnUnstackDocument, &V::OnUpdateUnstackDocument},
            {kUnstackCurrentPage, &V::OnUnstackCurrentPage, &V::OnUpdateUnstackCurrentPage},
            {kSaveAsActual, &V::OnSaveAsActual, &V::OnUpdateSaveAsActual},
        },
        id, code, ui);
}

std::vector<QRVKDI_T_File*> QRVKMAThumbnailView::mfSelectedRecordsOf(BOOL expand)
{
    MCObCollection selected;
    std::vector<QRVKDI_T_File*> records;
    if (!mfGetSelectedT_FileCollection(selected, expand)) {
        return records;
    }
    for (MCObIterator it(&selected); !it.mfIsOver(); it.mfNext()) {
        if (auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            records.push_back(record);
        }
    }
    return records;
}

QRVKDI_T_FileVC* QRVKMAThumbnailView::mfFirstSelectedCombination()
{
    for (QRVKDI_T_File* record : mfSelectedRecordsOf(0)) {
        if (QRVKDI_T_FileVC* combination = asCombination(record)) {
            return combination;
        }
    }
    return nullptr;
}

void QRVKMAThumbnailView::OnUpdateAlways(QRVKMACmdUI& ui)
{
    ui.Enable(true);
}

// ---- rotation -----------------------------------------------------------------------------------------

void QRVKMAThumbnailView::OnUpdateRotate(QRVKMACmdUI& ui)
{
    bool enabled = m_nMode == kModeThumbnail && mfGetCurrentControl().GetSelectedCount() >= 1;
    if (enabled) {
        MCObCollection selected;
        enabled = mfGetSelectedT_FileCollection(selected, 0) && mfIsIncludeImageFile(selected);
    }
    ui.Enable(enabled);
}

void QRVKMAThumbnailView::OnRotateRight()
{
    MfCatchLadder([&] { mfRotateSelected(90); });
}

void QRVKMAThumbnailView::OnRotateLeft()
{
    MfCatchLadder([&] { mfRotateSelected(270); });
}

void QRVKMAThumbnailView::OnRotate180()
{
    MfCatchLadder([&] { mfRotateSelected(180); });
}

QRVKMAThumbnailView::RotatePlan QRVKMAThumbnailView::mfPlanRotation(QRVKDI_T_File& file)
{
    if (!isConvertibleImage(file)) {
        box(QRVKMA_IDS_CANNOTROTATE, MB_OK | MB_ICONWARNING, file.mfGetFileName());
        return RotatePlan::Skip;
    }
    file.mfLoadLinkDatas(1);
    MCObCollection markers;
    file.mfGetMarkers(markers, -1);
    if (markers.mfGetEntry() == 0) {
        return RotatePlan::Turn;
    }
    return asked(QRVKMA_IDS_DELETEMARKER) ? RotatePlan::TurnDroppingMarkers : RotatePlan::Skip;
}

void QRVKMAThumbnailView::mfDoRotation(QRVKDI_T_File& file, RotatePlan plan, ReplacingFile& turned)
{
    QRVKDI_T_File* member = file.mfGetT_File();
    if (!member || plan == RotatePlan::Skip) {
        return;
    }
    // The record's caches (size, date, markers, thumbnail) describe the old file from here on.
    struct Forget
    {
        QRVKDI_T_File* record;
        ~Forget() { record->mfUnloadLinkDatas(); }
    } forget{member};
    if (plan == RotatePlan::Turn) {
        QRVKIMImage::MfCommitReplacement(turned);
        return;
    }
    // The markers are dropped in the transaction that commits only after the turned file has
    // replaced the old one: a failed write rolls the deletion back.
    QRVKDBTrans trans(member->mfGetDirSpaceObject()->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    MCObCollection none;
    member->mfDoUpdateMarkersSQL(&none, -1);
    QRVKIMImage::MfCommitReplacement(turned);
    trans.mfCommitTrans();
}

BOOL QRVKMAThumbnailView::mfRotateFile(QRVKDI_T_File* file, int32_t angle)
{
    if (!file) {
        return 0;
    }
    const RotatePlan plan = mfPlanRotation(*file);
    if (plan == RotatePlan::Skip) {
        return 0;
    }
    if (QRVKDI_T_File* member = file->mfGetT_File()) {
        // Turned into a synced temporary file first: a page that cannot be read or written changes
        // neither file nor markers.
        const CString path = member->mfGetFullPath();
        const std::unique_ptr<ReplacingFile> turned =
            QRVKIMImage::MfWriteReplacement(path, QRVKIMImage::MfRotateFileData(path, angle));
        mfDoRotation(*file, plan, *turned);
    }
    return 1;
}

BOOL QRVKMAThumbnailView::mfRotateSelected(int32_t angle)
{
    const std::vector<QRVKDI_T_File*> selected = mfSelectedRecordsOf(0);
    if (selected.empty()) {
        return 0;
    }
    // Each folder is checked once, before anything turns (a search window shows several).
    std::set<WORD> checked;
    for (QRVKDI_T_File* record : selected) {
        if (checked.insert(record->mfGetDirSpace()).second && !folderUsable(*record)) {
            return 0;
        }
    }
    // Every question is asked before the first file turns, so the long run needs nobody.
    std::vector<std::pair<QRVKDI_T_File*, RotatePlan>> plans;
    for (QRVKDI_T_File* record : selected) {
        const RotatePlan plan = mfPlanRotation(*record);
        if (plan != RotatePlan::Skip && record->mfGetT_File()) {
            plans.emplace_back(record, plan);
        }
    }
    if (plans.empty()) {
        return 1;
    }
    const CWaitCursor wait;
    const QRVKMAWatchSuspension suspended(m_pSignal.get());
    // The pages are turned ahead on workers, each into a synced temporary file: a page that cannot
    // be read or written changes neither its file nor its markers. Here each file is renamed over
    // its old one in selection order, Cancel seen between two; when the run ends the folder is
    // synced once, and only then do the markers go (one transaction with the thumbnails). A plain
    // file's thumbnail comes from its turned page when that is what the file reads back.
    std::vector<QRVKMATurnAhead::Job> jobs;
    std::vector<int32_t> sides;
    std::map<WORD, int32_t> folderSides;
    for (const auto& [record, plan] : plans) {
        int32_t side = 0;
        if (!dynamic_cast<QRVKDI_T_FileVC*>(record)) {
            const auto [known, fresh] = folderSides.try_emplace(record->mfGetDirSpace(), 0);
            if (fresh) {
                CString folder;
                record->mfGetDirSpaceObject()->mfGetDir(folder);
                known->second = QRVKCTCreateThumbnailThread::MfGetFolderThumbnailSize(folder);
            }
            side = known->second;
        }
        jobs.push_back({record->mfGetT_File()->mfGetFullPath(), angle, side});
        sides.push_back(side);
    }
    std::vector<ThumbnailNow> rotated;
    bool cancelled = false;
    {
        const CString text = MfQRVKIMGetString(QRVKIM_IDS_ROTATION);
        Progress progress(this, static_cast<int32_t>(plans.size()));
        progress.step(text, 0);
        int32_t done = 0;
        try {
            QRVKMATurnAhead ahead(std::move(jobs));
            for (const auto& [record, plan] : plans) {
                QRVKMATurnAhead::Turned turned = ahead.mfTakeNext();
                QRVKDI_T_File* member = record->mfGetT_File();
                QRVKIMImage::MfCommitReplacement(*turned.file, false);
                ahead.mfLetGo(std::move(turned.old));
                // The record's caches (size, date, markers, thumbnail) describe the old file.
                member->mfUnloadLinkDatas();
                rotated.push_back({record, std::move(turned.thumbnail), sides[rotated.size()],
                                   plan == RotatePlan::TurnDroppingMarkers ? member : nullptr});
                progress.step(text, ++done);
                if (progress.cancelled()) {
                    cancelled = done < static_cast<int32_t>(plans.size());
                    break;
                }
            }
        } catch (...) {
            // What turned before the failure shows turned, without the markers asked away.
            mfEndTurnedRun(rotated);
            throw;
        }
    }
    mfEndTurnedRun(rotated);
    if (cancelled) {
        throw MCException_UserCancel();
    }
    return 1;
}

void QRVKMAThumbnailView::mfEndTurnedRun(std::vector<ThumbnailNow>& turned)
{
    std::exception_ptr failure;
    std::map<WORD, bool> durable;
    for (const ThumbnailNow& file : turned) {
        QRVKDI_T_File* member = file.record->mfGetT_File();
        const auto [folder, fresh] = durable.try_emplace(member->mfGetDirSpace(), false);
        if (!fresh) {
            continue;
        }
        try {
            QRVKIMImage::MfSyncFolderOf(member->mfGetFullPath());
            folder->second = true;
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    for (ThumbnailNow& file : turned) {
        if (file.dropMarkers && !durable[file.dropMarkers->mfGetDirSpace()]) {
            file.dropMarkers = nullptr;
        }
    }
    mfCreateThumbnailsNow(turned);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- format change ------------------------------------------------------------------------------------

void QRVKMAThumbnailView::OnUpdateFormatChange(QRVKMACmdUI& ui)
{
    ui.Enable(mfGetCurrentControl().GetSelectedCount() == 1);
}

void QRVKMAThumbnailView::OnFormatChange()
{
    MfCatchLadder([&] {
        const std::vector<QRVKDI_T_File*> selected = mfSelectedRecordsOf(0);
        if (selected.empty() || !m_pDirSpace) {
            return;
        }
        const CWaitCursor wait;
        std::vector<std::unique_ptr<QRVKDI_T_File>> sources;
        if (QRVKDI_T_FileVC* combination = asCombination(selected.front())) {
            int unconvertible = 0;
            for (QRVKDI_T_File* member : membersOf(*combination)) {
                if (isConvertibleImage(*member)) {
                    sources.push_back(cloneOf(*member));
                } else {
                    ++unconvertible;
                }
            }
            if (sources.empty()) {
                box(QRVKMA_IDS_NOIMAGEFILE, MB_OK | MB_ICONWARNING);
                return;
            }
            if (unconvertible > 0 && !asked(QRVKMA_IDS_CONVERTSOME)) {
                return;
            }
        } else {
            if (!selected.front()->mfIsImageDataFile()) {
                box(QRVKMA_IDS_NOIMAGEFILE, MB_OK | MB_ICONWARNING);
                return;
            }
            sources.push_back(cloneOf(*selected.front()));
        }
        MCObCollection paths;
        for (const std::unique_ptr<QRVKDI_T_File>& source : sources) {
            if (!folderUsable(*source)) {
                return;
            }
            auto path = std::make_unique<MCStringObject>();
            path->m_str = source->mfGetFullPath();
            paths.mfAdd(path.release());
        }

        QRVKIMFormatChangeDlg dialog(this);
        dialog.mfSetup(&paths);
        int result = 0;
        {
            const QRVKMAWatchSuspension suspended(m_pSignal.get());
            result = MfQRVKIMDoModal(&dialog);
        }
        // A Cancel in the middle of the run still files what was written: each new file is whole.
        if (result != IDOK && !dialog.m_bCanceled) {
            return;
        }
        // Each new file is its source in another format: it takes the source's keywords, comment
        // and text. The dialog lists one file per source in their order, unless an earlier OK that
        // failed left files of its own before them: then a file goes by the name it was made from.
        std::vector<const MCStringObject*> saved;
        for (MCObIterator it(&dialog.m_colSaved); !it.mfIsOver(); it.mfNext()) {
            if (const auto* path = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
                saved.push_back(path);
            }
        }
        const auto sourceOf = [&](std::size_t n) -> QRVKDI_T_File* {
            if (saved.size() == sources.size()) {
                return sources[n].get();
            }
            const CString name = MfPathGetFileName(saved[n]->m_str);
            const CString stem = name.Left(name.GetLength() - MfPathGetExt(name).GetLength());
            for (const std::unique_ptr<QRVKDI_T_File>& source : sources) {
                const CString from = source->mfGetFileName();
                const CString base = from.Left(from.GetLength() - MfPathGetExt(from).GetLength());
                const std::string number = stem.Mid(base.GetLength() + 1).str();
                const bool numbered =
                    stem.Left(base.GetLength() + 1) == base + "." && !number.empty() &&
                    std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (stem == base || numbered) {
                    return source.get();
                }
            }
            return nullptr;
        };
        std::vector<TakenInformation> information;
        for (std::size_t n = 0; n < saved.size(); ++n) {
            QRVKDI_T_File* source = sourceOf(n);
            information.push_back(source ? informationOf({source}) : TakenInformation{});
        }
        MCObCollection made;
        std::shared_ptr<MCObCollection> buckets;
        {
            QRVKDBTrans trans(m_pDirSpace->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            for (std::size_t n = 0; n < saved.size(); ++n) {
                auto record = std::make_unique<QRVKDI_T_File>(m_pDirSpace->mfGetId());
                newDocumentRow(*record, m_pDirSpace->mfGetId(), MfPathGetFileName(saved[n]->m_str),
                               information[n]);
                made.mfAdd(record.release());
            }
            buckets = trans.mfCommitTrans();
        }
        if (made.mfGetEntry() >= 2) {
            QRVKDI_T_FileVC combination(m_pDirSpace->mfGetId());
            std::vector<QRVKDI_T_File*> records;
            for (MCObIterator it(&made); !it.mfIsOver(); it.mfNext()) {
                records.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject()));
            }
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                combination.mfAddT_File(cloneOf(**it).release());
            }
            combination.mfSaveSetting();
        }
        mfDoDBUpdate(buckets.get());
        mfStartCreateThumbnailThread(&made, m_strFolderPath);
        if (result != IDOK) {
            throw MCException_UserCancel();
        }
    });
}

// ---- search ---------------------------------------------------------------------------------------------

void QRVKMAThumbnailView::OnSearch()
{
    MfCatchLadder([&] {
        if (!m_pDirSpace) {
            return;
        }
        QWidget* main = MfGetMainWindow();
        if (main) {
            main->setFocus();
        }
        MCArrayDWORD spaces(std::make_unique<MCBigMemory>(0), 100, 100);
        spaces.mfAdd(m_pDirSpace->mfGetId());
        QRVKMASearchDialog dialog(main);
        dialog.mfSetup(MfGetSearchRuleFolder(), &spaces);
        if (MfQRVKMASRDoModal(&dialog) == 1) {
            MfOpenSearchResultWindow(dialog.mfGetSearchResults());
        }
    });
}

// ---- stacking -------------------------------------------------------------------------------------------

void QRVKMAThumbnailView::OnUpdateStackDocuments(QRVKMACmdUI& ui)
{
    ui.Enable(mfGetCurrentControl().GetSelectedCount() >= 2);
}

void QRVKMAThumbnailView::OnUpdateUnstackDocument(QRVKMACmdUI& ui)
{
    const std::vector<QRVKDI_T_File*> selected = mfGetCurrentControl().GetSelectedCount() == 1
                                                     ? mfSelectedRecordsOf(0)
                                                     : std::vector<QRVKDI_T_File*>();
    ui.Enable(selected.size() == 1 && asCombination(selected.front()));
}

void QRVKMAThumbnailView::OnUpdateUnstackCurrentPage(QRVKMACmdUI& ui)
{
    if (m_nMode != kModeThumbnail) {
        ui.Enable(false);
        return;
    }
    OnUpdateUnstackDocument(ui);
}

void QRVKMAThumbnailView::OnStackDocuments()
{
    MfCatchLadder([&] {
        const std::vector<QRVKDI_T_File*> selected = mfSelectedRecordsOf(0);
        if (selected.empty()) {
            return;
        }
        const CWaitCursor wait;
        QRVKDI_T_File* stack = selected.front();
        for (size_t i = 1; i < selected.size() && stack; ++i) {
            stack = mfStackFile(selected[i], stack);
        }
    });
}

QRVKDI_T_File* QRVKMAThumbnailView::mfStackFile(QRVKDI_T_File* target, QRVKDI_T_File* moved)
{
    if (!moved || !m_pFiles) {
        return nullptr;
    }
    if (!folderUsable(*moved)) {
        return nullptr;
    }
    const auto [movedId1, movedId2] = idOf(*moved);
    QRVKDI_T_File* item = mfGetItem(movedId1, movedId2);
    // A document stacked onto itself would leave nothing to show.
    if (!target || !item || item == target) {
        return nullptr;
    }
    const auto [targetId1, targetId2] = idOf(*target);
    QRVKDI_T_FileVC* itemCombination = asCombination(item);

    if (QRVKDI_T_FileVC* combination = asCombination(target)) {
        combination->mfPreCheckSave();
        m_pFiles->mfRemove(item, 0);
        int32_t shown = 0;
        if (!itemCombination) {
            combination->mfAddT_File(item);
            shown = combination->mfGetCurrentImage();
        } else {
            const std::unique_ptr<QRVKDI_T_FileVC> gone(itemCombination);
            shown = combination->mfGetCurrentImage() - 1 + itemCombination->mfGetCurrentImage();
            moveMembers(*itemCombination, *combination);
        }
        for (QRVKMAILVControlBase* control : {&mfGetCurrentControl(), &mfGetOtherControl()}) {
            control->SetItemPropertys(targetId1, targetId2, combination->mfGetImageCount(), shown);
            control->RefreshItem(targetId1, targetId2);
            control->DeleteItem(movedId1, movedId2);
            control->SelectAll(VARIANT_FALSE);
            control->SelectItem(targetId1, targetId2, VARIANT_TRUE);
        }
        return combination;
    }

    auto made =
        std::make_unique<QRVKDI_T_FileVC>(m_pDirSpace ? m_pDirSpace->mfGetId() : target->mfGetDirSpace());
    {
        std::unique_ptr<QRVKDI_T_File> first = cloneOf(*target);
        first->mfUnloadLinkDatas();
        made->mfAddT_File(first.release());
    }
    int32_t shown = 1;
    if (!itemCombination) {
        std::unique_ptr<QRVKDI_T_File> second = cloneOf(*item);
        second->mfUnloadLinkDatas();
        made->mfAddT_File(second.release());
        shown = made->mfGetCurrentImage();
    } else {
        shown = itemCombination->mfGetCurrentImage();
        moveMembers(*itemCombination, *made);
    }
    made->mfPreCheckSave();
    m_pFiles->mfRemove(target, 1);
    m_pFiles->mfRemove(item, 1);
    made->mfSaveSetting();
    QRVKDI_T_FileVC* combination = made.release();
    m_pFiles->mfAdd(combination);
    const auto [newId1, newId2] = idOf(*combination);
    for (QRVKMAILVControlBase* control : {&mfGetCurrentControl(), &mfGetOtherControl()}) {
        control->ReplaceItem(targetId1, targetId2, newId1, newId2, combination->mfGetImageCount(), shown);
        control->DeleteItem(movedId1, movedId2);
        control->SelectAll(VARIANT_FALSE);
        control->SelectItem(newId1, newId2, VARIANT_TRUE);
    }
    return combination;
}

QRVKDI_T_FileVC* QRVKMAThumbnailView::mfCombinationToUnstack()
{
    QRVKDI_T_FileVC* combination = mfFirstSelectedCombination();
    if (!combination || !folderUsable(*combination)) {
        return nullptr;
    }
    combination->mfPreCheckSave();
    return combination;
}

void QRVKMAThumbnailView::OnUnstackDocument()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        if (QRVKDI_T_FileVC* combination = mfCombinationToUnstack()) {
            mfUnstackItem(combination);
        }
    });
}

void QRVKMAThumbnailView::OnUnstackCurrentPage()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        QRVKDI_T_FileVC* combination = mfCombinationToUnstack();
        if (!combination) {
            return;
        }
        if (combination->mfGetImageCount() < 3) {
            mfUnstackItem(combination);
            return;
        }
        QRVKDI_T_File* member = combination->mfRemoveT_File(combination->mfGetCurrentImage());
        if (!member) {
            return;
        }
        m_pFiles->mfAdd(member);
        const auto [vcId1, vcId2] = idOf(*combination);
        const auto [id1, id2] = idOf(*member);
        for (QRVKMAILVControlBase* control : {&mfGetCurrentControl(), &mfGetOtherControl()}) {
            control->AddItemAfter(id1, id2, 1, 1, vcId1, vcId2);
            control->SelectAll(VARIANT_FALSE);
            control->SelectItem(id1, id2, VARIANT_TRUE);
        }
        for (QRVKMAILVControlBase* control : {&mfGetCurrentControl(), &mfGetOtherControl()}) {
            control->SetItemPropertys(vcId1, vcId2, combination->mfGetImageCount(),
                                      combination->mfGetCurrentImage());
        }
    });
}

// ---- save as actual combination ---------------------------------------------------------------------

void QRVKMAThumbnailView::OnUpdateSaveAsActual(QRVKMACmdUI& ui)
{
    OnUpdateUnstackDocument(ui);
}

void QRVKMAThumbnailView::OnSaveAsActual()
{
    MfCatchLadder([&] {
        if (!m_pDirSpace) {
            return;
        }
        const CWaitCursor wait;
        std::vector<std::unique_ptr<QRVKDI_T_File>> sources;
        bool skipped = false;
        for (QRVKDI_T_File* record : mfSelectedRecordsOf(1)) {
            if (!folderUsable(*record)) {
                return;
            }
            if (!isConvertibleImage(*record)) {
                skipped = true;
                continue;
            }
            sources.push_back(cloneOf(*record));
            record->mfLoadLinkDatas(1);
            MCObCollection markers;
            record->mfGetMarkers(markers, -1);
            if (markers.mfGetEntry() > 0 && !asked(QRVKMA_IDS_ACTUALMARKERLOST)) {
                return;
            }
        }
        if (skipped && !asked(QRVKMA_IDS_ACTUALIMAGEONLY)) {
            return;
        }
        if (sources.empty()) {
            box(QRVKMA_IDS_NOIMAGEFILE, MB_OK | MB_ICONWARNING);
            return;
        }
        QRVKMAActualCombinationDlg dialog(MfGetMainWindow());
        dialog.mfSetFolder(m_strFolderPath.GetString());
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        const bool pdf = dialog.m_nType == QRVKMAActualCombinationDlg::kTypePdf;
        const CString fileName =
            MfPathAddExt(dialog.m_strFileName, MfMALoadString(pdf ? QRVKMA_IDS_EXT_PDF : QRVKMA_IDS_EXT_TIF));
        // Refused here too: the name must not lead out of the folder, whoever typed it.
        const CString target = MfPathAddName(m_strFolderPath, fileName.str());
        const bool replacing = QFileInfo::exists(target.ToQString());
        if (replacing && !asked(QRVKMA_IDS_ALREADYEXISTS, fileName)) {
            return;
        }
        {
            // The old target is replaced only by the whole new file: until then it stays as it was.
            const QRVKMAWatchSuspension suspended(m_pSignal.get());
            if (pdf) {
                QRVKIMPdf writer;
                writer.mfSetCancellable(1);
                for (const std::unique_ptr<QRVKDI_T_File>& source : sources) {
                    writer.mfAddFile(source->mfGetFullPath().GetString());
                }
                writer.mfCreate(target.GetString(), dialog.m_nCompression);
            } else {
                MCObCollection paths;
                for (const std::unique_ptr<QRVKDI_T_File>& source : sources) {
                    auto path = std::make_unique<MCStringObject>();
                    path->m_str = source->mfGetFullPath();
                    paths.mfAdd(path.release());
                }
                QRVKIMImage::MfCreateMultipageTiff(target.GetString(), &paths, 1);
            }
        }

        // The document that stood under this name goes with its file: its keywords, comment,
        // markers and text are none of the new one's.
        std::vector<QRVKDI_T_File*> from;
        for (const std::unique_ptr<QRVKDI_T_File>& source : sources) {
            from.push_back(source.get());
        }
        TakenInformation information = informationOf(from);
        QRVKDI_T_File made(m_pDirSpace->mfGetId());
        std::shared_ptr<MCObCollection> buckets;
        {
            QRVKDBTrans trans(m_pDirSpace->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            newDocumentRow(made, m_pDirSpace->mfGetId(), fileName, information);
            buckets = trans.mfCommitTrans();
        }
        mfDoDBUpdate(buckets.get());
        MCObCollection fresh;
        fresh.mfSetAutoDelete(0);
        fresh.mfAdd(&made);
        // A replaced document's stored thumbnail shows the old file: it is made again at once.
        if (replacing) {
            mfCreateThumbnailNow(&fresh);
            return;
        }
        mfStartCreateThumbnailThread(&fresh, m_strFolderPath);
    });
}
