/*
 * Shows several file records of one folder as a single multi-file document, tied together by a
 * list file in that folder with one member name per line. MfFilterVCImage reads the lists, matches
 * their lines to records through MemberIndex, and swaps the matched records in the given
 * collection for documents that own them. Record operations such as loading, updating and
 * thumbnail access go to the current member, picked by the 1-based m_nCurrentImage, and throw when
 * there is none. Adding or removing a member changes the collection first and then rewrites the
 * list through mfSaveSetting. Document ids and list names draw on process-wide counters, each
 * under its own mutex.
 */
#include "store/QRVKDI_T_FileVC.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/MfUnknownText.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Lets CArchive create the class by name while loading. Schema number 1 stands for the field order
// that __mfExecFieldFunc writes and reads.
IMPLEMENT_SERIAL(QRVKDI_T_FileVC, QRVKDI_T_File, 1)

namespace {

std::mutex combinationIdLock;
double lastCombinationId = 0.0;

std::mutex listNameLock;
double lastListNumber = 0.0;

// Counts down under the lock, so new documents get -1, -2, -3 and so on, distinct within this
// process. Loading a document from an archive overwrites the id its constructor drew.
double nextCombinationId()
{
    const std::lock_guard<std::mutex> hold(combinationIdLock);
    lastCombinationId -= 1.0;
    return lastCombinationId;
}

// Counts up from 1, so two list names made by this process within the same second still differ.
// Names from other processes are not covered by the counter; the exclusive create in
// MfGetNewVCFileName catches those.
double nextListNumber()
{
    const std::lock_guard<std::mutex> hold(listNameLock);
    lastListNumber += 1.0;
    return lastListNumber;
}

// The member collection the document makes: owning, over a list.
std::unique_ptr<MCObCollection> newMemberCollection()
{
    return std::make_unique<MCObCollection>(std::make_unique<CObList>(10));
}

// Folds only a to z and leaves other bytes alone, whatever the locale, so the bytes of a
// multi-byte character are never altered. The length stays the same.
std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string readWhole(const CString& path)
{
    CFile file(path.GetString(), CFile::modeRead);
    std::string content;
    char buffer[16384];
    // Appends exactly the bytes got, since the last block is usually shorter than the buffer; a
    // read of zero bytes ends the loop. An empty file gives an empty string.
    while (const uint32_t got = file.Read(buffer, sizeof buffer)) {
        content.append(buffer, got);
    }
    return content;
}

// The non-empty lines of a list, carriage returns of CRLF dropped.
std::vector<std::string_view> listLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    // For "a.tif\r\n\nb.tif" the lines are "a.tif" and "b.tif". Without a final line feed, end
    // becomes the content size and start moves one past it, which ends the loop. The views point
    // into content, so the caller must keep that text alive and unchanged.
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The members in order; file records only.
std::vector<QRVKDI_T_File*> filesOf(MCObCollection* members)
{
    // A snapshot of pointers that owns nothing. Callers can therefore remove members from the
    // collection while going through the result, as mfMainteCollection does.
    std::vector<QRVKDI_T_File*> files;
    for (MCObIterator it(members); !it.mfIsOver(); it.mfNext()) {
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            files.push_back(file);
        }
    }
    return files;
}

} // namespace

// One list file read whole, its lines viewing its content.
struct QRVKDI_T_FileVC::ListText
{
    // The constructor relies on this declaration order: content is read from path, and lines then
    // view content. Copying is deleted because the copied views would still point into the other
    // object's content.
    CString path;
    std::string content;
    std::vector<std::string_view> lines;

    // Raises CFileException naming the path when the list cannot be read.
    explicit ListText(CString listPath)
        : path(std::move(listPath)), content(readWhole(path)), lines(listLines(content))
    {
        QRVKDIDirSpace::MfSetControlFileAttrib(path.GetString());
    }
    ListText(const ListText&) = delete;
    ListText& operator=(const ListText&) = delete;
};

