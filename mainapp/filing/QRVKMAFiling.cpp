#include "mainapp/filing/QRVKMAFiling.h"

#include "mainapp/filing/QRVKMAFilingSupport.h"

#include "COMDLL/MCLookScope.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "platform/com/CComPtr.h"
#include "platform/com/OleInput.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/PostedMessage.h"
#include "platform/win/ShellFileDrop.h"
#include "platform/win/StepPoint.h"
#include "store/QRVKDIDeleteAhead.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIKeyedRecords.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDIReadAhead.h"
#include "store/QRVKDIRowBatch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QElapsedTimer>
#include <QMimeData>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

using namespace qrvkma_filing;

// A name in the progress window stays at least this long before the next one is drawn.
constexpr qint64 kProgressNameMs = 50;

CString folderOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash <= 0 ? CString("/") : path.Left(slash);
}

bool samePath(const CString& a, const CString& b)
{
    return QRVKDIDirSpace::MfNormalizeDirPath(a) == QRVKDIDirSpace::MfNormalizeDirPath(b);
}

// A folder the store manages: one with its database. Other folders get no space of ours, so that no
// control file is ever left in a folder of the user's that the system does not manage.
bool isManagedFolder(const CString& folder)
{
    return MfIsExistFile(MfPathAdd(folder, QRVKDIDirSpace::kDatabaseFileName)) != 0;
}

bool sourceFolderUsable(const CString& folder)
{
    if (!isManagedFolder(folder)) {
        return true;
    }
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.GetString());
    return MfCheckFolderUsable(space.get(), true) != 0;
}

QRVKDI_T_FileVC* asCombination(CObject* record)
{
    return dynamic_cast<QRVKDI_T_FileVC*>(record);
}

// The plain file records a walk reaches, a combination's members in its place.
void collectFiles(MCObCollection* records, std::vector<QRVKDI_T_File*>& files,
                  std::vector<QRVKDI_T_FileVC*>& combinations, bool& complete)
{
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        CObject* object = it.mfGetObject();
        if (QRVKDI_T_FileVC* combination = asCombination(object)) {
            if (!combination->mfGetT_Files()) {
                complete = false;
                return;
            }
            collectFiles(combination->mfGetT_Files(), files, combinations, complete);
            combinations.push_back(combination);
        } else if (auto* file = dynamic_cast<QRVKDI_T_File*>(object)) {
            files.push_back(file);
        }
    }
}

// What a move already did for a document before its file moved: its information is in the
// destination under this name.
using PastedAhead = std::map<CString, QRVKDI_T_File*>;

// The pastes of the documents put ahead, in the order of their names.
std::vector<QRVKDI_T_File::Pasted> pastesOf(const PastedAhead& pastedAhead)
{
    std::vector<QRVKDI_T_File::Pasted> pastes;
    for (const auto& [name, file] : pastedAhead) {
        pastes.push_back({file, name});
    }
    return pastes;
}

std::set<double> keysOf(const std::vector<QRVKDI_T_File*>& files)
{
    std::set<double> keys;
    for (const QRVKDI_T_File* file : files) {
        keys.insert(file->m_dblId);
    }
    return keys;
}

// ahead, when given, is the delete of the rows of the documents put ahead, from their one source
// folder, running since before their files moved.
// The list files a move wrote in the destination for its combinations before their members left.
using ListsAhead = std::map<QRVKDI_T_FileVC*, CString>;

