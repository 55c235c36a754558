/*
 * Keeps the documents of a folder as rows of T_FILE and handles the tags, keywords, markers,
 * thumbnails and search texts linked to them. The getters for linked records share one cache,
 * m_pLinkDatas, which mfLoadLinkDatas fills on first use and mfUnloadLinkDatas drops;
 * mfMainteCollection brings it in line with changes recorded elsewhere. Actions of several
 * statements run inside a savepoint when the caller has a transaction, and guard objects release
 * the folder's space when an operation ends. Deleting and attaching keywords also work on many
 * files of one folder at a time. The sorts compare one property and let the name decide between
 * equals.
 */
#include "store/QRVKDI_T_File.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/pdfkit/PdfDocument.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDIRowBatch.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

IMPLEMENT_SERIAL(QRVKDI_T_File, QRVKDIContentsBaseOnDBSimplePrime, 1)

namespace {

const QRVKDILinkKindRegistration fileRegistration(QRVKDI_T_File::kLinkKind, RUNTIME_CLASS(QRVKDI_T_File));

// Atomic, so one thread can set the mode while another reads it.
std::atomic<int> thumbnailDrawMode{1};

// The stored name of a row: its star-hex code decoded. A row another program wrote with a plain "*"
// in it is no valid code; its text is then taken as it stands, so the row is not lost.
CString decodedName(const CString& stored)
{
    CString name;
    return MfTryDecodeCodeToZenkaku(stored, name) ? name : stored;
}

// Lets go of the files' spaces when an operation on many of them ends, however it ends.
struct ReleaseSpacesAtEnd
{
    // A reference, so the vector and the files in it must outlive the guard. The users here
    // declare the guard after the vector, which makes it run first.
    std::vector<QRVKDI_T_File*>& files;
    ~ReleaseSpacesAtEnd()
    {
        for (QRVKDI_T_File* file : files) {
            file->mfReleaseDirSpace();
        }
    }
};

// An action on a document that is undone as a whole when it fails, so that a comment, marker or
// keyword made for a document another program has just deleted does not stay behind. Inside the
// caller's transaction only: outside one every statement stands alone, as the caller chose.
class WholeAction
{
public:
    explicit WholeAction(QRVKDBConnection* connection)
    {
        if (connection->mfInTrans()) {
            m_savepoint.emplace(connection);
        }
    }
    // To be called as the last step. An action left by an exception skips it and is undone back to
    // the savepoint. Outside a transaction there is no savepoint and the call does nothing.
    void mfDone()
    {
        if (m_savepoint) {
            m_savepoint->mfRelease();
        }
    }

private:
    std::optional<QRVKDIRecordSavepoint> m_savepoint;
};

// A null item fails the cast just as a record of another class does, so both raise the same
// exception and the caller gets a usable pointer back.
template <class R> R* checkedMember(CObject* item, const char* what)
{
    auto* record = dynamic_cast<R*>(item);
    if (!record) {
        throw CInvalidArgException(CString::Formatted("only %s records can be given here", what));
    }
    return record;
}

const QRVKDI_T_File& fileOf(QRVKDIContentsBase* const* record)
{
    // A plain cast without a test: sortFiles has checked the members before a comparison gets
    // here.
    return *static_cast<const QRVKDI_T_File*>(*record);
}

int byName(QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b)
{
    return MfCompareNames(fileOf(a).mfGetFileName().GetString(), fileOf(b).mfGetFileName().GetString());
}

// Uses nothing but the less-than operator, so it serves doubles and integers alike. Sizes 100 and
// 200 give -1, 200 and 100 give 1, and 100 against 100 falls through to the names, which keeps the
// order of equal files predictable.
template <class T> int compareThenByName(T x, T y, QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b)
{
    if (x < y) {
        return -1;
    }
    if (y < x) {
        return 1;
    }
    return byName(a, b);
}

QRVKDI_T_File& mutableFileOf(QRVKDIContentsBase* const* record)
{
    return *static_cast<QRVKDI_T_File*>(*record);
}

CString tagText(QRVKDI_T_File& file)
{
    const QRVKDI_T_Tag* tag = file.mfGetTag();
    return tag ? tag->m_strTag : CString();
}

CString keywordText(QRVKDI_T_File& file)
{
    MCObCollection keywords;
    file.mfGetKeywords(keywords);
    CString text;
    for (MCObIterator it(&keywords); !it.mfIsOver(); it.mfNext()) {
        // The comma goes in front of each name: keywords A and B give ",A,B", and a file without
        // keywords gives an empty text.
        text += "," + static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strViewName;
    }
    return text;
}

int hasMarkers(QRVKDI_T_File& file)
{
    MCObCollection markers;
    // -1 asks for the markers of all pages. The answer is reduced to 0 or 1, so the number of
    // markers has no influence on a sort.
    file.mfGetMarkers(markers, -1);
    return markers.mfGetEntry() > 0 ? 1 : 0;
}

// Only file records can be sorted as files.
void sortFiles(MCObCollection* files, int descending,
               int (*compare)(QRVKDIContentsBase* const*, QRVKDIContentsBase* const*),
               void (*sort)(MCObCollection*, int,
                            int (*)(QRVKDIContentsBase* const*, QRVKDIContentsBase* const*)))
{
    // Walked, not indexed: an index into the list costs a walk of its own.
    for (MCObIterator it(files); files && !it.mfIsOver(); it.mfNext()) {
        // The whole list is checked before the sort starts, so a wrong member raises the exception
        // while the order is still untouched. The comparisons rely on this check for their casts.
        checkedMember<QRVKDI_T_File>(it.mfGetObject(), "file");
    }
    sort(files, descending, compare);
}

} // namespace

QRVKDI_T_File::QRVKDI_T_File(WORD dirSpace) : QRVKDIContentsBaseOnDBSimplePrime(dirSpace)
{
}

QRVKDI_T_File::~QRVKDI_T_File() = default;

void QRVKDI_T_File::mfReleaseDirSpace()
{
    QRVKDIContentsBaseOnDBSimplePrime::mfReleaseDirSpace();
    // The cached records are asked to let go as well; otherwise a tag or marker in the cache could
    // hold on to the space after the file has released it.
    for (MCObIterator it(m_pLinkDatas.get()); m_pLinkDatas && !it.mfIsOver(); it.mfNext()) {
        if (auto* record = dynamic_cast<QRVKDIContentsBase*>(it.mfGetObject())) {
            record->mfReleaseDirSpace();
        }
    }
}

