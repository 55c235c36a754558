/*
 * Renames a keyword in the database of one directory space, between a start and an end message
 * that name its folder. mfNewThread makes a job with the same two names for another space, and
 * mfMergeThreadResult gathers the outcome of such jobs into one m_nResult.
 */
#include "store/QRVKDIKeywordRenameThread.h"

#include "COMDLL/MfCatchLadder.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIModule.h"
#include "store/QRVKDIThreadProgress.h"
#include "store/QRVKDI_T_Keyword.h"

IMPLEMENT_DYNAMIC(QRVKDIKeywordRenameThread, QRVKDIThread)

QRVKDIKeywordRenameThread::QRVKDIKeywordRenameThread(WORD dirSpace, const char* oldName, const char* newName)
    : QRVKDIThread(dirSpace), m_pOldName(oldName), m_pNewName(newName)
{
}

QRVKDIKeywordRenameThread::~QRVKDIKeywordRenameThread() = default;

int QRVKDIKeywordRenameThread::mfThreadMain()
{
    m_strErrorMessage = MfCatchToText([&] {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_wDirSpace);
        CString dir;
        space->mfGetDir(dir);
        QRVKDIThreadProgress::MfNotifyMessage(
            CString::Formatted(MfLoadDIString(QRVKDI_IDS_KEYWORDUPDATESTART).str(), dir));
        // Without a database there is nothing to rename: both messages still go out and m_nResult
        // keeps its value.
        if (space->mfIsDBExist()) {
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            m_nResult = QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_wDirSpace, m_pOldName, m_pNewName);
            trans.mfCommitTrans();
            // Comes after the commit, so a rename that throws never gets here.
            mfSetTransUserCollection(space->mfGetConnection());
        }
        QRVKDIThreadProgress::MfNotifyMessage(
            CString::Formatted(MfLoadDIString(QRVKDI_IDS_KEYWORDUPDATEEND).str(), dir));
    });
    return m_nResult;
}

void QRVKDIKeywordRenameThread::mfMergeThreadResult(QRVKDIThread* worker)
{
    if (const auto* rename = dynamic_cast<const QRVKDIKeywordRenameThread*>(worker)) {
        // OR keeps a non-zero outcome whatever the merge order: 0 then 1 gives 1, and so does 1
        // then 0.
        m_nResult |= rename->m_nResult;
    }
}

std::unique_ptr<QRVKDIThread> QRVKDIKeywordRenameThread::mfNewThread(WORD dirSpace)
{
    return std::make_unique<QRVKDIKeywordRenameThread>(dirSpace, m_pOldName, m_pNewName);
}
