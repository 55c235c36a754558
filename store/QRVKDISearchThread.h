// The search over many folders as a job of the store's workers: each worker searches one folder
// with a copy of the condition of its own, and the owner moves each worker's results into the
// condition that started the search, bound to the owner's thread.
#pragma once

#include "store/QRVKDIThread.h"

#include <memory>

class QRVKDISearch;

class QRVKDISearchThread : public QRVKDIThread
{
    DECLARE_DYNAMIC(QRVKDISearchThread)
public:
    // search stays the caller's: the owner waits while the workers copy it.
    QRVKDISearchThread(WORD dirSpace, QRVKDISearch* search);
    ~QRVKDISearchThread() override;

    // Copies the condition (one copy at a time in the process), reports the folder to the
    // progress window before and after, searches it and frees the copy's criteria on this thread.
    int mfThreadMain() override;
    // Moves the worker's results to the end of the starting condition's, bound to this thread.
    void mfMergeThreadResult(QRVKDIThread* worker) override;
    // None for the master space.
    std::unique_ptr<QRVKDIThread> mfNewThread(WORD dirSpace) override;

private:
    QRVKDISearch* m_pSearch;
    std::unique_ptr<QRVKDISearch> m_pClone;
};
