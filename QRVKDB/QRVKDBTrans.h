// A scoped transaction on one connection. With the update lock it is the database file's writer
// lock (BEGIN IMMEDIATE), which excludes every other writer of that file, in this process or any
// other, on this machine or another, whatever path they reached it by. Destroyed without a commit,
// it rolls back.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <memory>

class MCObCollection;
class QRVKDBConnection;

class QRVKDBTrans
{
public:
    // Binds the connection (or none) and adds a reference; begins nothing.
    explicit QRVKDBTrans(QRVKDBConnection* connection);
    // Rolls back what this scope began and releases the reference; never raises.
    virtual ~QRVKDBTrans();
    QRVKDBTrans(const QRVKDBTrans&) = delete;
    QRVKDBTrans& operator=(const QRVKDBTrans&) = delete;

    // Begins a plain transaction unless this scope or the connection runs one already.
    void mfBeginTrans();
    // Begins a transaction holding the update lock, waiting up to timeoutMs (kWaitForever: no
    // limit). Inside a running transaction nothing is begun (the outer scope commits), but the lock
    // is taken when that transaction does not hold it yet. On time-out: with throwOnTimeout a
    // dispatch exception, code 100 and the foundation library's string 5001; else false, holding
    // nothing.
    BOOL mfBeginTransUpdateLock(DWORD timeoutMs, BOOL throwOnTimeout);
    // Commits what this scope began and gives the connection's change buckets; null when this
    // scope began nothing. A failed commit leaves the scope active, for the rollback.
    std::shared_ptr<MCObCollection> mfCommitTrans();
    // Rolls back what this scope began.
    void mfRollbackTrans();

    BOOL mfIsBegan() const { return m_bBegan; }

private:
    DWORD m_dwThreadId;
    QRVKDBConnection* m_pConnection;
    BOOL m_bBegan = 0;
};
