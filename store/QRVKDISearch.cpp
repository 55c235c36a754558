// The condition itself: its fields, copies and the saved-condition archive. Reading a saved
// condition is where the care belongs: the file may be damaged or made by someone else, so every
// object is of a class the condition expects and each collection holds only its own kind of record.
#include "store/QRVKDISearch.h"

#include "COMDLL/MCMemFile.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"

#include <cmath>
#include <unordered_set>

// The schema number is written with each stored object and has to equal kCurrentSchema.
// VERSIONABLE_SCHEMA lets an object of another schema through to Serialize, which sorts the
// versions out itself; without it the archive would refuse schema 1 before Serialize ran.
IMPLEMENT_SERIAL(QRVKDISearch, CObject, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr uint32_t kCurrentSchema = 2;
// The OLE dates of 1 January 100 and 31 December 9999, the range the class library accepts.
constexpr double kFirstDate = -657434.0;
// 31 December 9999 is day 2958465, so the bound lies one higher to let through times of day on it,
// such as 2958465.75 for 18:00.
constexpr double kLastDate = 2958466.0;

std::unique_ptr<MCObCollection> newCriteria()
{
    return std::make_unique<MCObCollection>();
}

// Results sit in a CObArray, while criteria take the collection's default container. A container
// class used here must also be listed in MfAllowSearchClasses, or a saved condition could not be
// read back.
std::unique_ptr<MCObCollection> newResults()
{
    return std::make_unique<MCObCollection>(std::make_unique<CObArray>());
}

std::unique_ptr<MCArrayTCHARPATH> newPatterns()
{
    return std::make_unique<MCArrayTCHARPATH>(std::make_unique<MCBigMemory>(0), 10, 10);
}

// out = new copies of the items of criteria, owned by out.
void copyInto(const MCObCollection& criteria, MCObCollection& out)
{
    // Cloned before out is touched: a clone that throws leaves out as it was.
    std::unique_ptr<MCObCollection> copy = criteria.mfClone();
    out.mfEmpty();
    // Set only after the emptying, so that items out merely pointed to are dropped, not deleted,
    // while the copies moved in next are its own to delete.
    out.mfSetAutoDelete(true);
    out.mfMoveAdd(copy.get());
}

// Null becomes an empty collection because the criteria members are dereferenced without a check,
// by copyInto for one.
std::unique_ptr<MCObCollection> cloneOrEmpty(MCObCollection* given)
{
    return given ? given->mfClone() : newCriteria();
}

// A collection made by this read (no null, no object read before), each member once and of class
// item.
std::unique_ptr<MCObCollection> readCollection(CArchive& ar, const CRuntimeClass* item)
{
    bool created = false;
    CObject* object = ar.ReadObject(RUNTIME_CLASS(MCObCollection), created);
    if (!object) {
        throw CArchiveException(CArchiveException::genericException);
    }
    // An archive may refer back to an object it has already read. If the marker criteria named the
    // keyword collection again, two unique_ptrs would own it and delete it twice.
    if (!created) {
        throw CArchiveException(CArchiveException::badIndex);
    }
    // Owned before the members are checked, so a throw from the loop frees the collection.
    std::unique_ptr<MCObCollection> collection(static_cast<MCObCollection*>(object));
    std::unordered_set<const CObject*> seen;
    for (MCObIterator it(collection.get()); !it.mfIsOver(); it.mfNext()) {
        const CObject* member = it.mfGetObject();
        if (!member->IsKindOf(item)) {
            throw CArchiveException(CArchiveException::badClass);
        }
        // One record twice would be searched, or recorded, twice.
        if (!seen.insert(member).second) {
            throw CArchiveException(CArchiveException::badIndex);
        }
    }
    return collection;
}

std::unique_ptr<MCArrayTCHARPATH> readPatterns(CArchive& ar)
{
    bool created = false;
    CObject* object = ar.ReadObject(RUNTIME_CLASS(MCArrayTCHARPATH), created);
    if (!object) {
        throw CArchiveException(CArchiveException::genericException);
    }
    // As in readCollection, an array read earlier already has an owner and cannot be given a
    // second one.
    if (!created) {
        throw CArchiveException(CArchiveException::badIndex);
    }
    return std::unique_ptr<MCArrayTCHARPATH>(static_cast<MCArrayTCHARPATH*>(object));
}

void writeDate(CArchive& ar, const COleDateTime& date)
{
    ar << static_cast<int32_t>(date.m_status) << date.m_dt;
}

COleDateTime readDate(CArchive& ar)
{
    int32_t status = 0;
    double value = 0;
    ar >> status >> value;
    // NaN compares false with both bounds and would pass the range test alone, hence the isfinite
    // check. The range holds for every status, so a null date with a wild number is refused too.
    if (status < COleDateTime::valid || status > COleDateTime::null || !std::isfinite(value) ||
        value < kFirstDate || value > kLastDate) {
        throw CArchiveException(CArchiveException::genericException);
    }
    COleDateTime date(value);
    // Set after construction, because the constructor derives a status from the number alone and a
    // date stored as null would come back as valid.
    date.SetStatus(static_cast<COleDateTime::DateTimeStatus>(status));
    return date;
}

} // namespace

