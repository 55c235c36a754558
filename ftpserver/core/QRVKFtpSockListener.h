// The listening socket of the server (session number 1): accepts control connections, ends the
// idle sessions that have stored, caps the number of sessions and owns every session it made.
#pragma once

#include "ftpserver/core/QRVKFtpSockBase.h"

#include <QTcpServer>

class QRVKFtpSockListener : public QRVKFtpSockBase
{
    Q_OBJECT
public:
    explicit QRVKFtpSockListener(QRVKFtpService* service);
    ~QRVKFtpSockListener() override;

    // Listens on the control port of the settings; on failure the error is recorded.
    bool mfListen();
    int mfGetListenPort() const { return m_port; }

private:
    void mfOnConnectionPending();

    QTcpServer m_server;
    int m_port = 0;
};