BOOL applyTransfer(int kind, WORD destSpace, MCObCollection* records, IQRVKSFFolderContents* contents,
                   MCObCollection* destRecords, QRVKDINotify* notifier, Buckets& buckets,
                   const PastedAhead& pastedAhead, QRVKDIDeleteAhead* ahead,
                   const ListsAhead& listsAhead = {})
{
    std::vector<QRVKDI_T_File*> files;
    std::vector<QRVKDI_T_FileVC*> combinations;
    bool complete = true;
    collectFiles(records, files, combinations, complete);
    if (!complete) {
        return false;
    }
    // A delete collects the members of a combination beside the combination: each document once.
    std::set<std::pair<WORD, double>> seen;
    std::erase_if(files, [&](QRVKDI_T_File* file) {
        return !seen.insert({file->mfGetDirSpace(), file->m_dblId}).second;
    });

    // Each pasted or deleted item by the path it came from: looked up once per record instead of
    // comparing every record with every item.
    std::unordered_map<std::string, CComPtr<IQRVKSFFolder>> junctions;
    {
        // The items of one folder ask after it each: it is looked at once for all.
        const MCLookScope looks;
        forEachItem(contents, [&](IDispatch* item) {
            const CString from = pathOf(item, SFADDR_FORFILESYS);
            if (!from.IsEmpty()) {
                junctions.emplace(from.str(), lastJunctionOf(item));
            }
        });
    }

    MCProgressDlg* progress = MCProgressDlg::MfCreate(MfGetMainWindow(), false);
    progress->mfSetMinMax(0, static_cast<int32_t>(files.size()));
    struct CloseAtEnd
    {
        MCProgressDlg* dialog;
        ~CloseAtEnd() { dialog->DestroyWindow(); }
    } closeAtEnd{progress};

    struct Arrived
    {
        QRVKDI_T_File* record;
        CString from;
        CString name; // its name at the destination
    };
    std::vector<Arrived> arrived;
    // A delete's documents whose items went: their rows go if their files are gone.
    std::vector<std::pair<QRVKDI_T_File*, CString>> removed;
    int32_t number = 0;
    // The dialog draws every new name it is given, which costs more than this loop's work on many
    // files: it is given the first name, then one at most every kProgressNameMs, and the last one.
    QElapsedTimer named;
    const int32_t total = static_cast<int32_t>(files.size());
    {
        // As above, for the folder the junctions lie in.
        const MCLookScope looks;
        for (QRVKDI_T_File* file : files) {
            ++number;
            const CString from = file->mfGetFullPath();
            file->mfReleaseDirSpace();
            const auto found = junctions.find(from.str());
            if (found != junctions.end()) {
                const CString to = found->second ? pathOf(found->second, SFADDR_FORFILESYS) : CString();
                if (kind == QRVKMA_TRANSFER_DELETE) {
                    if (to.IsEmpty()) {
                        removed.emplace_back(file, from);
                    }
                } else if (!to.IsEmpty()) {
                    arrived.push_back({file, from, MfPathGetFileName(to)});
                }
            }
            if (!named.isValid() || named.elapsed() >= kProgressNameMs || number == total) {
                named.start();
                progress->mfSetMessage(file->mfGetFileName().GetString(), number);
            }
        }
    }

    if (kind == QRVKMA_TRANSFER_DELETE) {
        std::map<WORD, std::vector<QRVKDI_T_File*>> bySpace;
        for (const auto& [file, from] : goneOf(removed, [](const auto& one) { return one.second; })) {
            bySpace[file->mfGetDirSpace()].push_back(file);
        }
        for (auto& [space, inSpace] : bySpace) {
            lockedWrite(space, buckets, [&] { QRVKDI_T_File::MfDoDeleteAllSQL(inSpace); });
        }
    } else {
        // The destination first: each arrived document takes its information there, unless the move
        // put it there ahead under that very name; what was put ahead for a document that did not
        // arrive under it goes again, unless a file of the name is there.
        std::set<CString> confirmed;
        std::vector<QRVKDI_T_File::Pasted> pastes;
        for (const Arrived& one : arrived) {
            const auto put = pastedAhead.find(one.name);
            if (put != pastedAhead.end() && put->second == one.record) {
                confirmed.insert(one.name);
                continue;
            }
            pastes.push_back({one.record, one.name});
        }
        std::vector<CString> unconfirmed;
        for (const auto& [name, record] : pastedAhead) {
            if (!confirmed.count(name)) {
                unconfirmed.push_back(name);
            }
        }
        if (!pastes.empty() || !unconfirmed.empty()) {
            if (ahead) {
                ahead->mfCancel(); // see QRVKDIDeleteAhead: no other writer lock while it holds one
            }
            lockedWrite(destSpace, buckets, [&] {
                QRVKDI_T_File::MfExDoPasteFilesInfoSQL(destSpace, destRecords, pastes);
                QRVKDIDirSpacePtr destination = QRVKDIDirSpace::MfGetDirSpace(destSpace);
                for (const CString& name : unconfirmed) {
                    CString path;
                    destination->mfGetFullPathName(name.GetString(), path);
                    if (isGone(path)) {
                        QRVKDI_T_File stale(destSpace);
                        stale.mfSetFileName(name.GetString());
                        stale.mfDoDeleteFileInfoIfExistSQL();
                        stale.mfReleaseDirSpace();
                    }
                }
            });
            MfPassStep("filing.destination-written");
        }
        // Then the sources of a move: only the rows of files that have left their folder. The delete
        // ahead stands for a folder's delete when it deleted exactly those rows.
        if (kind == QRVKMA_TRANSFER_MOVE) {
            MfPassStep("filing.before-source-rows");
            std::vector<const Arrived*> moved;
            for (const Arrived& one : arrived) {
                if (one.record->mfGetDirSpace() != destSpace) {
                    moved.push_back(&one);
                }
            }
            std::map<WORD, std::vector<QRVKDI_T_File*>> bySpace;
            for (const Arrived* one : goneOf(moved, [](const Arrived* one) { return one->from; })) {
                bySpace[one->record->mfGetDirSpace()].push_back(one->record);
            }
            for (auto& [space, inSpace] : bySpace) {
                if (ahead && space == ahead->mfGetDirSpace() && keysOf(inSpace) == ahead->mfGetKeys()) {
                    if (const std::shared_ptr<MCObCollection> committed = ahead->mfCommit()) {
                        buckets.mfAppend(committed.get());
                        continue;
                    }
                }
                if (ahead) {
                    ahead->mfCancel();
                }
                lockedWrite(space, buckets, [&] { QRVKDI_T_File::MfDoDeleteAllSQL(inSpace); });
            }
            MfPassStep("filing.after-source-rows");
        }
        if (ahead) {
            ahead->mfCancel(); // unless committed above, its rows stay where they are
        }
        // The members now go by their names at the destination, and each combination gets a list
        // file of its own there.
        for (const Arrived& one : arrived) {
            one.record->mfSetFileName(one.name.GetString());
        }
        for (QRVKDI_T_FileVC* combination : combinations) {
            combination->mfSetDirSpace(destSpace);
            const auto written = listsAhead.find(combination);
            combination->mfVCSetFileName(written == listsAhead.end() ? "" : written->second.GetString());
            combination->mfSaveSetting();
            combination->mfReleaseDirSpace();
        }
    }
    buckets.mfBroadcast(notifier);
    return true;
}

