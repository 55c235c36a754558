// The listening socket of the server (session number 1), on a thread of its own: weighs each
// arrival against the caps (the service decides, under its lock) and hands the admitted connection
// to a worker thread, where its session is made and lives; a refused one hears "421" and is closed.
#pragma once

#include "ftpserver/core/QRVKFtpSockBase.h"

#include <memory>

class QRVKFtpAcceptServer;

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
    void mfOnConnectionPending(qintptr descriptor);

    std::unique_ptr<QRVKFtpAcceptServer> m_server;
    int m_port = 0;
};
