/*
 * Runs a real FTP service inside the test process over a temporary folder and talks to it through
 * plain sockets. The service fetches its settings through a callback that copies them under a
 * mutex, so a test can change them while it runs. The raw client keeps one control connection and
 * a buffer of bytes received but not yet handed out, from which replies are cut in order of
 * arrival. Replies are matched to commands by that order alone, so the greeting must be read
 * before the first command. Data connections are bare descriptors that the caller closes.
 */
#include "ftpserver/tests/FtpTestServer.h"

#include "ftpserver/core/MfFtpPassword.h"

#include <QDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The returned reference stays valid for the rest of the program: map entries do not move when
// others are added, and none is erased.
const CString& FtpTestServer::Hash(const char* password)
{
    static std::mutex mutex;
    static std::map<std::string, CString> hashes;
    // Held while hashing too, so two threads asking for the same password do not both do the slow
    // work.
    std::lock_guard lock(mutex);
    auto it = hashes.find(password);
    if (it == hashes.end()) {
        it = hashes.emplace(password, MfFtpHashPassword(password)).first;
    }
    return it->second;
}

FtpTestServer::FtpTestServer(const std::function<void(QRVKFtpSettings&)>& adjust)
{
    QDir().mkpath(m_dir.path() + "/root");
    QDir().mkpath(m_dir.path() + "/outside");
    m_settings.m_controlPort = 0;
    m_settings.m_rootFolder = CString::FromQString(m_dir.path() + "/root/");
    m_settings.m_user = kFtpUser;
    m_settings.m_pass = Hash(kFtpPass);
    // Usable entries are mixed with broken ones: blanks around name and comma, no comma at all,
    // nothing after the comma, and plain text in place of a hash.
    m_settings.m_userLines = {CString(kSecondUser) + "," + Hash(kSecondPass),
                              CString(" ") + kCommaUser + " , " + Hash(kCommaPass),
                              "nopass",
                              "emptypass,",
                              "plain,plaintext",
                              CString(kBlankUser) + "," + Hash(kBlankPass)};
    m_settings.m_loginDelayMs = 20;
    // Runs last so that it can override anything set above, and needs no lock because the service
    // does not exist yet.
    if (adjust) {
        adjust(m_settings);
    }
    // The callback uses this object's mutex and settings. m_service is the last member declared
    // and so the first destroyed, while both still exist.
    m_service = std::make_unique<QRVKFtpService>([this] {
        std::lock_guard lock(m_mutex);
        return m_settings;
    });
    // EXPECT rather than ASSERT, which cannot be used in a constructor; a failed start is recorded
    // and construction goes on.
    EXPECT_TRUE(m_service->mfStart());
}

FtpTestServer::~FtpTestServer()
{
    m_service->mfStop();
}

int FtpTestServer::Port() const
{
    return m_service->mfGetControlPort();
}

QString FtpTestServer::Root() const
{
    return m_dir.path() + "/root";
}

QString FtpTestServer::Outside() const
{
    return m_dir.path() + "/outside";
}

// The mutex is not recursive: the function passed in must not call Change or make the service read
// its settings on this thread.
void FtpTestServer::Change(const std::function<void(QRVKFtpSettings&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_settings);
}

// --- sockets --------------------------------------------------------------------------------------

