// The control connection as a client meets it: exact reply texts, login, the line buffer, the
// session list and the log.
#include "ftpserver/core/QRVKFtpSockServer.h"
#include "ftpserver/core/QRVKFtpStrings.h"
#include "ftpserver/tests/FtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// ASSERT_TRUE leaves only this helper when the open fails; the calling test runs on. The bytes
// reach the disk when the QFile goes out of scope, so the file is complete once the call returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// PWD is the exception among these commands: without a login it still answers 257, with an empty
// path, while the listed commands get 530. The bare USER is refused with 501 and sets no name, so
// the PASS after it is out of sequence and gets 503.
TEST(FtpSession, GreetsAndAnswersBeforeLogin)
{
    FtpTestServer server;
    FtpRawClient client(server.Port());
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(client.Reply(), "220 Dossivar FTP Server FTP server (Version 1.00) ready.\r\n");
    EXPECT_EQ(client.Command("PWD"), "257 \"\" is current directory.\r\n");
    for (const char* command : {"CWD sub", "TYPE I", "MODE S", "STRU F", "PORT 127,0,0,1,4,1", "PASV", "NLST",
                                "LIST", "RETR a", "STOR a"}) {
        EXPECT_EQ(client.Command(command), "530 Please Login with USER and PASS.\r\n") << command;
    }
    EXPECT_EQ(client.Command("USER"), "501 Syntax error in parameters or arguments.\r\n");
    EXPECT_EQ(client.Command("PASS x"), "503 Bad sequence of commands.\r\n");
}

