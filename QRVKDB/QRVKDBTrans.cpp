/*
 * Ties a transaction to the life of a scope object. m_bBegan records whether this scope began the
 * running transaction, and commit and rollback act only then, so a scope nested in another's
 * transaction leaves the ending to the outer one.
 */
#include "QRVKDB/QRVKDBTrans.h"

#include "COMDLL/QRVKCMModule.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CException.h"
#include "platform/win/ThreadSerial.h"

QRVKDBTrans::QRVKDBTrans(QRVKDBConnection* connection)
    : m_dwThreadId(MfCurrentThreadSerial()), m_pConnection(connection)
{
    if (m_pConnection) {
        m_pConnection->mfAddRef();
    }
}

QRVKDBTrans::~QRVKDBTrans()
{
    try {
        mfRollbackTrans();
    } catch (...) {
        // Closing the connection at its last reference ends what the rollback could not.
    }
    // Released after the rollback, which still needs the connection.
    if (m_pConnection) {
        m_pConnection->mfRelease();
    }
}

void QRVKDBTrans::mfBeginTrans()
{
    if (!m_pConnection || m_bBegan || m_pConnection->mfInTrans()) {
        return;
    }
    m_pConnection->mfBeginTrans();
    m_bBegan = true;
}

BOOL QRVKDBTrans::mfBeginTransUpdateLock(DWORD timeoutMs, BOOL throwOnTimeout)
{
    if (!m_pConnection) {
        return true;
    }
    BOOL locked = false;
    if (m_bBegan || m_pConnection->mfInTrans()) {
        // A transaction begun without the lock would otherwise write unguarded.
        locked = m_pConnection->mfTakeUpdateLock(timeoutMs);
    } else {
        locked = m_pConnection->mfBeginTransUpdateLock(timeoutMs);
        // A timed-out begin leaves m_bBegan false, so the destructor does not roll back a
        // transaction that was never begun.
        m_bBegan = locked;
    }
    if (!locked && throwOnTimeout) {
        throw COleDispatchException(MfRLoadString(QRVKCM_IDS_LOCKTIMEOUT), 100);
    }
    return locked;
}

std::shared_ptr<MCObCollection> QRVKDBTrans::mfCommitTrans()
{
    if (!m_bBegan) {
        return nullptr;
    }
    m_pConnection->mfCommitTrans();
    // Cleared only once the commit has returned: if it throws, m_bBegan stays set and the
    // destructor rolls back.
    m_bBegan = false;
    return m_pConnection->mfGetTransUserCollection();
}

void QRVKDBTrans::mfRollbackTrans()
{
    if (!m_bBegan) {
        return;
    }
    // Cleared first, so a rollback that throws is not tried again by the destructor.
    m_bBegan = false;
    m_pConnection->mfRollbackTrans();
}
