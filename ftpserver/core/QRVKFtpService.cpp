#include "ftpserver/core/QRVKFtpService.h"

#include "ftpserver/core/QRVKFtpSockListener.h"
#include "ftpserver/core/QRVKFtpSockServer.h"

#include <algorithm>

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
    QRVKFtpSockListener* listener = m_listener;
    // The listener owns the sessions: deleting it on its thread ends every connection there.
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    m_listener = nullptr;
    m_thread.quit();
    m_thread.wait();
}

bool QRVKFtpService::mfIsRunning() const
{
    return m_listener != nullptr;
}

int QRVKFtpService::mfGetControlPort() const
{
    return m_controlPort;
}

double QRVKFtpService::mfRegister(QRVKFtpSockBase* object)
{
    std::lock_guard lock(m_lock);
    m_sessionCount += 1;
    m_sessionList.push_back(object);
    return m_sessionCount;
}

void QRVKFtpService::mfUnregister(QRVKFtpSockBase* object)
{
    {
        std::lock_guard lock(m_lock);
        std::erase(m_sessionList, object);
    }
    mfAnnounceChange();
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
        const QRVKFtpSockBase* object = *it;
        QRVKFtpSessionInfo row;
        row.m_number = object->m_sessionNumber;
        row.m_deletable = object->m_deletable;
        row.m_dataHost = object->m_dataHost;
        row.m_dataPort = object->m_dataPort;
        row.m_status = object->m_errorText.IsEmpty() ? object->m_lastMessage : object->m_errorText;
        if (const auto* session = qobject_cast<const QRVKFtpSockServer*>(object)) {
            row.m_peer = session->mfGetPeerText();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CString> QRVKFtpService::mfGetLog(double number) const
{
    std::lock_guard lock(m_lock);
    for (const QRVKFtpSockBase* object : m_sessionList) {
        if (object->m_sessionNumber == number) {
            return {object->m_log.begin(), object->m_log.end()};
        }
    }
    return {};
}

void QRVKFtpService::mfStopSession(double number)
{
    std::lock_guard lock(m_lock);
    for (QRVKFtpSockBase* object : m_sessionList) {
        if (object->m_sessionNumber == number && object->m_deletable) {
            QMetaObject::invokeMethod(
                object, [object] { object->mfStop(); }, Qt::QueuedConnection);
            return;
        }
    }
}
