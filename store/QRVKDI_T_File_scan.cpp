// The road of documents into a folder's database and of its changes into shown lists: the scan that
// matches a folder's files against its T_FILE rows, the paste of a document's database information
// into another folder, and the upkeep of a shown list from a commit's buckets.
//
// Where the care belongs: the scan deletes rows, with their keywords, comments and markers, for
// files it does not see. It only does so for files that are really gone (a listing that cannot be
// read raises, an entry that cannot be read keeps its row), and it touches the disk for the listing
// alone, so a rescan of a big unchanged folder costs about one listing.
#include "store/QRVKDIKeyedRecords.h"
#include "store/QRVKDI_T_File.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDIModule.h"
#include "store/QRVKDIReadAhead.h"
#include "store/QRVKDIRowBatch.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A progress window repaints at most this often: a repaint per record would cost more than the scan.
constexpr qint64 kProgressRepaintMs = 50;

// Whether the record is a combination of several files (its item id is its own, not a row's key).
bool isCombination(const CObject* record)
{
    return dynamic_cast<const QRVKDI_T_FileVC*>(record) != nullptr;
}

// The members of a combination, or none for a plain file record.
MCObCollection* membersOf(CObject* record)
{
    auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(record);
    return combination ? combination->mfGetT_Files() : nullptr;
}

// A copy of a file record of the same class.
std::unique_ptr<QRVKDI_T_File> cloneOfFile(QRVKDI_T_File& source)
{
    std::unique_ptr<QRVKDIContentsBase> copy = source.mfClone();
    if (!dynamic_cast<QRVKDI_T_File*>(copy.get())) {
        throw CMemoryException();
    }
    return std::unique_ptr<QRVKDI_T_File>(static_cast<QRVKDI_T_File*>(copy.release()));
}

// New keys for records of one table, in their order, drawn at once.
void drawKeys(const std::vector<QRVKDIContentsBaseOnDBSimplePrime*>& records)
{
    if (records.empty()) {
        return;
    }
    double key = records.front()->mfGetAutoPrimaryKeys(static_cast<int32_t>(records.size()));
    for (QRVKDIContentsBaseOnDBSimplePrime* record : records) {
        record->mfSetPrimaryKey(key);
        key += 1;
    }
}

// A shown record of a replaced row stays where it is, alone or in its combination: the commit
// reports its key as updated (a delete and an insert of one key coalesce so), which a list only
// applies to records it still holds. Its caches would show the old row until then.
void unloadShownRows(MCObCollection* target, WORD dirSpace, const std::unordered_set<double>& keys)
{
    const auto replaced = [&](const QRVKDI_T_File* file) {
        return file && file->mfGetDirSpace() == dirSpace && keys.count(file->m_dblId) != 0;
    };
    for (MCObIterator it(target); target && !keys.empty() && !it.mfIsOver(); it.mfNext()) {
        auto* shown = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (shown && !isCombination(shown) && replaced(shown)) {
            shown->mfUnloadLinkDatas();
        }
        for (MCObIterator m(membersOf(shown)); membersOf(shown) && !m.mfIsOver(); m.mfNext()) {
            auto* member = dynamic_cast<QRVKDI_T_File*>(m.mfGetObject());
            if (replaced(member)) {
                member->mfUnloadLinkDatas();
            }
        }
    }
}

// The change record of a shown item: its item id (a combination's own), the kind and its class.
TOBJECT changeOf(const QRVKDI_T_File& file, int32_t kind)
{
    TOBJECT change;
    int32_t space = 0;
    double key = 0;
    file.mfGetItemId(space, key);
    change.wSpaceId = static_cast<uint16_t>(space);
    change.nKind = kind;
    change.dKey = key;
    change.setClass(file.GetRuntimeClass());
    return change;
}

// Takes out and frees every member for which drop is true, in one walk.
template <class Drop> bool removeWhere(MCObCollection& records, Drop drop)
{
    bool removed = false;
    MCObIterator it(&records);
    while (!it.mfIsOver()) {
        CObject* item = it.mfGetObject();
        if (drop(item)) {
            it.mfRemove(false);
            delete item;
            removed = true;
        } else {
            it.mfNext();
        }
    }
    return removed;
}

// The file records of this folder in a bucket, by key; the first of a key counts.
// A record's folder and key: keys are drawn per folder, so only the pair names one record.
using SpaceKey = std::pair<WORD, double>;

struct SpaceKeyHash
{
    size_t operator()(const SpaceKey& k) const { return std::hash<double>()(k.second) * 31 + k.first; }
};

