// One data connection: sends a listing or a file, or receives an upload into a temporary file of its
// own beside its target ("<name>.tmp", or "<name>.<n>.tmp" while that is taken, the name cut so that
// it fits wherever the target's fits); the session gives it its name (mfCommit) once the whole
// transfer has succeeded. A stall, a broken connection or a client
// that went away is a failure: the temporary file is deleted and the target stays as it was.
#pragma once

#include "ftpserver/core/QRVKFtpPoolTask.h"
#include "ftpserver/core/QRVKFtpSettings.h"
#include "ftpserver/core/QRVKFtpSockBase.h"

#include <QByteArray>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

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
    // Without mayReplace the upload never replaces a file of its name (see mfCommit).
    void mfReceiveFile(const CString& realPath, bool mayReplace, std::function<bool()> clientStillThere);
    void mfFail();
    // After an upload finished well: gives the received file its name. It replaces a file of that
    // name only if that file was there when the upload began (an ordinary overwrite) and replacing
    // is allowed; a file another upload published meanwhile stays, and so does every file where no
    // replacing is allowed: this one then takes the first free "<base>.<n><ext>" beside it (cut to
    // fit). publishedAs is the path taken. False when no name could be given; the bytes then stay
    // under the temporary name.
    bool mfCommit(CString& publishedAs);
    // Whether mfCommit left a file that had the target's name since the upload began, because
    // replacing was not allowed.
    bool mfKeptEarlierFile() const { return m_keptEarlier; }
    const CString& mfGetTarget() const { return m_target; }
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
    // Which file had the target's name when the upload began.
    struct FileIdentity
    {
        dev_t m_device = 0;
        ino_t m_inode = 0;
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
    void mfClosePipe();
    bool mfWriteToFile(const char* data, qint64 size);
    // Moves size bytes that wait in the pipe into the file.
    bool mfDrainPipe(qint64 size);
    void mfWrote(qint64 size);

    QTcpSocket* m_socket;
    // An upload is read from the socket itself, so that a reset connection is told from a close.
    int m_rawFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The kernel moves an upload's bytes from the socket through this pipe into the file, without a
    // copy through the server's memory; -1 where it cannot, and the bytes are read into m_block.
    int m_pipe[2] = {-1, -1};
    QTimer m_stall;
    qint64 m_lastActivity = 0; // monotonic ms of the last bytes moved
    int m_waitingBytes = 0;    // received but not yet woken for, at the last stall check
    int m_stallLimitMs;
    QByteArray m_block; // one receive buffer for the whole upload
    bool m_sync;
    QRVKFtpPoolTask m_pool{this};
    qint64 m_unsynced = 0;
    Mode m_mode = Mode::None;
    int m_fd = -1;
    bool m_closing = false;
    bool m_failed = false;
    QByteArray m_bytes;
    qint64 m_bytesOffset = 0;
    CString m_target;
    std::optional<FileIdentity> m_targetBefore;
    bool m_mayReplace = true;
    bool m_keptEarlier = false;
    CString m_temporary;
    std::function<bool()> m_clientStillThere;
};
