// The record of one document file of a managed folder, link kind 5 (always the right side of its
// links). Besides its row it caches what views ask for again and again: the file's size and date,
// every attribute record linked to it (keywords, comment, markers, search text, thumbnail), the
// decoded thumbnail, its icons and its page count, and brings those caches up to date from the
// change buckets of other writers' commits.
//
// Table T_FILE: DBL_ID (double, key from the T_FILE seed), STR_FILENAME (text, the file's name and
// extension exactly as the disk spells it, in star-hex code: ASCII other than "*" as it is, every
// other character as "*" and four hex digits). Names are the files' identities byte for byte:
// "a.tif" and "A.TIF" are two documents.
//
// Archive tail after the two columns: a 32-bit word, non-zero when the link cache follows as an
// archived collection; attributes-loaded flag (4 bytes), file size (8), file date (8), attribute
// word (4), page count (4). Thumbnail image and icons are not archived.
//
// Every operation whose name ends in SQL writes inside the caller's update-locked transaction.
#pragma once

#include "platform/mfc/CRect.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIKeyedRecords.h"
#include "store/QRVKDIReadAhead.h"

#include <functional>
#include <memory>
#include <vector>

class CDC;
class CImageList;
class MCArrayTOBJECT;
class QRVKDI_T_Blob;
class QRVKDI_T_Keyword;
class QRVKDI_T_SearchText;
class QRVKDI_T_Tag;
class QRVKIMImage;