// One body serves every job on the row: building SQL lists, binding, reading, archiving and
// copying. The key goes through the common column helper, while the name needs the switch because
// its form in the table differs from its form in the record.
void QRVKDI_T_File::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                      CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<QRVKDI_T_File> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_File::m_dblId);
    // For MMFLD_BINDVALUES other holds the values, not a file record.
    const auto* source = job == MMFLD_BINDVALUES ? nullptr : static_cast<const QRVKDI_T_File*>(other);
    // The name reaches the table in its star-hex code and comes back decoded.
    switch (job) {
    case MMFLD_SERIALIZE:
        // Both branches must keep the same order: name, a 0 or 1 for the cache, the cache itself
        // after a 1, then the loaded flag, size, date, attributes and image pages. A field changed
        // on one side alone shifts everything read after it.
        if (ar->IsStoring()) {
            *ar << m_strName;
            *ar << static_cast<int32_t>(m_pLinkDatas ? 1 : 0);
            if (m_pLinkDatas) {
                ar->WriteObject(m_pLinkDatas.get());
            }
            *ar << static_cast<int32_t>(m_bFileAttrLoaded) << m_dblFileSize << m_dblFileDate << m_dwFileAttr
                << m_nImagePages;
        } else {
            *ar >> m_strName;
            m_strPureFileName = m_strName;
            int32_t present = 0;
            *ar >> present;
            // Dropped before the flag is looked at: after a stored 0 the record must end up
            // without a cache, not with the links it had before reading.
            m_pLinkDatas.reset();
            if (present) {
                m_pLinkDatas = MfReadOwnedCollection(*ar);
            }
            int32_t loaded = 0;
            *ar >> loaded >> m_dblFileSize >> m_dblFileDate >> m_dwFileAttr >> m_nImagePages;
            m_bFileAttrLoaded = loaded;
        }
        break;
    case MMFLD_FIELDLIST:
    case MMFLD_INSERTFIELDS:
        QRVKDIField::MfAppendName(*text, "STR_FILENAME");
        break;
    case MMFLD_ATTACH: {
        CString stored;
        QRVKDIField::MfRead(*recordset, "STR_FILENAME", stored);
        m_strName = decodedName(stored);
        m_strPureFileName = m_strName;
        break;
    }
    case MMFLD_VALUELIST:
    case MMFLD_INSERTVALUES:
        QRVKDIField::MfAppendLiteral(*text, MfEncodeZenkakuToCode(m_strName));
        break;
    case MMFLD_BINDVALUES: {
        auto& bound = static_cast<QRVKDIBoundValues&>(*other);
        // The coded name is put into texts first and bound from there, so the value is made from a
        // string that outlives this call and not from a temporary.
        bound.texts.push_back(MfEncodeZenkakuToCode(m_strName));
        bound.values.push_back(QRVKDIField::MfBound(bound.texts.back()));
        break;
    }
    case MMFLD_UPDATESET:
        // Without a record to compare with, the name is assigned in any case; with one, just when
        // the names differ. The comparison uses the decoded names, and the coding happens when the
        // assignment is written.
        if (!source || !(source->m_strName == m_strName)) {
            QRVKDIField::MfAppendAssignment(*text, "STR_FILENAME", MfEncodeZenkakuToCode(m_strName));
        }
        break;
    case MMFLD_COPY:
        // The key and the two names are what this function copies. The link cache and the file
        // attributes stay with the record they were loaded for.
        m_strName = source->m_strName;
        m_strPureFileName = source->m_strPureFileName;
        break;
    }
}

// An archive can hand back an object it has already read, and then created is false. Such an
// object has another owner and is not taken over. A new object of a different class is deleted on
// return. In both cases the result is null and the file simply has no cache.
std::unique_ptr<MCObCollection> QRVKDI_T_File::MfReadOwnedCollection(CArchive& ar)
{
    bool created = false;
    CObject* object = ar.ReadObject(RUNTIME_CLASS(CObject), created);
    std::unique_ptr<CObject> owned(created ? object : nullptr);
    if (!dynamic_cast<MCObCollection*>(owned.get())) {
        return nullptr;
    }
    return std::unique_ptr<MCObCollection>(static_cast<MCObCollection*>(owned.release()));
}

CString& QRVKDI_T_File::mfGetTableName(CString& out) const
{
    out = "T_FILE";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_File::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_File>(m_wDirSpace);
}

// A file that already has a cache gets it read again together with the row, so the two belong to
// the same moment. A file without one stays without, and loading a plain row costs no query for
// links.
int QRVKDI_T_File::mfLoad()
{
    const ReleaseSpaceAtEnd release(*this);
    if (!QRVKDIContentsBaseOnDBSimplePrime::mfLoad()) {
        return 0;
    }
    if (m_pLinkDatas) {
        mfLoadLinkDatas(1);
    }
    return 1;
}

CString& QRVKDI_T_File::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

int QRVKDI_T_File::mfGetCompareName(CString& out) const
{
    out = m_strName;
    return 1;
}

void QRVKDI_T_File::mfSetFileName(const char* name)
{
    m_strName = name ? name : "";
    // Both names change together. mfGetPureFileName fills the second one just when it is empty, so
    // it would otherwise go on returning the old name.
    m_strPureFileName = m_strName;
}

// Fills the record from the row that bears its name. The table holds coded names, so the searched
// name is coded in the same way. Should several rows match, the one with the lowest rowid is
// taken, which makes the choice repeatable. Without a match the record stays as it was and the
// result is false.
bool QRVKDI_T_File::mfLoadByName()
{
    if (!MfIsPlainName(m_strName.GetString())) {
        throw CInvalidArgException(
            CString::Formatted("\"%s\" is no file name of a managed folder", m_strName.GetString()));
    }
    const CString stored = MfEncodeZenkakuToCode(m_strName);
    const QRVKDBValue name[] = {QRVKDIField::MfBound(stored)};
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset("SELECT * FROM T_FILE WHERE STR_FILENAME = ? ORDER BY rowid", 0, name);
    if (recordset.mfEOF()) {
        return false;
    }
    mfAttachData(&recordset);
    return true;
}

void QRVKDI_T_File::mfDoCreateOrLoadFileInfoSQL()
{
    const ReleaseSpaceAtEnd release(*this);
    if (!mfLoadByName()) {
        // A new key is drawn just when no row has the name. An existing row brings its own key in
        // through mfAttachData, and nothing is inserted.
        mfSetAutoPrimaryKey();
        mfDoInsertSQL();
    }
}

void QRVKDI_T_File::mfDoDeleteFileInfoIfExistSQL()
{
    const ReleaseSpaceAtEnd release(*this);
    if (mfLoadByName()) {
        mfDoDeleteAllSQL();
    }
}

