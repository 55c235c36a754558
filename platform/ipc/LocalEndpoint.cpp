/*
 * Carries one-line commands and their answers over local sockets. On the serving side
 * acceptPending checks which user each peer runs as, then readCommand waits for a full line,
 * passes it to the handler, writes the answer and disconnects. Ask is the blocking counterpart: it
 * connects, checks the listener the same way, sends its line and waits for one back. Both
 * directions go through parseLine, so answers obey the same limits as commands.
 */
#include "platform/ipc/LocalEndpoint.h"

#include "platform/mfc/CException.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcIpc, "qrvk.ipc", QtCriticalMsg)

// A peer that sends nothing is dropped after this long.
constexpr int kCommandTimeoutMs = 5000;

// Asks the kernel, not the peer, who is at the other end; a failed query gives no value, which
// isOurs treats as another user.
std::optional<uid_t> peerUid(qintptr descriptor)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool isOurs(qintptr descriptor)
{
    const std::optional<uid_t> uid = peerUid(descriptor);
    return uid && *uid == ::geteuid();
}

// A command is printable ASCII without blanks around it; anything else is not a command.
std::optional<CString> parseLine(const QByteArray& raw)
{
    // The trim takes the line end too: "exit\r\n" becomes "exit".
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.size() > LocalEndpoint::kMaxCommand) {
        return std::nullopt;
    }
    for (const char c : line) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E) {
            return std::nullopt;
        }
    }
    return CString(line.toStdString());
}

} // namespace

LocalEndpoint::LocalEndpoint(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // Takes effect only when set before listen.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &LocalEndpoint::acceptPending);
}

LocalEndpoint::~LocalEndpoint()
{
    Close();
}

void LocalEndpoint::Listen(const CString& path)
{
    Close();
    // Only a caller that holds the instance's lock gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(path.ToQString());
    if (!m_server.listen(path.ToQString())) {
        const int error = m_server.serverError() == QAbstractSocket::SocketAccessError ? EACCES : EIO;
        qCWarning(lcIpc) << "cannot listen at" << path.GetString() << m_server.errorString();
        CFileException::ThrowOsError(error, path);
    }
}

void LocalEndpoint::Close()
{
    if (m_server.isListening()) {
        m_server.close();
    }
}

void LocalEndpoint::acceptPending()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (!isOurs(socket->socketDescriptor())) {
            ++m_refusedPeers;
            qCWarning(lcIpc) << "refused a peer of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The limit covers the whole connection, and the timer lapses if the socket is deleted
        // first.
        QTimer::singleShot(kCommandTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes that came before readyRead was connected may raise no further signal.
        if (socket->bytesAvailable() > 0) {
            readCommand(socket);
        }
    }
}

void LocalEndpoint::readCommand(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // Room for the longest command and "\r\n"; more bytes without a line end are too many,
        // while fewer may still be completed by a later readyRead.
        if (socket->bytesAvailable() > kMaxCommand + 2) {
            socket->abort();
        }
        return;
    }
    const std::optional<CString> command = parseLine(socket->readLine(kMaxCommand + 3));
    const CString answer = command ? m_handler(*command) : CString();
    // One command per connection: the answer (or nothing, for a refusal) and the end.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (!answer.IsEmpty()) {
        socket->write(QByteArray(answer.GetString(), answer.GetLength()) + '\n');
        socket->flush();
    }
    // Bytes still waiting are written before the socket closes, which abort would not do.
    socket->disconnectFromServer();
}

std::optional<CString> LocalEndpoint::Ask(const CString& path, const CString& command, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // All waits share one budget: of 1000 ms, 400 spent leave 600. The floor of 1 matters because
    // Qt takes a negative wait as no limit.
    const auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(timer.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(path.ToQString());
    if (!socket.waitForConnected(left())) {
        return std::nullopt;
    }
    // The listener must be this user too: a command tells a program to close, its answer is trusted.
    if (!isOurs(socket.socketDescriptor())) {
        qCWarning(lcIpc) << "endpoint" << path.GetString() << "belongs to another user";
        return std::nullopt;
    }
    socket.write(QByteArray(command.GetString(), command.GetLength()) + '\n');
    if (!socket.waitForBytesWritten(left())) {
        return std::nullopt;
    }
    while (!socket.canReadLine()) {
        // The elapsed time is tested separately since left() never reaches 0. A listener that
        // closes without answering ends the wait with no value.
        if (timer.elapsed() >= timeoutMs || !socket.waitForReadyRead(left())) {
            return std::nullopt;
        }
    }
    const std::optional<CString> answer = parseLine(socket.readLine(kMaxCommand + 3));
    socket.disconnectFromServer();
    return answer;
}