// The file records of a collection that list lines can name, so that lists are matched against a big
// folder with one walk of its records and no walk per line. Records a document takes stay in the
// collection until apply (also run by the destructor) takes them out in one walk. A multi-file
// document in the collection is never a member of another.
class QRVKDI_T_FileVC::MemberIndex
{
public:
    MemberIndex(MCObCollection* files, CString folder, const std::vector<std::string_view>& lines)
        : m_files(files), m_folder(std::move(folder))
    {
        // Every spelling find may look up, so that only records of those names are indexed.
        for (const std::string_view line : lines) {
            // find rejects lines over the same limit, so indexing their names would serve nothing.
            if (line.size() > static_cast<size_t>(kListLineLimit)) {
                continue;
            }
            // These vectors must be filled completely before the sets below are built: growing a
            // vector can move its strings and leave views into them dangling.
            m_keys.emplace_back(line);
            if (const std::optional<CString> decoded = MfDecodeUnknownText(line)) {
                CString trimmed = *decoded;
                trimmed.Trim();
                m_keys.push_back(decoded->str());
                m_keys.push_back(trimmed.str());
                m_foldedKeys.push_back(asciiUpper(trimmed.str()));
            }
        }
        const std::unordered_set<std::string_view> exact(m_keys.begin(), m_keys.end());
        const std::unordered_set<std::string_view> folded(m_foldedKeys.begin(), m_foldedKeys.end());
        // Each record name is folded into this one stack buffer, which spares an allocation per
        // record in a big folder. A name longer than the buffer can still match exactly but is not
        // tried in folded form.
        char upper[kListLineLimit];
        // With no usable line there is nothing to match, so the null collection skips the walk
        // over the records.
        for (MCObIterator it(exact.empty() ? nullptr : files); !it.mfIsOver(); it.mfNext()) {
            auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (!file || dynamic_cast<QRVKDI_T_FileVC*>(file)) {
                continue;
            }
            const std::string_view name(file->m_strName);
            const bool named = exact.count(name) != 0;
            auto foldedKey = folded.end();
            if (name.size() <= sizeof upper) {
                std::transform(name.begin(), name.end(), upper, [](char c) {
                    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                });
                foldedKey = folded.find(std::string_view(upper, name.size()));
            }
            // The name tests come first, so only wanted records enter m_position. The emplace
            // fails when the same record object turns up twice in the collection, and it is then
            // indexed once. The stored position is the index the entry gets in the push_back
            // below.
            if ((!named && foldedKey == folded.end()) || !m_position.emplace(file, m_entries.size()).second) {
                continue;
            }
            const size_t n = m_entries.size();
            m_entries.push_back({file, kNone, kNone, false});
            if (named) {
                chain(m_exact, name, n, &Entry::nextExact);
            }
            // The key is the view into m_foldedKeys, not the one into upper, because the buffer is
            // overwritten by the next record.
            if (foldedKey != folded.end()) {
                chain(m_folded, *foldedKey, n, &Entry::nextFolded);
            }
        }
    }
    ~MemberIndex() { apply(); }
    MemberIndex(const MemberIndex&) = delete;
    MemberIndex& operator=(const MemberIndex&) = delete;

    // The first record not taken yet that a list line (one of those the index was made for) names, or
    // none. A line names a record by its exact bytes first, then decoded as text of unknown origin and
    // trimmed, and last with its single-byte letters in any case, as other writers may spell them;
    // that last match is not made when a file of the line's exact name is in the folder, since on
    // this disk that file is the member. A line too long for a name names nothing: cutting it could
    // name another file.
    QRVKDI_T_File* find(std::string_view line) const
    {
        if (line.size() > static_cast<size_t>(kListLineLimit)) {
            return nullptr;
        }
        // The raw bytes are tried before any decoding, so a name this system wrote itself is found
        // by one lookup and text decoding cannot divert it to another record.
        if (QRVKDI_T_File* file = firstFree(m_exact, line, &Entry::nextExact)) {
            return file;
        }
        const std::optional<CString> decoded = MfDecodeUnknownText(line);
        if (!decoded) {
            return nullptr;
        }
        CString trimmed = *decoded;
        trimmed.Trim();
        if (trimmed.IsEmpty()) {
            return nullptr;
        }
        // The decoded text is tried untrimmed first, so a record whose name really starts or ends
        // with a space wins over one without it.
        for (const std::string_view name : {std::string_view(*decoded), std::string_view(trimmed)}) {
            if (QRVKDI_T_File* file = firstFree(m_exact, name, &Entry::nextExact)) {
                return file;
            }
        }
        // For the line "SCAN.TIF" and a record "scan.tif", the folded match below would find the
        // record. If a file SCAN.TIF exists in the folder, the answer is none instead, as the line
        // means that file. Names that are not plain are not looked up on disk, so a line cannot
        // point the check outside the folder.
        for (const std::string_view name : {line, std::string_view(*decoded), std::string_view(trimmed)}) {
            if (MfIsPlainName(name) && MfGetFileAttributes(MfPathAdd(m_folder, CString(name)).GetString()) !=
                                           INVALID_FILE_ATTRIBUTES) {
                return nullptr;
            }
        }
        return firstFree(m_folded, asciiUpper(trimmed.str()), &Entry::nextFolded);
    }

    // Only marks the record, so that later find calls pass over it; the collection itself changes
    // in apply. A caller that has added the record to a document therefore shares it with the
    // collection until then.
    void take(QRVKDI_T_File* file) { mark(file, true); }
    // A record taken earlier stays in the collection after all.
    void giveBack(QRVKDI_T_File* file) { mark(file, false); }