namespace {

// What hangs on a file alone and goes with it; keywords are shared and only lose their link.
const std::vector<const CRuntimeClass*>& ownedByFile()
{
    static const std::vector<const CRuntimeClass*> classes = {
        RUNTIME_CLASS(QRVKDI_T_Blob), RUNTIME_CLASS(QRVKDI_T_Marker), RUNTIME_CLASS(QRVKDI_T_Tag),
        RUNTIME_CLASS(QRVKDI_T_SearchText)};
    return classes;
}

bool isOwnedByFile(const CObject& record)
{
    const auto& classes = ownedByFile();
    return std::any_of(classes.begin(), classes.end(),
                       [&](const CRuntimeClass* cls) { return record.IsKindOf(cls); });
}

} // namespace

// Deletes the row first, then the links that have this file on their right side, along with the
// linked records of the classes in ownedByFile. MfDoDeleteAllSQL does the same for many files with
// fewer statements, so a change to what goes with a file must reach both.
void QRVKDI_T_File::mfDoDeleteAllSQL()
{
    const ReleaseSpaceAtEnd release(*this);
    mfDoDeleteSQL();
    QRVKDI_T_Link::MfDoDeleteLinkByRight_RDSQL(this, ownedByFile());
}

// Gathers the plain files into one batch and deletes in stages: the file rows, their links, then
// the records those links led to, kind by kind. Multi-file documents are deleted singly while the
// list is walked. Given file A twice and a multi-file document C, C goes during the walk and the
// batch holds A once.
void QRVKDI_T_File::MfDoDeleteAllSQL(const std::vector<QRVKDI_T_File*>& given)
{
    std::vector<QRVKDI_T_File*> files;
    std::unordered_set<double> seen;
    for (QRVKDI_T_File* file : given) {
        if (!file) {
            throw CInvalidArgException("a delete needs the records of the files");
        }
        if (dynamic_cast<QRVKDI_T_FileVC*>(file)) {
            file->mfDoDeleteAllSQL();
        } else if (seen.insert(file->m_dblId).second) {
            // The batch uses one connection and one set of keys, and a key identifies a file just
            // within its folder. Files of two folders could share a number.
            if (!files.empty() && file->m_wDirSpace != files.front()->m_wDirSpace) {
                throw CInvalidArgException("files are deleted together only within one folder");
            }
            files.push_back(file);
        }
    }
    if (files.empty()) {
        return;
    }
    const ReleaseSpacesAtEnd release{files};
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(files.front()->m_wDirSpace);
    QRVKDBConnection& connection = *space->mfGetConnection();
    std::vector<double> keys;
    keys.reserve(files.size());
    for (const QRVKDI_T_File* file : files) {
        keys.push_back(file->m_dblId);
    }
    // What hangs on the files by its keys alone, read before their links go: a thumbnail's block is
    // not read only to be deleted.
    const std::vector<QRVKDIRowBatch::Link> linked = QRVKDIRowBatch::MfLinksOf(connection, kLinkKind, keys);

    QRVKDIRowBatch::MfDeleteByKeys(connection, "DELETE FROM T_FILE WHERE DBL_ID in (", {}, keys);
    std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> deleted;
    deleted.reserve(files.size());
    for (QRVKDI_T_File* file : files) {
        // The delete record gets copies of the rows, which it can own, while the caller keeps the
        // file records themselves.
        deleted.push_back(QRVKDIRowBatch::MfRowCopyOf(static_cast<QRVKDIContentsBaseOnDB&>(*file)));
    }
    files.front()->mfAddDeleteRecords(deleted);
    // The kind is tested along with the key, because the same number can also be the key of a
    // record of another kind, whose links must stay.
    QRVKDIRowBatch::MfDeleteByKeys(connection, "DELETE FROM T_LINK WHERE NUM_RKIND = ? AND DBL_RID in (",
                                   {QRVKDIField::MfBound(kLinkKind)}, keys);

    // The records that hang on them, each once, by kind; only the rows that were there are recorded
    // as deleted, as when each file goes alone.
    std::map<BYTE, std::pair<std::vector<double>, std::unordered_set<double>>> byKind;
    for (const QRVKDIRowBatch::Link& link : linked) {
        auto& [ordered, seenKeys] = byKind[link.leftKind];
        // The vector keeps the order in which the links came and the set drops repeats: left keys
        // 12, 15, 12 leave 12, 15.
        if (seenKeys.insert(link.left).second) {
            ordered.push_back(link.left);
        }
    }
    for (const auto& [kind, owned] : byKind) {
        // An empty record serves to find out the class, the table and the key column of the kind.
        // A kind that yields no record is skipped, and so is a keyword: its links to the files are
        // gone by now, but its row stays.
        const std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> record =
            QRVKDI_T_Link::MfNewRecordOfKind(kind, files.front()->m_wDirSpace);
        if (!record || !isOwnedByFile(*record)) {
            continue;
        }
        CString table;
        CString column;
        record->mfGetTableName(table);
        record->mfGetPrimaryKeyFieldName(column);
        std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> gone;
        // The keys that come back are those of rows really deleted. If 12 and 15 are asked for and
        // 15 was already gone, one record with key 12 is reported.
        for (const double key :
             QRVKDIRowBatch::MfDeleteReturningKeys(connection, table, column, owned.first)) {
            std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> one =
                QRVKDI_T_Link::MfNewRecordOfKind(kind, files.front()->m_wDirSpace);
            one->mfSetPrimaryKey(key);
            gone.push_back(std::move(one));
        }
        record->mfAddDeleteRecords(gone);
    }
}

// Turns the three change buckets into lookup sets once, so that many files can be tested without
// walking the buckets again. A null collection or one with fewer than three buckets leaves usable
// false, and mfMainteCollection then reports no change.
QRVKDI_T_File::ChangedRecords::ChangedRecords(MCObCollection* buckets)
{
    if (!buckets || buckets->mfGetEntry() < 3) {
        return;
    }
    usable = true;
    MCObCollection* const three[] = {MfBucketOf(buckets, 0), MfBucketOf(buckets, 1), MfBucketOf(buckets, 2)};
    deleted.mfAddAll(three[kDeletedBucket]);
    updated.mfAddAll(three[kUpdatedBucket]);
    // Updated records are left out here: a changed text alters a cached record but not which
    // records hang on a file. Links are gathered separately, because they are looked up by the
    // file at their right end.
    for (const int n : {kDeletedBucket, kInsertedBucket}) {
        insertedOrDeleted.mfAddAll(three[n]);
        linksChanged.mfAddAll(three[n], kLinkKind);
    }
}

// Builds the lookup sets for this one file. To test many files against the same buckets, build one
// ChangedRecords and pass it to the other overload.
int QRVKDI_T_File::mfMainteCollection(MCObCollection* buckets, MCArrayTOBJECT& changes)
{
    return mfMainteCollection(ChangedRecords(buckets), changes);
}

