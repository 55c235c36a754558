// The store's parallel jobs over managed folders: one worker per directory space, each on a thread
// of its own with its own space and connection. The owner, an object of the job's class that never
// starts, runs the workers of a set of folders with at most MfGetMaxWorkers() at a time, waits for
// all of them while it repaints the progress window, and then takes their error texts (joined in
// the order the workers were started) and their change buckets; optionally it goes on, folder by
// folder and depth first, with one batch for the sub-folders of each folder, which each worker
// lists on its own thread while the others work.
// The owner must not run inside a broadcast handler: it would hold the notifier lock while it
// waits for workers that may broadcast.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/CWinThread.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class MCArrayDWORD;
class MCObCollection;
class QRVKDBConnection;

class QRVKDIThread : public CWinThread
{
    DECLARE_DYNAMIC(QRVKDIThread)
public:
    explicit QRVKDIThread(WORD dirSpace = 0);
    ~QRVKDIThread() override;

    BOOL InitInstance() override;
    // mfThreadMain, then ExitInstance. What mfThreadMain lets escape becomes the worker's error
    // text; the result is then -1.
    int Run() override;

    // The job of one folder, on the worker thread; its result is the thread's exit code. A job
    // catches its failures into m_strErrorMessage.
    virtual int mfThreadMain() = 0;
    // On the owner, for each finished worker in start order, after its error text and buckets were
    // taken.
    virtual void mfMergeThreadResult(QRVKDIThread* worker) = 0;
    // A worker of the job for the folder (m_wDirSpace set), or none to pass the folder over.
    virtual std::unique_ptr<QRVKDIThread> mfNewThread(WORD dirSpace) = 0;

    // On the owner, on the calling thread: forgets the last run's texts and buckets, then runs one
    // worker per id of the array, in array order, and with recursive set the sub-folders as above.
    // Throws only for its own steps (making the workers, listing sub-folders, mfMergeThreadResult);
    // the workers already started are waited for first.
    void mfRunThread(MCArrayDWORD* ids, int recursive);

    CString mfGetErrorMessage() const { return m_strErrorMessage; }
    // The merged buckets ([0] inserted, [1] updated, [2] deleted), owned by this object, or none;
    // valid until the next mfRunThread.
    MCObCollection* mfGetTransUserCollection() const { return m_pTransUserCollection.get(); }
    WORD mfGetDirSpace() const { return m_wDirSpace; }

    // How many workers run at once: one per processor, at least 2.
    static int MfGetMaxWorkers();

protected:
    // Whether the owner runs the sub-folders after this worker: a job that reads its folder anyway
    // then hands their ids over with mfSetSubFolders, on its thread.
    bool mfIsListingSubFolders() const { return m_bListSubFolders; }
    // The ids of the folder's sub-folders as QRVKDIDirSpace::mfFindDir gives them; a worker whose
    // job gave none lists them itself after its job, on its thread.
    void mfSetSubFolders(const MCArrayDWORD& ids);

    // Moves the entries of each bucket to the end of the same bucket of this object's merged
    // buckets, which are made (empty, one per given bucket) first when there are none. Nothing for
    // none or no buckets; the given buckets are left empty. No coalescing by key.
    void mfSetTransUserCollection(MCObCollection* buckets);
    // The same with the connection's current buckets (a worker's, after its commit).
    void mfSetTransUserCollection(QRVKDBConnection* connection);

    CString m_strErrorMessage;
    WORD m_wDirSpace;
    std::unique_ptr<MCObCollection> m_pTransUserCollection;

private:
    struct Batch;
    // Runs the workers of one level and merges them; then their sub-folders, with recursive set.
    void mfRunLevel(const std::vector<WORD>& ids, int recursive);
    // Starts and awaits the workers, at most MfGetMaxWorkers() at a time.
    static void MfRunWorkers(std::vector<std::unique_ptr<QRVKDIThread>>& workers);
    // Joins a failure text to m_strErrorMessage: "\n" between texts.
    void mfAddErrorMessage(const CString& text);

    // The ids of this worker's folder's sub-folders, taken on its thread, for the owner; or what
    // listing them raised there, raised again on the owner where it would have listed them.
    std::vector<WORD> mfTakeSubFolders();

    // The batch a worker tells when it ends; set by the owner before the worker starts.
    std::shared_ptr<Batch> m_pBatch;
    bool m_bEnded = false;
    bool m_bListSubFolders = false;
    std::optional<std::vector<WORD>> m_subFolders;
    std::exception_ptr m_subFoldersFailure;
};
