/*
 * Broadcasts events to registered notifiers through one process-wide list of handles. The mfDo
 * functions end in MfWalk, with a lambda that calls the matching mfOnNotify handler on the live
 * entries and passes the sender's id and thread serial. MfWalk holds the registry's lock for the
 * whole walk and counts nested walks. Leaving during a walk only nulls the handle's pointer; the
 * entry itself is removed when the count is back at 0. A notifier needs an id from its constructor
 * before mfRegisterNotify accepts it.
 */
#include "store/QRVKDINotify.h"

#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/CString.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotifyHANDLE.h"

#include <QLoggingCategory>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcQrvkdiNotify, "qrvk.store.notify", QtWarningMsg)

namespace {

// The notifier registry: handles in registration order over an object list, not owning. While a
// walk runs, a notifier that leaves only clears its handle, so the positions of the walk stay
// valid; the outermost walk takes the cleared handles out when it ends.
struct NotifyRegistry
{
    // Recursive, because a handler that runs inside a walk may broadcast, register or unregister
    // on the same thread.
    std::recursive_mutex m_lock;
    MCObCollection m_handles{std::make_unique<CObList>(10), 0, nullptr, false};
    double m_dblCounter = 0.0;
    int m_nWalking = 0;

    CObList& list() { return *static_cast<CObList*>(m_handles.mfGetContain()); }

    void purge()
    {
        // The handles are collected first and removed afterwards, so that the loop never steps on
        // from an entry just taken out.
        std::vector<CObject*> gone;
        for (POSITION at = list().GetHeadPosition(); at;) {
            auto* handle = static_cast<QRVKDINotifyHANDLE*>(list().GetNext(at));
            if (!handle->m_pNotify) {
                gone.push_back(handle);
            }
        }
        for (CObject* handle : gone) {
            m_handles.mfRemove(handle, true);
        }
    }
};

NotifyRegistry& registry()
{
    // Built at first use, so a notifier constructed during the static initialisation of another
    // source finds it ready.
    static NotifyRegistry instance;
    return instance;
}

} // namespace

template <class Call> void QRVKDINotify::MfWalk(Call&& call)
{
    NotifyRegistry& reg = registry();
    const std::lock_guard lock(reg.m_lock);
    // Declared after the lock and so destroyed before it: the purge still runs under the lock,
    // also when a handler throws. With one handler that broadcasts in turn, the count goes 1, 2,
    // 1, 0, and only the step to 0 purges.
    struct Walking
    {
        NotifyRegistry& reg;
        explicit Walking(NotifyRegistry& r) : reg(r) { ++reg.m_nWalking; }
        ~Walking()
        {
            if (--reg.m_nWalking == 0) {
                reg.purge();
            }
        }
    } walking(reg);
    for (POSITION at = reg.list().GetHeadPosition(); at;) {
        // GetNext has already moved the position to the next entry when the handler runs, which is
        // why entries must not be removed during a walk.
        auto* handle = static_cast<QRVKDINotifyHANDLE*>(reg.list().GetNext(at));
        if (handle->m_pNotify && !call(handle->m_pNotify)) {
            return;
        }
    }
}

QRVKDINotify::QRVKDINotify(int senderOnly) : m_dblNotifyId(-1.0)
{
    if (senderOnly) {
        return;
    }
    NotifyRegistry& reg = registry();
    const std::lock_guard lock(reg.m_lock);
    // The counter only grows, and under the lock, so two threads cannot get the same id; a
    // sender-only object leaves it unchanged.
    reg.m_dblCounter += 1.0;
    m_dblNotifyId = reg.m_dblCounter;
}

void QRVKDINotify::mfRegisterNotify()
{
    NotifyRegistry& reg = registry();
    const std::lock_guard lock(reg.m_lock);
    if (m_pHandle || m_dblNotifyId == -1.0) {
        return;
    }
    // The unique_ptr frees the handle if mfAdd throws; m_pHandle is set only once the entry is in
    // the list.
    auto handle = std::make_unique<QRVKDINotifyHANDLE>(this);
    reg.m_handles.mfAdd(handle.get());
    m_pHandle = handle.release();
}

QRVKDINotify::~QRVKDINotify()
{
    if (mfIsRegisteredNotify()) {
        qCWarning(lcQrvkdiNotify,
                  "notifier %.f was still registered when its base went: it must unregister "
                  "before its own class is destroyed",
                  m_dblNotifyId);
        mfUnregisterNotify();
    }
}