    // Takes the records taken out of the collection (without freeing them), once.
    void apply() noexcept
    {
        MCObCollection* const files = m_files;
        // Clearing the pointer first makes a second call, such as the one from the destructor, do
        // nothing.
        m_files = nullptr;
        if (!files || m_taken == 0) {
            return;
        }
        // The loop calls mfNext only for records that stay, since after mfRemove the iterator
        // already stands on the following record. The argument false unlinks the record without
        // freeing it, because a document holds it by now.
        for (MCObIterator it(files); !it.mfIsOver();) {
            auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            const auto at = file ? m_position.find(file) : m_position.end();
            if (at != m_position.end() && m_entries[at->second].taken) {
                it.mfRemove(false);
            } else {
                it.mfNext();
            }
        }
    }

private:
    // Ends a chain; no entry can have this index.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // Records of one name are chained in collection order.
    struct Entry
    {
        // An entry has two separate links because a record can be in an exact chain and a folded
        // chain at once, and the two can run through different records. "A.tif" and "a.tif" share
        // a folded chain but not an exact one.
        QRVKDI_T_File* file;
        size_t nextExact;
        size_t nextFolded;
        bool taken;
    };
    struct Chain
    {
        size_t first;
        size_t last;
    };
    // Keys view the records' names or m_foldedKeys, which outlive the index's use.
    using NameMap = std::unordered_map<std::string_view, Chain>;

    // Appends at the tail through last, in constant time, which keeps collection order. The
    // pointer to member selects which of the two links to use, so one function serves both maps.
    void chain(NameMap& names, std::string_view name, size_t n, size_t Entry::*next)
    {
        const auto [at, inserted] = names.try_emplace(name, Chain{n, n});
        if (!inserted) {
            m_entries[at->second.last].*next = n;
            at->second.last = n;
        }
    }

    // Walks past taken records. With two records named "a.tif" and two lines "a.tif", the first
    // line gets the first record and the second line the next one; a third such line gets none
    // from this chain.
    QRVKDI_T_File* firstFree(const NameMap& names, std::string_view name, size_t Entry::*next) const
    {
        const auto found = names.find(name);
        for (size_t n = found == names.end() ? kNone : found->second.first; n != kNone;
             n = m_entries[n].*next) {
            if (!m_entries[n].taken) {
                return m_entries[n].file;
            }
        }
        return nullptr;
    }

    // Ignores records that are not indexed and repeated marks, so m_taken stays equal to the
    // number of entries marked taken, and apply can skip its walk at zero.
    void mark(QRVKDI_T_File* file, bool taken)
    {
        const auto at = m_position.find(file);
        if (at == m_position.end() || m_entries[at->second].taken == taken) {
            return;
        }
        m_entries[at->second].taken = taken;
        // Adding -1 to the unsigned counter wraps around and so subtracts one. The check above
        // ensures the count is at least one at that point.
        m_taken += taken ? 1 : -1;
    }

    MCObCollection* m_files;
    CString m_folder;
    std::vector<std::string> m_keys;
    std::vector<std::string> m_foldedKeys;
    std::vector<Entry> m_entries;
    std::unordered_map<QRVKDI_T_File*, size_t> m_position;
    NameMap m_exact;
    NameMap m_folded;
    size_t m_taken = 0;
};

QRVKDI_T_FileVC::QRVKDI_T_FileVC(WORD dirSpace) : QRVKDI_T_File(dirSpace), m_dblVCId(nextCombinationId())
{
}

QRVKDI_T_FileVC::~QRVKDI_T_FileVC() = default;

// Reaches all file members, not just the current one, so that the document and its members stay in
// the same dir space. mfReleaseDirSpace follows the same pattern.
void QRVKDI_T_FileVC::mfSetDirSpace(WORD dirSpace)
{
    QRVKDI_T_File::mfSetDirSpace(dirSpace);
    for (QRVKDI_T_File* member : filesOf(m_pT_Files.get())) {
        member->mfSetDirSpace(dirSpace);
    }
}

void QRVKDI_T_FileVC::mfReleaseDirSpace()
{
    QRVKDI_T_File::mfReleaseDirSpace();
    for (QRVKDI_T_File* member : filesOf(m_pT_Files.get())) {
        member->mfReleaseDirSpace();
    }
}

void QRVKDI_T_FileVC::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                        CString* text, CObject* other, QRVKDIDirSpace* space)
{
    QRVKDI_T_File::__mfExecFieldFunc(job, ar, recordset, text, other, space);
    if (job != MMFLD_SERIALIZE) {
        return;
    }
    // The storing and loading branches must keep the same fields in the same order. The flag 1 or
    // 0 tells the reader whether a collection follows, since a document may have none.
    if (ar->IsStoring()) {
        *ar << m_dblVCId << m_strVCFileName << m_nCurrentImage << static_cast<int32_t>(m_pT_Files ? 1 : 0);
        if (m_pT_Files) {
            ar->WriteObject(m_pT_Files.get());
        }
        return;
    }
    int32_t present = 0;
    *ar >> m_dblVCId >> m_strVCFileName >> m_nCurrentImage >> present;
    // The old members go before the new ones are read, so a document stored without a collection
    // also loads without one.
    m_pT_Files.reset();
    if (present) {
        m_pT_Files = MfReadOwnedCollection(*ar);
    }
}

// Identifies the document by its own id rather than by the primary key of the current member,
// which mfGetPrimaryKey returns and which changes with the current image.
void QRVKDI_T_FileVC::mfGetItemId(int32_t& dirSpace, double& key) const
{
    dirSpace = mfGetDirSpace();
    key = m_dblVCId;
}