// Whether a record of space belongs to a shown list of dirSpace: 0, which no managed folder has, is
// the search-result window's, which shows the records of any folder.
bool isShownSpace(WORD space, WORD dirSpace)
{
    return dirSpace == 0 || space == dirSpace;
}

std::unordered_map<SpaceKey, QRVKDI_T_File*, SpaceKeyHash> filesByKey(MCObCollection* bucket, WORD dirSpace)
{
    std::unordered_map<SpaceKey, QRVKDI_T_File*, SpaceKeyHash> byKey;
    for (MCObIterator it(bucket); bucket && !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (file && !isCombination(file) && isShownSpace(file->mfGetDirSpace(), dirSpace)) {
            byKey.emplace(SpaceKey(file->mfGetDirSpace(), file->mfGetPrimaryKey()), file);
        }
    }
    return byKey;
}

struct ChangeKey
{
    int32_t space;
    double key;
    uint32_t cls;
    bool operator==(const ChangeKey&) const = default;
};

struct ChangeKeyHash
{
    size_t operator()(const ChangeKey& k) const
    {
        return std::hash<double>()(k.key) ^ (static_cast<size_t>(k.space) << 1) ^
               (static_cast<size_t>(k.cls) << 17);
    }
};

// Where the calling thread shows its progress: its main window, when it is the user-interface
// thread; other threads show none.
bool progressAllowed(QWidget*& parent)
{
    parent = nullptr;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        return false;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        parent = active->window();
        return true;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
            parent = widget;
            break;
        }
    }
    return true;
}

// The scan's progress window, closed however the scan ends.
class ScanProgress
{
public:
    explicit ScanProgress(bool wanted)
    {
        QWidget* parent = nullptr;
        if (wanted && progressAllowed(parent)) {
            m_dialog = MCProgressDlg::MfCreate(parent, 0);
        }
    }
    ~ScanProgress()
    {
        if (m_dialog) {
            m_dialog->DestroyWindow();
        }
    }
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    void mfStart(const CString& text, int32_t maximum)
    {
        m_text = text;
        m_nMax = maximum;
        if (m_dialog) {
            m_dialog->mfSetMinMax(1, std::max(maximum, 1));
        }
        m_clock.start();
    }
    void mfStep()
    {
        ++m_nPosition;
        if (!m_dialog) {
            return;
        }
        if (m_nPosition == 1 || m_nPosition >= m_nMax || m_clock.elapsed() >= kProgressRepaintMs) {
            m_dialog->mfSetMessage(m_text.GetString(), m_nPosition);
            m_clock.restart();
        }
    }

private:
    MCProgressDlg* m_dialog = nullptr;
    CString m_text;
    int32_t m_nMax = 0;
    int32_t m_nPosition = 0;
    QElapsedTimer m_clock;
};

// Runs one delete or insert of the scan: the first failure of a scan is shown, later ones are
// dropped; the scan goes on either way. The box waits until the caller's transaction has ended: while
// the user reads it, the folder's update lock would hold up every other writer of the folder.
class OnceReporter
{
public:
    explicit OnceReporter(QRVKDBConnection* connection) : m_pConnection(connection) {}
    ~OnceReporter()
    {
        if (!m_first) {
            return;
        }
        const auto report = [first = m_first] {
            try {
                std::rethrow_exception(first);
            } catch (...) {
                MfReportCurrentException();
            }
        };
        if (m_pConnection) {
            m_pConnection->mfAfterTrans(report);
        } else {
            report();
        }
    }
    OnceReporter(const OnceReporter&) = delete;
    OnceReporter& operator=(const OnceReporter&) = delete;

    // True when body succeeded.
    template <class F> bool mfRun(F&& body)
    {
        try {
            body();
            return true;
        } catch (...) {
            if (!m_first) {
                m_first = std::current_exception();
            }
            return false;
        }
    }

private:
    QRVKDBConnection* m_pConnection;
    std::exception_ptr m_first;
};

} // namespace

void QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(WORD dirSpace, MCObCollection& files,
                                                      int bDeleteMissing, int bAddNew, int bProgress)
{
    files.mfEmpty();
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);

    // Names that are there but could not be read: their rows stay, they get no new ones.
    std::vector<CString> unreadable;
    const std::vector<QRVKDIDirSpace::ListedFile> listing = space->mfListFiles(&unreadable);
    if (listing.empty() && unreadable.empty() && !space->mfIsDBExist()) {
        QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, &files, 0, 1, 0);
        return;
    }
    std::sort(unreadable.begin(), unreadable.end(),
              [](const CString& a, const CString& b) { return a.str() < b.str(); });
    // Claimed by a row like a listed entry, so a second row of the name still counts as missing.
    std::vector<bool> unreadableClaimed(unreadable.size(), false);
    const auto claimUnreadable = [&](const CString& name) {
        const auto at =
            std::lower_bound(unreadable.begin(), unreadable.end(), name,
                             [](const CString& a, const CString& b) { return a.str() < b.str(); });
        if (at == unreadable.end() || !(*at == name) ||
            unreadableClaimed[static_cast<size_t>(at - unreadable.begin())]) {
            return false;
        }
        unreadableClaimed[static_cast<size_t>(at - unreadable.begin())] = true;
        return true;
    };

    ScanProgress progress(bProgress != 0);
    QRVKDI_T_File work(dirSpace);
    const ReleaseSpaceAtEnd release(work);
    work.mfLoadRecords(files, nullptr, nullptr, 0);
    const int32_t rows = files.mfGetEntry();
    progress.mfStart(MfLoadDIString(rows > 0 ? QRVKDI_IDS_MATCHINGDATABASE : QRVKDI_IDS_INITIALIZEDATABASE),
                     rows + (bAddNew ? static_cast<int32_t>(listing.size()) : 0));

    // The listing comes in its own name order and is searched in that order, so it needs no sort of
    // its own; an entry a row has claimed is marked here rather than blanked in place, so the order
    // holds and a binary search stays enough.
    const QRVKDIDirSpace::ListedFile* const entries = listing.data();
    const QRVKDIDirSpace::ListedFile* const entriesEnd = entries + listing.size();
    std::vector<bool> claimed(listing.size(), false);
    OnceReporter failures(space->mfGetConnection());
    std::vector<std::unique_ptr<CObject>> loaded = QRVKDIRowBatch::MfTakeAll(files);
    for (std::unique_ptr<CObject>& item : loaded) {
        progress.mfStep();
        auto* file = static_cast<QRVKDI_T_File*>(item.get());
        const std::string& name = file->m_strName.str();
        const QRVKDIDirSpace::ListedFile* entry = nullptr;
        if (!name.empty() && name.size() < TCHARPATH::kPathField) {
            const QRVKDIDirSpace::ListedFile* found = std::lower_bound(
                entries, entriesEnd, name, [](const QRVKDIDirSpace::ListedFile& e, const std::string& n) {
                    return MfCompareListingNames(e.name.str(), n) < 0;
                });
            if (found != entriesEnd && name == found->name.str() &&
                !claimed[static_cast<size_t>(found - entries)]) {
                entry = found;
            }
        }
        if (entry) {
            claimed[static_cast<size_t>(entry - entries)] = true;
            file->mfSetFileAttr(entry->size, entry->date, entry->attributes);
            files.mfAdd(item.release());
            continue;
        }
        if (claimUnreadable(file->m_strName)) {
            files.mfAdd(item.release());
            continue;
        }
        if (bDeleteMissing) {
            // The row and what hangs on it go together or not at all.
            failures.mfRun([&] {
                QRVKDIRecordSavepoint whole(space->mfGetConnection());
                file->mfDoDeleteAllSQL();
                whole.mfRelease();
            });
        }
        item.reset();
    }
    loaded.clear();
    if (bDeleteMissing) {
        // A link to a document whose row is gone (left by a writer that lost a race with a delete)
        // would stay for good: nothing else reaches it.
        // Looked for first, so that a folder that did not change gets no write.
        failures.mfRun([&] {
            constexpr const char* kGone = " FROM T_LINK WHERE NUM_RKIND = 5 AND NOT EXISTS "
                                          "(SELECT 1 FROM T_FILE WHERE T_FILE.DBL_ID = T_LINK.DBL_RID)";
            QRVKDBConnection* const connection = space->mfGetConnection();
            QRVKDBRecordset gone(connection);
            gone.mfOpenRecordset(CString("SELECT 1") + kGone + " LIMIT 1", 0);
            if (!gone.mfEOF()) {
                connection->mfExecute(CString("DELETE") + kGone);
            }
        });
    }

    if (bAddNew) {
        // The new documents' keys drawn at once: the same keys one draw each would give, a failed
        // insert using up its key either way. Should the draw fail, each document tries its own.
        const auto unclaimed = static_cast<int32_t>(std::count(claimed.begin(), claimed.end(), false));
        std::optional<double> nextKey;
        if (unclaimed > 0) {
            failures.mfRun([&] { nextKey = work.mfGetAutoPrimaryKeys(unclaimed); });
        }
        for (size_t i = 0; i < listing.size(); ++i) {
            progress.mfStep();
            if (claimed[i]) {
                continue;
            }
            const QRVKDIDirSpace::ListedFile& entry = entries[i];
            work.mfSetFileName(entry.name);
            const bool inserted = failures.mfRun([&] {
                if (nextKey) {
                    work.m_dblId = (*nextKey)++;
                } else {
                    work.mfSetAutoPrimaryKey();
                }
                work.mfDoInsertSQL();
            });
            if (!inserted) {
                continue;
            }
            auto added = std::make_unique<QRVKDI_T_File>(dirSpace);
            added->m_dblId = work.m_dblId;
            added->mfSetFileName(entry.name);
            added->mfSetFileAttr(entry.size, entry.date, entry.attributes);
            files.mfAdd(added.release());
        }
    }
    QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, &files, 0, 1, 0);
    MfSortByName(&files, 0);
}