// Returns 1 and adds a change record when the cache was affected. A file without a cache has
// nothing to bring up to date. A dirty cache is dropped without a report, as it is read afresh on
// next use anyway. Inserted or deleted records cost the whole cache, while updated ones are
// patched in place.
int QRVKDI_T_File::mfMainteCollection(const ChangedRecords& changed, MCArrayTOBJECT& changes)
{
    if (!m_pLinkDatas) {
        return 0;
    }
    if (m_bLinkDatasDirty) {
        mfUnloadLinkDatas();
        return 0;
    }
    if (!changed.usable) {
        return 0;
    }
    const auto keyedOf = [](CObject* item) { return dynamic_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item); };
    // A newly linked record is not in the cache yet, so looking for cached records alone would
    // miss it; the link's right end is therefore tested first. The loop then catches cached
    // records that were themselves inserted or deleted, and stops at the first one.
    bool linksChanged = changed.linksChanged.mfHasRight(m_wDirSpace, m_dblId);
    for (MCObIterator it(m_pLinkDatas.get());
         !linksChanged && !changed.insertedOrDeleted.mfIsEmpty() && !it.mfIsOver(); it.mfNext()) {
        const QRVKDIContentsBaseOnDBSimplePrime* const cached = keyedOf(it.mfGetObject());
        linksChanged = cached && changed.insertedOrDeleted.mfFind(*cached);
    }
    if (linksChanged) {
        changes.mfAdd(mfGetChangeRecord(1));
        mfUnloadLinkDatas();
        return 1;
    }
    bool refreshed = false;
    for (MCObIterator it(m_pLinkDatas.get()); !changed.updated.mfIsEmpty() && !it.mfIsOver(); it.mfNext()) {
        QRVKDIContentsBaseOnDBSimplePrime* const cached = keyedOf(it.mfGetObject());
        if (QRVKDIContentsBaseOnDBSimplePrime* const same =
                cached ? changed.updated.mfFind(*cached) : nullptr) {
            // The fields are copied into the cached object instead of replacing it, so pointers
            // obtained from mfGetTag or mfGetThumbnail remain usable after a mere update.
            cached->mfCopyFields(same);
            refreshed = true;
        }
    }
    if (refreshed) {
        changes.mfAdd(mfGetChangeRecord(1));
    }
    return refreshed ? 1 : 0;
}

// Pointers returned by mfGetTag, mfGetThumbnail and mfGetSearchText lead into this cache and must
// not be used afterwards. Clearing the loaded flag makes the next request for size or date ask the
// disk again. The page counts are kept, since mfGetPageCount compares size and date itself.
void QRVKDI_T_File::mfUnloadLinkDatas()
{
    m_pLinkDatas.reset();
    m_pThumbnailImage.reset();
    m_bFileAttrLoaded = 0;
    m_bLinkDatasDirty = 0;
    m_hLargeImageList = nullptr;
    m_hSmallImageList = nullptr;
}

// Does nothing when a clean cache is there and force is 0. A nonzero force or the dirty flag drops
// the old cache first, together with everything else mfUnloadLinkDatas clears.
void QRVKDI_T_File::mfLoadLinkDatas(int force)
{
    if (force || m_bLinkDatasDirty) {
        mfUnloadLinkDatas();
    }
    if (m_pLinkDatas) {
        return;
    }
    // Filled as a local and moved in at the end: if the query throws, m_pLinkDatas stays null and
    // the next call tries again, instead of taking half a list for the whole.
    auto linked = std::make_unique<MCObCollection>();
    QRVKDI_T_Link::MfLoadLeftRecords(*linked, this, 0, 0);
    m_pLinkDatas = std::move(linked);
}

// Returns the first cached record of the class, or null. The record still belongs to the cache.
// For data blocks the kind is tested too, because a file may have blocks that are not its
// thumbnail.
QRVKDIContentsBaseOnDBSimplePrime* QRVKDI_T_File::mfFirstCached(const CRuntimeClass* cls)
{
    mfLoadLinkDatas(0);
    for (MCObIterator it(m_pLinkDatas.get()); !it.mfIsOver(); it.mfNext()) {
        CObject* item = it.mfGetObject();
        if (!item->IsKindOf(cls)) {
            continue;
        }
        if (cls == RUNTIME_CLASS(QRVKDI_T_Blob) &&
            static_cast<QRVKDI_T_Blob*>(item)->m_numKind != kThumbnailBlobKind) {
            continue;
        }
        return static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item);
    }
    return nullptr;
}

QRVKDI_T_Tag* QRVKDI_T_File::mfGetTag()
{
    return static_cast<QRVKDI_T_Tag*>(mfFirstCached(RUNTIME_CLASS(QRVKDI_T_Tag)));
}

QRVKDI_T_Blob* QRVKDI_T_File::mfGetThumbnail()
{
    return static_cast<QRVKDI_T_Blob*>(mfFirstCached(RUNTIME_CLASS(QRVKDI_T_Blob)));
}

QRVKDI_T_SearchText* QRVKDI_T_File::mfGetSearchText()
{
    return static_cast<QRVKDI_T_SearchText*>(mfFirstCached(RUNTIME_CLASS(QRVKDI_T_SearchText)));
}

// Describes what a thumbnail was made from: its size, then the date and byte count of the file.
// Size 120 for a file of 20480 bytes gives "120,", the formatted date and ",20480". Once the file
// changes, the text differs from the stored one and mfHaveThumbnail no longer accepts that block.
CString QRVKDI_T_File::mfGetThumbnailAttr(int32_t size)
{
    const double fileSize = mfGetFileSize();
    const CString date = COleDateTime(mfGetFileDate()).Format(kThumbnailDateFormat);
    return CString::Formatted("%ld,%s,%.f", static_cast<long>(size), date.GetString(), fileSize);
}

int QRVKDI_T_File::mfHaveThumbnail(int32_t size)
{
    const CString attr = mfGetThumbnailAttr(size);
    if (m_pLinkDatas) {
        const QRVKDI_T_Blob* blob = mfGetThumbnail();
        return blob && blob->m_strAttr == attr ? 1 : 0;
    }
    // Without a cache no blob data is loaded: keys and attribute texts only.
    const ReleaseSpaceAtEnd release(*this);
    MCArrayDOUBLE keys(std::make_unique<MCBigMemory>(0), 0, 10);
    QRVKDI_T_Link::MfLoadLeftRecordKeys(keys, this, 0, QRVKDI_T_Blob::kLinkKind);
    for (int32_t i = 0; i < keys.mfGetEntry(); ++i) {
        QRVKDI_T_Blob blob(m_wDirSpace);
        blob.m_dblId = keys[i];
        // A link whose block row is missing makes mfLoadNoBLOB return 0, and the search goes on
        // with the next key.
        if (blob.mfLoadNoBLOB() && blob.m_numKind == kThumbnailBlobKind && blob.m_strAttr == attr) {
            return 1;
        }
    }
    return 0;
}

