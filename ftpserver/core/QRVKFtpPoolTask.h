// Work that must not hold a session's event loop (a disk sync, a password check) runs on a thread
// pool, and its result comes back as a queued call on the owner's thread. The owner may go while
// the work runs: the result then finds nobody and is dropped.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <utility>

class QRVKFtpPoolTask
{
public:
    // Work that mostly waits for the disk: many at once, so that the syncs of uploads ending together
    // share the disk's flushes and never hold up the work that needs a processor (the shared pool).
    static QThreadPool* MfDiskPool()
    {
        struct DiskPool : QThreadPool
        {
            DiskPool() { setMaxThreadCount(64); }
        };
        static DiskPool pool;
        return &pool;
    }
    explicit QRVKFtpPoolTask(QObject* owner) : m_shared(std::make_shared<Shared>())
    {
        m_shared->m_owner = owner;
    }
    ~QRVKFtpPoolTask()
    {
        const std::lock_guard<std::mutex> guard(m_shared->m_lock);
        m_shared->m_owner = nullptr;
    }
    QRVKFtpPoolTask(const QRVKFtpPoolTask&) = delete;
    QRVKFtpPoolTask& operator=(const QRVKFtpPoolTask&) = delete;

    // work() runs on a thread of the pool; done(result) later on the owner's thread, unless it has
    // gone.
    template <class Work, class Done>
    void mfRun(Work work, Done done, QThreadPool* pool = QThreadPool::globalInstance()) const
    {
        pool->start([shared = m_shared, work, done] {
            auto result = work();
            const std::lock_guard<std::mutex> guard(shared->m_lock);
            if (shared->m_owner) {
                QMetaObject::invokeMethod(
                    shared->m_owner, [done, result] { done(result); }, Qt::QueuedConnection);
            }
        });
    }

private:
    struct Shared
    {
        std::mutex m_lock;
        QObject* m_owner = nullptr;
    };
    std::shared_ptr<Shared> m_shared;
};
