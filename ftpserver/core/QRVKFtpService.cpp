#include "ftpserver/core/QRVKFtpService.h"

#include "ftpserver/core/QRVKFtpSockListener.h"
#include "ftpserver/core/QRVKFtpSockServer.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <map>
#include <string>

QRVKFtpService::QRVKFtpService(QRVKFtpSettingsReader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader))
{
    m_thread.setObjectName(QStringLiteral("QRVKFtpThread"));
}

QRVKFtpService::~QRVKFtpService()
{
    mfStop();
}

QRVKFtpSettings QRVKFtpService::mfReadSettings() const
{
    return m_reader ? m_reader() : QRVKFtpSettings();
}

bool QRVKFtpService::mfStart()
{
    if (m_listener) {
        return true;
    }
    const QRVKFtpSettings settings = mfReadSettings();
    const int workers =
        settings.m_workerThreads > 0 ? settings.m_workerThreads : std::max(2, QThread::idealThreadCount());
    for (int i = 0; i < workers; ++i) {
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("QRVKFtpWorker%1").arg(i));
        thread->start();
        auto* worker = new QObject;
        worker->moveToThread(thread.get());
        m_workers.push_back(worker);
        m_workerThreads.push_back(std::move(thread));
    }
    m_thread.start();
    auto* listener = new QRVKFtpSockListener(this);
    listener->moveToThread(&m_thread);
    bool listening = false;
    QMetaObject::invokeMethod(
        listener, [&] { listening = listener->mfListen(); }, Qt::BlockingQueuedConnection);
    m_listener = listener;
    m_controlPort = listener->mfGetListenPort();
    return listening;
}

void QRVKFtpService::mfStop()
{
    if (!m_listener) {
        return;
    }
    // No arrival after this; then each worker ends its sessions on its own thread.
    QRVKFtpSockListener* listener = m_listener;
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    m_listener = nullptr;
    m_thread.quit();
    m_thread.wait();
    for (size_t i = 0; i < m_workers.size(); ++i) {
        QObject* worker = m_workers[i];
        QMetaObject::invokeMethod(
            worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_workerThreads[i]->quit();
        m_workerThreads[i]->wait();
    }
    m_workers.clear();
    m_workerThreads.clear();
}

bool QRVKFtpService::mfIsRunning() const
{
    return m_listener != nullptr;
}

int QRVKFtpService::mfGetControlPort() const
{
    return m_controlPort;
}

double QRVKFtpService::mfRegister(QRVKFtpSockBase* object, double number)
{
    std::lock_guard lock(m_lock);
    if (number == 0) {
        m_sessionCount += 1;
        m_sessionList.push_back(Entry{object, m_sessionCount});
        return m_sessionCount;
    }
    for (Entry& entry : m_sessionList) {
        if (entry.m_number == number && !entry.m_object) {
            entry.m_object = object;
            return number;
        }
    }
    // Not admitted through the listening socket: listed all the same, outside the caps.
    m_sessionList.push_back(Entry{object, number});
    return number;
}

void QRVKFtpService::mfUnregister(QRVKFtpSockBase* object)
{
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_sessionList, [object](const Entry& entry) { return entry.m_object == object; });
    }
    mfAnnounceChange();
}

bool QRVKFtpService::mfCounts(const Entry& entry) const
{
    return entry.m_worker >= 0 && !entry.m_facts.m_ending && !entry.m_chosen;
}

bool QRVKFtpService::mfWaitsToLogIn(const Entry& entry)
{
    return entry.m_object && !entry.m_facts.m_loggedIn && !entry.m_facts.m_checkingLogin;
}

void QRVKFtpService::mfChoose(Entry& entry, int lookup)
{
    entry.m_chosen = true;
    entry.m_endLookup = lookup;
    auto* session = static_cast<QRVKFtpSockServer*>(entry.m_object);
    // Posted under the lock: the session cannot be unlisted, and so not destroyed, meanwhile.
    QMetaObject::invokeMethod(
        session, [session, lookup] { session->mfEndForArrival(lookup); }, Qt::QueuedConnection);
}

