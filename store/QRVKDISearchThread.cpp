#include "store/QRVKDISearchThread.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIModule.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDIThreadProgress.h"
#include "store/QRVKDI_T_File.h"

#include <mutex>

IMPLEMENT_DYNAMIC(QRVKDISearchThread, QRVKDIThread)

namespace {

// Copying writes the condition through an archive, and writing a record refreshes fields of it:
// the workers copy the one shared condition one after the other.
std::mutex& cloneLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

QRVKDISearchThread::QRVKDISearchThread(WORD dirSpace, QRVKDISearch* search)
    : QRVKDIThread(dirSpace), m_pSearch(search)
{
}

QRVKDISearchThread::~QRVKDISearchThread() = default;

int QRVKDISearchThread::mfThreadMain()
{
    m_strErrorMessage = MfCatchToText([&] {
        const std::lock_guard lock(cloneLock());
        m_pClone = m_pSearch->mfClone();
    });
    if (!m_pClone) {
        return 0;
    }
    m_strErrorMessage = MfCatchToText([&] {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_wDirSpace);
        CString dir;
        space->mfGetDir(dir);
        QRVKDIThreadProgress::MfNotifyMessage(
            CString::Formatted(MfLoadDIString(QRVKDI_IDS_SEARCHSTART).str(), dir));
        // One reading of the folder for the run and for the sub-folders the owner goes on with.
        const MfFolderReading reading(dir);
        m_pClone->mfSearch(m_wDirSpace, reading);
        if (mfIsListingSubFolders()) {
            MCArrayDWORD below(std::make_unique<MCBigMemory>(0), 100, 100);
            space->mfFindDir(below, reading);
            mfSetSubFolders(below);
        }
        QRVKDIThreadProgress::MfNotifyMessage(
            CString::Formatted(MfLoadDIString(QRVKDI_IDS_SEARCHEND).str(), dir));
    });
    // What this thread's spaces and connections hold goes on this thread: the criteria, and the
    // results' cached spaces and links.
    const CString released = MfCatchToText([&] {
        m_pClone->mfReleaseWorkData();
        QRVKDI_T_File::MfSetForceNowThread(m_pClone->mfGetResults());
    });
    if (m_strErrorMessage.IsEmpty()) {
        m_strErrorMessage = released;
    }
    return 0;
}

void QRVKDISearchThread::mfMergeThreadResult(QRVKDIThread* worker)
{
    auto* search = dynamic_cast<QRVKDISearchThread*>(worker);
    if (!search || !search->m_pClone) {
        return;
    }
    MCObCollection* found = search->m_pClone->mfGetResults();
    QRVKDI_T_File::MfSetForceNowThread(found);
    m_pSearch->mfGetResults()->mfMoveAdd(found);
}

std::unique_ptr<QRVKDIThread> QRVKDISearchThread::mfNewThread(WORD dirSpace)
{
    if (dirSpace == QRVKDIDirSpace::kMasterDirSpaceId) {
        return nullptr;
    }
    return std::make_unique<QRVKDISearchThread>(dirSpace, m_pSearch);
}