QRVKDISearch::QRVKDISearch()
    : m_pKeywords(newCriteria()), m_pMarkers(newCriteria()), m_pTags(newCriteria()),
      m_pSearchTexts(newCriteria()), m_pFiles(newPatterns()), m_pResults(newResults())
{
}

// Defined here, where the owned classes are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
QRVKDISearch::~QRVKDISearch() = default;

void QRVKDISearch::mfSetKeywords(MCObCollection* keywords)
{
    // The clone is finished before the old criteria are deleted, so a failed clone keeps them and
    // the argument may be the condition's own collection.
    m_pKeywords = cloneOrEmpty(keywords);
}

void QRVKDISearch::mfSetMarkers(MCObCollection* markers)
{
    m_pMarkers = cloneOrEmpty(markers);
}

void QRVKDISearch::mfSetTags(MCObCollection* tags)
{
    m_pTags = cloneOrEmpty(tags);
}

void QRVKDISearch::mfSetSearchTexts(MCObCollection* searchTexts)
{
    m_pSearchTexts = cloneOrEmpty(searchTexts);
}

void QRVKDISearch::mfGetKeywords(MCObCollection& out) const
{
    copyInto(*m_pKeywords, out);
}

void QRVKDISearch::mfGetMarkers(MCObCollection& out) const
{
    copyInto(*m_pMarkers, out);
}

void QRVKDISearch::mfGetTags(MCObCollection& out) const
{
    copyInto(*m_pTags, out);
}

void QRVKDISearch::mfGetSearchTexts(MCObCollection& out) const
{
    copyInto(*m_pSearchTexts, out);
}

void QRVKDISearch::mfSetFiles(MCArrayTCHARPATH* files)
{
    // The array object stays and only its contents change. The argument must be another array than
    // m_pFiles, which is emptied before files is read.
    m_pFiles->mfEmpty();
    if (files) {
        m_pFiles->mfAdd(*files);
    }
}

void QRVKDISearch::mfGetFiles(MCArrayTCHARPATH& out) const
{
    out.mfEmpty();
    out.mfAdd(*m_pFiles);
}

std::unique_ptr<QRVKDISearch> QRVKDISearch::mfClone() const
{
    // The copy carries what Serialize stores and loads, so a new member reaches clones only once
    // both halves of Serialize handle it.
    return std::unique_ptr<QRVKDISearch>(static_cast<QRVKDISearch*>(MfArchiveCopy(*this).release()));
}

void QRVKDISearch::mfReleaseWorkData()
{
    // The old objects are deleted here, so pointers taken from these members earlier are no longer
    // valid; the one from mfGetResults still is.
    m_pKeywords = newCriteria();
    m_pMarkers = newCriteria();
    m_pTags = newCriteria();
    m_pSearchTexts = newCriteria();
    m_pFiles = newPatterns();
}

