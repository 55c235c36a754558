// The background thumbnail maker of a folder view. Its creators turn one document file into a
// thumbnail image in the imaging toolkit's own format (format 5, JPEG): image files, the first
// lines of plain-text files, the first page of PDF files and web pages; OLE documents have no form
// here and are answered "not mine".
//
// Files come from anywhere: damaged or huge files get no thumbnail and never stop the caller. The
// image layer checks every size before it allocates, PDF pages are rendered only over the
// thumbnail's square, web pages load local resources only and run no scripts, and text and web
// page files are read only as far as their first page needs.
#pragma once

#include "COMDLL/MCMemory.h"
#include "platform/mfc/CString.h"
#include "platform/win/CEvent.h"
#include "platform/win/CWinThread.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class MCObCollection;
class QRVKDIDirSpace;
class QRVKDINotify;
class QRVKDI_T_File;
class QRVKIMImage;

// The thread walks a list of file records (or every record of its folder), and for each file of a
// folder that asks for automatic thumbnails and has none of the current size, date and file size,
// makes one, stores it (and the search text of plain-text files) under the folder database's update
// lock, and announces it. The object outlives its thread: its owner stops it, waits for it and
// deletes it.
class QRVKCTCreateThumbnailThread : public CWinThread
{
    DECLARE_DYNAMIC(QRVKCTCreateThumbnailThread)
public:
    // Creator results.
    enum : int
    {
        kDone = 0,     // a thumbnail is in the block, or nothing is to be made
        kNotMine = 1,  // not this creator's kind of file, or it cannot open it
        kStopped = 2,  // the stop request was seen
        kNoFile = 3,   // the file does not exist
        kFailed = 255, // the text holds the reason
    };
    // The thread priority of the views' threads: idle.
    static constexpr int kIdlePriority = -15;
    // While another process holds the update lock, the lock is tried again this often; a stop
    // request ends the wait at once.
    static constexpr DWORD kLockAttemptMs = 100;
    // The search text kept of a plain-text file when the system file sets no other limit.
    static constexpr int32_t kDefaultSearchTextBytes = 4 * 1024 * 1024;
    // The largest limit taken from the system file: a row holds the text twice (as written and
    // upper-cased), and the statement that writes it holds both again, well inside SQLite's
    // one-gigabyte limits.
    static constexpr int32_t kMaxSearchTextBytes = 256 * 1024 * 1024;

    // spaceId: the folder whose records are walked when no list is given (0: each record's own);
    // size: the thumbnail size until a folder's setting is read; target: the notifier the thread
    // works for (its id is kept; none gives 0.0); priority: a thread priority of the Windows scale
    // (-15 idle ... 15 time-critical), set when the thread starts.
    QRVKCTCreateThumbnailThread(uint16_t spaceId, int32_t size, QRVKDINotify* target = nullptr,
                                int priority = kIdlePriority);
    // Waits for a started thread to end, then frees the list and lets go of the space.
    ~QRVKCTCreateThumbnailThread() override;

    // Takes a copy of the file records to walk, freeing a list held before; the calling thread
    // owns it. Call before the thread starts. None gives no list: the folder's records are loaded.
    void mfSetT_FileCollection(MCObCollection* files);
    // Asks the work to end at its next stop test; the request stays until the object goes, so
    // every later test sees it too.
    void mfForceEnd()
    {
        m_bForceEnd.store(true);
        m_forceEndEvent.SetEvent();
    }
    // The calling thread's space of the id given at construction, taken once with a reference.
    QRVKDIDirSpace* mfGetDirSpaceObject();
    // The errors of the last run, joined by "\n".
    CString mfGetErrorMessage() const { return m_strErrorMessage; }
    // How many entries of the list the walk has begun, in list order: while the thread runs, the
    // entries after them are still to come and will be read as their files are then.
    int32_t mfGetBegunCount() const { return m_nBegun.load(); }

    // Makes and stores the thumbnail (and for plain-text files the search text) of one file
    // record, or of every member of a multi-file document; with force 0 only when none of the
    // current size, date and file size is stored. Each stored thumbnail is announced through the
    // change notification (mfDoCreateBackgroundThumbnail with the target's id, the folder's id and
    // the file's key), also when it needed no storing by the time the lock was had.
    // Callable on any thread, also on an object whose thread never started; inside the caller's
    // update-locked transaction its own transaction steps do nothing, so its changes land in the
    // caller's buckets. 0 when done (also when the row has gone: nothing is stored), 2 when
    // stopped, a creator's failure code with its text appended to errors. Raises what the store
    // raises; its transaction then rolls back.
    int mfDoCreateT_FileThumbnailSQL(QRVKDI_T_File* file, CString& errors, int force);

    // Makes the thumbnail of the file at path into the empty block: the first creator that takes
    // the file makes it. 0 with an empty block for files no creator takes (and for ".EXE", ".GIF"
    // and the other kinds that never get one), 2 when stopped, 255 with the reason in text when a
    // creator raised an exception.
    int mfCreateThumbnail(const char* path, MCMemory& block, CString& text);

