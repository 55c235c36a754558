// A search condition with the results of its last run: criteria on keywords, markers, tags and
// search texts (records that find the files linked to them), file-name patterns and a range of file
// dates, run over one managed folder or over several with their sub-folders. The search dialogs fill
// its fields directly, save it into a saved-condition file and load it back.
//
// Saved-condition archive (schema 2, versionable), in this order:
//   keyword criteria, marker criteria, tag criteria, search-text criteria  MCObCollection objects
//   file patterns                                                          MCArrayTCHARPATH object
//   results                                                                MCObCollection object
//   date from, date to      each int32 status, then the 8-byte OLE date
//   ten int32 flags         keywords all-of, markers all-of, tags all-of, search texts all-of,
//                           files, dates, tags, search texts, keywords, markers enabled
//   tag text, search text, file text   archive strings
// Schema 1 lacks the search-text criteria, the search texts all-of and enabled flags and the search
// text; loading one leaves those as they were. The error text is never archived.
//
// A saved condition comes from a file a user picked: read it through MfReadSearch, which admits
// only the classes a condition is made of and checks what each collection holds.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <memory>

class CArchive;
class MCArrayDWORD;
class MCArrayTCHARPATH;
class MCObCollection;
class MfFolderReading;
class QWidget;

class QRVKDISearch : public CObject
{
    DECLARE_SERIAL(QRVKDISearch)
public:
    // The key of a result that exists on disk but has no row in its folder's database yet. Stored
    // keys are whole numbers, so it never names a row.
    static constexpr double kDiskOnlyKey = 0.1;

    QRVKDISearch();
    ~QRVKDISearch() override;
    QRVKDISearch(const QRVKDISearch&) = delete;
    QRVKDISearch& operator=(const QRVKDISearch&) = delete;

    // Storing writes the whole condition. Loading reads into new objects and takes them only when
    // the whole archive was read: a damaged one raises CArchiveException and leaves the condition
    // as it was.
    void Serialize(CArchive& ar) override;

    // The criteria become a clone of the given collection (none: an empty one); the caller keeps
    // its own.
    void mfSetKeywords(MCObCollection* keywords);
    void mfSetMarkers(MCObCollection* markers);
    void mfSetTags(MCObCollection* tags);
    void mfSetSearchTexts(MCObCollection* searchTexts);
    // out is emptied and receives new copies of the criteria, which it then owns.
    void mfGetKeywords(MCObCollection& out) const;
    void mfGetMarkers(MCObCollection& out) const;
    void mfGetTags(MCObCollection& out) const;
    void mfGetSearchTexts(MCObCollection& out) const;
    // The patterns become copies of the given records (none: no patterns).
    void mfSetFiles(MCArrayTCHARPATH* files);
    void mfGetFiles(MCArrayTCHARPATH& out) const;
    // The file records the last run found; the condition owns them.
    MCObCollection* mfGetResults() const { return m_pResults.get(); }

    // A new condition equal to this one (error text aside), through an archive copy.
    std::unique_ptr<QRVKDISearch> mfClone() const;
    // New empty criteria and patterns in place of the old; results, dates, flags and texts stay.
    void mfReleaseWorkData();

    // Runs the condition on one folder, on the calling thread: the results become the recorded
    // documents on disk that meet every enabled criterion, then (when no criterion restricted the
    // run) the documents on disk without a row, with kDiskOnlyKey. The folder's database reads are
    // one read transaction, so a run sees each commit of another writer whole or not at all.
    // Database and listing errors are raised; the results then hold what was found before.
    void mfSearch(WORD dirSpace);
    // The same with a reading of the folder taken by the caller: the run reads the folder no more
    // for its multi-file lists, nor looks at the documents it found by their whole paths.
    void mfSearch(WORD dirSpace, const MfFolderReading& reading);
    // Runs the condition on every folder of dirSpaces and every folder below them, one worker per
    // folder (QRVKDISearchThread): the folders of the array at once, then folder by folder the
    // sub-folders of each, depth first. The results of every folder that could be searched are
    // gathered, bound to the calling thread, in the order the workers were started; the failed
    // folders' texts are joined in m_strErrorMessage, so partial results never pass for complete
    // ones. With throwError and an error text, an MCException_UserError with it is raised after the
    // results were gathered. The master space holds no documents and is passed over.
    void mfSearch(MCArrayDWORD* dirSpaces, int throwError);

    // Gives every result with kDiskOnlyKey a new key and its T_FILE row: one update-locked
    // transaction (waiting without limit) per run of results of the same folder, under a
    // cancellable progress dialog over parent, one step per result. Other results are skipped. 1 when
    // done (at once for none or an empty collection), 0 when the user cancelled; what was recorded
    // before stays. A database error is raised after its transaction was rolled back: the records of
    // that transaction carry kDiskOnlyKey again, and the dialog is gone. Nothing is broadcast.
    static int MfSearchRecordsDummyCommit(MCObCollection* results, QWidget* parent);

    // The classes a saved condition is made of: every other class in the archive is refused.
    static void MfAllowSearchClasses(CArchive& ar);
    // Reads a saved condition (the whole object, as WriteObject wrote it) with those classes only.
    // A damaged, truncated or foreign archive raises CArchiveException.
    static std::unique_ptr<QRVKDISearch> MfReadSearch(CArchive& ar);

    // Fields 1-6: criteria, patterns and results, each owned.
    std::unique_ptr<MCObCollection> m_pKeywords;
    std::unique_ptr<MCObCollection> m_pMarkers;
    std::unique_ptr<MCObCollection> m_pTags;
    std::unique_ptr<MCObCollection> m_pSearchTexts;
    std::unique_ptr<MCArrayTCHARPATH> m_pFiles;
    std::unique_ptr<MCObCollection> m_pResults;
    // A bound is unset while it holds the zero date with status valid.
    COleDateTime m_dtFrom;
    COleDateTime m_dtTo;
    int32_t m_bKeywordsAnd = 0;
    int32_t m_bMarkersAnd = 0;
    int32_t m_bTagsAnd = 0;
    int32_t m_bSearchTextsAnd = 1;
    int32_t m_bFilesEnable = 0;
    int32_t m_bDatesEnable = 0;
    int32_t m_bTagsEnable = 0;
    int32_t m_bSearchTextsEnable = 0;
    int32_t m_bKeywordsEnable = 0;
    int32_t m_bMarkersEnable = 0;
    // What the dialog built the tag, search-text and pattern criteria from; not read by a run.
    CString m_strTagText;
    CString m_strSearchText;
    CString m_strFileText;
    // The joined error text of the last run over several folders.
    CString m_strErrorMessage;

private:
    // mfSearch on one folder, with the caller's reading of it or none.
    void mfSearchFolder(WORD dirSpace, const MfFolderReading* reading);
};