void QRVKDINotify::mfUnregisterNotify()
{
    NotifyRegistry& reg = registry();
    const std::lock_guard lock(reg.m_lock);
    if (!m_pHandle) {
        return;
    }
    // A walk that is running now can only be this thread's own, as other threads wait at the lock;
    // it skips the notifier once the handle's pointer is null.
    QRVKDINotifyHANDLE* const handle = std::exchange(m_pHandle, nullptr);
    handle->m_pNotify = nullptr;
    if (reg.m_nWalking == 0) {
        reg.m_handles.mfRemove(handle, true);
    }
}

bool QRVKDINotify::mfIsRegisteredNotify() const
{
    const std::lock_guard lock(registry().m_lock);
    return m_pHandle != nullptr;
}

void QRVKDINotify::mfOnNotifyDBUpdate(double, DWORD, MCObCollection*)
{
}
void QRVKDINotify::mfOnNotifyCreateBackgroundThumbnail(double, DWORD, WORD, double)
{
}
void QRVKDINotify::mfOnNotifyMessage(double, DWORD, DWORD, const char*)
{
}
void QRVKDINotify::mfOnNotifyRefreshWindow(double, DWORD)
{
}
void QRVKDINotify::mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File*)
{
}

int QRVKDINotify::mfOnNotifySaveOLEFile(double, DWORD)
{
    return 1;
}

HWND QRVKDINotify::mfGetSafeHwnd()
{
    return 0;
}

void QRVKDINotify::mfDoDBUpdate(MCObCollection* buckets)
{
    if (!buckets || buckets->mfGetEntry() == 0) {
        return;
    }
    // One copy for every receiver: the caller's buckets may change under a handler that writes.
    mfDoDBUpdate(buckets->mfClone());
}

void QRVKDINotify::mfDoDBUpdate(std::unique_ptr<MCObCollection> buckets)
{
    if (!buckets || buckets->mfGetEntry() == 0) {
        return;
    }
    // They go when the walk ends, however it ends.
    const DWORD thread = MfCurrentThreadSerial();
    MfWalk([&](QRVKDINotify* notify) {
        notify->mfOnNotifyDBUpdate(m_dblNotifyId, thread, buckets.get());
        return true;
    });
}

void QRVKDINotify::mfDoDBUpdate(QRVKDIDirSpacePtr& space)
{
    if (!space) {
        return;
    }
    // The shared_ptr keeps the connection's collection alive while the plain-pointer overload
    // copies and broadcasts it.
    const std::shared_ptr<MCObCollection> buckets = space->mfGetConnection()->mfGetTransUserCollection();
    mfDoDBUpdate(buckets.get());
}

void QRVKDINotify::mfDoCreateBackgroundThumbnail(double, WORD dirSpace, double fileKey)
{
    const DWORD thread = MfCurrentThreadSerial();
    MfWalk([&](QRVKDINotify* notify) {
        notify->mfOnNotifyCreateBackgroundThumbnail(m_dblNotifyId, thread, dirSpace, fileKey);
        return true;
    });
}

void QRVKDINotify::mfDoMessage(double, DWORD code, const char* text)
{
    const DWORD thread = MfCurrentThreadSerial();
    MfWalk([&](QRVKDINotify* notify) {
        // Each handler gets a copy of its own, which it may write into.
        std::string copy(text ? text : "");
        notify->mfOnNotifyMessage(m_dblNotifyId, thread, code, text ? copy.data() : nullptr);
        return true;
    });
}

void QRVKDINotify::mfDoRefreshWindow()
{
    const DWORD thread = MfCurrentThreadSerial();
    MfWalk([&](QRVKDINotify* notify) {
        notify->mfOnNotifyRefreshWindow(m_dblNotifyId, thread);
        return true;
    });
}

void QRVKDINotify::mfDoChangeCurrentFile(QRVKDI_T_File* file)
{
    const DWORD thread = MfCurrentThreadSerial();
    MfWalk([&](QRVKDINotify* notify) {
        notify->mfOnNotifyChangeCurrentFile(m_dblNotifyId, thread, file);
        return true;
    });
}

int QRVKDINotify::mfDoSaveOLEFile()
{
    const DWORD thread = MfCurrentThreadSerial();
    int result = 1;
    // A 0 is kept in result and also ends the walk, so the notifiers after the one that gave it
    // are not asked.
    MfWalk([&](QRVKDINotify* notify) {
        if (notify->mfOnNotifySaveOLEFile(m_dblNotifyId, thread) == 0) {
            result = 0;
        }
        return result != 0;
    });
    return result;
}
