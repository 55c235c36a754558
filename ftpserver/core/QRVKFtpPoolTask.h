// Work that must not hold a session's event loop (a disk sync, a password check) runs on the shared
// thread pool, and its result comes back as a queued call on the owner's thread. The owner may go
// while the work runs: the result then finds nobody and is dropped.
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

    // work() runs on a pool thread; done(result) later on the owner's thread, unless it has gone.
    template <class Work, class Done> void mfRun(Work work, Done done) const
    {
        QThreadPool::globalInstance()->start([shared = m_shared, work, done] {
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