// Applies deleted and updated records to the members and reports at most one change, for the
// document as a whole. Returns 1 if it added that change and 0 if no member was affected.
int QRVKDI_T_FileVC::mfMainteCollection(const ChangedRecords& records, MCArrayTOBJECT& changes)
{
    if (mfGetImageCount() == 0 || !records.usable) {
        return 0;
    }
    bool changed = false;
    for (QRVKDI_T_File* member : filesOf(m_pT_Files.get())) {
        if (records.deleted.mfFind(*member)) {
            // The argument true also frees the record, so member must not be used after this. The
            // loop goes on safely because it runs over the snapshot from filesOf.
            m_pT_Files->mfRemove(member, true);
            changed = true;
        } else if (QRVKDIContentsBaseOnDBSimplePrime* same = records.updated.mfFind(*member)) {
            member->mfCopyFields(same);
            // Linked data loaded earlier belongs to the old field values, so it is dropped after
            // the copy.
            member->mfUnloadLinkDatas();
            changed = true;
        } else {
            MCArrayTOBJECT ignored(std::make_unique<MCBigMemory>(0), 0, 4);
            // The call stands before the || so that it runs for this member even when changed is
            // already true. What it reports goes into a throwaway array, because the caller is
            // told about the document and not about single members.
            changed = member->mfMainteCollection(records, ignored) != 0 || changed;
        }
    }
    if (!changed) {
        return 0;
    }
    TOBJECT change;
    change.wSpaceId = mfGetDirSpace();
    change.dKey = m_dblVCId;
    change.setClass(GetRuntimeClass());
    const int32_t count = mfGetImageCount();
    if (count > 0) {
        change.nKind = 1;
        // If the third of three members was current and one was deleted, the number drops from 3
        // to 2 and stays in range.
        m_nCurrentImage = std::min(m_nCurrentImage, count);
        // The list is rewritten only if it still exists on disk, so this maintenance does not
        // bring back a list that was deleted elsewhere.
        if (!m_strVCFileName.IsEmpty() &&
            MfGetFileAttributes(mfListPath().GetString()) != INVALID_FILE_ATTRIBUTES) {
            mfSaveSetting();
        }
    } else {
        change.nKind = 3;
    }
    changes.mfAdd(change);
    return 1;
}

int32_t QRVKDI_T_FileVC::mfGetImageCount()
{
    return m_pT_Files ? m_pT_Files->mfGetEntry() : 0;
}

// Numbers are 1-based and -1 leaves the current image as it is. Other values are stored unchecked;
// mfGetT_File does the range check and gives null for one that fits no member.
void QRVKDI_T_FileVC::mfSetCurrentImage(int32_t n)
{
    if (n != -1) {
        m_nCurrentImage = n;
    }
}

QRVKDI_T_File* QRVKDI_T_FileVC::mfGetT_File()
{
    if (!m_pT_Files || m_nCurrentImage < 1 || m_nCurrentImage > m_pT_Files->mfGetEntry()) {
        return nullptr;
    }
    return dynamic_cast<QRVKDI_T_File*>((*m_pT_Files)[m_nCurrentImage - 1]);
}

// The gate for the forwarding methods below: it turns a missing current member into an exception,
// so they need no null check. The const_cast is there because mfGetT_File is not const.
QRVKDI_T_File& QRVKDI_T_FileVC::mfMember() const
{
    QRVKDI_T_File* member = const_cast<QRVKDI_T_FileVC*>(this)->mfGetT_File();
    if (!member) {
        throw CInvalidArgException("the multi-file document has no current member");
    }
    return *member;
}

// Asks the members in turn and stops at the first that says yes, so one affected member is enough
// for the whole document.
int QRVKDI_T_FileVC::mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(WORD dirSpace, double key)
{
    for (QRVKDI_T_File* member : filesOf(m_pT_Files.get())) {
        if (member->mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(dirSpace, key)) {
            return 1;
        }
    }
    return 0;
}

void QRVKDI_T_FileVC::mfBeginFieldUpdate()
{
    mfMember().mfBeginFieldUpdate();
}

int QRVKDI_T_FileVC::mfDoUpdateSQL()
{
    return mfMember().mfDoUpdateSQL();
}

int QRVKDI_T_FileVC::mfDoInsertSQL()
{
    return mfMember().mfDoInsertSQL();
}

int QRVKDI_T_FileVC::mfDoDeleteSQL()
{
    return mfMember().mfDoDeleteSQL();
}

void QRVKDI_T_FileVC::mfAttachData(QRVKDBRecordset* recordset)
{
    mfMember().mfAttachData(recordset);
}

void QRVKDI_T_FileVC::mfCopyFields(QRVKDIContentsBaseOnDB* source)
{
    mfMember().mfCopyFields(source);
}