void QRVKDISearch::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order of this array is the archive's order, and the loading half must read the
        // objects in the same sequence.
        const CObject* const objects[] = {m_pKeywords.get(),    m_pMarkers.get(), m_pTags.get(),
                                          m_pSearchTexts.get(), m_pFiles.get(),   m_pResults.get()};
        for (const CObject* object : objects) {
            ar.WriteObject(object);
        }
        writeDate(ar, m_dtFrom);
        writeDate(ar, m_dtTo);
        ar << m_bKeywordsAnd << m_bMarkersAnd << m_bTagsAnd << m_bSearchTextsAnd << m_bFilesEnable
           << m_bDatesEnable << m_bTagsEnable << m_bSearchTextsEnable << m_bKeywordsEnable
           << m_bMarkersEnable;
        ar << m_strTagText << m_strSearchText << m_strFileText;
        return;
    }

    // Serialize called on its own, not through ReadObject, reads the current form.
    uint32_t schema = ar.GetObjectSchema();
    if (schema == 0xFFFFFFFFu) {
        schema = kCurrentSchema;
    }
    if (schema > kCurrentSchema) {
        throw CArchiveException(CArchiveException::badSchema);
    }
    // Schema 2 holds six objects, two dates, ten flags and three strings; schema 1 holds five
    // objects, two dates, eight flags and two strings. Reading one too many or too few would shift
    // everything after it.
    const bool withSearchTexts = schema >= 2;
    std::unique_ptr<MCObCollection> keywords = readCollection(ar, RUNTIME_CLASS(QRVKDI_T_Keyword));
    std::unique_ptr<MCObCollection> markers = readCollection(ar, RUNTIME_CLASS(QRVKDI_T_Marker));
    std::unique_ptr<MCObCollection> tags = readCollection(ar, RUNTIME_CLASS(QRVKDI_T_Tag));
    // From schema 1 the search-text criteria become an empty collection, whatever the condition
    // held before.
    std::unique_ptr<MCObCollection> searchTexts =
        withSearchTexts ? readCollection(ar, RUNTIME_CLASS(QRVKDI_T_SearchText)) : newCriteria();
    std::unique_ptr<MCArrayTCHARPATH> files = readPatterns(ar);
    std::unique_ptr<MCObCollection> results = readCollection(ar, RUNTIME_CLASS(QRVKDI_T_File));
    const COleDateTime from = readDate(ar);
    const COleDateTime to = readDate(ar);
    // Filled with the present values so that flags the archive lacks keep them: in a new condition
    // loaded from schema 1, flag 3 stays 1 and flag 7 stays 0. The indexes follow the order in
    // which the storing half writes the flags.
    int32_t flags[10] = {m_bKeywordsAnd,    m_bMarkersAnd,   m_bTagsAnd,    m_bSearchTextsAnd,
                         m_bFilesEnable,    m_bDatesEnable,  m_bTagsEnable, m_bSearchTextsEnable,
                         m_bKeywordsEnable, m_bMarkersEnable};
    for (int i = 0; i < 10; ++i) {
        // The older form has no search-text flags (3 and 7).
        if (withSearchTexts || (i != 3 && i != 7)) {
            ar >> flags[i];
        }
    }
    CString tagText;
    // Starts from the member, unlike the other two texts, because schema 1 has no search text to
    // replace it.
    CString searchText = m_strSearchText;
    CString fileText;
    ar >> tagText;
    if (withSearchTexts) {
        ar >> searchText;
    }
    ar >> fileText;

    // Whole: nothing below can fail.
    m_pKeywords = std::move(keywords);
    m_pMarkers = std::move(markers);
    m_pTags = std::move(tags);
    m_pSearchTexts = std::move(searchTexts);
    m_pFiles = std::move(files);
    // The previous results are deleted here, so a pointer obtained from mfGetResults before
    // loading must be fetched again.
    m_pResults = std::move(results);
    m_dtFrom = from;
    m_dtTo = to;
    m_bKeywordsAnd = flags[0];
    m_bMarkersAnd = flags[1];
    m_bTagsAnd = flags[2];
    m_bSearchTextsAnd = flags[3];
    m_bFilesEnable = flags[4];
    m_bDatesEnable = flags[5];
    m_bTagsEnable = flags[6];
    m_bSearchTextsEnable = flags[7];
    m_bKeywordsEnable = flags[8];
    m_bMarkersEnable = flags[9];
    m_strTagText = tagText;
    m_strSearchText = searchText;
    m_strFileText = fileText;
}

void QRVKDISearch::MfAllowSearchClasses(CArchive& ar)
{
    // This list decides only which classes the archive may create; readCollection decides which
    // collection a record may sit in. Containers and memory classes are listed because they are
    // stored as objects inside the collections and the pattern array.
    ar.SetAllowedClasses(
        {RUNTIME_CLASS(QRVKDISearch), RUNTIME_CLASS(MCObCollection), RUNTIME_CLASS(CObList),
         RUNTIME_CLASS(CObArray), RUNTIME_CLASS(MCArrayTCHARPATH), RUNTIME_CLASS(MCBigMemory),
         RUNTIME_CLASS(MCSmallMemory), RUNTIME_CLASS(QRVKDI_T_Keyword), RUNTIME_CLASS(QRVKDI_T_Marker),
         RUNTIME_CLASS(QRVKDI_T_Tag), RUNTIME_CLASS(QRVKDI_T_SearchText), RUNTIME_CLASS(QRVKDI_T_File),
         RUNTIME_CLASS(QRVKDI_T_FileVC), RUNTIME_CLASS(QRVKDI_T_Blob), RUNTIME_CLASS(QRVKDI_T_Link)});
}

std::unique_ptr<QRVKDISearch> QRVKDISearch::MfReadSearch(CArchive& ar)
{
    // Must come before the read, since objects are created while it runs. Nothing here lifts the
    // restriction from the archive afterwards.
    MfAllowSearchClasses(ar);
    std::unique_ptr<QRVKDISearch> search(ar.ReadObjectAs<QRVKDISearch>());
    // A stored null object is raised as an error, so callers never receive null.
    if (!search) {
        throw CArchiveException(CArchiveException::genericException);
    }
    return search;
}