TEST(FtpSession, CommandsAfterLoginGiveTheirReplies)
{
    FtpTestServer server;
    QDir().mkpath(server.Root() + "/sub");
    writeFile(server.Root() + "/file.txt", "x");
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    struct Case
    {
        const char* command;
        const char* reply;
    };
    const Case cases[] = {
        {"PWD", "257 \"/\" is current directory.\r\n"},
        {"XPWD", "257 \"/\" is current directory.\r\n"},
        {"TYPE I", "200 Type set to I.\r\n"},
        {"type a", "200 Type set to A.\r\n"},
        {"TYPE L 8", "200 Type set to L 8.\r\n"},
        {"TYPE E", "504 Command not implemeted for that parameter.\r\n"},
        {"TYPE L 7", "504 Command not implemeted for that parameter.\r\n"},
        {"TYPE", "501 Syntax error in parameters or arguments.\r\n"},
        {"MODE S", "200 MODE command successful.\r\n"},
        {"MODE B", "504 Command not implemeted for that parameter.\r\n"},
        {"STRU F", "200 STRU command successful.\r\n"},
        {"STRU R", "504 Command not implemeted for that parameter.\r\n"},
        {"CWD sub", "250 CWD command successful.\r\n"},
        {"PWD", "257 \"/sub\" is current directory.\r\n"},
        {"CWD ../../..", "250 CWD command successful.\r\n"},
        {"PWD", "257 \"/\" is current directory.\r\n"},
        {"CWD /sub/../sub", "250 CWD command successful.\r\n"},
        {"PWD", "257 \"/sub\" is current directory.\r\n"},
        {"CWD ..\\..\\", "250 CWD command successful.\r\n"},
        {"PWD", "257 \"/\" is current directory.\r\n"},
        {"CWD missing", "550 missing: No such file or directory.\r\n"},
        {"CWD file.txt", "553 Request action not taken.\r\n"},
        {"FOO bar", "500 'FOO': command not understood.\r\n"},
        {"", "500 '': command not understood.\r\n"},
        {"PORT 1,2,3", "501 Syntax error in parameters or arguments.\r\n"},
        {"PORT 127,0,0,3,4,1", "501 Syntax error in parameters or arguments.\r\n"},
        {"PORT 127,0,0,1,4,1", "200 PORT command successful.\r\n"},
        {"NOOP", "200 NOOP command successful.\r\n"},
        {"noop", "200 noop command successful.\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.Command(c.command), c.reply) << c.command;
    }
}

// Values put into a reply must come out byte for byte, whatever percent signs they hold; only the
// template's own marks are expanded.
TEST(FtpSession, ReplyTextsNeverTakeClientTextAsFormat)
{
    // The three values are the user name, the flag that %MODE% shows as BINARY, and the current
    // directory. Each text holds sequences that a printf-style pass over the finished reply would
    // consume or change.
    const QRVKFtpPlaceholders values{"u%s%d%n", true, "/a%%b"};
    EXPECT_EQ(MfFtpExpandReply("331 Password required for %USER%.", values, "", ""),
              CString("331 Password required for u%s%d%n."));
    EXPECT_EQ(MfFtpExpandReply("150 Opening %MODE% mode data connection for '%CURDIR%'.", values, "", ""),
              CString("150 Opening BINARY mode data connection for '/a%%b'."));
    // The first argument is itself "%s". It has to stay as text while "x" goes to the template's
    // second mark; expanding the result again would put "x" in the wrong place.
    EXPECT_EQ(MfFtpExpandReply("550 %s: %s.", values, "%s", "x"), CString("550 %s: x."));
    // Only a doubled percent sign in the template shrinks to one; the "%%" in the directory above
    // stays doubled.
    EXPECT_EQ(MfFtpExpandReply("220 %ME% ready 100%%", values, "", ""),
              CString("220 Dossivar FTP Server ready 100%"));
}

struct LoginCase
{
    const char* user;
    const char* pass;
    int userReply;
    int passReply;
};

TEST(FtpSession, LoginNeedsTheCheckedPassword)
{
    FtpTestServer server;
    // Each row expects 331 for USER, so the outcome shows only at PASS. "administrator" is
    // accepted beside the "Administrator" used elsewhere: letter case does not matter in the user
    // name.
    const LoginCase cases[] = {
        {kFtpUser, kFtpPass, 331, 230},
        {"administrator", kFtpPass, 331, 230},
        {kFtpUser, "wrong", 331, 530},
        {kFtpUser, "S3CRET", 331, 530},
        {kSecondUser, kSecondPass, 331, 230},
        {kSecondUser, "other-pass", 331, 530},
        {kCommaUser, kCommaPass, 331, 230},
        {kCommaUser, "with", 331, 530},
        {kBlankUser, kBlankPass, 331, 230},
        {kBlankUser, "Büro", 331, 530},
        {kBlankUser, "Büro Scanner 2026", 331, 530},
        {"emptypass", "anything", 331, 530},
        {"nopass", "anything", 331, 530},
        // A value that is no hash never logs in, not even with its own text.
        {"plain", "plaintext", 331, 530},
        // An unknown name is asked for its password like any other: the replies tell no names.
        {"unknown", "x", 331, 530},
    };
    for (const LoginCase& c : cases) {
        // A new connection for each row keeps a login or a failed attempt from affecting the next
        // row.
        FtpRawClient client(server.Port());
        client.Reply();
        EXPECT_EQ(MfReplyCode(client.Command(std::string("USER ") + c.user)), c.userReply) << c.user;
        EXPECT_EQ(MfReplyCode(client.Command(std::string("PASS ") + c.pass)), c.passReply) << c.user;
        // CWD needs a login, so it checks the session's real state and not just the text of the
        // PASS reply: 250 after a 230, otherwise 530.
        EXPECT_EQ(MfReplyCode(client.Command("CWD /")), c.passReply == 230 ? 250 : 530) << c.user;
    }
    FtpRawClient client(server.Port());
    client.Reply();
    // The name comes back in the reply unchanged, including its "%s".
    EXPECT_EQ(client.Command("USER unknown%s"), "331 Password required for unknown%s.\r\n");
    // USER alone never grants access.
    EXPECT_EQ(client.Command(std::string("USER ") + kFtpUser),
              "331 Password required for Administrator.\r\n");
    EXPECT_EQ(client.Command("PWD"), "257 \"\" is current directory.\r\n");
    EXPECT_EQ(MfReplyCode(client.Command("CWD /")), 530);
    // With a name already given, a PASS without an argument is a syntax error, 501, and no longer
    // the 503 of a PASS that comes first.
    EXPECT_EQ(MfReplyCode(client.Command("PASS")), 501);
}

// Whether a name is known must not show: not in the reply to USER, not in the reply to PASS, not in
// how long PASS takes. The added wait is off here, so what is timed is the password check alone.
TEST(FtpSession, UnknownNamesAreAnsweredLikeKnownOnes)
{
    FtpTestServer server([](QRVKFtpSettings& s) {
        s.m_loginDelayMs = 0;
        // The test sends 2 names * 7 rounds * 2 = 28 wrong passwords over one connection, so the
        // limit has to lie above that or the session would end midway.
        s.m_maxLoginFailures = 1000;
    });
    FtpRawClient client(server.Port());
    client.Reply();
    // Replaces the first occurrence of the name with a fixed mark, so that replies for different
    // names can be compared with one text. A reply without the name is returned as it is and then
    // fails the comparison.
    auto withoutName = [](std::string reply, const std::string& name) {
        const size_t at = reply.find(name);
        return at == std::string::npos ? reply : reply.replace(at, name.size(), "<name>");
    };
    // Seconds one PASS takes.
    auto passTime = [&](const std::string& name) {
        EXPECT_EQ(withoutName(client.Command("USER " + name), name), "331 Password required for <name>.\r\n")
            << name;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(client.Command("PASS wrong"), "530 Login incorrect.\r\n") << name;
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    };
    // A name no user has, and a user whose password is unusable, against the known user's check:
    // tried in turns, so that the machine's load falls on both alike.
    for (const char* name : {"nobody-here", "nopass"}) {
        std::vector<double> ratios;
        for (int i = 0; i < 7; ++i) {
            // The known user is timed right before the other name, and only the ratio is kept,
            // which makes the result independent of how fast the machine is.
            const double known = passTime(kFtpUser);
            ratios.push_back(passTime(name) / known);
        }
        std::sort(ratios.begin(), ratios.end());
        // With seven sorted ratios, 7 / 2 gives index 3, the middle one, so up to three outliers
        // on one side cannot decide the result.
        const double median = ratios[ratios.size() / 2];
        // The bounds are the same factor in both directions: if the known user's check takes 100
        // ms, the other name's may take between 50 and 200 ms.
        EXPECT_GT(median, 0.5) << name;
        EXPECT_LT(median, 2.0) << name;
    }
    // The same session still accepts the right password after all the failures, so the wrong
    // attempts left no lasting mark on it.
    EXPECT_TRUE(client.Login());
}

// An empty configured password means that no login is possible, not that one is possible without a
// password.
TEST(FtpSession, DefaultUserWithoutPasswordCannotLogIn)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_pass = ""; });
    FtpRawClient client(server.Port());
    client.Reply();
    EXPECT_EQ(MfReplyCode(client.Command(std::string("USER ") + kFtpUser)), 331);
    // A space with nothing after it counts as a missing argument, so this is 501 and not a failed
    // login.
    EXPECT_EQ(MfReplyCode(client.Command("PASS ")), 501);
    EXPECT_EQ(MfReplyCode(client.Command("PASS anything")), 530);
    EXPECT_EQ(MfReplyCode(client.Command("LIST")), 530);
}