namespace {

// Takes numeric IPv4 addresses only; host names are not looked up.
sockaddr_in address(const char* host, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

// True also for a hang-up or an error, which poll reports unasked: the next read will not block,
// but it may bring no data. A timeout and a failed poll both give false.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

int MfTestConnect(const char* host, int port, const char* source)
{
    // Close-on-exec keeps a child process started by a test from holding the connection open after
    // it is closed here.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {
        // Port 0 fixes only the local address and leaves the local port to the system.
        const sockaddr_in from = address(source, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    const sockaddr_in to = address(host, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int MfTestListen(const char* host, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in at = address(host, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    // The socket was bound to port 0, so the port really given has to be asked for.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    return fd;
}

int MfTestAccept(int listener, int timeoutMs)
{
    if (!waitFor(listener, POLLIN, timeoutMs)) {
        return -1;
    }
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool MfTestSendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error return instead of a signal that would end the test program.
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

bool MfTestReadAll(int fd, QByteArray& out, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        // Worked out anew in each round, so a peer that sends a little at a time cannot stretch
        // the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(fd, POLLIN, static_cast<int>(left.count()))) {
            return false;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A reset counts as closed here just like an orderly end; WaitEnd tells the two apart.
        if (n <= 0) {
            return true;
        }
        out.append(buffer, n);
    }
}

// The empty string that Reply returns on failure gives 0, which matches no real reply code. For a
// reply of several lines the first line counts.
int MfReplyCode(const std::string& reply)
{
    return reply.size() >= 3 ? std::atoi(reply.substr(0, 3).c_str()) : 0;
}

FtpRawClient::FtpRawClient(int port, const char* source)
{
    m_fd = MfTestConnect("127.0.0.1", port, source);
}

FtpRawClient::~FtpRawClient()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void FtpRawClient::Send(const std::string& bytes)
{
    if (m_fd >= 0) {
        MfTestSendAll(m_fd, QByteArray::fromStdString(bytes));
    }
}

// The buffer is searched before the socket is read. If "150 ..." and "226 ..." arrive together,
// this call returns the first and the next call the second without waiting. An unfinished reply
// stays in the buffer after a timeout.
std::string FtpRawClient::Reply(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A reply ends with a line "ddd text"; lines "ddd-text" continue it.
        size_t start = 0;
        for (size_t nl; (nl = m_buffer.find("\r\n", start)) != std::string::npos; start = nl + 2) {
            const std::string line = m_buffer.substr(start, nl - start);
            if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ') {
                const std::string reply = m_buffer.substr(0, nl + 2);
                m_buffer.erase(0, nl + 2);
                return reply;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_fd < 0 || left.count() <= 0 || !waitFor(m_fd, POLLIN, static_cast<int>(left.count()))) {
            return std::string();
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::string();
        }
        m_buffer.append(buffer, static_cast<size_t>(n));
    }
}

bool FtpRawClient::Login(const char* user, const char* pass, int timeoutMs)
{
    if (MfReplyCode(Command(std::string("USER ") + user)) != 331) {
        return false;
    }
    // Not sent through Command, which would wait for the default time instead of timeoutMs.
    Send(std::string("PASS ") + pass + "\r\n");
    return MfReplyCode(Reply(timeoutMs)) == 230;
}

int FtpRawClient::OpenPassive(const char* source)
{
    const std::string reply = Command("PASV");
    const size_t open = reply.find('(');
    if (MfReplyCode(reply) != 227 || open == std::string::npos) {
        return -1;
    }
    int n[6] = {};
    if (std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) !=
        6) {
        return -1;
    }
    const std::string host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) +
                             "." + std::to_string(n[3]);
    // The port comes as two bytes, high one first: 195,80 means 195 * 256 + 80 = 50000.
    return MfTestConnect(host.c_str(), n[4] * 256 + n[5], source);
}

bool FtpRawClient::WaitClosed(int timeoutMs)
{
    QByteArray rest;
    return m_fd >= 0 && MfTestReadAll(m_fd, rest, timeoutMs);
}

int FtpRawClient::WaitEnd(std::string& rest, int timeoutMs)
{
    // Bytes that Reply had already taken from the socket go first, which keeps the order of
    // arrival.
    rest += m_buffer;
    m_buffer.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_fd < 0 || left.count() <= 0 || !waitFor(m_fd, POLLIN, static_cast<int>(left.count()))) {
            return -1;
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            return errno;
        }
        rest.append(buffer, static_cast<size_t>(n));
    }
}

// Looks at the socket only, not at m_buffer. The bytes stay unread in the system, so a Close right
// after this resets the connection.
bool FtpRawClient::WaitUnread(int timeoutMs)
{
    return m_fd >= 0 && waitFor(m_fd, POLLIN, timeoutMs);
}

void FtpRawClient::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Keeps the destructor from closing the same number again, which may by then belong to
        // another socket. Replies already buffered can still be fetched.
        m_fd = -1;
    }
}