void QRVKDI_T_File::mfGetMarkers(MCObCollection& out, int32_t page)
{
    out.mfEmpty();
    mfLoadLinkDatas(0);
    for (MCObIterator it(m_pLinkDatas.get()); !it.mfIsOver(); it.mfNext()) {
        auto* marker = dynamic_cast<QRVKDI_T_Marker*>(it.mfGetObject());
        if (marker && (page == -1 || marker->m_numPage == page)) {
            // The caller gets clones: they survive a later unload of the cache, and changing them
            // alters neither the cache nor the table.
            out.mfAdd(marker->mfClone().release());
        }
    }
}

void QRVKDI_T_File::mfGetKeywords(MCObCollection& out)
{
    out.mfEmpty();
    mfLoadLinkDatas(0);
    for (MCObIterator it(m_pLinkDatas.get()); !it.mfIsOver(); it.mfNext()) {
        if (auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(it.mfGetObject())) {
            out.mfAdd(keyword->mfClone().release());
        }
    }
}

void QRVKDI_T_File::mfDoInsertKeywordsSQL(MCObCollection* keywords)
{
    insertKeywords({this}, keywords);
}

namespace {

// A keyword to attach, one per inner name: a second spelling of a keyword would not find the first
// one's link in a cache that is read before either is inserted.
struct WantedKeyword
{
    CString inner;
    // Points into the caller's collection, which must therefore live as long as this entry. The
    // clone made from it is owned by row.
    QRVKDI_T_Keyword* given;
    std::unique_ptr<QRVKDIContentsBase> row;

    // The keyword's row in the folder, taken or inserted now.
    QRVKDI_T_Keyword* mfStored(WORD dirSpace)
    {
        // Works on a clone, so the caller's keyword keeps its own folder and key. A second call
        // replaces the clone, and the pointer returned by the first is then no longer valid.
        row = given->mfClone();
        auto* stored = static_cast<QRVKDI_T_Keyword*>(row.get());
        stored->mfSetDirSpace(dirSpace);
        stored->mfDoCheckAndInsertKeywordSQL();
        return stored;
    }
};

// The keywords to attach, each inner name once, in their order.
std::vector<WantedKeyword> wantedKeywords(MCObCollection* keywords)
{
    std::vector<WantedKeyword> wanted;
    for (MCObIterator it(keywords); keywords && !it.mfIsOver(); it.mfNext()) {
        auto* keyword = checkedMember<QRVKDI_T_Keyword>(it.mfGetObject(), "keyword");
        CString inner = QRVKDI_T_Keyword::MfMakeInnerName(keyword->m_strViewName);
        // Two spellings with the same inner name give one entry, and the spelling that came first
        // is the one stored.
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const WantedKeyword& w) { return w.inner == inner; })) {
            wanted.push_back({std::move(inner), keyword, nullptr});
        }
    }
    return wanted;
}

void insertKeywordsLocked(const std::vector<QRVKDI_T_File*>& files, WORD dirSpace,
                          std::vector<WantedKeyword>& wanted)
{
    // Under the lock the links table says which files already have each keyword: read once from the
    // keyword's side (an index the table has), not from every file's links. The files' caches are
    // neither consulted nor filled, so none is left without the links made here.
    for (WantedKeyword& keyword : wanted) {
        // A mere lookup that inserts nothing: when all the files turn out to have the keyword, no
        // row is made for it.
        QRVKDI_T_Keyword probe(dirSpace);
        probe.m_strViewName = keyword.given->m_strViewName;
        MCObCollection sameName;
        probe.mfLoadSameInnerName(sameName);
        MCArrayDOUBLE linkedKeys(std::make_unique<MCBigMemory>(0), 0, 64);
        // More than one row can share the inner name, and a file linked to any of them counts as
        // having the keyword, so the keys from all of these rows are gathered.
        for (MCObIterator it(&sameName); !it.mfIsOver(); it.mfNext()) {
            QRVKDI_T_Link::MfLoadRightRecordKeys(
                linkedKeys, static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject()), 1,
                QRVKDI_T_File::kLinkKind);
        }
        std::unordered_set<double> linked;
        linked.reserve(static_cast<std::size_t>(linkedKeys.mfGetEntry()));
        for (int32_t i = 0; i < linkedKeys.mfGetEntry(); ++i) {
            linked.insert(linkedKeys[i]);
        }
        std::vector<QRVKDIContentsBaseOnDBSimplePrime*> missing;
        for (QRVKDI_T_File* file : files) {
            // With files 1, 2 and 3, and a link found for 2, the files 1 and 3 remain to be
            // linked. The keyword's row is then taken or inserted once for both.
            if (!linked.count(file->m_dblId)) {
                missing.push_back(file);
            }
        }
        if (missing.empty()) {
            continue;
        }
        QRVKDI_T_Link::MfDoInsertNewLinksSQL(keyword.mfStored(dirSpace), missing);
    }
}

} // namespace

void QRVKDI_T_File::MfDoInsertKeywordsSQL(MCObCollection& files, MCObCollection* keywords)
{
    std::vector<QRVKDI_T_File*> members;
    members.reserve(static_cast<std::size_t>(files.mfGetEntry()));
    // Walked, not indexed: an index into the list costs a walk of its own.
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        // The members are checked while they are collected, so a wrong one raises the exception
        // before anything has been written.
        members.push_back(checkedMember<QRVKDI_T_File>(it.mfGetObject(), "file"));
    }
    insertKeywords(members, keywords);
}