CString& QRVKDI_T_FileVC::mfGetTableName(CString& out) const
{
    return mfMember().mfGetTableName(out);
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_FileVC::mfNewEmptyRecord() const
{
    return mfMember().mfNewEmptyRecord();
}

int QRVKDI_T_FileVC::mfLoad()
{
    return mfMember().mfLoad();
}

CString& QRVKDI_T_FileVC::mfGetPrimaryKeyFieldName(CString& out) const
{
    return mfMember().mfGetPrimaryKeyFieldName(out);
}

double QRVKDI_T_FileVC::mfGetPrimaryKey() const
{
    return mfMember().mfGetPrimaryKey();
}

void QRVKDI_T_FileVC::mfSetAutoPrimaryKey()
{
    mfMember().mfSetAutoPrimaryKey();
}

void QRVKDI_T_FileVC::mfSetPrimaryKey(double key)
{
    mfMember().mfSetPrimaryKey(key);
}

BYTE QRVKDI_T_FileVC::mfGetLinkKind() const
{
    return mfMember().mfGetLinkKind();
}

int QRVKDI_T_FileVC::mfGetCompareName(CString& out) const
{
    return mfMember().mfGetCompareName(out);
}

CString QRVKDI_T_FileVC::mfGetFileName() const
{
    return mfMember().mfGetFileName();
}

void QRVKDI_T_FileVC::mfSetFileName(const char* name)
{
    mfMember().mfSetFileName(name);
}

void QRVKDI_T_FileVC::mfDoCreateOrLoadFileInfoSQL()
{
    mfMember().mfDoCreateOrLoadFileInfoSQL();
}

// Unlike the forwarding methods around it, this accepts a document without a current member and
// then does nothing.
void QRVKDI_T_FileVC::mfUnloadLinkDatas()
{
    if (QRVKDI_T_File* member = mfGetT_File()) {
        member->mfUnloadLinkDatas();
    }
}

void QRVKDI_T_FileVC::mfLoadLinkDatas(int force)
{
    mfMember().mfLoadLinkDatas(force);
}

QRVKDI_T_Tag* QRVKDI_T_FileVC::mfGetTag()
{
    return mfMember().mfGetTag();
}

QRVKDI_T_Blob* QRVKDI_T_FileVC::mfGetThumbnail()
{
    return mfMember().mfGetThumbnail();
}

int QRVKDI_T_FileVC::mfHaveThumbnail(int32_t size)
{
    return mfMember().mfHaveThumbnail(size);
}

CString QRVKDI_T_FileVC::mfGetThumbnailAttr(int32_t size)
{
    return mfMember().mfGetThumbnailAttr(size);
}

void QRVKDI_T_FileVC::mfGetMarkers(MCObCollection& out, int32_t page)
{
    mfMember().mfGetMarkers(out, page);
}

void QRVKDI_T_FileVC::mfGetKeywords(MCObCollection& out)
{
    mfMember().mfGetKeywords(out);
}

void QRVKDI_T_FileVC::mfDoDeleteAllSQL()
{
    mfMember().mfDoDeleteAllSQL();
}

void QRVKDI_T_FileVC::mfDoInsertKeywordsSQL(MCObCollection* keywords)
{
    mfMember().mfDoInsertKeywordsSQL(keywords);
}

void QRVKDI_T_FileVC::mfDoDeleteKeywordsSQL(MCObCollection* keywords)
{
    mfMember().mfDoDeleteKeywordsSQL(keywords);
}

void QRVKDI_T_FileVC::mfDoUpdateMarkersSQL(MCObCollection* markers, int32_t page)
{
    mfMember().mfDoUpdateMarkersSQL(markers, page);
}

void QRVKDI_T_FileVC::mfDoSetTagSQL(QRVKDI_T_Tag* tag)
{
    mfMember().mfDoSetTagSQL(tag);
}

void QRVKDI_T_FileVC::mfDoSetThumbnailSQL(QRVKDI_T_Blob* blob)
{
    mfMember().mfDoSetThumbnailSQL(blob);
}

void QRVKDI_T_FileVC::mfLoadFileAttr()
{
    mfMember().mfLoadFileAttr();
}

void QRVKDI_T_FileVC::mfSetFileAttr(double size, double date, uint32_t attributes)
{
    mfMember().mfSetFileAttr(size, date, attributes);
}

double QRVKDI_T_FileVC::mfGetFileSize()
{
    return mfMember().mfGetFileSize();
}

double QRVKDI_T_FileVC::mfGetFileDate()
{
    return mfMember().mfGetFileDate();
}

int QRVKDI_T_FileVC::mfIsImageDataFile()
{
    return mfMember().mfIsImageDataFile();
}

int QRVKDI_T_FileVC::mfIsPDFDataFile()
{
    return mfMember().mfIsPDFDataFile();
}

int QRVKDI_T_FileVC::mfIsHTMLDataFile()
{
    return mfMember().mfIsHTMLDataFile();
}

CString QRVKDI_T_FileVC::mfGetPureFileName()
{
    return mfMember().mfGetPureFileName();
}

QRVKDI_T_SearchText* QRVKDI_T_FileVC::mfGetSearchText()
{
    return mfMember().mfGetSearchText();
}

void QRVKDI_T_FileVC::mfDoSetSearchTextSQL(QRVKDI_T_SearchText* text)
{
    mfMember().mfDoSetSearchTextSQL(text);
}

void QRVKDI_T_FileVC::mfDrawThumbnail(CDC* dc, CRect rect)
{
    mfMember().mfDrawThumbnail(dc, rect);
}

void QRVKDI_T_FileVC::mfDrawIcon(CDC* dc, CRect rect)
{
    mfMember().mfDrawIcon(dc, rect);
}

// Looks for the member with this dir space and key and makes its position, counted from 1, the
// current number. Without a match the current image stays, which mfRebuildMembers relies on for
// its default.
void QRVKDI_T_FileVC::mfSetCurrentImage(WORD dirSpace, double key)
{
    const std::vector<QRVKDI_T_File*> members = filesOf(m_pT_Files.get());
    for (size_t n = 0; n < members.size(); ++n) {
        if (members[n]->mfGetDirSpace() == dirSpace && members[n]->mfGetPrimaryKey() == key) {
            m_nCurrentImage = static_cast<int32_t>(n + 1);
            return;
        }
    }
}

void QRVKDI_T_FileVC::mfVCSetFileName(const char* path)
{
    m_strVCFileName = MfPathGetFileName(CString(path));
}

// Takes the name part again because m_strVCFileName can hold a full path: MfGetNewVCFileName
// returns one, and mfSaveSetting and mfAddT_File store it as it is. The folder always comes from
// the dir space.
CString QRVKDI_T_FileVC::mfListPath()
{
    CString folder;
    mfGetDirSpaceObject()->mfGetDir(folder);
    return MfPathAddName(folder, MfPathGetFileName(m_strVCFileName).str());
}

// Loads one list against the records in files. The old members are dropped before the list is
// read, so if reading throws, the document is left empty. Members leave files when index is
// destroyed on return; until then both collections hold them.
int QRVKDI_T_FileVC::mfLoadSetting(const char* listPath, MCObCollection* files, int bDissolveSingle,
                                   int bKeepListFile)
{
    m_nCurrentImage = 0;
    m_pT_Files.reset();
    mfVCSetFileName(listPath);
    const ListText list(mfListPath());
    CString folder;
    mfGetDirSpaceObject()->mfGetDir(folder);
    MemberIndex index(files, folder, list.lines);
    return mfLoadMembers(list, index, bDissolveSingle, bKeepListFile);
}

int QRVKDI_T_FileVC::mfLoadMembers(const ListText& list, MemberIndex& index, int bDissolveSingle,
                                   int bKeepListFile)
{
    m_nCurrentImage = 0;
    m_pT_Files.reset();
    mfVCSetFileName(list.path);
    const CString& path = list.path;
    for (const std::string_view line : list.lines) {
        QRVKDI_T_File* const file = index.find(line);
        if (!file) {
            // A line without a matching record is skipped, so the document can have fewer members
            // than the list has lines.
            continue;
        }
        if (!m_pT_Files) {
            m_pT_Files = newMemberCollection();
        }
        m_pT_Files->mfAdd(file);
        // Marked at once, so a name repeated in the list cannot add the same record twice.
        index.take(file);
    }

    const int32_t count = mfGetImageCount();
    // Only a list that names one member dissolves: one of which other members are gone (a move
    // stopped part-way, a member deleted elsewhere) stays a combination of those that are there.
    if (count == 0 || (bDissolveSingle && count == 1 && list.lines.size() == 1)) {
        if (count == 1) {
            auto* single = static_cast<QRVKDI_T_File*>((*m_pT_Files)[0]);
            // The record must leave the owning collection without being freed, and giveBack then
            // keeps it in the indexed collection, where it goes on as a single file.
            m_pT_Files->mfRemove(single, false);
            index.giveBack(single);
        }
        if (!bKeepListFile) {
            // An obsolete list that cannot go now goes at the next scan; nothing hangs on it.
            MfDeleteFile(path, 0);
        }
        return 0;
    }
    m_nCurrentImage = 1;
    return 1;
}

// Builds the member list anew in line order, preferring records from rows. With lines a, b, c,
// members a, b and rows a, c, the result is a and c from rows and b from the earlier members. The
// document must have a current member on entry, or mfMember throws.
void QRVKDI_T_FileVC::mfRebuildMembers(const ListText& list, MemberIndex& rows, const CString& folder)
{
    // The members found so far stand in for lines that have no row yet (a list copied in, a folder
    // not scanned yet): a reader never loses a document, nor touches the list file.
    QRVKDI_T_File* const current = &mfMember();
    std::unique_ptr<MCObCollection> found = std::move(m_pT_Files);
    const WORD currentSpace = current->mfGetDirSpace();
    const double currentKey = current->mfGetPrimaryKey();
    // Earlier members replaced by a row are owned here and freed at the end of the method. They
    // must outlive before, whose maps view their names and whose destructor still walks over them
    // in found.
    std::vector<std::unique_ptr<QRVKDI_T_File>> replaced;
    bool currentKept = false;
    {
        MemberIndex before(found.get(), folder, list.lines);
        for (const std::string_view line : list.lines) {
            QRVKDI_T_File* const earlier = before.find(line);
            QRVKDI_T_File* member = rows.find(line);
            if (member) {
                rows.take(member);
                if (earlier) {
                    before.take(earlier);
                    replaced.emplace_back(earlier);
                }
            } else if (earlier) {
                before.take(earlier);
                member = earlier;
                currentKept = currentKept || earlier == current;
            } else {
                continue;
            }
            if (!m_pT_Files) {
                m_pT_Files = newMemberCollection();
            }
            m_pT_Files->mfAdd(member);
        }
    }
    m_nCurrentImage = mfGetImageCount() > 0 ? 1 : 0;
    // A kept current member is found by its pointer. If a row replaced it, the object is a
    // different one, so it is looked up by dir space and key instead; failing that, the first
    // member stays current.
    if (currentKept) {
        const std::vector<QRVKDI_T_File*> members = filesOf(m_pT_Files.get());
        m_nCurrentImage =
            static_cast<int32_t>(std::find(members.begin(), members.end(), current) - members.begin()) + 1;
    } else {
        mfSetCurrentImage(currentSpace, currentKey);
    }
}

// Writes the member names in order, one per line, and makes the list name first if there is none.
// A document without members has its list file deleted instead. The whole text is built and
// checked before writing, so a bad name throws with the list on disk untouched.
void QRVKDI_T_FileVC::mfSaveSetting()
{
    if (m_strVCFileName.IsEmpty()) {
        m_strVCFileName = MfGetNewVCFileName(mfGetDirSpace());
    }
    const CString path = mfListPath();
    if (mfGetImageCount() == 0) {
        MfDeleteFile(path, 1);
        return;
    }
    std::string content;
    for (QRVKDI_T_File* member : filesOf(m_pT_Files.get())) {
        const CString name = member->mfGetFileName();
        // A line end inside a name would make two lines naming other files.
        if (!MfIsPlainName(name.str())) {
            throw CFileException(CFileException::badPath, EINVAL, name);
        }
        content += name.str();
        content += '\n';
    }
    if (const int error = MfWriteFileReplacing(path.GetString(), content)) {
        CFileException::ThrowOsError(error, path);
    }
    QRVKDIDirSpace::MfSetControlFileAttrib(path.GetString());
}

// Takes ownership of file at once, so the record is freed if anything throws before it is in the
// collection. If only the final save fails, the record remains a member.
void QRVKDI_T_FileVC::mfAddT_File(QRVKDI_T_File* file)
{
    std::unique_ptr<QRVKDI_T_File> owned(file);
    if (!owned) {
        throw CInvalidArgException("no file record to add");
    }
    if (m_strVCFileName.IsEmpty() && mfGetImageCount() == 0) {
        // The new name stays reserved until the first save writes it.
        m_strVCFileName = MfGetNewVCFileName(mfGetDirSpace());
    } else {
        mfPreCheckSave();
    }
    if (!m_pT_Files) {
        m_pT_Files = newMemberCollection();
    }
    if (m_nCurrentImage == 0) {
        m_nCurrentImage = 1;
    }
    MCObIterator it(m_pT_Files.get());
    // The record goes in at the current position and becomes current. With members A, B, C and
    // current 2, one step leads to B, and the result is A, X, B, C with X as number 2. In an empty
    // collection the iterator is over at once and the record goes to the tail.
    for (int32_t n = 1; n < m_nCurrentImage && !it.mfIsOver(); ++n) {
        it.mfNext();
    }
    if (it.mfIsOver()) {
        it.mfAddTail(owned.get());
    } else {
        it.mfAddBefore(owned.get());
    }
    // Released only after the insertion, when the collection has become the owner.
    owned.release();
    mfSaveSetting();
}

// Takes out member n, counted from 1, and hands it to the caller, who then owns it. A number out
// of range returns null and changes nothing here. Removing the last member leaves the current
// number at 0, and the save deletes the list.
QRVKDI_T_File* QRVKDI_T_FileVC::mfRemoveT_File(int32_t n)
{
    mfPreCheckSave();
    const int32_t count = mfGetImageCount();
    if (n < 1 || n > count) {
        return nullptr;
    }
    auto* member = static_cast<QRVKDI_T_File*>((*m_pT_Files)[n - 1]);
    m_nCurrentImage = std::min(m_nCurrentImage, count - 1);
    MCObIterator it(m_pT_Files.get());
    for (int32_t i = 1; i < n; ++i) {
        it.mfNext();
    }
    it.mfRemove(false);
    // Holds the record while saving, so it is freed if mfSaveSetting throws, as it is no longer in
    // any collection.
    std::unique_ptr<QRVKDI_T_File> removed(member);
    mfSaveSetting();
    return removed.release();
}

void QRVKDI_T_FileVC::mfRemoveAll(MCObCollection& to)
{
    mfPreCheckSave();
    if (m_pT_Files) {
        const BOOL owning = m_pT_Files->mfIsAutoDelete();
        // Automatic deletion is off during the move, since the records pass to the other
        // collection and must survive leaving this one. The earlier setting is put back
        // afterwards.
        m_pT_Files->mfSetAutoDelete(false);
        to.mfMoveAdd(m_pT_Files.get());
        m_pT_Files->mfSetAutoDelete(owning);
    }
    mfSaveSetting();
}

// Reserves a new list by creating it empty and returns its full path. The name is a dot, the
// current time as fourteen digits, a dot, the counter value without decimals and the list
// extension. A name already taken leads to another round with the next number; other errors throw.
CString QRVKDI_T_FileVC::MfGetNewVCFileName(WORD dirSpace)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);
    CString folder;
    space->mfGetDir(folder);
    for (;;) {
        const double number = nextListNumber();
        const COleDateTime now = COleDateTime::GetCurrentTime();
        CString name;
        name.Format(".%04d%02d%02d%02d%02d%02d.%.f", now.GetYear(), now.GetMonth(), now.GetDay(),
                    now.GetHour(), now.GetMinute(), now.GetSecond(), number);
        name += QRVKDIDirSpace::MMVCFILE_EXT;
        const CString path = MfPathAdd(folder, name);
        // Made exclusively: a name another thread or process reserved first is passed over.
        const int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            QRVKDIDirSpace::MfSetControlFileAttrib(path.GetString());
            return path;
        }
        if (errno != EEXIST) {
            CFileException::ThrowOsError(errno, path);
        }
    }
}

