#include "ftpserver/core/QRVKFtpSockListener.h"

#include "ftpserver/core/QRVKFtpService.h"
#include "ftpserver/core/QRVKFtpSockServer.h"
#include "ftpserver/core/QRVKFtpStrings.h"

#include <QNetworkProxy>
#include <QTcpSocket>

QRVKFtpSockListener::QRVKFtpSockListener(QRVKFtpService* service) : QRVKFtpSockBase(service, false)
{
    m_server.setParent(this);
    connect(&m_server, &QTcpServer::newConnection, this, &QRVKFtpSockListener::mfOnConnectionPending);
}

QRVKFtpSockListener::~QRVKFtpSockListener()
{
    // Sessions go first, while the service can still unlist them.
    const QList<QRVKFtpSockServer*> sessions = findChildren<QRVKFtpSockServer*>(Qt::FindDirectChildrenOnly);
    for (QRVKFtpSockServer* session : sessions) {
        delete session;
    }
    m_server.close();
}

bool QRVKFtpSockListener::mfListen()
{
    const QRVKFtpSettings settings = m_service->mfReadSettings();
    // Scanners reach us directly; asking the system for a proxy would only cost time.
    m_server.setProxy(QNetworkProxy::NoProxy);
    if (!m_server.listen(QHostAddress::Any, static_cast<quint16>(settings.m_controlPort))) {
        mfSetError(m_server.serverError(), CString::FromQString(m_server.errorString()));
        mfNotify();
        return false;
    }
    m_port = m_server.serverPort();
    mfSetDataEndpoint(CString(), m_port);
    mfNotify();
    return true;
}

void QRVKFtpSockListener::mfOnConnectionPending()
{
    mfClearError();
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (!socket) {
            break;
        }
        const QRVKFtpSettings settings = m_service->mfReadSettings();
        // A session that has stored is ended by the next arrival, as long as it is not in the
        // middle of a command: an upload under way is never cut off by another client.
        int sessions = 0;
        const QList<QRVKFtpSockServer*> existing =
            findChildren<QRVKFtpSockServer*>(Qt::FindDirectChildrenOnly);
        for (QRVKFtpSockServer* session : existing) {
            if (session->mfHasStored() && session->mfIsIdle()) {
                session->mfEnd();
            } else if (!session->mfIsEnding()) {
                ++sessions;
            }
        }
        if (sessions >= settings.m_maxSessions) {
            socket->write(MfFtpLoadString(10421).value_or(CString()).str().c_str());
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            mfSetMessage("Too many sessions");
            continue;
        }
        auto* session = new QRVKFtpSockServer(m_service, socket, this);
        session->mfGreet();
    }
    mfNotify();
}