// Attaches each wanted keyword to each file that lacks it. Holding the update lock, it asks the
// links table from the keyword's side; without the lock it compares the files' caches and inserts
// link by link. Null keywords or an empty file list end it early.
void QRVKDI_T_File::insertKeywords(const std::vector<QRVKDI_T_File*>& given, MCObCollection* keywords)
{
    // A file given twice is handled once: its links are inserted together at the end, so a second
    // pass could not see them.
    std::vector<QRVKDI_T_File*> files;
    std::unordered_set<QRVKDI_T_File*> seen;
    for (QRVKDI_T_File* file : given) {
        if (seen.insert(file).second) {
            files.push_back(file);
        }
    }
    if (!keywords || files.empty()) {
        return;
    }
    std::vector<WantedKeyword> wanted = wantedKeywords(keywords);
    QRVKDI_T_File& first = *files.front();
    const ReleaseSpacesAtEnd release{files};
    const WORD dirSpace = first.m_wDirSpace;
    QRVKDIDirSpacePtr space = first.mfGetDirSpaceObject();
    // No other writer can change the folder's links or keywords while this transaction holds the
    // lock: what is read here stays true until the end of the action.
    const bool locked = space->mfGetConnection()->mfHoldsUpdateLock();

    // Runs before the first write. A dirty cache is dropped here, because the path without the
    // lock decides from the cache whether a keyword is already linked.
    for (QRVKDI_T_File* file : files) {
        if (file->m_wDirSpace != dirSpace) {
            throw CInvalidArgException("keywords are attached to the files of one folder at a time");
        }
        if (file->m_bLinkDatasDirty) {
            file->mfUnloadLinkDatas();
        }
    }
    // Declared after the guard and the space, so it is destroyed before them: an undo still finds
    // the folder's space in place.
    WholeAction whole(space->mfGetConnection());
    if (locked) {
        insertKeywordsLocked(files, dirSpace, wanted);
        whole.mfDone();
        return;
    }
    std::vector<QRVKDIContentsBaseOnDBSimplePrime*> unloaded;
    std::vector<QRVKDI_T_File*> unloadedFiles;
    for (QRVKDI_T_File* file : files) {
        if (!file->m_pLinkDatas) {
            unloaded.push_back(file);
            unloadedFiles.push_back(file);
        }
    }
    std::vector<std::unique_ptr<MCObCollection>> caches;
    QRVKDI_T_Link::MfLoadLeftRecordsOfMany(caches, unloaded);
    std::size_t next = 0;
    for (QRVKDI_T_File* file : files) {
        // The caches come in the order of unloadedFiles, and next marks the one to hand out. If A
        // and C lack a cache and B has one, A takes caches[0], B keeps its own and C takes
        // caches[1].
        if (next < unloadedFiles.size() && unloadedFiles[next] == file) {
            file->m_pLinkDatas = std::move(caches[next++]);
        }
        for (WantedKeyword& keyword : wanted) {
            bool linked = false;
            for (MCObIterator jt(file->m_pLinkDatas.get()); !jt.mfIsOver() && !linked; jt.mfNext()) {
                const auto* cached = dynamic_cast<const QRVKDI_T_Keyword*>(jt.mfGetObject());
                linked = cached && cached->m_strInnerName == keyword.inner;
            }
            if (linked) {
                continue;
            }
            // Without the lock another writer may add the keyword or the link meanwhile: both are
            // looked for again right before each insert.
            QRVKDI_T_Link::MfDoInsertLinkSQL(keyword.mfStored(dirSpace), file);
        }
    }
    whole.mfDone();
}

std::vector<QRVKDI_T_Keyword*>
QRVKDI_T_File::storedKeywords(WORD dirSpace, MCObCollection* keywords,
                              std::vector<std::unique_ptr<QRVKDIContentsBase>>& rows)
{
    std::vector<QRVKDI_T_Keyword*> stored;
    for (WantedKeyword& keyword : wantedKeywords(keywords)) {
        stored.push_back(keyword.mfStored(dirSpace));
        // Moving the pointer hands over ownership without moving the record, so the address in
        // stored stays good. The caller must keep rows for as long as it uses the returned
        // keywords.
        rows.push_back(std::move(keyword.row));
    }
    return stored;
}

// Takes away the links and leaves the keyword rows, which other files may share. Keywords are
// matched by inner name, so another spelling of an attached keyword finds it too. One that is not
// attached is passed over.
void QRVKDI_T_File::mfDoDeleteKeywordsSQL(MCObCollection* keywords)
{
    if (!keywords) {
        return;
    }
    const ReleaseSpaceAtEnd release(*this);
    mfLoadLinkDatas(0);
    for (MCObIterator it(keywords); !it.mfIsOver(); it.mfNext()) {
        auto* keyword = checkedMember<QRVKDI_T_Keyword>(it.mfGetObject(), "keyword");
        const CString inner = QRVKDI_T_Keyword::MfMakeInnerName(keyword->m_strViewName);
        for (MCObIterator jt(m_pLinkDatas.get()); !jt.mfIsOver(); jt.mfNext()) {
            auto* cached = dynamic_cast<QRVKDI_T_Keyword*>(jt.mfGetObject());
            if (cached && cached->m_strInnerName == inner) {
                QRVKDI_T_Link::MfDoDeleteLinkSQL(cached, this);
                break;
            }
        }
    }
}

void QRVKDI_T_File::mfDoUpdateMarkersSQL(MCObCollection* markers, int32_t page)
{
    const ReleaseSpaceAtEnd release(*this);
    QRVKDIDirSpacePtr space = mfGetDirSpaceObject();
    WholeAction whole(space->mfGetConnection());
    mfLoadLinkDatas(0);
    for (MCObIterator it(markers); markers && !it.mfIsOver(); it.mfNext()) {
        // A pass of its own before the first delete: a wrong record raises the exception while the
        // old markers are still there. The insert loop below relies on it for its unchecked cast.
        checkedMember<QRVKDI_T_Marker>(it.mfGetObject(), "marker");
    }
    for (MCObIterator it(m_pLinkDatas.get()); !it.mfIsOver(); it.mfNext()) {
        auto* cached = dynamic_cast<QRVKDI_T_Marker*>(it.mfGetObject());
        // With page 2, the cached markers of page 2 go and those of other pages stay. -1 removes
        // the markers of all pages.
        if (cached && (page == -1 || cached->m_numPage == page)) {
            cached->mfDoDeleteSQL();
            QRVKDI_T_Link::MfDoDeleteLinkSQL(cached, this);
        }
    }
    for (MCObIterator it(markers); markers && !it.mfIsOver(); it.mfNext()) {
        auto* marker = static_cast<QRVKDI_T_Marker*>(it.mfGetObject());
        // The caller's own markers are changed here: they take on this file's folder, the page and
        // a new key. The folder is set first because the key and the row belong to it, and the row
        // is inserted before the link that refers to its key.
        marker->mfSetDirSpace(m_wDirSpace);
        marker->m_numPage = page;
        marker->mfSetAutoPrimaryKey();
        marker->mfDoInsertSQL();
        QRVKDI_T_Link::MfDoInsertLinkSQL(marker, this);
    }
    whole.mfDone();
}

