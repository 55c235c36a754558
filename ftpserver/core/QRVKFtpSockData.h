// One data connection: sends a listing or a file, or receives an upload into "<name>.tmp" beside its
// target; the session renames it into place (mfCommit) once the whole transfer has succeeded. A
// stall, a broken connection or a client that went away is a failure: the temporary file is deleted
// and the target stays as it was.
#pragma once

#include "ftpserver/core/QRVKFtpSettings.h"
#include "ftpserver/core/QRVKFtpSockBase.h"

#include <QByteArray>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;
class QTcpSocket;

class QRVKFtpSockData : public QRVKFtpSockBase
{
    Q_OBJECT
public:
    // Takes over the connected socket; a transfer that moves nothing for the stall limit fails.
    QRVKFtpSockData(QTcpSocket* socket, const QRVKFtpSettings& limits, QObject* parent);
    ~QRVKFtpSockData() override;

    // Each starts one transfer that ends with mfFinished, never inside the call itself.
    void mfSendBytes(QByteArray bytes);
    void mfSendFile(const CString& realPath);
    // clientStillThere is asked when the data ends: an upload whose client has gone is not complete.
    void mfReceiveFile(const CString& realPath, std::function<bool()> clientStillThere);
    void mfFail();
    // After an upload finished well: gives the received file its name. False when it could not; the
    // bytes then stay under the temporary name.
    bool mfCommit();
    // Ends the transfer without announcing it; an upload's temporary file, if not committed, is deleted.
    void mfAbort();
    void mfStop() override;

signals:
    void mfFinished(bool ok);

private:
    enum class Mode
    {
        None,
        Send,
        Receive,
        Syncing, // all received; the file is being made durable
        Done
    };
    // Who a sync on a pool thread reports to; cleared when the object goes.
    struct SyncOwner
    {
        std::mutex m_lock;
        QRVKFtpSockData* m_data = nullptr;
    };

    void mfPump();
    void mfOnReadable();
    void mfOnRawReadable();
    void mfOnDisconnected();
    void mfOnError();
    void mfOnStall();
    void mfMoved();
    void mfComplete();
    void mfCompleteLater();
    void mfSynced(int error);
    void mfFinish(bool ok);
    void mfDropTemporary();
    void mfCloseRaw();
    bool mfWriteToFile(const char* data, qint64 size);

    QTcpSocket* m_socket;
    // An upload is read from the socket itself, so that a reset connection is told from a close.
    int m_rawFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_stall;
    qint64 m_lastActivity = 0; // monotonic ms of the last bytes moved
    int m_waitingBytes = 0;    // received but not yet woken for, at the last stall check
    int m_stallLimitMs;
    QByteArray m_block; // one receive buffer for the whole upload
    bool m_sync;
    std::shared_ptr<SyncOwner> m_syncOwner;
    qint64 m_unsynced = 0;
    Mode m_mode = Mode::None;
    int m_fd = -1;
    bool m_closing = false;
    bool m_failed = false;
    QByteArray m_bytes;
    qint64 m_bytesOffset = 0;
    CString m_target;
    CString m_temporary;
    std::function<bool()> m_clientStillThere;
};