    // Makes the thumbnail of a first page decoded whole (mfCreateThumbnail's image creator after its
    // decode; a page just turned in memory gives the thumbnail its file will give) into the empty
    // block; the image is changed. path names the file in the failure text; raises
    // MCException_UserError.
    static void MfCreateThumbnailOfPage(QRVKIMImage& image, int32_t side, const char* path, MCMemory& block);
    // Stores a thumbnail made already (by MfCreateThumbnailOfPage at size) for the file record as
    // mfDoCreateT_FileThumbnailSQL stores one it made with force, announcing it the same way; 0, 2
    // when stopped while waiting for the update lock.
    int mfDoSetT_FileThumbnailSQL(QRVKDI_T_File* file, const MCMemory& block, int32_t size);

    // Edge length in pixels of the thumbnails being made (below 1 counts as 1).
    void mfSetThumbnailSize(int32_t size) { m_nThumbnailSize = size; }
    int32_t mfGetThumbnailSize() const { return m_nThumbnailSize < 1 ? 1 : m_nThumbnailSize; }

    // The thumbnail size a managed folder asks for: its "ThumbnailSize" as a number (64 when the
    // setting is missing), 1 below 2, and no larger than the largest size the folder settings
    // dialog allows (the system file's "ThumbnailKeepSizeMax", 240 without one).
    static int32_t MfGetFolderThumbnailSize(const CString& folder);
    // Whether the file's extension (ASCII case ignored) is one of the plain-text kinds, whose
    // first lines are their thumbnail and whose text is their search text.
    static bool MfIsPlainTextFile(const char* path);
    // Whether a managed folder's "AutoCreate" reads "TRUE" (any letter case; missing reads "TRUE").
    static bool MfIsFolderAutoCreate(const CString& folder);
    // The bytes of search text kept of one plain-text file: the system file's
    // "SearchTextMaxBytes", kDefaultSearchTextBytes when missing or no positive number, at most
    // kMaxSearchTextBytes.
    static int32_t MfGetSearchTextLimit();

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;
    // The walk; 0, 2 when stopped, 255 when an exception ended it, or the last failure code of a
    // file. Its errors are in mfGetErrorMessage.
    virtual int mfOnThreadFunc();

protected:
    int mfCreateThumbnailByImageFile(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByTxtFile(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByPDF(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByImportAcrobat(const char* path, MCMemory& block, CString& text);
    int mfCreateThumbnailByOLE(const char* path, MCMemory& block, CString& text);

    // Loads every file record of the space as the list, unless a list is held.
    void mfCreateT_FileCollection();
    int mfIsForceEnd() const { return m_bForceEnd.load() ? 1 : 0; }

    uint16_t m_nDirSpaceID = 0;
    CString m_strErrorMessage;
    QRVKDIDirSpacePtr m_pDirSpace;
    std::unique_ptr<MCObCollection> m_pT_FileCollection;
    int32_t m_nThumbnailSize = 0;
    // The thread serial of the list's owner, which frees it.
    uint32_t m_dwListOwnerThread = 0;
    double m_dblTargetId = 0;
    int m_nPriority = kIdlePriority;

private:
    struct PendingThumbnail;
    using PendingThumbnails = std::vector<std::unique_ptr<PendingThumbnail>>;
    // The walk stores what it made when this many thumbnails wait, or when the oldest has waited
    // this long.
    static constexpr size_t kStoreBatchFiles = 16;
    static constexpr std::chrono::milliseconds kStoreBatchWait{500};

    // Makes the thumbnail of the file (of each member of a multi-file document, whose current
    // member is kept) if it needs one (with force: always), adding it to pending; 0, 2 when
    // stopped, a creator's failure code (the last member's) with its text appended to errors.
    int mfMakeThumbnails(QRVKDI_T_File* file, CString& errors, int force, PendingThumbnails& pending);
    // A pending thumbnail of the file as it is now, with neither picture nor size yet; none for a
    // record that is no file record.
    static std::unique_ptr<PendingThumbnail> MfPendingFor(QRVKDI_T_File& file);
    // Stores the pending thumbnails (and search texts) in one update-locked transaction for each
    // run of one folder's files, each only when its file still has its row and (without force)
    // still needs it; after each commit the files that still have their rows are announced.
    // kStopped when a stop came while waiting for the lock: the rest is dropped. pending ends empty.
    int mfStorePending(PendingThumbnails& pending, int force);
    // Frees the list when the calling thread owns it.
    void mfFreeOwnList();

    std::atomic<bool> m_bForceEnd{false};
    std::atomic<int32_t> m_nBegun{0};
    // Set with the request, so that a wait for the update lock ends with it: a thread of low
    // priority on a busy machine gets a processor seldom, and must not spend its turns polling.
    CEvent m_forceEndEvent{false, true};
    // The spaces the walk has used, held until it ends so their connections stay open.
    std::vector<QRVKDIDirSpacePtr> m_walkSpaces;
};