void QRVKDI_T_File::MfExDoPasteFileInfoSQL(WORD dirSpace, MCObCollection* target, QRVKDI_T_File* source)
{
    if (!source) {
        throw CInvalidArgException("a paste needs the record of the pasted document");
    }
    MfExDoPasteFileInfoSQL(dirSpace, target, source, MfPathGetFileName(source->mfGetFileName()));
}

void QRVKDI_T_File::MfExDoPasteFileInfoSQL(WORD dirSpace, MCObCollection* target, QRVKDI_T_File* source,
                                           const CString& pastedName)
{
    if (!source) {
        throw CInvalidArgException("a paste needs the record of the pasted document");
    }
    if (isCombination(source)) {
        std::vector<QRVKDI_T_File*> members;
        for (MCObIterator it(membersOf(source)); membersOf(source) && !it.mfIsOver(); it.mfNext()) {
            auto* member = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!member) {
                return;
            }
            members.push_back(member);
        }
        for (QRVKDI_T_File* member : members) {
            MfExDoPasteFileInfoSQL(dirSpace, target, member);
        }
        return;
    }
    const CString name = MfPathGetFileName(pastedName);
    // A document of this very folder already has its row under its name: nothing to copy, and a
    // second row of the name would only be lost at the next scan.
    if (source->mfGetDirSpace() == dirSpace && name == MfPathGetFileName(source->mfGetFileName())) {
        return;
    }
    const std::unique_ptr<QRVKDI_T_File> copy = cloneOfFile(*source);
    QRVKDI_T_File* const clone = copy.get();
    clone->mfSetDirSpace(dirSpace);
    clone->mfUnloadLinkDatas();
    const ReleaseSpaceAtEnd release(*clone);
    clone->mfSetFileName(name.GetString());

    // The folder's row of the name, shown in target or not, goes with what hangs on it, and the new
    // row takes its key: views that showed the old item keep its item id, and no second row of the
    // name is made, which the next scan would drop together with everything pasted onto it.
    QRVKDI_T_File old(dirSpace);
    const ReleaseSpaceAtEnd releaseOld(old);
    old.mfSetFileName(name.GetString());
    old.mfDoDeleteFileInfoIfExistSQL();
    if (old.m_dblId != 0) {
        clone->mfSetPrimaryKey(old.m_dblId);
    } else {
        clone->mfSetAutoPrimaryKey();
    }
    clone->mfDoInsertSQL();

    // Read from the source's own database, not its cache: a cached thumbnail lets go of its data
    // once it is decoded, and a copy of that would be an empty thumbnail for good.
    MCObCollection linked;
    {
        // One read transaction for all of the source's reads, not one for each.
        QRVKDIDirSpacePtr sourceSpace;
        sourceSpace = source->mfGetDirSpaceObject();
        QRVKDBTrans reading(sourceSpace->mfGetConnection());
        reading.mfBeginTrans();
        QRVKDI_T_Link::MfLoadLeftRecords(linked, source, 0, 0);
        reading.mfCommitTrans();
    }
    source->mfReleaseDirSpace();
    MCObCollection keywords;
    // What the new row's links lead to, in link order: the new row has no other links yet.
    auto made = std::make_unique<MCObCollection>();
    for (MCObIterator it(&linked); !it.mfIsOver(); it.mfNext()) {
        auto* record = dynamic_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
        if (!record) {
            throw CMemoryException();
        }
        if (auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(record)) {
            keywords.mfAdd(keyword->mfClone().release());
            continue;
        }
        record->mfSetDirSpace(dirSpace);
        record->mfSetAutoPrimaryKey();
        record->mfDoInsertSQL();
        QRVKDI_T_Link::MfDoInsertLinkSQL(record, clone);
        record->mfReleaseDirSpace();
        made->mfAdd(record->mfClone().release());
    }
    // Links the folder's keywords of the same inner names, inserting those it has not got. The
    // clone's cache is what was just linked, so the keywords' links need not read it back.
    clone->m_pLinkDatas = std::move(made);
    clone->m_bLinkDatasDirty = false;
    clone->mfDoInsertKeywordsSQL(&keywords);

    if (old.m_dblId != 0) {
        unloadShownRows(target, dirSpace, {old.m_dblId});
    }
}