TEST(FtpSession, FailedLoginsWaitLongerAndEndTheSession)
{
    FtpTestServer server([](QRVKFtpSettings& s) {
        s.m_loginDelayMs = 150;
        s.m_maxLoginFailures = 3;
    });
    FtpRawClient client(server.Port());
    client.Reply();
    // USER is sent once for all three attempts. Each PASS below must get 530 and not 503, so the
    // name has to outlive a failed password.
    client.Command(std::string("USER ") + kFtpUser);
    for (int failure = 1; failure <= 3; ++failure) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(client.Command("PASS wrong"), "530 Login incorrect.\r\n");
        // The wait grows with each failure: 150, 300 and 450 ms. The 10 ms taken off allow for
        // timer inaccuracy, so the tests are for at least 140, 290 and 440 ms.
        EXPECT_GE(timer.elapsed(), 150 * failure - 10) << failure;
    }
    EXPECT_TRUE(client.WaitClosed());
    // The server goes on serving others.
    FtpRawClient next(server.Port());
    EXPECT_EQ(MfReplyCode(next.Reply()), 220);
    EXPECT_TRUE(next.Login());
}

TEST(FtpSession, NoopAnswersAndQuitEndsTheConnection)
{
    FtpTestServer server;
    struct Case
    {
        const char* what;
        bool login;
        std::string sentWithQuit; // sent in the same segment, after QUIT
        std::string sentLater;    // sent once the client has read "221"
    };
    const Case cases[] = {
        {"before login", false, "", ""},
        {"after login", true, "", ""},
        {"with a command after it", true, "PWD\r\n", ""},
        {"with a command after the reply", true, "", "PWD\r\n"},
    };
    for (const Case& c : cases) {
        FtpRawClient client(server.Port());
        client.Reply();
        EXPECT_EQ(client.Command("NOOP"), "200 NOOP command successful.\r\n") << c.what;
        if (c.login) {
            ASSERT_TRUE(client.Login()) << c.what;
            EXPECT_EQ(client.Command("NOOP"), "200 NOOP command successful.\r\n") << c.what;
        }
        // QUIT and the command behind it go out in one call, so the server may already hold the
        // PWD when it handles QUIT. It must drop that command without an answer.
        client.Send("QUIT\r\n" + c.sentWithQuit);
        EXPECT_EQ(client.Reply(), "221 Goodbye.\r\n") << c.what;
        client.Send(c.sentLater);
        // An orderly close after the reply, not a reset; nothing else is answered.
        std::string rest;
        // Closing a TCP socket that still has unread input can send a reset instead of a normal
        // end, and a reset can cost the client the 221. The rows with an extra PWD create just
        // that situation; 0 stands for the orderly end, and "rest" collects whatever came after
        // the reply.
        EXPECT_EQ(client.WaitEnd(rest), 0) << c.what;
        EXPECT_EQ(rest, "") << c.what;
    }
    // One row remains without any client, because the list also holds a row for the server itself.
    // The check is repeated until it holds, since sessions may leave the list a little after their
    // connections close.
    EXPECT_TRUE(MfTestEventually([&] { return server.Service().mfGetSessions().size() == 1; }));
}

