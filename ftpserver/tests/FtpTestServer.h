// A server on a free loopback port over a temporary root folder, with three known users, and a raw
// control client for the exact protocol: what the FTP tests build on.
#pragma once

#include "ftpserver/core/QRVKFtpService.h"
#include "ftpserver/core/QRVKFtpSettings.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Passwords of the users the server knows.
inline constexpr const char* kFtpUser = "Administrator";
inline constexpr const char* kFtpPass = "s3cret";
inline constexpr const char* kSecondUser = "second";
inline constexpr const char* kSecondPass = "Other-Pass";
inline constexpr const char* kCommaUser = "comma";
inline constexpr const char* kCommaPass = "with,comma";
// A password as people type them: blanks inside, two of them in a row, letters beyond ASCII.
inline constexpr const char* kBlankUser = "blanks";
inline constexpr const char* kBlankPass = "Büro  Scanner 2026";

class FtpTestServer
{
public:
    // adjust may change the settings before the server starts.
    explicit FtpTestServer(const std::function<void(QRVKFtpSettings&)>& adjust = {});
    ~FtpTestServer();

    int Port() const;
    // The root folder (no trailing "/") and the folder above it, where sentinels lie outside.
    QString Root() const;
    QString Outside() const;
    QRVKFtpService& Service() { return *m_service; }
    // Changes the settings the server reads from now on.
    void Change(const std::function<void(QRVKFtpSettings&)>& change);

    // Hashes are slow on purpose: made once per test program.
    static const CString& Hash(const char* password);

private:
    QTemporaryDir m_dir;
    mutable std::mutex m_mutex;
    QRVKFtpSettings m_settings;
    std::unique_ptr<QRVKFtpService> m_service;
};

// A blocking control connection with time limits, for sending exact bytes and reading replies.
class FtpRawClient
{
public:
    // source: the local address to connect from (another loopback address, say).
    explicit FtpRawClient(int port, const char* source = nullptr);
    ~FtpRawClient();
    FtpRawClient(const FtpRawClient&) = delete;
    FtpRawClient& operator=(const FtpRawClient&) = delete;

    bool IsConnected() const { return m_fd >= 0; }
    void Send(const std::string& bytes);
    // One complete reply (all its lines), or "" when none came in time or the connection closed.
    std::string Reply(int timeoutMs = 10000);
    std::string Command(const std::string& line)
    {
        Send(line + "\r\n");
        return Reply();
    }
    // USER and PASS; true when logged in. timeoutMs: how long the answer to PASS may take.
    bool Login(const char* user = kFtpUser, const char* pass = kFtpPass, int timeoutMs = 10000);
    // PASV and a data connection to the announced port (from source, when given); -1 on failure.
    int OpenPassive(const char* source = nullptr);
    // Whether the server has closed the connection (reads and drops what is left).
    bool WaitClosed(int timeoutMs = 5000);
    // How the server ended the connection: 0 for an orderly close (a read returned 0), the error for
    // a reset, -1 when it did not end in time. What still came is appended to rest.
    int WaitEnd(std::string& rest, int timeoutMs = 5000);
    // Waits until the server has sent something, reading none of it.
    bool WaitUnread(int timeoutMs = 10000);
    // Closes this end; with unread bytes waiting the system resets the connection, as for a killed
    // client.
    void Close();

private:
    int m_fd = -1;
    std::string m_buffer;
};

// Socket helpers for data connections.
int MfTestConnect(const char* host, int port, const char* source = nullptr);
int MfTestListen(const char* host, int& port);
int MfTestAccept(int listener, int timeoutMs);
bool MfTestSendAll(int fd, const QByteArray& bytes);
// Reads until the peer closes; false when it did not close in time.
bool MfTestReadAll(int fd, QByteArray& out, int timeoutMs = 10000);
int MfReplyCode(const std::string& reply);

// Polls until the condition holds; false when it still does not after timeoutMs.
template <class F> bool MfTestEventually(F condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}
