/*
 * Takes control connections as bare descriptors and decides their fate before a socket object
 * exists for them. The accept server's callback leads to mfOnConnectionPending, which reads the
 * peer's address, asks the service for an outcome, and then either refuses the descriptor on the
 * spot or queues a call to the worker the service named. That queued call builds the socket and
 * the session in the worker's thread.
 */
#include "ftpserver/core/QRVKFtpSockListener.h"

#include "ftpserver/core/QRVKFtpService.h"
#include "ftpserver/core/QRVKFtpSockPassive.h"
#include "ftpserver/core/QRVKFtpSockServer.h"
#include "ftpserver/core/QRVKFtpStrings.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <sys/socket.h>
#include <unistd.h>

// Hands over the accepted descriptor itself: a socket object may only be made on the thread that is
// to use it.
class QRVKFtpAcceptServer : public QTcpServer
{
public:
    explicit QRVKFtpAcceptServer(std::function<void(qintptr)> onIncoming)
        : m_onIncoming(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

namespace {

CString peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When the peer cannot be read, the empty string is what goes to mfAdmit.
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return CString();
    }
    QHostAddress peer;
    peer.setAddress(reinterpret_cast<const sockaddr*>(&address));
    return CString::FromQString(QRVKFtpSockPassive::mfPlainAddress(peer).toString());
}

// A refused client hears why; the reply is small enough for the empty send buffer of a new socket.
void refuse(qintptr descriptor, int lookup)
{
    const int fd = static_cast<int>(descriptor);
    // A lookup of 421 loads string 10421; if there is none, the text is empty and the client just
    // sees the connection close.
    const std::string text = MfFtpLoadString(10000 + lookup).value_or(CString()).str();
    // Neither flag is optional here: a full buffer must not block the accepting thread, and a peer
    // that has already gone must not raise SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace

QRVKFtpSockListener::QRVKFtpSockListener(QRVKFtpService* service)
    : QRVKFtpSockBase(service, false), m_server(std::make_unique<QRVKFtpAcceptServer>(
                                           [this](qintptr descriptor) { mfOnConnectionPending(descriptor); }))
{
    // As a child the server follows this object to another thread. The unique_ptr still deletes
    // it, because members are destroyed before QObject deletes its children.
    m_server->setParent(this);
}

QRVKFtpSockListener::~QRVKFtpSockListener()
{
    m_server->close();
}

bool QRVKFtpSockListener::mfListen()
{
    const QRVKFtpSettings settings = m_service->mfReadSettings();
    // Scanners reach us directly; asking the system for a proxy would only cost time.
    m_server->setProxy(QNetworkProxy::NoProxy);
    if (!m_server->listen(QHostAddress::Any, static_cast<quint16>(settings.m_controlPort))) {
        mfSetError(m_server->serverError(), CString::FromQString(m_server->errorString()));
        mfNotify();
        return false;
    }
    // Read back from the server, so that a configured port of 0 shows the one the system picked.
    m_port = m_server->serverPort();
    mfSetDataEndpoint(CString(), m_port);
    mfNotify();
    return true;
}

void QRVKFtpSockListener::mfOnConnectionPending(qintptr descriptor)
{
    mfClearError();
    const CString peer = peerOf(descriptor);
    const QRVKFtpService::Arrival arrival = m_service->mfAdmit(peer);
    switch (arrival.m_outcome) {
    case QRVKFtpService::Arrival::Outcome::TooManySessions:
        refuse(descriptor, 421);
        mfSetMessage("Too many sessions");
        mfNotify();
        return;
    case QRVKFtpService::Arrival::Outcome::Admitted:
        break;
    }
    QRVKFtpService* service = m_service;
    QObject* worker = arrival.m_worker;
    const double number = arrival.m_number;
    QMetaObject::invokeMethod(
        worker,
        [service, worker, number, descriptor] {
            auto* socket = new QTcpSocket;
            // Until this succeeds the descriptor belongs to no object, so the failure path closes
            // it and also gives the admitted number back to the service.
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                ::close(static_cast<int>(descriptor));
                service->mfForgetArrival(number);
                return;
            }
            auto* session = new QRVKFtpSockServer(service, socket, worker, number);
            session->mfGreet();
        },
        Qt::QueuedConnection);
    mfNotify();
}
