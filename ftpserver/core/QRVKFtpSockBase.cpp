#include "ftpserver/core/QRVKFtpSockBase.h"

#include "ftpserver/core/QRVKFtpService.h"

#include <ctime>
#include <mutex>

namespace {

// Data connections have no service and no lock: only the worker thread sees them.
struct ShownLock
{
    explicit ShownLock(QRVKFtpService* service) : m_service(service)
    {
        if (m_service) {
            m_service->mfLock().lock();
        }
    }
    ~ShownLock()
    {
        if (m_service) {
            m_service->mfLock().unlock();
        }
    }
    QRVKFtpService* m_service;
};

} // namespace

QRVKFtpSockBase::QRVKFtpSockBase(QRVKFtpService* service, bool deletable, QObject* parent, double number)
    : QObject(parent), m_service(service), m_deletable(deletable)
{
    if (m_service) {
        m_sessionNumber = m_service->mfRegister(this, number);
    }
}

QRVKFtpSockBase::~QRVKFtpSockBase()
{
    if (m_service) {
        m_service->mfUnregister(this);
    }
}

CString QRVKFtpSockBase::mfMakeLogEntry(const CString& text)
{
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return CString::Formatted("[%02d/%02d/%02d %02d:%02d:%02d] %s", local.tm_mon + 1, local.tm_mday,
                              local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, text);
}

void QRVKFtpSockBase::mfAddLog(const CString& text)
{
    if (text.IsEmpty()) {
        return;
    }
    const CString entry = mfMakeLogEntry(text);
    ShownLock lock(m_service);
    if (static_cast<int>(m_log.size()) >= kMaxLogEntries) {
        m_log.pop_front();
    }
    m_log.push_back(entry);
}

void QRVKFtpSockBase::mfSetMessage(const CString& text)
{
    {
        ShownLock lock(m_service);
        m_lastMessage = text;
    }
    mfAddLog(text);
}

void QRVKFtpSockBase::mfSetError(int code, const CString& text)
{
    {
        ShownLock lock(m_service);
        m_errorCode = code;
        m_errorText = text;
    }
    mfAddLog(text);
}

void QRVKFtpSockBase::mfClearError()
{
    ShownLock lock(m_service);
    m_errorCode = 0;
    m_errorText.Empty();
}

void QRVKFtpSockBase::mfSetDataEndpoint(const CString& host, int port)
{
    ShownLock lock(m_service);
    m_dataHost = host;
    m_dataPort = port;
}

CString QRVKFtpSockBase::mfGetErrorText() const
{
    ShownLock lock(m_service);
    return m_errorText;
}

CString QRVKFtpSockBase::mfGetLastMessage() const
{
    ShownLock lock(m_service);
    return m_lastMessage;
}

void QRVKFtpSockBase::mfNotify()
{
    if (m_service) {
        m_service->mfAnnounceChange();
    }
}

void QRVKFtpSockBase::mfStop()
{
    m_busy = false;
}
