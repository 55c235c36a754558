#include "ftpserver/core/QRVKFtpSockServer.h"

#include "ftpserver/core/MfFtpPassword.h"
#include "ftpserver/core/QRVKFtpFolders.h"
#include "ftpserver/core/QRVKFtpListing.h"
#include "ftpserver/core/QRVKFtpService.h"
#include "ftpserver/core/QRVKFtpSockData.h"
#include "ftpserver/core/QRVKFtpSockPassive.h"
#include "ftpserver/core/QRVKFtpStrings.h"

#include "COMDLL/MfCatchLadder.h"
#include "platform/mfc/MfUnknownText.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kControlReadBuffer = 64 * 1024;

CString systemText(int error)
{
    char buffer[256];
    return CString(::strerror_r(error, buffer, sizeof buffer));
}

std::vector<CString> splitTrimmed(const CString& text, char separator)
{
    std::vector<CString> parts;
    const std::string& s = text.str();
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(separator, start);
        CString part(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        part.Trim();
        parts.push_back(std::move(part));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// PORT's argument: exactly six decimal numbers 0-255, the last two a port other than 0.
bool parsePortFields(const std::vector<CString>& fields, CString& host, int& port)
{
    if (fields.size() != 6) {
        return false;
    }
    int values[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        const std::string_view text = fields[i];
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, values[i]);
        if (text.empty() || text.front() == '-' || error != std::errc() || stop != end || values[i] > 255) {
            return false;
        }
    }
    host = CString::Formatted("%d.%d.%d.%d", values[0], values[1], values[2], values[3]);
    port = values[4] * 256 + values[5];
    return port != 0;
}

// The first stored hash among the users, or none.
CString anyPasswordHash(const QRVKFtpSettings& settings)
{
    if (MfFtpIsPasswordHash(settings.m_pass)) {
        return settings.m_pass;
    }
    for (const CString& line : settings.m_userLines) {
        const int comma = line.Find(',');
        CString hash = comma < 0 ? CString() : line.Mid(comma + 1);
        hash.Trim();
        if (MfFtpIsPasswordHash(hash)) {
            return hash;
        }
    }
    return CString();
}

// The control connection outlives its session for a moment: the replies already written go out,
// then the end of this side, and what the client still sends is taken and dropped until it closes
// too, so that it sees an orderly end after the last reply (a close with unread input would reset
// the connection, and a client may lose the reply it has not read yet).
void closeAfterReplies(QTcpSocket* socket, QObject* session, QObject* keeper)
{
    socket->disconnect(session);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(keeper);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto endThisSide = [socket] {
        if (socket->bytesToWrite() == 0) {
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, endThisSide);
    socket->flush();
    endThisSide();
    socket->readAll();
    QTimer::singleShot(QRVKFtpSockServer::kCloseLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

bool hasControlCharacter(const QByteArray& line)
{
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

const QRVKFtpCommand<QRVKFtpSockServer::Handler>* QRVKFtpSockServer::mfGetCommandTable()
{
    static const QRVKFtpCommand<Handler> table[] = {
        {"USER", 0, 2, 0, &QRVKFtpSockServer::mfCmdUSER},
        {"PASS", 0, 2, 0, &QRVKFtpSockServer::mfCmdPASS},
        {"PWD", 0, 0, 0, &QRVKFtpSockServer::mfCmdPWD},
        {"XPWD", 0, 0, 0, &QRVKFtpSockServer::mfCmdXPWD},
        {"CWD", 0, -1, 0, &QRVKFtpSockServer::mfCmdCWD},
        {"NLST", 2, -1, 0, &QRVKFtpSockServer::mfCmdNLST},
        {"LIST", 0, -1, 0, &QRVKFtpSockServer::mfCmdLIST},
        {"PORT", 0, 2, 0, &QRVKFtpSockServer::mfCmdPORT},
        {"PASV", 0, 0, 0, &QRVKFtpSockServer::mfCmdPASV},
        {"MODE", 0, 2, 0, &QRVKFtpSockServer::mfCmdMODE},
        {"STRU", 0, 2, 0, &QRVKFtpSockServer::mfCmdSTRU},
        {"RETR", 0, -1, 0, &QRVKFtpSockServer::mfCmdRETR},
        {"STOR", 0, -1, 0, &QRVKFtpSockServer::mfCmdSTOR},
        {"TYPE", 0, 2, 3, &QRVKFtpSockServer::mfCmdTYPE},
        {"QUIT", 0, 2, 0, &QRVKFtpSockServer::mfCmdQUIT},
        {"NOOP", 0, 0, 0, &QRVKFtpSockServer::mfCmdNOOP},
        {nullptr, 0, 0, 0, nullptr},
    };
    return table;
}

QRVKFtpSockServer::QRVKFtpSockServer(QRVKFtpService* service, QTcpSocket* control, QObject* parent,
                                     double number)
    : QRVKFtpSockBase(service, true, parent, number), m_control(control)
{
    m_control->setParent(this);
    m_control->setReadBufferSize(kControlReadBuffer);
    // Replies are small and answered at once: waiting to coalesce them only stalls the client.
    m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_peer = QRVKFtpSockPassive::mfPlainAddress(m_control->peerAddress());
    m_local = QRVKFtpSockPassive::mfPlainAddress(m_control->localAddress());
    m_limits = m_service->mfReadSettings();
    m_limitTimer.setSingleShot(true);
    // A coarse timer may fire a twentieth early: a limit is a promise to the client, too.
    m_limitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_limitTimer, &QTimer::timeout, this, &QRVKFtpSockServer::mfOnLimit);
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] {
        if (m_connecting) {
            m_connecting->disconnect(this);
            m_connecting->abort();
            m_connecting->deleteLater();
            m_connecting = nullptr;
        }
        mfOnDataFailed();
    });
    m_receivedTimer.setSingleShot(true);
    connect(&m_receivedTimer, &QTimer::timeout, this, [this] {
        // Still connected all this time: no killed client, only a quiet one.
        mfSettleReceived(mfClientHeardCompletion());
        mfProcessInput();
    });
    connect(m_control, &QTcpSocket::readyRead, this, &QRVKFtpSockServer::mfOnReadable);
    connect(m_control, &QTcpSocket::disconnected, this, &QRVKFtpSockServer::mfEnd);
}

QRVKFtpSockServer::~QRVKFtpSockServer()
{
    // A running upload fails here and leaves nothing behind; one already announced takes its name.
    if (m_data) {
        m_data->mfAbort();
    }
    if (m_received) {
        mfSettleReceived(mfClientHeardCompletion());
    }
}

void QRVKFtpSockServer::mfGreet()
{
    // The limit counts from the arrival, not from the last byte: a trickle of bytes does not stretch it.
    m_limitTimer.start(m_limits.m_loginLimitMs);
    mfReport();
    mfReply(220);
    mfNotify();
    mfProcessInput();
}

void QRVKFtpSockServer::mfEnd()
{
    if (m_state == State::Ended) {
        return;
    }
    m_state = State::Ended;
    mfReport();
    m_limitTimer.stop();
    m_waitTimer.stop();
    if (m_received) {
        mfSettleReceived(mfClientHeardCompletion());
    }
    if (m_connecting) {
        m_connecting->abort();
    }
    mfCloseDataConnection();
    mfDeletePassive();
    closeAfterReplies(m_control, this, parent());
    m_control = nullptr;
    mfNotify();
    deleteLater();
}

void QRVKFtpSockServer::mfEndWith(int lookup)
{
    if (m_state == State::Ended) {
        return;
    }
    mfReply(lookup);
    mfEnd();
}

void QRVKFtpSockServer::mfEndForArrival(int lookup)
{
    mfEndWith(lookup);
}

void QRVKFtpSockServer::mfOnLimit()
{
    if (!m_loggedIn) {
        mfEndWith(422);
    } else if (m_state == State::Idle) {
        mfEndWith(423);
    }
}

int QRVKFtpSockServer::mfReport(bool atWork)
{
    QRVKFtpService::SessionFacts facts;
    facts.m_loggedIn = m_loggedIn;
    facts.m_checkingLogin = m_state == State::LoginCheck;
    facts.m_stored = m_stored;
    facts.m_idle = !atWork && mfIsIdle();
    facts.m_ending = m_state == State::Ended;
    return m_service->mfReportSession(mfGetSessionNumber(), facts);
}

void QRVKFtpSockServer::mfRest()
{
    if (const int end = mfReport()) {
        mfEndForArrival(end);
        return;
    }
    if (m_loggedIn) {
        m_limitTimer.start(m_limits.m_idleLimitMs);
    }
}

bool QRVKFtpSockServer::mfIsIdle() const
{
    return m_state == State::Idle && !m_data && !m_passive && !m_connecting;
}

void QRVKFtpSockServer::mfStop()
{
    mfNotify();
}

bool QRVKFtpSockServer::mfIsControlConnected() const
{
    if (m_state == State::Ended || !m_control || m_control->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    // The socket may already hold the client's close that the event loop has not seen yet.
    char probe = 0;
    const ssize_t n =
        ::recv(static_cast<int>(m_control->socketDescriptor()), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// --- reading and dispatch -------------------------------------------------------------------------

void QRVKFtpSockServer::mfOnReadable()
{
    if (m_state == State::Idle) {
        mfProcessInput();
    }
}

void QRVKFtpSockServer::mfProcessInput()
{
    while (m_state == State::Idle) {
        m_input += m_control->readAll();
        if (m_received) {
            // Whatever the client sends after it was told of its upload shows it is alive, and is
            // not taken before that upload has its name.
            if (m_input.size() <= m_receivedMark) {
                return;
            }
            mfSettleReceived(true);
        }
        const qsizetype end = m_input.indexOf('\n');
        if (end < 0) {
            if (m_input.size() >= kMaxLineLength) {
                // Too long to be a command: refused once, and the rest of it dropped unread.
                if (!m_discarding) {
                    mfReply(501);
                    mfNotify();
                }
                m_discarding = true;
                m_input.clear();
                if (m_control->bytesAvailable() > 0) {
                    continue;
                }
            }
            return;
        }
        QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        if (m_discarding) {
            m_discarding = false;
            continue;
        }
        if (line.size() + 1 > kMaxLineLength) {
            mfReply(501);
            mfNotify();
            continue;
        }
        mfTakeLine(std::move(line));
    }
}

void QRVKFtpSockServer::mfTakeLine(QByteArray line)
{
    const ReplyBatch batch(*this);
    // The idle limit is for the time between commands; a command at work is not idle.
    if (m_loggedIn) {
        m_limitTimer.stop();
    }
    if (const int end = mfReport(true)) {
        mfEndForArrival(end);
        return;
    }
    mfRunLine(std::move(line));
    if (m_state == State::Idle) {
        mfRest();
    }
}

void QRVKFtpSockServer::mfRunLine(QByteArray line)
{
    mfClearError();
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.chop(1);
    }
    if (hasControlCharacter(line)) {
        mfSetMessage("Control character in command line");
        mfReply(501);
        mfNotify();
        return;
    }
    // Names from older scanners come in Shift_JIS; a line that is neither it nor UTF-8 is refused.
    std::optional<CString> decoded =
        MfDecodeUnknownText(std::string_view(line.constData(), static_cast<size_t>(line.size())));
    if (!decoded) {
        mfReply(501);
        mfNotify();
        return;
    }
    CString text = std::move(*decoded);
    text.Trim();
    const CString error = MfCatchToText([&] { mfDispatch(text); });
    if (!error.IsEmpty()) {
        mfSetError(999, error);
    }
}

QRVKFtpArgs QRVKFtpSockServer::mfSplitArgs(const CString& line, int option, int arg1, int arg2)
{
    const std::vector<CString> words = splitTrimmed(line, ' ');
    const int count = static_cast<int>(words.size());
    QRVKFtpArgs args;
    args.m_command = count > 0 ? words[0] : CString();
    int d = 0;
    if (option >= 1 && count >= option && words[option - 1].GetLength() > 0 &&
        words[option - 1].GetAt(0) == '-') {
        args.m_option = words[option - 1];
        d = 1;
    }
    if (arg1 > 0 && arg1 + d <= count) {
        args.m_arg1 = words[arg1 + d - 1];
    }
    if (arg2 > 0 && arg2 + d <= count) {
        args.m_arg2 = words[arg2 + d - 1];
    }
    if (arg1 == -1) {
        CString rest;
        for (int i = 1 + d; i < count; ++i) {
            if (i > 1 + d) {
                rest += ' ';
            }
            rest += words[i];
        }
        args.m_arg1 = rest;
    }
    return args;
}

bool QRVKFtpSockServer::mfDispatch(const CString& line)
{
    const std::vector<CString> words = splitTrimmed(line, ' ');
    const CString word = words.empty() ? CString() : words[0];
    if (!word.IsEmpty()) {
        for (const auto* row = mfGetCommandTable(); row->m_word; ++row) {
            if (word.CompareNoCase(row->m_word) != 0) {
                continue;
            }
            QRVKFtpArgs args = mfSplitArgs(line, row->m_option, row->m_arg1, row->m_arg2);
            mfSetMessage(args.m_command);
            if (row->m_handler == &QRVKFtpSockServer::mfCmdPASS) {
                // A password may hold blanks (Setup and QRVKFtpSetUser take them): it is the rest
                // of the line after the one blank that ends the command word, as the client sent it.
                // It is neither logged nor shown.
                const int blank = line.Find(' ');
                args.m_arg1 = blank < 0 ? CString() : line.Mid(blank + 1);
            } else {
                mfSetMessage(args.m_arg1);
            }
            (this->*(row->m_handler))(args);
            return true;
        }
    }
    mfOnUnknownCommand(word);
    return false;
}

void QRVKFtpSockServer::mfOnUnknownCommand(const CString& word)
{
    mfReply(500, word);
    mfNotify();
}

void QRVKFtpSockServer::mfReply(int code, const CString& value1, const CString& value2)
{
    const QRVKFtpPlaceholders values{m_userName, m_transferType != 0, mfGetVirtualPath(m_currentFolder)};
    std::string out;
    for (int i = 0; i < 10; ++i) {
        const auto text = MfFtpLoadString(10000 + code + 1000 * i);
        if (!text) {
            break;
        }
        const CString line = MfFtpExpandReply(*text, values, value1, value2);
        out += line.str();
        CString shown = line;
        mfSetMessage(shown.TrimRight("\r\n"));
    }
    if (m_control && m_control->state() == QAbstractSocket::ConnectedState) {
        m_control->write(out.data(), static_cast<qint64>(out.size()));
        // The client waits for each reply; it goes now, not after the work that follows it.
        if (m_replyBatches == 0) {
            m_control->flush();
        }
    }
}

QRVKFtpSockServer::ReplyBatch::ReplyBatch(QRVKFtpSockServer& session) : m_session(session)
{
    ++m_session.m_replyBatches;
}

QRVKFtpSockServer::ReplyBatch::~ReplyBatch()
{
    if (--m_session.m_replyBatches == 0 && m_session.m_control) {
        m_session.m_control->flush();
    }
}

// --- login and folders ----------------------------------------------------------------------------

bool QRVKFtpSockServer::mfGetUserPassword(const CString& user, CString& password) const
{
    const QRVKFtpSettings settings = m_service->mfReadSettings();
    if (!settings.m_user.IsEmpty() && user.CompareNoCase(settings.m_user) == 0) {
        password = settings.m_pass;
        return true;
    }
    for (const CString& line : settings.m_userLines) {
        const int comma = line.Find(',');
        CString name = comma < 0 ? line : line.Left(comma);
        if (name.Trim().CompareNoCase(user) == 0) {
            password = comma < 0 ? CString() : line.Mid(comma + 1);
            password.Trim();
            return true;
        }
    }
    return false;
}

void QRVKFtpSockServer::mfLogin()
{
    m_rootFolder = QRVKFtpFolders::mfWithoutTrailingSlash(m_service->mfReadSettings().m_rootFolder);
    m_currentFolder = m_homeFolder = m_rootFolder;
    m_loggedIn = true;
}

bool QRVKFtpSockServer::mfIsLoggedIn()
{
    if (!m_loggedIn) {
        mfReply(531);
        mfNotify();
        return false;
    }
    return true;
}

bool QRVKFtpSockServer::mfCheckLoggedIn(const QRVKFtpArgs& args)
{
    if (!mfIsLoggedIn()) {
        return false;
    }
    if (args.m_arg1.IsEmpty()) {
        mfReply(501);
        mfNotify();
        return false;
    }
    return true;
}

CString QRVKFtpSockServer::mfGetVirtualPath(const CString& folder) const
{
    return QRVKFtpFolders::mfVirtualPath(m_rootFolder, folder);
}

CString QRVKFtpSockServer::mfResolvePath(const CString& path) const
{
    const CString current = mfGetVirtualPath(m_currentFolder);
    return QRVKFtpFolders::mfRealPath(
        m_rootFolder, QRVKFtpFolders::mfNormalise(current.IsEmpty() ? CString("/") : current, path));
}

void QRVKFtpSockServer::mfCmdUSER(const QRVKFtpArgs& args)
{
    m_userName = args.m_arg1;
    // Every name is asked for its password, known or not, with or without one: the replies tell
    // nobody which names the server knows, and USER alone never logs in.
    mfReply(m_userName.IsEmpty() ? 501 : 331);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdPASS(const QRVKFtpArgs& args)
{
    if (args.m_arg1.IsEmpty()) {
        mfReply(501);
        mfNotify();
        return;
    }
    if (m_userName.IsEmpty()) {
        mfReply(503);
        mfNotify();
        return;
    }
    CString stored;
    const bool known = mfGetUserPassword(m_userName, stored);
    // An unknown name, or one without a usable password, costs a check against a hash the server
    // holds, as a wrong password does: how long the answer takes tells nothing either.
    const bool usable = known && MfFtpIsPasswordHash(stored);
    const CString against = usable ? stored : anyPasswordHash(m_service->mfReadSettings());
    // The check takes long on purpose; the other sessions of this thread go on meanwhile.
    m_state = State::LoginCheck;
    mfReport(true);
    m_pool.mfRun([plain = args.m_arg1, against] { return MfFtpCheckPassword(plain, against); },
                 [this, usable](bool matches) { mfLoginChecked(usable && matches); });
}

void QRVKFtpSockServer::mfLoginChecked(bool ok)
{
    if (m_state != State::LoginCheck) {
        return;
    }
    const ReplyBatch batch(*this);
    if (ok) {
        m_loginFailures = 0;
        mfReply(230);
        mfLogin();
        mfNotify();
        mfCommandDone();
        return;
    }
    mfLoginFailed();
}

void QRVKFtpSockServer::mfLoginFailed()
{
    // Each further failure waits longer before its answer; too many end the session.
    ++m_loginFailures;
    QTimer::singleShot(m_limits.m_loginDelayMs * m_loginFailures, this, [this] {
        if (m_state == State::Ended) {
            return;
        }
        const ReplyBatch batch(*this);
        mfReply(530);
        mfNotify();
        if (m_loginFailures >= m_limits.m_maxLoginFailures) {
            mfSetMessage("Too many failed logins");
            mfEnd();
            return;
        }
        mfCommandDone();
    });
}

void QRVKFtpSockServer::mfCmdPWD(const QRVKFtpArgs&)
{
    mfReply(257);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdXPWD(const QRVKFtpArgs& args)
{
    mfCmdPWD(args);
}

void QRVKFtpSockServer::mfCmdCWD(const QRVKFtpArgs& args)
{
    if (!mfCheckLoggedIn(args)) {
        return;
    }
    const CString target = mfResolvePath(args.m_arg1);
    int error = 0;
    struct stat info
    {
    };
    if (!QRVKFtpFolders::mfIsInsideRoot(m_rootFolder, target, error) ||
        ::stat(target.GetString(), &info) != 0) {
        if (error == 0) {
            error = errno;
        }
        mfSetError(error, systemText(error));
        mfReply(559, args.m_arg1, systemText(error));
    } else if (S_ISDIR(info.st_mode)) {
        m_currentFolder = target;
        mfReply(250, args.m_command);
    } else {
        mfReply(553);
    }
    mfNotify();
}

void QRVKFtpSockServer::mfCmdTYPE(const QRVKFtpArgs& args)
{
    if (!mfCheckLoggedIn(args)) {
        return;
    }
    if (args.m_arg1.CompareNoCase("I") == 0) {
        m_transferType = 1;
        mfReply(202, "I");
    } else if (args.m_arg1.CompareNoCase("A") == 0) {
        m_transferType = 0;
        mfReply(202, "A");
    } else if (args.m_arg1.CompareNoCase("L") == 0 && args.m_arg2 == "8") {
        m_transferType = 1;
        mfReply(202, "L 8");
    } else {
        mfReply(504);
    }
    mfNotify();
}

void QRVKFtpSockServer::mfCmdMODE(const QRVKFtpArgs& args)
{
    if (!mfCheckLoggedIn(args)) {
        return;
    }
    mfReply(args.m_arg1.CompareNoCase("S") == 0 ? 200 : 504, args.m_command);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdSTRU(const QRVKFtpArgs& args)
{
    if (!mfCheckLoggedIn(args)) {
        return;
    }
    mfReply(args.m_arg1.CompareNoCase("F") == 0 ? 200 : 504, args.m_command);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdPORT(const QRVKFtpArgs& args)
{
    if (!mfIsLoggedIn()) {
        return;
    }
    CString host;
    int port = 0;
    // A field out of range is malformed, not a number to cut down to size: nothing connects.
    if (!parsePortFields(splitTrimmed(args.m_arg1, ','), host, port)) {
        mfReply(501);
        mfNotify();
        return;
    }
    // The data connection only ever goes to the client itself.
    const QHostAddress address(host.ToQString());
    if (address.isNull() || address != m_peer) {
        mfSetMessage("PORT to another host refused");
        mfReply(501);
        mfNotify();
        return;
    }
    m_dataHost = CString::FromQString(address.toString());
    m_dataPort = port;
    mfSetDataEndpoint(m_dataHost, m_dataPort);
    mfDeletePassive();
    mfReply(200, args.m_command);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdPASV(const QRVKFtpArgs& args)
{
    if (!mfIsLoggedIn()) {
        return;
    }
    // The address the client reached us on, not whatever the host name resolves to.
    bool isV4 = false;
    const quint32 own = m_local.toIPv4Address(&isV4);
    mfDeletePassive();
    if (!isV4) {
        mfReply(500, args.m_command);
        mfNotify();
        return;
    }
    auto* passive = new QRVKFtpSockPassive(m_local, m_peer, this);
    if (!passive->mfCreate(m_service->mfReadSettings().m_transPort)) {
        mfSetError(passive->mfGetErrorCode(), passive->mfGetErrorText());
        delete passive;
        mfReply(500, args.m_command);
        mfNotify();
        return;
    }
    m_passive = passive;
    connect(passive, &QRVKFtpSockPassive::mfAccepted, this, [this] {
        if (m_state == State::OpeningData && m_passive) {
            if (QTcpSocket* socket = m_passive->mfTakeConnection()) {
                mfOnDataConnected(socket);
            }
        }
    });
    const int port = passive->mfGetPort();
    // Shown as the session's data address, as PORT's is; the active target stays as PORT gave it.
    mfSetDataEndpoint(CString::FromQString(m_local.toString()), port);
    const CString numbers = CString::Formatted("%u,%u,%u,%u,%d,%d", (own >> 24) & 0xff, (own >> 16) & 0xff,
                                               (own >> 8) & 0xff, own & 0xff, (port / 256) % 256, port % 256);
    mfReply(227, numbers);
    mfNotify();
}

void QRVKFtpSockServer::mfCmdQUIT(const QRVKFtpArgs&)
{
    // The client is done: the connection closes once the reply has gone, and whatever it sent
    // after QUIT is not answered.
    mfCloseDataConnection();
    mfEndWith(221);
}

void QRVKFtpSockServer::mfCmdNOOP(const QRVKFtpArgs& args)
{
    mfReply(200, args.m_command);
    mfNotify();
}

// --- transfers ------------------------------------------------------------------------------------

void QRVKFtpSockServer::mfCmdNLST(const QRVKFtpArgs& args)
{
    if (!mfIsLoggedIn()) {
        return;
    }
    mfRunTransfer(TransferKind::List, args);
}

void QRVKFtpSockServer::mfCmdLIST(const QRVKFtpArgs& args)
{
    QRVKFtpArgs listArgs = args;
    listArgs.m_option = "-L";
    mfCmdNLST(listArgs);
}

void QRVKFtpSockServer::mfCmdRETR(const QRVKFtpArgs& args)
{
    if (mfCheckLoggedIn(args)) {
        mfRunTransfer(TransferKind::Retr, args);
    }
}

void QRVKFtpSockServer::mfCmdSTOR(const QRVKFtpArgs& args)
{
    m_stored = true;
    if (mfCheckLoggedIn(args)) {
        mfRunTransfer(TransferKind::Stor, args);
    }
}

void QRVKFtpSockServer::mfRunTransfer(TransferKind kind, const QRVKFtpArgs& args)
{
    m_pendingKind = kind;
    m_pendingArgs = args;
    m_state = State::OpeningData;
    mfOpenDataConnection();
}

void QRVKFtpSockServer::mfOpenDataConnection()
{
    mfCloseDataConnection();
    if (m_passive) {
        if (QTcpSocket* socket = m_passive->mfTakeConnection()) {
            mfOnDataConnected(socket);
            return;
        }
        // The listener is kept when the wait ends, for a later command.
        m_waitTimer.start(m_limits.m_passiveWaitMs);
        return;
    }
    if (m_dataHost.IsEmpty() || m_dataPort <= 0) {
        QMetaObject::invokeMethod(this, &QRVKFtpSockServer::mfOnDataFailed, Qt::QueuedConnection);
        return;
    }
    auto* socket = new QTcpSocket(this);
    // The client is reached directly; a proxy lookup would delay every active connection.
    socket->setProxy(QNetworkProxy::NoProxy);
    m_connecting = socket;
    socket->bind(m_local, 0);
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (m_connecting == socket) {
            m_connecting = nullptr;
            socket->disconnect(this);
            mfOnDataConnected(socket);
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (m_connecting == socket) {
            m_connecting = nullptr;
            mfSetError(socket->error(), CString::FromQString(socket->errorString()));
            socket->disconnect(this);
            socket->deleteLater();
            mfOnDataFailed();
        }
    });
    socket->connectToHost(QHostAddress(m_dataHost.ToQString()), static_cast<quint16>(m_dataPort));
    m_waitTimer.start(m_limits.m_passiveWaitMs);
}

void QRVKFtpSockServer::mfOnDataFailed()
{
    if (m_state != State::OpeningData) {
        return;
    }
    const ReplyBatch batch(*this);
    m_waitTimer.stop();
    mfReply(425);
    mfNotify();
    mfCommandDone();
}

void QRVKFtpSockServer::mfOnDataConnected(QTcpSocket* socket)
{
    m_waitTimer.stop();
    mfDeletePassive();
    auto* data = new QRVKFtpSockData(socket, m_limits, this);
    m_data = data;
    connect(data, &QRVKFtpSockData::mfFinished, this, &QRVKFtpSockServer::mfOnTransferDone);
    m_state = State::Transferring;
    const CString error = MfCatchToText([&] {
        mfReply(150);
        mfNotify();
        const CString path = mfResolvePath(m_pendingArgs.m_arg1);
        int containment = 0;
        const bool inside = QRVKFtpFolders::mfIsInsideRoot(m_rootFolder, path, containment);
        switch (m_pendingKind) {
        case TransferKind::List:
            data->mfSendBytes(inside ? QRVKFtpListing::mfList(path,
                                                              m_pendingArgs.m_option.CompareNoCase("-L") == 0,
                                                              ::time(nullptr))
                                     : QByteArray());
            break;
        case TransferKind::Retr:
            if (inside) {
                data->mfSendFile(path);
            } else {
                data->mfFail();
            }
            break;
        case TransferKind::Stor:
            // The root itself is no file name: its temporary name would lie outside the root.
            if (inside && path != m_rootFolder) {
                // The root is where received documents wait to be taken in: a second upload of a
                // name never replaces a page still waiting there.
                const int slash = path.ReverseFind('/');
                const CString folder = slash <= 0 ? CString("/") : path.Left(slash);
                data->mfReceiveFile(path, folder != m_rootFolder, [this] { return mfIsControlConnected(); });
            } else {
                data->mfFail();
            }
            break;
        }
    });
    if (!error.IsEmpty()) {
        mfSetError(999, error);
        mfOnTransferDone(false);
    }
}

void QRVKFtpSockServer::mfOnTransferDone(bool ok)
{
    if (m_state != State::Transferring) {
        return;
    }
    const ReplyBatch batch(*this);
    if (ok && m_pendingKind == TransferKind::Stor) {
        m_received = m_data;
        m_data = nullptr;
        mfAwaitClientAfterUpload();
    }
    mfReply(ok ? 226 : 502);
    mfCloseDataConnection();
    if (m_received) {
        m_receivedTimer.start(m_limits.m_completionWaitMs);
    }
    mfNotify();
    mfCommandDone();
}

// A killed client closes its data connection first and its control connection a moment later, and
// from the data alone a partial upload looks complete. So the upload is announced but takes its name
// only when the client shows it heard that: by sending anything, by closing its end cleanly after
// every reply was acknowledged, or by staying connected for the wait. A client that dies instead
// resets the connection on the reply it never read. Called before the announcement, so that what
// the client sends once it heard is told from what it sent before.
void QRVKFtpSockServer::mfAwaitClientAfterUpload()
{
    // The socket outlives the control connection's own close, so that how the client closed it can
    // still be read.
    m_controlWatch = ::fcntl(static_cast<int>(m_control->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // Bytes the client sent before it could have heard are no sign of life, wherever they wait.
    int unread = 0;
    if (m_controlWatch < 0 || ::ioctl(m_controlWatch, FIONREAD, &unread) != 0) {
        unread = 0;
    }
    m_receivedMark = m_input.size() + m_control->bytesAvailable() + unread;
}

bool QRVKFtpSockServer::mfClientHeardCompletion() const
{
    if (m_controlWatch < 0) {
        return false;
    }
    tcp_info info{};
    socklen_t size = sizeof info;
    int unacknowledged = 0;
    if (::getsockopt(m_controlWatch, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        ::ioctl(m_controlWatch, SIOCOUTQ, &unacknowledged) != 0) {
        return false;
    }
    if (info.tcpi_state == TCP_ESTABLISHED) {
        return true; // the server itself ends the session
    }
    // A clean close after the reply was acknowledged; a reset means the reply was never read.
    return info.tcpi_state == TCP_CLOSE_WAIT && unacknowledged == 0;
}

void QRVKFtpSockServer::mfSettleReceived(bool keep)
{
    m_receivedTimer.stop();
    if (m_controlWatch >= 0) {
        ::close(m_controlWatch);
        m_controlWatch = -1;
    }
    QRVKFtpSockData* received = m_received;
    m_received = nullptr;
    if (!received) {
        return;
    }
    CString publishedAs;
    if (keep && !received->mfCommit(publishedAs)) {
        mfSetError(received->mfGetErrorCode(), received->mfGetErrorText());
        mfNotify();
    } else if (keep && publishedAs != received->mfGetTarget()) {
        mfSetMessage(CString::Formatted(
            received->mfKeptEarlierFile() ? "%s is there already: stored as %s"
                                          : "Another upload took %s meanwhile: stored as %s",
            mfGetVirtualPath(received->mfGetTarget()), mfGetVirtualPath(publishedAs)));
        mfNotify();
    }
    received->mfAbort();
    received->deleteLater();
}

void QRVKFtpSockServer::mfCloseDataConnection()
{
    if (m_data) {
        QRVKFtpSockData* data = m_data;
        m_data = nullptr;
        data->mfAbort();
        data->deleteLater();
    }
}

void QRVKFtpSockServer::mfDeletePassive()
{
    if (m_passive) {
        QRVKFtpSockPassive* passive = m_passive;
        m_passive = nullptr;
        passive->disconnect(this);
        passive->deleteLater();
    }
}

void QRVKFtpSockServer::mfCommandDone()
{
    if (m_state == State::Ended) {
        return;
    }
    m_state = State::Idle;
    mfRest();
    if (m_state == State::Ended) {
        return;
    }
    // The next command is read from the event loop, so a long pipeline never nests.
    QMetaObject::invokeMethod(this, &QRVKFtpSockServer::mfProcessInput, Qt::QueuedConnection);
}