QRVKFtpService::Arrival QRVKFtpService::mfAdmit(const CString& peer)
{
    const QRVKFtpSettings settings = mfReadSettings();
    const qint64 now = QDeadlineTimer::current().deadline();
    Arrival arrival;
    std::lock_guard lock(m_lock);
    if (m_workers.empty()) {
        return arrival;
    }
    const int perAddress = settings.m_maxUnauthenticatedPerAddress;
    int sessions = 0;
    std::vector<int> load(m_workers.size(), 0);
    Entry* longestIdle = nullptr;
    // Of the arrival's address: its connections waiting past the grace, and the oldest of them.
    int overdueFromPeer = 0;
    Entry* oldestOverdue = nullptr;
    // Per address, in the list's order (oldest first): how many wait to log in, and the oldest.
    std::map<std::string, std::pair<int, Entry*>> waiting;
    for (Entry& entry : m_sessionList) {
        if (!mfCounts(entry)) {
            continue;
        }
        ++sessions;
        ++load[static_cast<size_t>(entry.m_worker)];
        if (mfWaitsToLogIn(entry)) {
            auto& [count, oldest] = waiting[entry.m_peer.str()];
            oldest = count++ == 0 ? &entry : oldest;
            if (entry.m_peer == peer && now - entry.m_arrivedAt >= settings.m_loginGraceMs) {
                oldestOverdue = overdueFromPeer++ == 0 ? &entry : oldestOverdue;
            }
        }
        if (entry.m_object && entry.m_facts.m_stored && entry.m_idleSince >= 0 &&
            (!longestIdle || entry.m_idleSince < longestIdle->m_idleSince)) {
            longestIdle = &entry;
        }
    }
    const auto makeRoom = [&](Entry& entry, int lookup) {
        mfChoose(entry, lookup);
        --sessions;
        --load[static_cast<size_t>(entry.m_worker)];
        auto& count = waiting[entry.m_peer.str()].first;
        count -= mfWaitsToLogIn(entry) ? 1 : 0;
    };
    // One host may not fill the server with connections that never log in: past the grace, its
    // oldest makes room for its newest.
    if (perAddress > 0 && overdueFromPeer >= perAddress) {
        makeRoom(*oldestOverdue, 424);
    }
    if (sessions >= settings.m_maxSessions) {
        // The host waiting with the most connections beyond its share gives up its oldest; else a
        // scanner that never says QUIT leaves a session that has stored behind: the one idle
        // longest makes room. Sessions at work, logging in, or that never stored, are not cut off.
        Entry* crowding = nullptr;
        int most = perAddress;
        for (auto& [address, counted] : waiting) {
            if (perAddress > 0 && counted.first > most && !counted.second->m_chosen) {
                most = counted.first;
                crowding = counted.second;
            }
        }
        if (crowding) {
            makeRoom(*crowding, 424);
        } else if (longestIdle && !longestIdle->m_chosen) {
            makeRoom(*longestIdle, 420);
        } else {
            return arrival;
        }
    }
    const auto worker = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
    m_sessionCount += 1;
    Entry entry;
    entry.m_number = m_sessionCount;
    entry.m_peer = peer;
    entry.m_worker = worker;
    entry.m_arrivedAt = now;
    m_sessionList.push_back(std::move(entry));
    arrival.m_outcome = Arrival::Outcome::Admitted;
    arrival.m_number = m_sessionCount;
    arrival.m_worker = m_workers[static_cast<size_t>(worker)];
    return arrival;
}

void QRVKFtpService::mfForgetArrival(double number)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_sessionList,
                  [number](const Entry& entry) { return entry.m_number == number && !entry.m_object; });
}

int QRVKFtpService::mfReportSession(double number, const SessionFacts& facts)
{
    std::lock_guard lock(m_lock);
    for (Entry& entry : m_sessionList) {
        if (entry.m_number != number) {
            continue;
        }
        if (entry.m_chosen && !facts.m_ending) {
            return entry.m_endLookup;
        }
        if (!facts.m_idle) {
            entry.m_idleSince = -1;
        } else if (entry.m_idleSince < 0) {
            entry.m_idleSince = QDeadlineTimer::current().deadline();
        }
        entry.m_facts = facts;
        return 0;
    }
    return 420;
}

void QRVKFtpService::mfAnnounceChange()
{
    if (!m_refreshPending.exchange(true)) {
        emit mfRefresh();
    }
}

std::vector<QRVKFtpSessionInfo> QRVKFtpService::mfGetSessions() const
{
    m_refreshPending = false;
    std::vector<QRVKFtpSessionInfo> rows;
    std::lock_guard lock(m_lock);
    for (auto it = m_sessionList.rbegin(); it != m_sessionList.rend(); ++it) {
        const QRVKFtpSockBase* object = it->m_object;
        if (!object) {
            continue;
        }
        QRVKFtpSessionInfo row;
        // The entry's number, not the object's copy: that is given on the session's thread only
        // after the entry is listed.
        row.m_number = it->m_number;
        row.m_deletable = object->m_deletable;
        row.m_dataHost = object->m_dataHost;
        row.m_dataPort = object->m_dataPort;
        row.m_status = object->m_errorText.IsEmpty() ? object->m_lastMessage : object->m_errorText;
        row.m_peer = it->m_peer;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CString> QRVKFtpService::mfGetLog(double number) const
{
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_sessionList) {
        if (entry.m_object && entry.m_number == number) {
            return {entry.m_object->m_log.begin(), entry.m_object->m_log.end()};
        }
    }
    return {};
}

void QRVKFtpService::mfStopSession(double number)
{
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_sessionList) {
        QRVKFtpSockBase* object = entry.m_object;
        if (object && entry.m_number == number && object->m_deletable) {
            QMetaObject::invokeMethod(
                object, [object] { object->mfStop(); }, Qt::QueuedConnection);
            return;
        }
    }
}