// Each field of PORT is a decimal number 0-255 and the port is not 0; anything else is malformed and
// refused before anything connects. Most arguments here name the listener's port when their fields
// are cut to their low eight bits or read as far as they are digits.
TEST(FtpSession, MalformedPortArgumentsAreRefusedAndNothingConnects)
{
    FtpTestServer server;
    writeFile(server.Root() + "/a.pdf", "data");
    int port = 0;
    const int listener = MfTestListen("127.0.0.1", port);
    ASSERT_GE(listener, 0);
    // PORT carries the port as two fields, high byte first: port 40000 is sent as 156,64, because
    // 156 * 256 + 64 = 40000.
    const std::string hi = std::to_string(port / 256);
    const std::string lo = std::to_string(port % 256);
    // Adding 256 leaves the low eight bits as they were: for port 40000 the last field becomes
    // 320, which cut to a byte is 64 again. In the same way 383 turns into 127, and "156x" read up
    // to its first non-digit is 156. A lenient parser would therefore reach the listener.
    const std::string cases[] = {
        "127,0,0,1," + hi + "," + std::to_string(port % 256 + 256),
        "127,0,0,1," + std::to_string(port / 256 + 256) + "," + lo,
        "127,0,0,300," + hi + "," + lo,
        "383,0,0,1," + hi + "," + lo,
        "127,0,0,1," + hi + "x," + lo,
        "127,0,0,1,x," + lo,
        "127,0,0,1,+" + hi + "," + lo,
        "127,0,0,1," + hi + ".0," + lo,
        "127,0,0,1," + hi + ",-" + lo,
        "127,0,0,1,-1," + lo,
        "127,,0,1," + hi + "," + lo,
        "127,0,0,1," + hi + "," + lo + ",7",
        "1,2,3",
        "-1",
        "127,0,0,1,0,0",
    };
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    for (const std::string& argument : cases) {
        EXPECT_EQ(client.Command("PORT " + argument), "501 Syntax error in parameters or arguments.\r\n")
            << argument;
        // A refused PORT must leave no data address behind, so the transfer has nowhere to connect
        // to and ends with 425.
        EXPECT_EQ(MfReplyCode(client.Command("RETR a.pdf")), 425) << argument;
    }
    // One check after the loop covers all the cases, because a connection made earlier would still
    // be waiting in the listener's queue.
    EXPECT_LT(MfTestAccept(listener, 200), 0) << "a refused PORT connected";
    // The listener counts what does connect: the well-formed argument.
    EXPECT_EQ(client.Command("PORT 127,0,0,1," + hi + "," + lo), "200 PORT command successful.\r\n");
    // Send does not wait for a reply, which lets the test accept the data connection first and
    // read the 150 afterwards.
    client.Send("RETR a.pdf\r\n");
    const int data = MfTestAccept(listener, 5000);
    EXPECT_GE(data, 0);
    EXPECT_EQ(MfReplyCode(client.Reply()), 150);
    QByteArray received;
    // The data is read to its end before the closing 226 is read from the control connection.
    EXPECT_TRUE(MfTestReadAll(data, received));
    EXPECT_EQ(MfReplyCode(client.Reply()), 226);
    EXPECT_EQ(received, QByteArray("data"));
    ::close(data);
    ::close(listener);
}