// The delete ahead of the rows of the documents put ahead, when they all come from one folder and
// this thread reads that folder in no transaction of its own (the delete's commit would wait for
// it to end).
std::unique_ptr<QRVKDIDeleteAhead> deleteAheadOf(const PastedAhead& pastedAhead)
{
    std::vector<QRVKDI_T_File*> files;
    for (const auto& [name, file] : pastedAhead) {
        if (!files.empty() && file->mfGetDirSpace() != files.front()->mfGetDirSpace()) {
            return nullptr;
        }
        files.push_back(file);
    }
    if (files.empty()) {
        return nullptr;
    }
    {
        const QRVKDIDirSpacePtr source = QRVKDIDirSpace::MfGetDirSpace(files.front()->mfGetDirSpace());
        if (source->mfGetConnection()->mfInTrans()) {
            return nullptr;
        }
    }
    return std::make_unique<QRVKDIDeleteAhead>(files);
}

} // namespace

namespace {

// The checks and the question of a file operation: the options of the paste, or none when it is
// refused. moveConfirmed, when given, is called once a move is confirmed, before the checks of its
// paths.
std::optional<int32_t> confirmPaste(IDispatch* destination, COleDataObject* data, int32_t dropEffect,
                                    const std::function<void()>& moveConfirmed = {})
{
    const QMimeData* mime = data ? data->GetMimeData() : nullptr;
    const std::vector<CString> paths = mime ? MfGetFileDropPaths(*mime) : std::vector<CString>();
    if (paths.empty()) {
        return std::nullopt;
    }
    const CString target = pathOf(destination, SFADDR_FORFILESYS);
    if (target.IsEmpty()) {
        return std::nullopt;
    }
    {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(target.GetString());
        if (!MfCheckFolderUsable(space.get(), true)) {
            return std::nullopt;
        }
    }
    const bool move = (dropEffect & DROPEFFECT_MOVE) != 0 && (dropEffect & DROPEFFECT_COPY) == 0;
    if (move) {
        CString question;
        if (MfMessageBox(QRVKMA_IDS_CONFIRMMOVE, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return std::nullopt;
        }
        if (moveConfirmed) {
            moveConfirmed();
        }
    }
    bool sameFolder = false;
    // Each source folder is asked once, however many of its files come.
    std::set<CString> usableFolders;
    // Every path is examined: a file of the destination folder among them must not keep the others
    // from their checks.
    for (const CString& path : paths) {
        const CString folder = folderOf(path);
        if (move) {
            if (MfIsDirectory(path) && !QRVKDIDirSpace::MfIsRemoveDir(path.GetString(), 0)) {
                CString text;
                text.Format(MfMALoadString(QRVKMA_IDS_CANNOTMOVE).GetString(), path.GetString());
                MfMessageBox(0, text, MB_OK | MB_ICONINFORMATION);
                return std::nullopt;
            }
            if (!usableFolders.count(folder)) {
                if (!sourceFolderUsable(folder)) {
                    return std::nullopt;
                }
                usableFolders.insert(folder);
            }
        }
        if ((dropEffect & DROPEFFECT_COPY) && samePath(folder, target)) {
            sameFolder = true;
        }
    }
    return (dropEffect & 7) | (sameFolder ? static_cast<int32_t>(SFEXECOPT_AUTORENAME) : 0);
}

bool runPaste(IQRVKSFFolderContents* contents, COleDataObject* data, int32_t options)
{
    contents->Action(SFCMDID_PASTE, options, Variant::FromByRef(static_cast<CObject*>(data)));
    int32_t status = 0;
    contents->get_Status(SFCMDID_PASTE, &status);
    return status == static_cast<int32_t>(SFRESULT_OK);
}

} // namespace

BOOL MfPasteDropFiles(IDispatch* destination, IQRVKSFFolderContents* contents, COleDataObject* data,
                      int32_t dropEffect)
{
    if (!contents) {
        return false;
    }
    const std::optional<int32_t> options = confirmPaste(destination, data, dropEffect);
    return options && runPaste(contents, data, *options);
}

BOOL MfApplyTransfer(int kind, WORD destSpace, MCObCollection* records, IQRVKSFFolderContents* contents,
                     MCObCollection* destRecords, QRVKDINotify* notifier)
{
    Buckets buckets;
    return applyTransfer(kind, destSpace, records, contents, destRecords, notifier, buckets, {}, nullptr);
}

BOOL MfPasteFiles(IDispatch* destination, IQRVKSFFolderContents* contents, MCObCollection* records,
                  COleDataObject* data, QRVKDINotify* notifier, int32_t dropEffect)
{
    if (!data) {
        return false;
    }
    const CString target = pathOf(destination, SFADDR_FORFILESYS);
    if (target.IsEmpty()) {
        return false;
    }
    const QRVKDIDirSpacePtr destSpace = QRVKDIDirSpace::MfGetDirSpace(target.GetString());
    if (!MfCheckFolderUsable(destSpace.get(), true)) {
        return false;
    }
    const WORD destId = destSpace->mfGetId();

    MCObCollection transfer;
    MCObCollection combinations;
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!record) {
            continue;
        }
        QRVKDI_T_FileVC* combination = asCombination(record);
        if (!combination) {
            // Its row alone: the transfer reads all that hangs on it from the databases.
            transfer.mfAdd(QRVKDIRowBatch::MfRowCopyOf(*record).release());
            continue;
        }
        bool memberLiesThere = false;
        bool nameTaken = false;
        for (MCObIterator m(combination->mfGetT_Files()); combination->mfGetT_Files() && !m.mfIsOver();
             m.mfNext()) {
            auto* member = static_cast<QRVKDI_T_File*>(m.mfGetObject());
            const CString path = member->mfGetFullPath();
            member->mfReleaseDirSpace();
            memberLiesThere = memberLiesThere || samePath(folderOf(path), target);
            nameTaken = nameTaken || MfIsExistFile(MfPathAdd(target, member->mfGetFileName()));
        }
        if (combination->mfGetT_Files()) {
            if (memberLiesThere || !nameTaken) {
                transfer.mfAdd(cloneOf(*combination).release());
            } else {
                for (MCObIterator m(combination->mfGetT_Files()); !m.mfIsOver(); m.mfNext()) {
                    transfer.mfAdd(cloneOf(*static_cast<QRVKDI_T_File*>(m.mfGetObject())).release());
                }
            }
        }
        combinations.mfAdd(cloneOf(*combination).release());
    }

    // A move between folders puts the information of each document that keeps its name into the
    // destination before its file moves (see the header): the first dropped document of each name.
    // As the file operation decides it (confirmPaste): other bits of the effect (a tree's scroll bit,
    // the window system's "the target moved it") make no copy of a move.
    const bool move = (dropEffect & DROPEFFECT_MOVE) != 0 && (dropEffect & DROPEFFECT_COPY) == 0;
    std::vector<std::pair<CString, QRVKDI_T_File*>> firsts;
    if (move) {
        const QMimeData* mime = data->GetMimeData();
        std::set<CString> dropped;
        for (const CString& path : mime ? MfGetFileDropPaths(*mime) : std::vector<CString>()) {
            dropped.insert(path);
        }
        std::vector<QRVKDI_T_File*> files;
        std::vector<QRVKDI_T_FileVC*> unused;
        bool complete = true;
        collectFiles(&transfer, files, unused, complete);
        std::set<CString> names;
        for (QRVKDI_T_File* file : files) {
            const CString from = file->mfGetFullPath();
            file->mfReleaseDirSpace();
            CString name = file->mfGetFileName();
            if (file->mfGetDirSpace() != destId && dropped.count(from) && names.insert(name).second) {
                firsts.emplace_back(std::move(name), file);
            }
        }
    }
    // Their information is read from the sources from the moment the move is confirmed, while its
    // checks go on, as if every name were free there, as it mostly is.
    std::unique_ptr<QRVKDIReadAhead> readsAhead;
    const auto readAhead = [&] {
        readsAhead = QRVKDI_T_File::MfReadPasteSourcesAhead(
            destId, pastesOf(PastedAhead(firsts.begin(), firsts.end())));
    };
    const std::optional<int32_t> options =
        contents ? confirmPaste(destination, data, dropEffect, readAhead) : std::nullopt;
    const auto refuse = [&]() -> BOOL {
        if (notifier) {
            MfPostMessage(notifier->mfGetSafeHwnd(), WM_FOLDERSIGNAL, QRVKSFFolderSignalMessage{});
        }
        return false;
    };
    if (!options) {
        return refuse();
    }

    // A document whose name is taken in the destination replaces the document there once the user
    // agrees, and its information must be there when its file is: the user is asked about every
    // taken name before anything is written, the information of each name agreed to goes ahead like
    // that of a free one (the replaced document's rows give way to it), and the file operation then
    // asks no more. Names the user keeps leave the paste.
    int32_t pasteOptions = *options;
    COleDataSource keptSource;
    COleDataObject keptData;
    COleDataObject* pasted = data;
    PastedAhead pastedAhead;
    std::vector<CString> freeNames;
    if (move) {
        const std::vector<std::pair<CString, QRVKDI_T_File*>> free =
            goneOf(firsts, [&](const auto& one) { return MfPathAdd(target, one.first); });
        std::set<const QRVKDI_T_File*> isFree;
        for (const auto& [name, file] : free) {
            isFree.insert(file);
        }
        std::set<CString> keptBack;
        bool replacing = false;
        for (const auto& [name, file] : firsts) {
            if (!isFree.count(file)) {
                CString question =
                    CString::Formatted(MfMALoadString(QRVKMA_IDS_CONFIRMREPLACE), name.GetString());
                const int answer = MfMessageBox(0, question, MB_YESNOCANCEL | MB_ICONQUESTION);
                if (answer == IDCANCEL) {
                    return refuse();
                }
                if (answer != IDYES) {
                    keptBack.insert(file->mfGetFullPath());
                    file->mfReleaseDirSpace();
                    continue;
                }
                replacing = true;
            }
            pastedAhead.emplace(name, file);
        }
        if (!keptBack.empty()) {
            std::vector<CString> paths;
            for (const CString& path : MfGetFileDropPaths(*data->GetMimeData())) {
                if (!keptBack.count(path)) {
                    paths.push_back(path);
                }
            }
            if (paths.empty()) {
                return refuse();
            }
            MfSetFileDropData(keptSource.GetMimeData(), paths,
                              MfGetPreferredDropEffect(*data->GetMimeData()));
            keptData.Attach(&keptSource.GetMimeData());
            pasted = &keptData;
        }
        if (replacing) {
            pasteOptions |= SFEXECOPT_DONTPROMPTUSER;
        }
        // Only the names the user agreed to may be replaced unasked: should a free one be taken
        // meanwhile (another program filed a file of that name), the file operation asks again.
        freeNames.reserve(free.size());
        for (const auto& [name, file] : free) {
            freeNames.push_back(name);
        }
    }

    MCObCollection destRecords;
    {
        QRVKDI_T_File all(destId);
        all.mfLoadRecords(destRecords, nullptr, nullptr, 0);
        all.mfReleaseDirSpace();
    }

    Buckets buckets;
    std::unique_ptr<QRVKDIDeleteAhead> ahead;
    if (pastedAhead.empty()) {
        readsAhead.reset();
    } else {
        const std::vector<QRVKDI_T_File::Pasted> pastes = pastesOf(pastedAhead);
        lockedWrite(destId, buckets, [&] {
            // Their rows leave the source folder's database meanwhile, on a thread of their own, to
            // be committed once their files have left it (applyTransfer). It starts under this
            // folder's writer lock, so that this thread waits for no writer lock while it holds one,
            // and once the paste has read them, so that it takes no processor from the reads.
            QRVKDI_T_File::MfExDoPasteFilesInfoSQL(
                destId, &destRecords, pastes,
                [&] {
                    MfPassStep("filing.sources-read");
                    if (combinations.mfGetEntry() == 0) {
                        ahead = deleteAheadOf(pastedAhead);
                    }
                },
                std::move(readsAhead));
        });
        MfPassStep("filing.information-ahead");
    }

    // A combination that moves as a whole is written into the destination before its first member
    // leaves, and leaves the source with its last one, so that a scan of either folder at any moment
    // finds its members together.
    ListsAhead listsAhead;
    const auto membersOf = [](QRVKDI_T_FileVC* combination) {
        std::vector<QRVKDI_T_File*> members;
        for (MCObIterator m(combination->mfGetT_Files()); combination->mfGetT_Files() && !m.mfIsOver();
             m.mfNext()) {
            members.push_back(static_cast<QRVKDI_T_File*>(m.mfGetObject()));
        }
        return members;
    };
    if (move) {
        for (MCObIterator it(&transfer); !it.mfIsOver(); it.mfNext()) {
            QRVKDI_T_FileVC* combination = asCombination(it.mfGetObject());
            if (!combination || combination->mfGetDirSpace() == destId || !combination->mfGetT_Files()) {
                continue;
            }
            std::unique_ptr<QRVKDI_T_File> copy = cloneOf(*combination);
            auto* list = static_cast<QRVKDI_T_FileVC*>(copy.get());
            list->mfSetDirSpace(destId);
            list->mfVCSetFileName("");
            list->mfSaveSetting();
            list->mfReleaseDirSpace();
            listsAhead.emplace(combination, CString(list->mfVCGetFileName()));
        }
        if (!listsAhead.empty()) {
            MfPassStep("filing.list-written");
        }
    }

    if ((pasteOptions & SFEXECOPT_DONTPROMPTUSER) && goneOf(freeNames, [&](const CString& name) {
                                                         return MfPathAdd(target, name);
                                                     }).size() != freeNames.size()) {
        pasteOptions &= ~static_cast<int32_t>(SFEXECOPT_DONTPROMPTUSER);
    }
    const bool pastedAll = runPaste(contents, pasted, pasteOptions);
    MfPassStep("filing.files-moved");

    // The source's list of a moved combination goes once its last member has left; one of which
    // members stayed keeps those.
    if (move) {
        for (MCObIterator it(&combinations); !it.mfIsOver(); it.mfNext()) {
            auto* combination = static_cast<QRVKDI_T_FileVC*>(it.mfGetObject());
            if (combination->mfGetDirSpace() == destId || *combination->mfVCGetFileName() == '\0') {
                continue;
            }
            const std::vector<QRVKDI_T_File*> members = membersOf(combination);
            const std::vector<QRVKDI_T_File*> left = goneOf(members, [](QRVKDI_T_File* member) {
                CString path = member->mfGetFullPath();
                member->mfReleaseDirSpace();
                return path;
            });
            if (left.size() != members.size()) {
                continue;
            }
            const QRVKDIDirSpacePtr own = QRVKDIDirSpace::MfGetDirSpace(combination->mfGetDirSpace());
            CString list;
            own->mfGetFullPathName(MfPathGetFileName(combination->mfVCGetFileName()).GetString(), list);
            MfDeleteFile(list, false);
        }
        MfPassStep("filing.source-lists-removed");
    }

    if (!pastedAll) {
        ahead.reset();
        // The rows put ahead for files that did not come go again; the window's scan takes the rest.
        if (!pastedAhead.empty()) {
            lockedWrite(destId, buckets, [&] {
                for (const auto& [name, file] : pastedAhead) {
                    if (isGone(MfPathAdd(target, name))) {
                        QRVKDI_T_File stale(destId);
                        stale.mfSetFileName(name.GetString());
                        stale.mfDoDeleteFileInfoIfExistSQL();
                        stale.mfReleaseDirSpace();
                    }
                }
            });
            buckets.mfBroadcast(notifier);
        }
        // So do the lists written ahead for combinations of which no member came.
        for (const auto& [combination, list] : listsAhead) {
            const std::vector<QRVKDI_T_File*> members = membersOf(combination);
            const std::vector<QRVKDI_T_File*> absent = goneOf(
                members, [&](QRVKDI_T_File* member) { return MfPathAdd(target, member->mfGetFileName()); });
            if (absent.size() == members.size()) {
                MfDeleteFile(MfPathAdd(target, list), false);
            }
        }
        return refuse();
    }

    const int kind = (dropEffect & DROPEFFECT_COPY) ? QRVKMA_TRANSFER_COPY : QRVKMA_TRANSFER_MOVE;
    return applyTransfer(kind, destId, &transfer, contents, &destRecords, notifier, buckets, pastedAhead,
                         ahead.get(), listsAhead);
}