namespace {

// How a paste of many documents goes: the plain documents under their names, combinations taken
// member by member, and whether they go one by one.
struct PastePlan
{
    std::vector<QRVKDI_T_File::Pasted> plain;
    bool oneByOne = false;
};

PastePlan planOf(WORD dirSpace, const std::vector<QRVKDI_T_File::Pasted>& pasted)
{
    PastePlan plan;
    // A combination goes member by member under the members' own names, as one by one; one with a
    // member that is no file record pastes nothing.
    for (const QRVKDI_T_File::Pasted& one : pasted) {
        if (!one.source) {
            throw CInvalidArgException("a paste needs the record of the pasted document");
        }
        if (!isCombination(one.source)) {
            plan.plain.push_back({one.source, MfPathGetFileName(one.name)});
            continue;
        }
        std::vector<QRVKDI_T_File::Pasted> members;
        bool usable = true;
        for (MCObIterator it(membersOf(one.source)); membersOf(one.source) && !it.mfIsOver(); it.mfNext()) {
            auto* member = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            usable = usable && member;
            if (member) {
                members.push_back({member, MfPathGetFileName(member->mfGetFileName())});
            }
        }
        if (usable) {
            plan.plain.insert(plan.plain.end(), members.begin(), members.end());
        }
    }
    std::unordered_set<std::string> names;
    for (const QRVKDI_T_File::Pasted& one : plan.plain) {
        if (!MfIsPlainName(one.name.GetString())) {
            throw CInvalidArgException(
                CString::Formatted("\"%s\" is no file name of a managed folder", one.name.GetString()));
        }
        plan.oneByOne =
            plan.oneByOne || one.source->mfGetDirSpace() == dirSpace || !names.insert(one.name.str()).second;
    }
    return plan;
}

// What a paste reads from the sources' databases: each source folder once, with the keys of its
// documents in their first order, and for each document its source.
struct PasteSources
{
    std::vector<QRVKDIReadAhead::Source> sources;
    std::vector<std::size_t> sourceOf;
    // Of each source, the documents of each key: a document given twice under two names gets the
    // same records twice.
    std::vector<std::unordered_map<double, std::vector<std::size_t>>> documentsOf;
};

PasteSources sourcesOf(const std::vector<QRVKDI_T_File::Pasted>& plain)
{
    PasteSources read;
    std::map<WORD, std::size_t> sourceOfSpace;
    read.sourceOf.resize(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto [at, added] = sourceOfSpace.emplace(plain[i].source->mfGetDirSpace(), read.sources.size());
        if (added) {
            read.sources.push_back({plain[i].source->mfGetDirSpace(), {}});
            read.documentsOf.emplace_back();
        }
        read.sourceOf[i] = at->second;
        std::vector<std::size_t>& documents = read.documentsOf[at->second][plain[i].source->m_dblId];
        if (documents.empty()) {
            read.sources[at->second].keys.push_back(plain[i].source->m_dblId);
        }
        documents.push_back(i);
    }
    return read;
}

} // namespace

std::unique_ptr<QRVKDIReadAhead> QRVKDI_T_File::MfReadPasteSourcesAhead(WORD dirSpace,
                                                                        const std::vector<Pasted>& pasted)
{
    PastePlan plan;
    try {
        plan = planOf(dirSpace, pasted);
    } catch (const CInvalidArgException&) {
        return nullptr; // the paste itself says why
    }
    if (plan.oneByOne || plan.plain.empty()) {
        return nullptr;
    }
    return std::make_unique<QRVKDIReadAhead>(kLinkKind, sourcesOf(plan.plain).sources);
}