// Shared by the setters for tag, search text and thumbnail. With both records the existing row is
// overwritten, with fresh alone a clone is inserted and linked, with existing alone the link is
// removed, and with neither nothing happens. existing must come from this file's cache.
void QRVKDI_T_File::_mfDoSetXXXSQL(QRVKDIContentsBaseOnDBSimplePrime* existing,
                                   QRVKDIContentsBaseOnDBSimplePrime* fresh)
{
    const ReleaseSpaceAtEnd release(*this);
    if (existing && fresh) {
        const double key = existing->mfGetPrimaryKey();
        // Has to come before the copy, so that the update can compare the new fields with the old
        // ones.
        existing->mfBeginFieldUpdate();
        existing->mfCopyFields(fresh);
        // The copy brings along the key of fresh. If existing has key 40 and fresh has 0, the
        // record would now carry 0 and the update would miss its row, so 40 is put back.
        existing->mfSetPrimaryKey(key);
        existing->mfDoUpdateSQL();
    } else if (fresh) {
        std::unique_ptr<QRVKDIContentsBase> copy = fresh->mfClone();
        auto* clone = dynamic_cast<QRVKDIContentsBaseOnDBSimplePrime*>(copy.get());
        if (!clone) {
            throw CMemoryException();
        }
        clone->mfSetDirSpace(m_wDirSpace);
        QRVKDIDirSpacePtr space = mfGetDirSpaceObject();
        WholeAction whole(space->mfGetConnection());
        clone->mfSetAutoPrimaryKey();
        clone->mfDoInsertSQL();
        QRVKDI_T_Link::MfDoInsertLinkSQL(clone, this);
        whole.mfDone();
        mfLoadLinkDatas(0);
        // The clone joins the cache after the savepoint is released, so a failed insert does not
        // leave a cached record without a row. From here on the collection holds it.
        m_pLinkDatas->mfAdd(copy.release());
    } else if (existing) {
        // Deleting the link still needs the record, so it leaves the cache afterwards. The
        // caller's pointer must not be used after that.
        QRVKDI_T_Link::MfDoDeleteLinkSQL(existing, this);
        m_pLinkDatas->mfRemove(existing, true);
    }
}

void QRVKDI_T_File::mfDoSetTagSQL(QRVKDI_T_Tag* tag)
{
    _mfDoSetXXXSQL(mfGetTag(), tag);
}

void QRVKDI_T_File::mfDoSetSearchTextSQL(QRVKDI_T_SearchText* text)
{
    _mfDoSetXXXSQL(mfGetSearchText(), text);
}

void QRVKDI_T_File::mfDoSetThumbnailSQL(QRVKDI_T_Blob* blob)
{
    if (!blob) {
        throw CInvalidArgException("a thumbnail is set from a data block; it is never removed this way");
    }
    // Changes the caller's block. Without this kind mfFirstCached would pass over the stored block
    // and the file would seem to have no thumbnail.
    blob->m_numKind = kThumbnailBlobKind;
    _mfDoSetXXXSQL(mfGetThumbnail(), blob);
}

CString QRVKDI_T_File::mfGetFullPath()
{
    CString path;
    mfGetDirSpaceObject()->mfGetFullPathName(m_strName.GetString(), path);
    return path;
}

void QRVKDI_T_File::mfLoadFileAttr()
{
    if (m_bFileAttrLoaded) {
        return;
    }
    double size = 0;
    COleDateTime date;
    if (MfGetFileAttr(mfGetFullPath(), size, date)) {
        m_dblFileSize = size;
        m_dblFileDate = date.m_dt;
        m_bFileAttrLoaded = 1;
    } else {
        // A file that cannot be found counts as size 0 and date 0. The loaded flag stays off, so
        // the next request looks at the disk again and notices when the file appears.
        m_dblFileSize = 0;
        m_dblFileDate = 0;
    }
}

// Sets values the caller already knows and marks them as loaded, so the getters return them
// without a look at the disk until mfUnloadLinkDatas clears the flag.
void QRVKDI_T_File::mfSetFileAttr(double size, double date, uint32_t attributes)
{
    m_dblFileSize = size;
    m_dblFileDate = date;
    m_dwFileAttr = attributes;
    m_bFileAttrLoaded = 1;
}

double QRVKDI_T_File::mfGetFileSize()
{
    mfLoadFileAttr();
    return m_dblFileSize;
}

double QRVKDI_T_File::mfGetFileDate()
{
    mfLoadFileAttr();
    return m_dblFileDate;
}

// Remembers its answer in m_nImagePages: -1 means no image, a positive number is the page count of
// an image, and 0 means not asked yet.
int QRVKDI_T_File::mfIsImageDataFile()
{
    if (m_nImagePages == -1) {
        return 0;
    }
    if (m_nImagePages > 0) {
        return 1;
    }
    const CString path = mfGetFullPath();
    if (QRVKIMImage::MfIsImageFile(path.GetString())) {
        // At least 1, so that an image reporting no pages is not stored as 0 and examined again at
        // the next call.
        m_nImagePages = std::max<int32_t>(QRVKIMImage::MfGetNumOfPage(path.GetString()), 1);
        return 1;
    }
    m_nImagePages = -1;
    return 0;
}

// The count is kept together with the size and date it was made for. Three pages counted at 5000
// bytes are counted again once the size reads 5200. Size and date come through the loaded
// attributes, so a change on disk shows after those have been read anew.
int32_t QRVKDI_T_File::mfGetPageCount()
{
    const double size = mfGetFileSize();
    const double date = mfGetFileDate();
    if (m_nPageCount < 1 || size != m_dblPageCountSize || date != m_dblPageCountDate) {
        const CString path = mfGetFullPath();
        int32_t pages = 1;
        if (mfIsPDFDataFile()) {
            pages = PdfDocument::CountPages(path.GetString());
        } else if (QRVKIMImage::MfIsImageFile(path.GetString())) {
            try {
                pages = QRVKIMImage::MfGetNumOfPage(path.GetString());
            } catch (const MCException_UserError&) {
                // A file the image layer cannot read is one page, as the views show it.
            }
        }
        m_nPageCount = std::max<int32_t>(pages, 1);
        m_dblPageCountSize = size;
        m_dblPageCountDate = date;
    }
    return m_nPageCount;
}

int QRVKDI_T_File::mfIsPDFDataFile()
{
    // Judged by the extension alone, in upper or lower case; the content of the file is not looked
    // at.
    return MfPathGetExt(m_strName).CompareNoCase(".PDF") == 0 ? 1 : 0;
}

int QRVKDI_T_File::mfIsHTMLDataFile()
{
    const CString ext = MfPathGetExt(m_strName);
    return ext.CompareNoCase(".HTM") == 0 || ext.CompareNoCase(".HTML") == 0 ? 1 : 0;
}

CString QRVKDI_T_File::mfGetPureFileName()
{
    // The name is the disk's own spelling, so there is nothing to look up.
    if (m_strPureFileName.IsEmpty()) {
        m_strPureFileName = m_strName;
    }
    return m_strPureFileName;
}