TEST(FtpSession, PipelinedCommandsAreAllAnswered)
{
    FtpTestServer server;
    FtpRawClient client(server.Port());
    client.Reply();
    // Four commands arrive in one piece, and PWD ends in a bare LF: both line endings must split
    // the buffer, and the replies must come in the order of the commands.
    client.Send(std::string("USER ") + kFtpUser + "\r\nPASS " + kFtpPass + "\r\nPWD\nTYPE I\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 331);
    EXPECT_EQ(MfReplyCode(client.Reply()), 230);
    EXPECT_EQ(client.Reply(), "257 \"/\" is current directory.\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 200);
}

TEST(FtpSession, BadLinesGetErrorsAndTheServerGoesOn)
{
    FtpTestServer server;
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    // The overlong line must give exactly one reply. If its tail were taken for a further command,
    // the replies checked below would be out of step.
    client.Send("STOR " + std::string(10000, 'a') + "\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 501);
    // The length is given because the text holds a NUL byte, at which the string would otherwise
    // end. The 8 bytes are PWD, NUL, space, x, CR and LF.
    client.Send(std::string("PWD\0 x\r\n", 8));
    EXPECT_EQ(MfReplyCode(client.Reply()), 501);
    // A CR without LF does not end a line. If it did, PWD would be answered with 257 instead of
    // the single 501 for the whole line.
    client.Send("PWD\rCWD /\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 501);
    EXPECT_EQ(client.Command("XYZZY"), "500 'XYZZY': command not understood.\r\n");
    EXPECT_EQ(client.Command("PWD"), "257 \"/\" is current directory.\r\n");
    // Nothing was made of the long name.
    EXPECT_TRUE(
        QDir(server.Root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    FtpRawClient next(server.Port());
    EXPECT_EQ(MfReplyCode(next.Reply()), 220);
    EXPECT_TRUE(next.Login());
}

TEST(FtpSession, SessionsAreCapped)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_maxSessions = 2; });
    FtpRawClient first(server.Port());
    FtpRawClient second(server.Port());
    EXPECT_EQ(MfReplyCode(first.Reply()), 220);
    EXPECT_EQ(MfReplyCode(second.Reply()), 220);
    FtpRawClient third(server.Port());
    // The refusal takes the place of the greeting. Neither open session has sent STOR, so none can
    // be ended to make room, and the first one still answers afterwards.
    EXPECT_EQ(MfReplyCode(third.Reply()), 421);
    EXPECT_TRUE(third.WaitClosed());
    EXPECT_EQ(MfReplyCode(first.Command("PWD")), 257);
}

TEST(FtpSession, SessionListAndLogShowWhatHappened)
{
    FtpTestServer server;
    // The direct connection runs the lambda in whichever thread emits the signal, so the counter
    // is atomic.
    std::atomic<int> refreshes{0};
    QObject::connect(
        &server.Service(), &QRVKFtpService::mfRefresh, &server.Service(), [&] { ++refreshes; },
        Qt::DirectConnection);
    server.Service().mfGetSessions();
    FtpRawClient first(server.Port());
    first.Reply();
    FtpRawClient second(server.Port());
    second.Reply();
    EXPECT_TRUE(MfTestEventually([&] { return refreshes > 0; }));

    const std::vector<QRVKFtpSessionInfo> rows = server.Service().mfGetSessions();
    // Two clients give three rows, newest first: the second client, the first client, and last the
    // server's own row, which carries the listening port and cannot be deleted.
    ASSERT_EQ(rows.size(), 3u);
    // Session numbers are floating-point values; this format prints them without decimals, padded
    // with zeros to four digits, so 1 becomes "0001".
    EXPECT_EQ(CString::Formatted("%04.f", rows[2].m_number), CString("0001"));
    EXPECT_FALSE(rows[2].m_deletable);
    EXPECT_EQ(rows[2].m_dataPort, server.Port());
    EXPECT_GT(rows[0].m_number, rows[1].m_number);
    EXPECT_EQ(rows[0].m_peer, CString("127.0.0.1"));
    // The greeting is the only reply sent so far, and the status shows it without its line end.
    EXPECT_EQ(rows[1].m_status, CString("220 Dossivar FTP Server FTP server (Version 1.00) ready."));

    ASSERT_TRUE(first.Login());
    // The rows are a snapshot from before the login. The number is what identifies the session in
    // later calls, even when the list has changed since.
    const double number = rows[1].m_number;
    std::vector<CString> log = server.Service().mfGetLog(number);
    const QRegularExpression entry(R"(^\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\] .+$)");
    bool sawUser = false;
    for (const CString& text : log) {
        EXPECT_TRUE(entry.match(text.ToQString()).hasMatch()) << text.GetString();
        // Find returns -1 when the text is absent, so the password must appear in none of the
        // entries, including the one for PASS.
        EXPECT_EQ(text.Find(kFtpPass), -1) << "a password reached the log";
        sawUser = sawUser || text.Find("] Administrator") >= 0;
    }
    EXPECT_TRUE(sawUser);
    for (int i = 0; i < 60; ++i) {
        first.Command("PWD");
    }
    log = server.Service().mfGetLog(number);
    // The log is bounded: 60 more commands leave 51 entries. The oldest are dropped and the newest
    // stands at the back.
    EXPECT_EQ(log.size(), 51u);
    EXPECT_NE(log.back().Find("257 \"/\" is current directory."), -1);

    // The window's ShutDown only announces a change; the session stays.
    server.Service().mfStopSession(number);
    EXPECT_EQ(MfReplyCode(first.Command("PWD")), 257);
    // A number that belongs to no session gives an empty log, not an error.
    EXPECT_TRUE(server.Service().mfGetLog(12345).empty());
}

// Scanners that never send QUIT leave sessions behind: when the server is full, the session that
// has stored and been idle longest makes room for the next arrival; below the cap nobody is ended.
TEST(FtpSession, AFullServerEndsTheStoredSessionIdleLongest)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_maxSessions = 3; });
    FtpRawClient bystander(server.Port());
    bystander.Reply();
    FtpRawClient before(server.Port());
    before.Reply();
    // STOR before login still counts as having stored.
    EXPECT_EQ(MfReplyCode(before.Command("STOR x.pdf")), 530);
    FtpRawClient stored(server.Port());
    EXPECT_EQ(MfReplyCode(stored.Reply()), 220);
    ASSERT_TRUE(stored.Login());
    // The login succeeded, but no PORT was sent, so the transfer fails with 425. The attempt alone
    // is enough to mark the session as one that has stored, as its end further down shows.
    EXPECT_EQ(MfReplyCode(stored.Command("STOR x.pdf")), 425);
    // Below the cap the arrival of "stored" ended nobody.
    EXPECT_FALSE(before.WaitUnread(300));

    // The server is now full with "bystander", "before" and "stored". The last two have both sent
    // STOR, and "before" has been idle longer, so it has to go.
    FtpRawClient fourth(server.Port());
    EXPECT_EQ(MfReplyCode(fourth.Reply()), 220);
    // The client sent nothing to cause this reply; the server writes it unasked before it closes
    // the connection.
    EXPECT_EQ(before.Reply(), "421 Closing this idle session to make room for another client.\r\n");
    EXPECT_TRUE(before.WaitClosed());
    EXPECT_EQ(MfReplyCode(stored.Command("PWD")), 257);
    FtpRawClient fifth(server.Port());
    // "bystander" has been idle longest by now but never sent STOR, so "stored" is ended instead,
    // even though it answered a PWD just before.
    EXPECT_EQ(MfReplyCode(fifth.Reply()), 220);
    EXPECT_EQ(MfReplyCode(stored.Reply()), 421);
    EXPECT_TRUE(stored.WaitClosed());
    // No session that has stored is left to make room.
    FtpRawClient sixth(server.Port());
    EXPECT_EQ(sixth.Reply(), "421 Too many sessions, closing control connection.\r\n");
    for (FtpRawClient* client : {&bystander, &fourth, &fifth}) {
        EXPECT_EQ(MfReplyCode(client->Command("PWD")), 257);
    }
    // Three client sessions and the server's own row make four; the ended and the refused
    // connections must not stay in the list.
    EXPECT_TRUE(MfTestEventually([&] { return server.Service().mfGetSessions().size() == 4; }));
}

} // namespace
