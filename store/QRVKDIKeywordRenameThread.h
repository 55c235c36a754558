// The keyword rename over many folders as a job of the store's workers: each worker renames,
// merges or deletes the keyword in its folder in an update-locked transaction of its own and keeps
// the commit's buckets; the owner joins the workers' results.
#pragma once

#include "store/QRVKDIThread.h"

class QRVKDIKeywordRenameThread : public QRVKDIThread
{
    DECLARE_DYNAMIC(QRVKDIKeywordRenameThread)
public:
    // The names stay the caller's: it waits while the workers use them. A null newName deletes.
    QRVKDIKeywordRenameThread(WORD dirSpace, const char* oldName, const char* newName);
    ~QRVKDIKeywordRenameThread() override;

    // Reports the folder to the progress window before and after; a folder without a database is
    // passed over.
    int mfThreadMain() override;
    void mfMergeThreadResult(QRVKDIThread* worker) override;
    std::unique_ptr<QRVKDIThread> mfNewThread(WORD dirSpace) override;

    // 1 when this folder (a worker) or any merged worker (the owner) had the old keyword.
    int mfGetResult() const { return m_nResult; }

private:
    const char* m_pOldName;
    const char* m_pNewName;
    int m_nResult = 0;
};
