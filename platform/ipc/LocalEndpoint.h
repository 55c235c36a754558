// One local socket that takes one-line commands from processes of this user only. Trust boundary:
// the peer's uid is checked before a byte is read, and a command is a short line of printable ASCII.
#pragma once

#include "platform/mfc/CString.h"

#include <QLocalServer>
#include <QObject>

#include <functional>
#include <optional>

class QLocalSocket;

class LocalEndpoint : public QObject
{
    Q_OBJECT
public:
    // Answers a command; an empty answer refuses it. Runs on the thread that owns the endpoint.
    using Handler = std::function<CString(const CString& command)>;
    static constexpr int kMaxCommand = 64;

    explicit LocalEndpoint(Handler handler, QObject* parent = nullptr);
    ~LocalEndpoint() override;

    // Listens at path, replacing a socket file that no one listens on; raises CFileException.
    void Listen(const CString& path);
    void Close();
    bool IsListening() const { return m_server.isListening(); }
    // Connections dropped because their peer was another user (for diagnostics and tests).
    int RefusedPeers() const { return m_refusedPeers; }

    // Sends one command to the endpoint at path and waits for its answer; none when nothing listens
    // there, the listener is another user, or it does not answer within timeoutMs.
    static std::optional<CString> Ask(const CString& path, const CString& command, int timeoutMs);

private:
    void acceptPending();
    void readCommand(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer m_server;
    int m_refusedPeers = 0;
};
