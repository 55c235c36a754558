/*
 * Waits on a passive port for a data connection from one permitted address. After mfCreate has
 * opened the port, mfOnConnectionPending keeps a matching socket and emits mfAccepted, and
 * mfTakeConnection hands that socket on.
 */
#include "ftpserver/core/QRVKFtpSockPassive.h"

#include <QNetworkProxy>
#include <QTcpSocket>

QRVKFtpSockPassive::QRVKFtpSockPassive(const QHostAddress& local, const QHostAddress& allowedPeer,
                                       QObject* parent)
    : QRVKFtpSockBase(nullptr, true, parent), m_local(local), m_peer(mfPlainAddress(allowedPeer))
{
    m_server.setParent(this);
    m_server.setMaxPendingConnections(1);
    connect(&m_server, &QTcpServer::newConnection, this, &QRVKFtpSockPassive::mfOnConnectionPending);
}

QRVKFtpSockPassive::~QRVKFtpSockPassive()
{
    m_server.close();
}

QHostAddress QRVKFtpSockPassive::mfPlainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool QRVKFtpSockPassive::mfCreate(int port)
{
    m_server.setProxy(QNetworkProxy::NoProxy);
    // Port 0 skips this attempt; a taken port falls through to the system's choice, so callers
    // need mfGetPort for the real number.
    if (port != 0 && m_server.listen(m_local, static_cast<quint16>(port))) {
        return true;
    }
    if (m_server.listen(m_local, 0)) {
        return true;
    }
    mfSetError(m_server.serverError(), CString::FromQString(m_server.errorString()));
    return false;
}

int QRVKFtpSockPassive::mfGetPort() const
{
    return m_server.serverPort();
}

QTcpSocket* QRVKFtpSockPassive::mfTakeConnection()
{
    QTcpSocket* socket = m_accepted;
    // The socket still has this object as its parent, so the taker must reparent it to outlive the
    // listener, as QRVKFtpSockData does.
    m_accepted = nullptr;
    return socket;
}

void QRVKFtpSockPassive::mfOnConnectionPending()
{
    mfClearError();
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_accepted || mfPlainAddress(socket->peerAddress()) != m_peer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        m_accepted = socket;
        emit mfAccepted();
    }
}