// Replaces records in files by the multi-file documents that the folder's lists describe. Records
// that no list claims stay where they are. With bAllMembers the documents are then completed from
// freshly loaded records, since files may hold only part of their members.
void QRVKDI_T_FileVC::MfFilterVCImage(WORD dirSpace, MCObCollection* files, int bAllMembers,
                                      int bDissolveSingle, int bKeepListFile)
{
    if (!files) {
        return;
    }
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dirSpace);
    CString folder;
    space->mfGetDir(folder);
    std::vector<CString> lists;
    for (const FindFileEntry& entry :
         MfFindFiles(MfPathAdd(folder, CString("*") + QRVKDIDirSpace::MMVCFILE_EXT))) {
        // Regular files only: a folder or a link that leads nowhere is no list.
        if ((entry.attributes & FILE_ATTRIBUTE_ARCHIVE) != 0) {
            lists.push_back(entry.name);
        }
    }
    if (lists.empty()) {
        return;
    }
    // Every list is read before any record moves. One that cannot be read (another user's, a read
    // error) leaves its combination as it is, its members shown alone, and the others go on.
    std::vector<std::unique_ptr<ListText>> texts;
    std::vector<std::string_view> allLines;
    for (const CString& list : lists) {
        try {
            texts.push_back(std::make_unique<ListText>(MfPathAdd(folder, list)));
        } catch (const CFileException&) {
            continue;
        }
        allLines.insert(allLines.end(), texts.back()->lines.begin(), texts.back()->lines.end());
    }
    struct Kept
    {
        std::unique_ptr<QRVKDI_T_FileVC> document;
        // Points into texts, which is declared earlier and so outlives kept.
        const ListText* list;
    };
    std::vector<Kept> kept;
    // Whatever happens, every record ends in files or in one document there, once.
    const auto handOver = [&] {
        for (Kept& k : kept) {
            // A document is released only after files has taken it, so a throwing add does not
            // leak it. Documents left without members are not added and are freed by the clear.
            if (k.document->mfGetImageCount() > 0) {
                files->mfAdd(k.document.get());
                k.document.release();
            }
        }
        kept.clear();
    };
    try {
        {
            // One index serves all lists, so the records are walked once to match and a record
            // joins at most one document: the first list that names it gets it. The inner scope
            // matters, as the index must take the records out of files before handOver adds the
            // documents.
            MemberIndex index(files, folder, allLines);
            for (const std::unique_ptr<ListText>& text : texts) {
                auto document = std::make_unique<QRVKDI_T_FileVC>(dirSpace);
                if (document->mfLoadMembers(*text, index, bDissolveSingle, bKeepListFile)) {
                    kept.push_back({std::move(document), text.get()});
                }
            }
        }
        if (bAllMembers && !kept.empty()) {
            std::vector<std::string_view> keptLines;
            for (const Kept& k : kept) {
                keptLines.insert(keptLines.end(), k.list->lines.begin(), k.list->lines.end());
            }
            // Declared before index so that it is destroyed after it: the index first takes the
            // records now owned by documents out of rows, and only then does rows go.
            MCObCollection rows;
            QRVKDI_T_File(dirSpace).mfLoadRecords(rows, nullptr, nullptr, 0);
            MemberIndex index(&rows, folder, keptLines);
            for (Kept& k : kept) {
                k.document->mfRebuildMembers(*k.list, index, folder);
            }
        }
    } catch (...) {
        // By now the index has been destroyed by unwinding, so the taken records are out of files
        // and can return inside their documents before the exception goes on.
        handOver();
        throw;
    }
    handOver();
}