void QRVKDI_T_File::MfExDoPasteFilesInfoSQL(WORD dirSpace, MCObCollection* target,
                                            const std::vector<Pasted>& pasted,
                                            const std::function<void()>& sourcesRead,
                                            std::unique_ptr<QRVKDIReadAhead> readsAhead)
{
    const auto readAll = [&] {
        if (sourcesRead) {
            sourcesRead();
        }
    };
    const PastePlan plan = planOf(dirSpace, pasted);
    const std::vector<Pasted>& plain = plan.plain;
    if (plan.oneByOne || plain.empty()) {
        readsAhead.reset(); // of no use here
        for (const Pasted& one : plain) {
            MfExDoPasteFileInfoSQL(dirSpace, target, one.source, one.name);
        }
        readAll();
        return;
    }

    // The folder's rows of the names go with what hangs on them, and the new rows take their keys:
    // one SELECT per batch of names, the first row of a name as a paste one by one reads it.
    std::unordered_map<std::string, double> oldKeys;
    {
        QRVKDI_T_File reader(dirSpace);
        const ReleaseSpaceAtEnd release(reader);
        MCObCollection rows;
        std::vector<QRVKDBValue> batch;
        std::deque<CString> stored;
        const auto load = [&] {
            reader.mfLoadRecords(rows, CString("STR_FILENAME in (") + QRVKDIField::MfPlaceholders(batch.size()) + ")",
                                 nullptr, 1, batch);
            batch.clear();
        };
        for (const Pasted& one : plain) {
            batch.push_back(QRVKDIField::MfBound(stored.emplace_back(MfEncodeZenkakuToCode(one.name))));
            if (static_cast<int32_t>(batch.size()) == kKeysPerLoad) {
                load();
            }
        }
        if (!batch.empty()) {
            load();
        }
        std::vector<QRVKDI_T_File*> old;
        for (MCObIterator it(&rows); !it.mfIsOver(); it.mfNext()) {
            auto* row = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (oldKeys.emplace(row->m_strName.str(), row->m_dblId).second) {
                old.push_back(row);
            }
        }
        MfDoDeleteAllSQL(old);
    }

    // Read from the sources' own databases, not their caches (see MfExDoPasteFileInfoSQL), on a
    // thread of their own while this one writes: the links by the documents' keys, then the records
    // kind by kind, each record once however many documents it hangs on. Reads started ahead for
    // other documents are not these.
    PasteSources read = sourcesOf(plain);
    const std::vector<std::size_t>& sourceOf = read.sourceOf;
    const std::vector<std::unordered_map<double, std::vector<std::size_t>>>& documentsOf = read.documentsOf;
    if (readsAhead && !readsAhead->mfReads(kLinkKind, read.sources)) {
        readsAhead.reset();
    }
    if (!readsAhead) {
        readsAhead = std::make_unique<QRVKDIReadAhead>(kLinkKind, std::move(read.sources));
    }
    QRVKDIReadAhead& reads = *readsAhead;

    // The rows meanwhile, under keys drawn at once, handed out in the order a paste one by one draws
    // them; then each kind's records as they come (see below).
    std::vector<std::unique_ptr<QRVKDI_T_File>> clones;
    std::vector<QRVKDIContentsBaseOnDBSimplePrime*> unkeyed;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        std::unique_ptr<QRVKDI_T_File> clone = QRVKDIRowBatch::MfRowCopyOf(*plain[i].source);
        clone->mfSetDirSpace(dirSpace);
        clone->mfSetFileName(plain[i].name.GetString());
        const auto old = oldKeys.find(plain[i].name.str());
        if (old != oldKeys.end()) {
            clone->mfSetPrimaryKey(old->second);
        } else {
            unkeyed.push_back(clone.get());
        }
        clones.push_back(std::move(clone));
    }
    drawKeys(unkeyed);
    {
        std::vector<QRVKDIContentsBaseOnDB*> rows;
        for (const auto& clone : clones) {
            rows.push_back(clone.get());
        }
        QRVKDIRowBatch::MfInsert(rows);
    }

    // Each document's records in link order, by kind and key in its source.
    struct Linked
    {
        BYTE kind;
        double key;
    };
    std::vector<std::vector<Linked>> linked(plain.size());
    const std::vector<std::vector<QRVKDIRowBatch::Link>>& links = reads.mfGetLinks();
    for (std::size_t s = 0; s < links.size(); ++s) {
        for (const QRVKDIRowBatch::Link& link : links[s]) {
            const auto documents = documentsOf[s].find(link.right);
            if (documents == documentsOf[s].end()) {
                continue;
            }
            for (const std::size_t i : documents->second) {
                linked[i].push_back({link.leftKind, link.left});
            }
        }
    }

    // A record read becomes the row of the first document it hangs on, a copy of it the row of any
    // other. The keys of each table are drawn at once, in the order a paste one by one draws them;
    // each table's rows go in as their kind comes, as none can be there under new keys. A record's
    // link is made while the record is still here: its row goes into the change buckets as it is
    // written. The links go in last, each document's in its link order.
    const auto linkOf = [](QRVKDIContentsBaseOnDBSimplePrime* left, QRVKDI_T_File* right) {
        auto link = std::make_unique<QRVKDI_T_Link>();
        link->mfSetEnds(left, right);
        return std::unique_ptr<QRVKDIContentsBaseOnDB>(std::move(link));
    };
    std::vector<std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>>> linkRowsOf(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        linkRowsOf[i].resize(linked[i].size());
    }
    // The keywords read, not owned: the folder's own keywords of their names are linked.
    std::vector<std::vector<QRVKDI_T_Keyword*>> keywords(plain.size());
    std::vector<QRVKDIReadAhead::Kind> kinds;
    while (std::optional<QRVKDIReadAhead::Kind> kind = reads.mfNextKind()) {
        // Each record read by its key in its source, with its place while it is not yet a row.
        struct Read
        {
            std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime>* owned;
            QRVKDIContentsBaseOnDBSimplePrime* record;
        };
        std::vector<std::unordered_map<double, Read>> found(kind->ofSource.size());
        for (std::size_t s = 0; s < kind->ofSource.size(); ++s) {
            for (auto& record : kind->ofSource[s]) {
                found[s].emplace(record->mfGetPrimaryKey(), Read{&record, record.get()});
            }
        }
        std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> owned;
        std::vector<QRVKDIContentsBaseOnDBSimplePrime*> keyed;
        std::vector<std::pair<std::size_t, std::size_t>> placeOf;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            for (std::size_t n = 0; n < linked[i].size(); ++n) {
                if (linked[i][n].kind != kind->kind) {
                    continue;
                }
                const auto source = found[sourceOf[i]].find(linked[i][n].key);
                if (source == found[sourceOf[i]].end()) {
                    continue;
                }
                if (auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(source->second.record)) {
                    keywords[i].push_back(keyword);
                    continue;
                }
                std::unique_ptr<QRVKDIContentsBaseOnDB> row;
                if (*source->second.owned) {
                    row = std::move(*source->second.owned);
                } else {
                    row = QRVKDIRowBatch::MfRowCopyOf(*source->second.record);
                }
                auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(row.get());
                record->mfSetDirSpace(dirSpace);
                keyed.push_back(record);
                owned.push_back(std::move(row));
                placeOf.emplace_back(i, n);
            }
        }
        drawKeys(keyed);
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            linkRowsOf[placeOf[k].first][placeOf[k].second] = linkOf(keyed[k], clones[placeOf[k].first].get());
        }
        QRVKDIRowBatch::MfInsert(owned);
        kinds.push_back(std::move(*kind));
    }
    readAll();
    std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> linkRows;
    for (auto& rowsOfDocument : linkRowsOf) {
        for (auto& row : rowsOfDocument) {
            if (row) {
                linkRows.push_back(std::move(row));
            }
        }
    }

    // Each set of keywords once for the documents that have it, the sets in the order of their first
    // documents: a keyword new to the folder is inserted as the first document that has it names it.
    struct KeywordSet
    {
        std::unique_ptr<MCObCollection> keywords;
        std::vector<QRVKDI_T_File*> files;
    };
    std::vector<KeywordSet> sets;
    std::unordered_map<std::string, std::size_t> setOf;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        CString viewNames;
        for (const QRVKDI_T_Keyword* keyword : keywords[i]) {
            viewNames += keyword->m_strViewName + "\n";
        }
        if (viewNames.IsEmpty()) {
            continue;
        }
        const auto [at, added] = setOf.emplace(viewNames.str(), sets.size());
        if (added) {
            auto named = std::make_unique<MCObCollection>();
            named->mfSetAutoDelete(false);
            for (QRVKDI_T_Keyword* keyword : keywords[i]) {
                named->mfAdd(keyword);
            }
            sets.push_back({std::move(named), {}});
        }
        sets[at->second].files.push_back(clones[i].get());
    }
    // Under the lock the new rows have no links but those made here, so their keywords' links need
    // no look for ones already there and go in with the others.
    std::vector<std::unique_ptr<QRVKDIContentsBase>> keywordRows;
    const bool locked = QRVKDIDirSpace::MfGetDirSpace(dirSpace)->mfGetConnection()->mfHoldsUpdateLock();
    for (const KeywordSet& set : sets) {
        if (!locked) {
            break;
        }
        for (QRVKDI_T_Keyword* keyword : storedKeywords(dirSpace, set.keywords.get(), keywordRows)) {
            for (QRVKDI_T_File* file : set.files) {
                linkRows.push_back(linkOf(keyword, file));
            }
        }
    }
    QRVKDIRowBatch::MfInsert(linkRows);
    for (const KeywordSet& set : sets) {
        if (locked) {
            break;
        }
        insertKeywords(set.files, set.keywords.get());
    }

    std::unordered_set<double> replaced;
    for (const auto& [name, key] : oldKeys) {
        replaced.insert(key);
    }
    unloadShownRows(target, dirSpace, replaced);
}