class QRVKDI_T_File : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(QRVKDI_T_File)
public:
    static constexpr BYTE kLinkKind = 5;
    // The blob kind of a stored thumbnail.
    static constexpr BYTE kThumbnailBlobKind = 1;
    // The date text of a thumbnail's identity: fixed, so a changed locale keeps every thumbnail.
    static constexpr const char* kThumbnailDateFormat = "%Y-%m-%d %H:%M:%S";

    explicit QRVKDI_T_File(WORD dirSpace = 0);
    ~QRVKDI_T_File() override;

    // Lets go of the space, and so do the records of the link cache.
    void mfReleaseDirSpace() override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    // Reads the row again by key: 0 when it is gone. A held link cache is reloaded at once.
    int mfLoad() override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }
    // The name; 1.
    int mfGetCompareName(CString& out) const override;

    virtual CString mfGetFileName() const { return m_strName; }
    // The name is the file name and extension exactly as given.
    virtual void mfSetFileName(const char* name);
    // Loads this name's row, inserting one under a new key when there is none.
    virtual void mfDoCreateOrLoadFileInfoSQL();
    // When the name has a row: reads it and deletes it with what hangs on it (mfDoDeleteAllSQL).
    virtual void mfDoDeleteFileInfoIfExistSQL();
    // Brings the caches in line with a commit's buckets; 1 (and one change record in changes) when
    // this record changed. Without a link cache: 0.
    virtual int mfMainteCollection(MCObCollection* buckets, MCArrayTOBJECT& changes);
    // A commit's buckets as the upkeep of a shown list asks them: gathered once for all its records,
    // so each record's upkeep looks its own records up instead of walking the buckets.
    struct ChangedRecords
    {
        explicit ChangedRecords(MCObCollection* buckets);
        // False when buckets is not the three buckets of a commit.
        bool usable = false;
        QRVKDIKeyedRecords deleted;
        QRVKDIKeyedRecords updated;
        QRVKDIKeyedRecords insertedOrDeleted;
        // The files whose links were inserted or deleted.
        QRVKDILinkEnds linksChanged;
    };
    // mfMainteCollection with the buckets gathered.
    virtual int mfMainteCollection(const ChangedRecords& changed, MCArrayTOBJECT& changes);
    virtual void mfSetLinkDatasDirty(int dirty) { m_bLinkDatasDirty = dirty; }
    // Forgets link cache, thumbnail image, file attributes and icons.
    virtual void mfUnloadLinkDatas();
    // Fills the link cache with every record linked to the file (once; again with force or dirty).
    virtual void mfLoadLinkDatas(int force);
    // The first cached record of that kind, owned by the cache; none when there is none.
    virtual QRVKDI_T_Tag* mfGetTag();
    virtual QRVKDI_T_Blob* mfGetThumbnail();
    virtual QRVKDI_T_SearchText* mfGetSearchText();
    // 1 when a thumbnail made for this size, file size and file date is stored.
    virtual int mfHaveThumbnail(int32_t size);
    // "<size>,<file date as kThumbnailDateFormat>,<file size>"
    virtual CString mfGetThumbnailAttr(int32_t size);
    // out = clones of the cached markers of page (-1: every page), in cache order.
    virtual void mfGetMarkers(MCObCollection& out, int32_t page);
    // out = clones of the cached keywords, in cache order.
    virtual void mfGetKeywords(MCObCollection& out);
    // Deletes the row, every link of the file and the linked comment, search text, markers and
    // blobs; keywords only lose their link.
    virtual void mfDoDeleteAllSQL();
    // mfDoDeleteAllSQL for many files of one folder as one action: one statement per table and batch
    // of keys instead of several per file. A file given twice is deleted once; a combination does
    // its own.
    static void MfDoDeleteAllSQL(const std::vector<QRVKDI_T_File*>& files);
    // Links every keyword the file has not got yet (by inner name), inserting it into the folder
    // database where new. The cache is not changed.
    virtual void mfDoInsertKeywordsSQL(MCObCollection* keywords);
    // The same for many files of one folder as one action: each keyword is looked up (or inserted)
    // once, the link caches the files have not got are read by batches of keys, and under the
    // writer lock a link missing from a cache read here is inserted without asking for it again.
    static void MfDoInsertKeywordsSQL(MCObCollection& files, MCObCollection* keywords);
    // Unlinks each of the keywords the file has; keyword rows stay.
    virtual void mfDoDeleteKeywordsSQL(MCObCollection* keywords);
    // Replaces the markers of page (-1: every page) by the caller's, which are bound to this
    // folder, given the page, new keys, inserted and linked as they are.
    virtual void mfDoUpdateMarkersSQL(MCObCollection* markers, int32_t page);
    // Sets (a copy of record), replaces (the changed columns of the cached one) or, with none,
    // unlinks the file's comment, search text or thumbnail; the record stays the caller's.
    virtual void mfDoSetTagSQL(QRVKDI_T_Tag* tag);
    virtual void mfDoSetSearchTextSQL(QRVKDI_T_SearchText* text);
    // The blob becomes a thumbnail (kind 1); it needs a blob.
    virtual void mfDoSetThumbnailSQL(QRVKDI_T_Blob* blob);
    virtual int32_t mfGetImageCount() { return 1; }
    // The pages of the file (a multi-page TIFF's, a PDF's; 1 for other kinds and for a file that
    // cannot be read), counted again when the file's size or date changes.
    virtual int32_t mfGetPageCount();
    virtual void mfSetCurrentImage(int32_t) {}
    virtual int32_t mfGetCurrentImage() { return 1; }
    virtual QRVKDI_T_File* mfGetT_File() { return this; }
    // Reads size and date from the disk once; a missing file leaves them 0 and unloaded.
    virtual void mfLoadFileAttr();
    virtual void mfSetFileAttr(double size, double date, uint32_t attributes);
    virtual double mfGetFileSize();
    virtual double mfGetFileDate();
    // Whether the file is an image file; learns the page count (-1 for no image) once.
    virtual int mfIsImageDataFile();
    virtual int mfIsPDFDataFile();
    virtual int mfIsHTMLDataFile();
    // The name as the disk spells it.
    virtual CString mfGetPureFileName();
    // For the record of that item id: forgets the caches and gives 1; else 0.
    virtual int mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(WORD dirSpace, double key);
    // Asks for the file's icons once (large 32 x 32, small 16 x 16).
    virtual void mfLoadIconInfo();
    // Decodes the stored thumbnail once; its blob's data is then let go.
    virtual void mfLoadImageInfo();
    // Draws icon index of list centred in rect at size; nothing for a negative index.
    virtual void mfInternalDrawIcon(int index, const CImageList* list, CDC* dc, CRect rect, CSize size);
    // The item as thumbnail: the stored one framed (a stack of frames for a multi-page image), or
    // the large icon when none is stored or thumbnails are not drawn.
    virtual void mfDrawThumbnail(CDC* dc, CRect rect);
    // The item as small icon.
    virtual void mfDrawIcon(CDC* dc, CRect rect);

    // The file's full path in its folder.
    CString mfGetFullPath();
    // The link cache, or none before it is loaded.
    MCObCollection* mfGetLinkDatas() const { return m_pLinkDatas.get(); }
    int32_t mfGetImagePages() const { return m_nImagePages; }

    // Whether thumbnails are drawn (1, the default) or icons only (0).
    static void MFSetThumbnailDrawMode(int draw);
    static int MfGetThumbnailDrawMode();
    // The first file record of the collection with that item id, else none.
    static QRVKDI_T_File* MfGetItem(MCObCollection* files, int32_t dirSpace, double key);
    static void MfSortByName(MCObCollection* files, int descending);
    static void MfSortByDate(MCObCollection* files, int descending);
    static void MfSortBySize(MCObCollection* files, int descending);
    static void MfSortByKeyword(MCObCollection* files, int descending);
    static void MfSortByNum(MCObCollection* files, int descending);
    static void MfSortByTag(MCObCollection* files, int descending);
    static void MfSortByMarker(MCObCollection* files, int descending);
    // The folder scan, inside the caller's update-locked transaction. files (emptied first) becomes
    // the folder's file records, with their sizes, dates and attributes from the listing, and its
    // combinations, sorted by name. Rows of files that are gone are deleted with what hangs on them
    // when bDeleteMissing is set (a file that is there but cannot be read keeps its row); files
    // without a row get one under a new key when bAddNew is set. The first failure of a single
    // delete or insert is shown, later ones are dropped, and the scan goes on; a listing that cannot
    // be read, and every other failure, raises. A folder without files and without a database gets
    // none. bProgress shows a progress window on the user-interface thread.
    static void MfExDoFindFileAndCheckFileInfoSQL(WORD dirSpace, MCObCollection& files, int bDeleteMissing,
                                                  int bAddNew, int bProgress);
    // Copies the database information of a document copied or moved into the folder dirSpace (its
    // row, keywords, comment, markers, search text and thumbnail, read from its own database) inside
    // the caller's update-locked transaction; the file itself is the caller's to copy. The folder's
    // row of the same name is replaced under its key (a record of it shown in target stays there
    // with its caches unloaded, and the commit reports it updated); a combination is pasted member
    // by member; a document of the folder itself changes nothing.
    static void MfExDoPasteFileInfoSQL(WORD dirSpace, MCObCollection* target, QRVKDI_T_File* source);
    // The same for a document that lies under another name there: a copy into its own folder, which
    // got a free name, takes the information of the document it was copied from. A combination's
    // members keep their own names.
    static void MfExDoPasteFileInfoSQL(WORD dirSpace, MCObCollection* target, QRVKDI_T_File* source,
                                       const CString& name);
    // A document to paste and its name at the destination.
    struct Pasted
    {
        QRVKDI_T_File* source;
        CString name;
    };
    // The pastes of many documents into dirSpace as one action, with the result of pasting them one
    // by one in that order: the folder's rows of the names are read and deleted, the sources'
    // information read (on a thread of its own, QRVKDIReadAhead) and the links inserted by batches,
    // the keywords attached once per set of keywords. Documents of dirSpace itself and a name given
    // twice (where one paste changes what a later one reads) are pasted one by one.
    // sourcesRead, when given, is called on this thread once, when nothing more is read from the
    // sources while the paste goes on writing (at its end at the latest); not when it fails before.
    // readsAhead, when given, are the reads MfReadPasteSourcesAhead started for these very documents
    // and names; reads of others are stopped, and the paste reads its own.
    static void MfExDoPasteFilesInfoSQL(WORD dirSpace, MCObCollection* target,
                                        const std::vector<Pasted>& pasted,
                                        const std::function<void()>& sourcesRead = {},
                                        std::unique_ptr<QRVKDIReadAhead> readsAhead = nullptr);
    // The reads of that paste's sources started now, on their thread, for a caller with more to do
    // before it pastes; none when the paste reads nothing on a thread (one by one, nothing to paste,
    // a name it refuses).
    static std::unique_ptr<QRVKDIReadAhead> MfReadPasteSourcesAhead(WORD dirSpace,
                                                                    const std::vector<Pasted>& pasted);
    // Applies a commit's buckets to shown, a list of the records of folder dirSpace (0: records of
    // any folder, as a search-result window shows them, which take no inserts): deleted records
    // leave it, updated ones take the new fields, inserted ones join it (inside their combinations,
    // unless those are shown), and every record keeps its caches up to date. Each change is added to
    // changes as {item id, kind (1 updated, 2 inserted, 3 deleted), class}, each once; 1 when shown
    // or one of its records changed.
    static int MfMainteT_FILECollection(WORD dirSpace, MCObCollection* shown, MCObCollection* buckets,
                                        MCArrayTOBJECT& changes);
    // Every file record of the collection that holds a link cache reloads it.
    static void MfRefreshLinkDatas(MCObCollection* files);
    // Hands the file records to the calling thread: caches and space are let go.
    static void MfSetForceNowThread(MCObCollection* files);

    double m_dblId = 0;
    CString m_strName;
    int m_bFileAttrLoaded = 0;
    double m_dblFileSize = 0;
    double m_dblFileDate = 0;
    uint32_t m_dwFileAttr = 0;
    CString m_strPureFileName;
    int m_bLinkDatasDirty = 0;
    std::unique_ptr<MCObCollection> m_pLinkDatas;
    std::unique_ptr<QRVKIMImage> m_pThumbnailImage;
    const CImageList* m_hLargeImageList = nullptr;
    const CImageList* m_hSmallImageList = nullptr;
    CSize m_sizeLargeIcon;
    CSize m_sizeSmallIcon;
    int m_nLargeIconIndex = -1;
    int m_nSmallIconIndex = -1;
    int32_t m_nImagePages = 0;
    int32_t m_nPageCount = 0;
    double m_dblPageCountSize = 0;
    double m_dblPageCountDate = 0;