int QRVKDI_T_File::mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(WORD dirSpace, double key)
{
    if (dirSpace != m_wDirSpace || key != m_dblId) {
        return 0;
    }
    // The cache may date from before the new thumbnail, so it is dropped and the next
    // mfGetThumbnail reads the links again. The 1 tells the caller that this record was the one
    // meant.
    mfUnloadLinkDatas();
    return 1;
}

void QRVKDI_T_File::MFSetThumbnailDrawMode(int draw)
{
    thumbnailDrawMode = draw;
}

int QRVKDI_T_File::MfGetThumbnailDrawMode()
{
    return thumbnailDrawMode;
}

// The record returned still belongs to the collection. Members that are not files are passed over,
// and a null collection gives null.
QRVKDI_T_File* QRVKDI_T_File::MfGetItem(MCObCollection* files, int32_t dirSpace, double key)
{
    for (MCObIterator it(files); files && !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!file) {
            continue;
        }
        int32_t itemSpace = 0;
        double itemKey = 0;
        file->mfGetItemId(itemSpace, itemKey);
        if (itemSpace == dirSpace && itemKey == key) {
            return file;
        }
    }
    return nullptr;
}

// Sorts plain pointers outside the collection and then refills it, so the records themselves are
// neither copied nor recreated.
void QRVKDI_T_File::MfSortByName(MCObCollection* files, int descending)
{
    if (!files || files->mfGetEntry() < 2) {
        // Nothing to reorder, but the call still checks that a single member is a file record.
        sortFiles(files, descending, byName, MfSortDIDatas);
        return;
    }
    // Each name's collation key is made once: a folder of many documents would otherwise ask the
    // locale at every one of the sort's comparisons.
    struct Keyed
    {
        MfNameSortKey key;
        CObject* record;
    };
    std::vector<CObject*> records;
    std::vector<CString> names;
    records.reserve(static_cast<size_t>(files->mfGetEntry()));
    names.reserve(records.capacity());
    // A folder's listing is often in name order already: one comparison per neighbouring pair then
    // costs less than a key per name, and the first pair out of order ends the check.
    bool ordered = true;
    for (MCObIterator it(files); !it.mfIsOver(); it.mfNext()) {
        const QRVKDI_T_File* file = checkedMember<QRVKDI_T_File>(it.mfGetObject(), "file");
        names.push_back(file->mfGetFileName());
        // For the names a, c, b the first pair is in order and the second is not, so ordered turns
        // false and the keys are built below.
        ordered = ordered && (names.size() < 2 || MfCompareNames(names[names.size() - 2].GetString(),
                                                                 names.back().GetString()) <= 0);
        records.push_back(it.mfGetObject());
    }
    if (!ordered) {
        std::vector<Keyed> keyed;
        keyed.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            keyed.push_back({MfNameSortKey(names[i].str()), records[i]});
        }
        // Stable, so names with equal keys keep the order they had in the list.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
        std::transform(keyed.begin(), keyed.end(), records.begin(), [](const Keyed& k) { return k.record; });
    }
    if (descending) {
        // Turning the finished list round also turns round names that compare equal: their order
        // is the reverse of what an ascending sort gives.
        std::reverse(records.begin(), records.end());
    }
    const BOOL owning = files->mfIsAutoDelete();
    // An owning collection would delete its records when emptied, and records still points at
    // them. The setting is put back before the refill, so ownership ends up as it was.
    files->mfSetAutoDelete(false);
    files->mfEmpty();
    files->mfSetAutoDelete(owning);
    for (CObject* record : records) {
        files->mfAdd(record);
    }
}

void QRVKDI_T_File::MfSortByDate(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            // The getter loads the file attributes on first use, which is why the comparison needs
            // changeable records. A file not found on disk has date 0.
            return compareThenByName(mutableFileOf(a).mfGetFileDate(), mutableFileOf(b).mfGetFileDate(), a,
                                     b);
        },
        MfSortDIDatas);
}

void QRVKDI_T_File::MfSortBySize(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            return compareThenByName(mutableFileOf(a).mfGetFileSize(), mutableFileOf(b).mfGetFileSize(), a,
                                     b);
        },
        MfSortDIDatas);
}

void QRVKDI_T_File::MfSortByNum(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            // The first comparison of a file may open it to count its pages; later ones use the
            // stored count while size and date stay the same.
            return compareThenByName(mutableFileOf(a).mfGetPageCount(), mutableFileOf(b).mfGetPageCount(), a,
                                     b);
        },
        MfSortDIDatas);
}

void QRVKDI_T_File::MfSortByTag(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            // A file without a tag takes part with an empty text. Reading the tag fills the link
            // cache of the file, and the cache remains after the sort.
            const int order =
                MfCompareNoCaseHankakuOnly(tagText(mutableFileOf(a)), tagText(mutableFileOf(b)));
            return order != 0 ? order : byName(a, b);
        },
        MfSortDIDatas);
}

void QRVKDI_T_File::MfSortByKeyword(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            // The texts follow the order of the keywords in each cache, so two files with the same
            // keywords linked in a different order do not compare as equal.
            const int order =
                MfCompareNoCaseHankakuOnly(keywordText(mutableFileOf(a)), keywordText(mutableFileOf(b)));
            return order != 0 ? order : byName(a, b);
        },
        MfSortDIDatas);
}

void QRVKDI_T_File::MfSortByMarker(MCObCollection* files, int descending)
{
    sortFiles(
        files, descending,
        [](QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b) {
            // The values are 0 without markers and 1 with them, so the files fall into two groups,
            // each ordered by name.
            return compareThenByName(hasMarkers(mutableFileOf(a)), hasMarkers(mutableFileOf(b)), a, b);
        },
        MfSortDIDatas);
}

// Reads the caches again where there is one. A file without a cache is left alone, because its
// links are read fresh on first use anyway.
void QRVKDI_T_File::MfRefreshLinkDatas(MCObCollection* files)
{
    for (MCObIterator it(files); files && !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        // A multi-file document's caches are its members'.
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(file)) {
            MfRefreshLinkDatas(combination->mfGetT_Files());
        } else if (file && file->m_pLinkDatas) {
            file->mfLoadLinkDatas(1);
        }
    }
}

// Makes the calling thread the one the records belong to. The cache and the folder's space taken
// by the former thread are dropped, so that both are obtained again here. Nothing is locked, so
// the former thread must have finished with the records.
void QRVKDI_T_File::MfSetForceNowThread(MCObCollection* files)
{
    for (MCObIterator it(files); files && !it.mfIsOver(); it.mfNext()) {
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(file)) {
                // The members of a multi-file document are handed over first; the document then
                // goes through the same steps itself.
                MfSetForceNowThread(combination->mfGetT_Files());
            }
            file->m_dwThreadId = MfCurrentThreadSerial();
            file->mfUnloadLinkDatas();
            file->mfReleaseDirSpace();
        }
    }
}