int QRVKDI_T_File::MfMainteT_FILECollection(WORD dirSpace, MCObCollection* shown, MCObCollection* buckets,
                                            MCArrayTOBJECT& changes)
{
    if (!shown || !buckets || buckets->mfGetEntry() == 0) {
        return 0;
    }
    const auto bucket = [&](int n) { return MfBucketOf(buckets, n); };
    const auto isPlainFile = [](CObject* item) {
        return dynamic_cast<QRVKDI_T_File*>(item) != nullptr && !isCombination(item);
    };
    bool changed = false;

    const auto deleted = filesByKey(bucket(kDeletedBucket), dirSpace);
    if (!deleted.empty()) {
        changed |= removeWhere(*shown, [&](CObject* item) {
            auto* file = static_cast<QRVKDI_T_File*>(item);
            if (!isPlainFile(item) || !isShownSpace(file->mfGetDirSpace(), dirSpace) ||
                !deleted.count(SpaceKey(file->mfGetDirSpace(), file->mfGetPrimaryKey()))) {
                return false;
            }
            changes.mfAdd(changeOf(*file, 3));
            return true;
        });
    }

    const auto updated = filesByKey(bucket(kUpdatedBucket), dirSpace);
    for (MCObIterator it(shown); !updated.empty() && !it.mfIsOver(); it.mfNext()) {
        if (!isPlainFile(it.mfGetObject())) {
            continue;
        }
        auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        const auto same = isShownSpace(file->mfGetDirSpace(), dirSpace)
                              ? updated.find(SpaceKey(file->mfGetDirSpace(), file->mfGetPrimaryKey()))
                              : updated.end();
        if (same != updated.end()) {
            changes.mfAdd(changeOf(*file, 1));
            file->mfUnloadLinkDatas();
            file->mfCopyFields(same->second);
            changed = true;
        }
    }

    MCObCollection* const inserted = bucket(kInsertedBucket);
    if (inserted && inserted->mfGetEntry() > 0) {
        // What shown holds, by the keys its records answer to, and the members of its combinations.
        std::unordered_set<double> shownKeys;
        std::unordered_set<double> shownMembers;
        for (MCObIterator it(shown); !it.mfIsOver(); it.mfNext()) {
            auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!file || file->mfGetDirSpace() != dirSpace) {
                continue;
            }
            shownKeys.insert(file->mfGetPrimaryKey());
            for (MCObIterator m(membersOf(file)); membersOf(file) && !m.mfIsOver(); m.mfNext()) {
                if (auto* member = dynamic_cast<QRVKDI_T_File*>(m.mfGetObject());
                    member && member->mfGetDirSpace() == dirSpace) {
                    shownMembers.insert(member->mfGetPrimaryKey());
                }
            }
        }
        MCObCollection fresh;
        for (MCObIterator it(inserted); !it.mfIsOver(); it.mfNext()) {
            auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!file || isCombination(file) || file->mfGetDirSpace() != dirSpace ||
                shownMembers.count(file->mfGetPrimaryKey())) {
                continue;
            }
            std::unique_ptr<QRVKDIContentsBase> copy = file->mfClone();
            if (!dynamic_cast<QRVKDI_T_File*>(copy.get())) {
                throw CMemoryException();
            }
            fresh.mfAdd(copy.release());
        }
        // A list of no folder (0) takes none, and has no folder whose combinations to look up.
        if (fresh.mfGetEntry() > 0) {
            QRVKDI_T_FileVC::MfFilterVCImage(dirSpace, &fresh, 0, 0, 1);
        }
        for (std::unique_ptr<CObject>& item : QRVKDIRowBatch::MfTakeAll(fresh)) {
            auto* file = static_cast<QRVKDI_T_File*>(item.get());
            if (!shownKeys.insert(file->mfGetPrimaryKey()).second) {
                continue;
            }
            changes.mfAdd(changeOf(*file, 2));
            shown->mfAdd(item.release());
            changed = true;
        }
    }

    bool reported = false;
    const ChangedRecords records(buckets);
    for (MCObIterator it(shown); !it.mfIsOver(); it.mfNext()) {
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            reported |= file->mfMainteCollection(records, changes) != 0;
        }
    }
    if (reported) {
        std::unordered_set<ChangeKey, ChangeKeyHash> gone;
        for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
            const TOBJECT change = changes[i];
            if (change.nKind == 3) {
                gone.insert({change.wSpaceId, change.dKey, change.nClassIndex});
            }
        }
        removeWhere(*shown, [&](CObject* item) {
            auto* file = dynamic_cast<QRVKDI_T_File*>(item);
            if (!file) {
                return false;
            }
            const TOBJECT change = changeOf(*file, 3);
            return gone.count({change.wSpaceId, change.dKey, change.nClassIndex}) > 0;
        });
    }
    changes.mfCompressSame();
    return changed || reported ? 1 : 0;
}