private:
    static void insertKeywords(const std::vector<QRVKDI_T_File*>& given, MCObCollection* keywords);
    // The folder's keyword of each inner name among keywords, taken or inserted now in their order,
    // each inner name once; rows owns them. Under the update lock, what rows new to the folder (which
    // have no links yet) are linked to.
    static std::vector<QRVKDI_T_Keyword*>
    storedKeywords(WORD dirSpace, MCObCollection* keywords,
                   std::vector<std::unique_ptr<QRVKDIContentsBase>>& rows);

protected:
    // Lets go of the record's space when the operation ends, however it ends.
    class ReleaseSpaceAtEnd
    {
    public:
        explicit ReleaseSpaceAtEnd(QRVKDI_T_File& file) : m_file(file) {}
        ~ReleaseSpaceAtEnd() { m_file.mfReleaseDirSpace(); }
        ReleaseSpaceAtEnd(const ReleaseSpaceAtEnd&) = delete;
        ReleaseSpaceAtEnd& operator=(const ReleaseSpaceAtEnd&) = delete;

    private:
        QRVKDI_T_File& m_file;
    };

    // The collection an archive holds next, when it is one this read made: anything else (another
    // class, a back reference to an object someone else owns) is dropped and gives none.
    static std::unique_ptr<MCObCollection> MfReadOwnedCollection(CArchive& ar);
    // The one attribute record of a kind: update existing from fresh, insert and link a clone of
    // fresh, or unlink existing.
    void _mfDoSetXXXSQL(QRVKDIContentsBaseOnDBSimplePrime* existing,
                        QRVKDIContentsBaseOnDBSimplePrime* fresh);
    // The first cached record of class cls (and, for blobs, of the thumbnail kind).
    QRVKDIContentsBaseOnDBSimplePrime* mfFirstCached(const CRuntimeClass* cls);
    // Reads the first row of this name into the record: false when there is none. A name that is
    // no plain file name raises CInvalidArgException.
    bool mfLoadByName();
};
