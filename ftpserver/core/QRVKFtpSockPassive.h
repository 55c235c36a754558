// The passive listener of a session: listens on the control connection's local address and keeps
// the first data connection that comes from the client's own address; any other host is turned away.
#pragma once

#include "ftpserver/core/QRVKFtpSockBase.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

class QRVKFtpSockPassive : public QRVKFtpSockBase
{
    Q_OBJECT
public:
    QRVKFtpSockPassive(const QHostAddress& local, const QHostAddress& allowedPeer, QObject* parent);
    ~QRVKFtpSockPassive() override;

    // Listens on the data port (0 = any); falls back to any port when that one cannot be had.
    bool mfCreate(int port);
    int mfGetPort() const;
    // The accepted data connection, handed over to the caller; none yet gives null.
    QTcpSocket* mfTakeConnection();

    // An address as compared: IPv4-mapped IPv6 addresses become plain IPv4.
    static QHostAddress mfPlainAddress(const QHostAddress& address);

signals:
    void mfAccepted();

private:
    void mfOnConnectionPending();

    QTcpServer m_server;
    QHostAddress m_local;
    QHostAddress m_peer;
    QPointer<QTcpSocket> m_accepted;
};
