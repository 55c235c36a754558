// The server's own limits against clients that hold on to it: connections that never log in,
// sessions that fall silent, one host with many connections, a full server, and many sessions on
// several threads at once. The limits are set short through the settings, not waited out.
#include "ftpserver/tests/FtpTestServer.h"

#include "ftpserver/core/QRVKFtpSockBase.h"
#include "tests/support/TimeBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kLimitMs = 1000;

QByteArray bytesFor(int i)
{
    return QByteArray("upload ") + QByteArray::number(i) +
           QByteArray(1000 + i, static_cast<char>('a' + i % 26));
}

// A client with an address of its own, as each scanner of an office has.
struct Scanner
{
    Scanner(int port, int n) : source("127.0.0." + std::to_string(n)), client(port, source.c_str()) {}
    std::string source;
    FtpRawClient client;
};

// Scanners 127.0.0.<first>... that each arrive and log in, all at once (each login takes a while).
std::vector<std::unique_ptr<Scanner>> arriveAndLogIn(int port, int first, int count)
{
    // Twenty slow password checks at once take many seconds on a busy machine: each login may take
    // what the server gives it, its login limit.
    const int loginWaitMs = QRVKFtpSettings().m_loginLimitMs;
    std::vector<std::future<std::unique_ptr<Scanner>>> arriving;
    for (int i = 0; i < count; ++i) {
        arriving.push_back(std::async(std::launch::async, [port, n = first + i, loginWaitMs] {
            auto scanner = std::make_unique<Scanner>(port, n);
            EXPECT_EQ(MfReplyCode(scanner->client.Reply()), 220) << scanner->source;
            EXPECT_TRUE(scanner->client.Login(kFtpUser, kFtpPass, loginWaitMs)) << scanner->source;
            return scanner;
        }));
    }
    std::vector<std::unique_ptr<Scanner>> scanners;
    for (auto& scanner : arriving) {
        scanners.push_back(scanner.get());
    }
    return scanners;
}

// PASV, STOR and the bytes on a logged-in session; true when the upload was announced complete.
bool upload(Scanner& scanner, const std::string& name, const QByteArray& bytes)
{
    FtpRawClient& client = scanner.client;
    const int data = client.OpenPassive(scanner.source.c_str());
    if (data < 0) {
        return false;
    }
    client.Send("STOR " + name + "\r\n");
    const bool opened = MfReplyCode(client.Reply()) == 150;
    MfTestSendAll(data, bytes);
    ::close(data);
    return opened && MfReplyCode(client.Reply()) == 226;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What each kind of client meets: the login limit counts from the arrival, the idle limit from the
// last command, and neither cuts off a client that is at work or keeps sending commands.
TEST(FtpLimits, SilentConnectionsAreClosedAndWorkingOnesStay)
{
    // The clients that log in meet the idle limit on a server of their own, whose login limit leaves
    // a login (a slow check on purpose) time enough on a loaded machine.
    FtpTestServer waiting([](QRVKFtpSettings& s) { s.m_loginLimitMs = kLimitMs; });
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_idleLimitMs = kLimitMs; });
    const std::string loginLimit = "421 No login within the time limit, closing control connection.\r\n";
    const std::string idleLimit = "421 Idle too long, closing control connection.\r\n";
    enum class End
    {
        Served, // still served afterwards
        LoginLimit,
        IdleLimit
    };
    struct Case
    {
        const char* what;
        bool login;
        // What the client does after the greeting (and login); false when that went wrong.
        std::function<bool(FtpRawClient&)> act;
        End end;
    };
    const Case cases[] = {
        {"never logs in", false, [](FtpRawClient&) { return true; }, End::LoginLimit},
        {"trickles a command that never ends", false,
         [](FtpRawClient& c) {
             for (char ch : std::string("USER Administ")) {
                 c.Send(std::string(1, ch));
                 QThread::msleep(100);
             }
             return true;
         },
         End::LoginLimit},
        {"logs in and falls silent", true, [](FtpRawClient&) { return true; }, End::IdleLimit},
        {"logs in, asks for a passive connection and falls silent", true,
         [](FtpRawClient& c) { return MfReplyCode(c.Command("PASV")) == 227; }, End::IdleLimit},
        {"keeps sending NOOP", true,
         [](FtpRawClient& c) {
             bool ok = true;
             for (int i = 0; i < 7; ++i) {
                 QThread::msleep(kLimitMs * 2 / 5);
                 ok = ok && MfReplyCode(c.Command("NOOP")) == 200;
             }
             return ok;
         },
         End::Served},
        {"uploads slowly for longer than the idle limit", true,
         [](FtpRawClient& c) {
             const int data = c.OpenPassive();
             c.Send("STOR slow.pdf\r\n");
             bool ok = data >= 0 && MfReplyCode(c.Reply()) == 150;
             for (int i = 0; i < 25; ++i) {
                 ok = ok && MfTestSendAll(data, QByteArray(100, 's'));
                 QThread::msleep(100);
             }
             ::close(data);
             return ok && MfReplyCode(c.Reply()) == 226;
         },
         End::Served},
    };
    std::vector<std::future<void>> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            const Case& c = cases[i];
            FtpRawClient client(c.login ? server.Port() : waiting.Port());
            QElapsedTimer sinceArrival;
            sinceArrival.start();
            ASSERT_EQ(MfReplyCode(client.Reply()), 220) << c.what;
            QElapsedTimer sinceLastCommand;
            if (c.login) {
                ASSERT_TRUE(client.Login()) << c.what;
            }
            sinceLastCommand.start();
            EXPECT_TRUE(c.act(client)) << c.what;
            if (c.end == End::Served) {
                EXPECT_EQ(client.Command("PWD"), "257 \"/\" is current directory.\r\n") << c.what;
                return;
            }
            const bool login = c.end == End::LoginLimit;
            EXPECT_EQ(client.Reply(kLimitMs + 5000), login ? loginLimit : idleLimit) << c.what;
            const qint64 elapsed = login ? sinceArrival.elapsed() : sinceLastCommand.elapsed();
            EXPECT_GE(elapsed, kLimitMs - 50) << c.what;
            std::string rest;
            EXPECT_EQ(client.WaitEnd(rest), 0) << c.what;
        }));
    }
    for (auto& run : runs) {
        run.get();
    }
    // The slow upload arrived whole; the sessions that are closed are gone from the list.
    EXPECT_EQ(readFile(server.Root() + "/slow.pdf"), QByteArray(2500, 's'));
    EXPECT_TRUE(MfTestEventually([&] { return server.Service().mfGetSessions().size() == 1; }));
    EXPECT_TRUE(MfTestEventually([&] { return waiting.Service().mfGetSessions().size() == 1; }));
}

// One host may keep only a few connections waiting to log in; the others from it are refused at
// once, and no other host notices.
TEST(FtpLimits, OneAddressCannotFillTheServerWithConnectionsThatNeverLogIn)
{
    const std::string tooMany = "421 Too many connections from your address are waiting to log in.\r\n";
    // Within the grace they all are a client logging in at once.
    FtpTestServer server([](QRVKFtpSettings& s) {
        s.m_maxSessions = 12;
        s.m_loginGraceMs = 600000;
    });
    // Each arrival is greeted: a full server makes room with the host's oldest connection.
    std::vector<std::unique_ptr<FtpRawClient>> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.push_back(std::make_unique<FtpRawClient>(server.Port(), "127.0.0.2"));
        ASSERT_TRUE(waiting.back()->IsConnected());
        EXPECT_EQ(MfReplyCode(waiting.back()->Reply()), 220) << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(waiting[i]->Reply(), tooMany) << i;
        EXPECT_TRUE(waiting[i]->WaitClosed()) << i;
    }
    // Past the grace they count toward the host's limit, whatever the server holds: the newest of
    // the host's arrivals ends its oldest waiting connection, and only that.
    server.Change([](QRVKFtpSettings& s) {
        s.m_maxSessions = 64;
        s.m_loginGraceMs = 0;
    });
    FtpRawClient newest(server.Port(), "127.0.0.2");
    EXPECT_EQ(MfReplyCode(newest.Reply()), 220);
    EXPECT_EQ(waiting[8]->Reply(), tooMany);
    EXPECT_FALSE(waiting[9]->WaitUnread(300));
    // Others get in, and so does that host once one of its connections has logged in.
    FtpRawClient other(server.Port(), "127.0.0.3");
    EXPECT_EQ(MfReplyCode(other.Reply()), 220);
    EXPECT_TRUE(other.Login());
    ASSERT_TRUE(waiting[9]->Login());
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(MfReplyCode(waiting[i]->Command("NOOP")), 200) << i;
    }
    FtpRawClient again(server.Port(), "127.0.0.2");
    EXPECT_EQ(MfReplyCode(again.Reply()), 220);
    EXPECT_EQ(waiting[10]->Reply(), tooMany);
    EXPECT_EQ(MfReplyCode(waiting[9]->Command("NOOP")), 200);
}

// Scanners that stored and stay connected wait for their next page while others come and go; on a
// full server the one idle longest, and only that one, makes room for an arrival.
TEST(FtpLimits, StoredSessionsWaitingForTheirNextUploadKeepTheirConnections)
{
    constexpr int kStored = 20;
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "cap 21" : "default cap");
        FtpTestServer server([&](QRVKFtpSettings& s) {
            if (full) {
                s.m_maxSessions = kStored + 1;
            }
        });
        std::vector<std::unique_ptr<Scanner>> stored = arriveAndLogIn(server.Port(), 10, kStored);
        ASSERT_EQ(stored.size(), static_cast<size_t>(kStored));
        // One after the other: the first has been idle longest.
        for (int i = 0; i < kStored; ++i) {
            ASSERT_TRUE(upload(*stored[i], "first " + std::to_string(i) + ".pdf", bytesFor(i))) << i;
        }
        std::vector<std::unique_ptr<Scanner>> arrivals;
        if (full) {
            // The first arrival fills the server, the second ends the session that stored first.
            arrivals = arriveAndLogIn(server.Port(), 50, 1);
            EXPECT_FALSE(stored[0]->client.WaitUnread(300));
            arrivals.push_back(std::move(arriveAndLogIn(server.Port(), 51, 1).front()));
            EXPECT_EQ(stored[0]->client.Reply(),
                      "421 Closing this idle session to make room for another client.\r\n");
            EXPECT_TRUE(stored[0]->client.WaitClosed());
        } else {
            arrivals = arriveAndLogIn(server.Port(), 50, kStored);
        }
        const int ended = full ? 1 : 0;
        for (int i = ended; i < kStored; ++i) {
            EXPECT_TRUE(upload(*stored[i], "second " + std::to_string(i) + ".pdf", bytesFor(100 + i))) << i;
            EXPECT_EQ(MfReplyCode(stored[i]->client.Command("NOOP")), 200) << i;
        }
        for (const auto& arrival : arrivals) {
            EXPECT_EQ(MfReplyCode(arrival->client.Command("NOOP")), 200) << arrival->source;
        }
        for (int i = 0; i < kStored; ++i) {
            EXPECT_EQ(readFile(server.Root() + QString("/first %1.pdf").arg(i)), bytesFor(i)) << i;
            if (i >= ended) {
                EXPECT_EQ(readFile(server.Root() + QString("/second %1.pdf").arg(i)), bytesFor(100 + i)) << i;
            }
        }
        EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files | QDir::Hidden).size(), 2 * kStored - ended);
    }
}

// Sessions come and go on several threads at once while the window reads the list: every snapshot
// is whole (each number once, newest first, the listening socket last) and nothing is left behind.
TEST(FtpLimits, ManySessionsOnSeveralThreadsKeepOneList)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_workerThreads = 3; });
    constexpr int kClients = 6;
    constexpr int kRounds = 8;
    std::atomic<int> running{kClients};
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                Scanner scanner(server.Port(), 10 + c);
                if (MfReplyCode(scanner.client.Reply()) == 220 && scanner.client.Login() &&
                    upload(scanner, "c" + std::to_string(c) + "r" + std::to_string(round) + ".pdf",
                           bytesFor(c * kRounds + round)) &&
                    scanner.client.Command("QUIT") == "221 Goodbye.\r\n") {
                    ++served;
                }
            }
            --running;
        });
    }
    int snapshots = 0;
    while (running > 0) {
        const std::vector<QRVKFtpSessionInfo> rows = server.Service().mfGetSessions();
        if (rows.empty()) {
            ADD_FAILURE() << "the listening socket is missing from the list";
            break;
        }
        EXPECT_EQ(rows.back().m_number, 1);
        EXPECT_FALSE(rows.back().m_deletable);
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GT(rows[i - 1].m_number, rows[i].m_number);
        }
        // Each client's session, and perhaps the one it just ended and the server has not yet let go.
        EXPECT_LE(rows.size(), static_cast<size_t>(2 * kClients + 1));
        ++snapshots;
        QThread::msleep(2);
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_GT(snapshots, 0);
    EXPECT_EQ(served, kClients * kRounds);
    EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files | QDir::Hidden).size(), kClients * kRounds);
    EXPECT_TRUE(MfTestEventually([&] { return server.Service().mfGetSessions().size() == 1; }));
}

// The window may read the list at any moment, also while a session is being listed on its thread:
// it sees each session under its number, never under the 0 it has before its number is given.
TEST(FtpLimits, AListReadWhileSessionsAreListedShowsEachUnderItsNumber)
{
    QRVKFtpService service({});
    constexpr int kThreads = 3;
    constexpr int kSessions = 20000;
    const TimeBudget budget(3);
    std::atomic<int> ready{0};
    std::atomic<int> running{kThreads};
    std::atomic<bool> read{false};
    std::atomic<long long> listed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread keeps one session listed until the reading is over, so that every read
            // has rows to show whatever the threads' turns on the processors.
            const QRVKFtpSockBase kept(&service, true);
            ++ready;
            for (int i = 0; i < kSessions && !budget.Spent(); ++i) {
                const QRVKFtpSockBase session(&service, true);
                ++listed;
            }
            --running;
            while (!read) {
                std::this_thread::yield();
            }
        });
    }
    while (ready < kThreads) {
        std::this_thread::yield();
    }
    long long unnumbered = 0;
    long long rows = 0;
    do {
        for (const QRVKFtpSessionInfo& row : service.mfGetSessions()) {
            ++rows;
            unnumbered += row.m_number <= 0 ? 1 : 0;
        }
    } while (running > 0);
    read = true;
    for (std::thread& t : threads) {
        t.join();
    }
    budget.Report("sessions listed", listed, kThreads * kSessions);
    EXPECT_GE(rows, kThreads);
    EXPECT_EQ(unnumbered, 0) << "of " << rows << " rows read";
    EXPECT_TRUE(service.mfGetSessions().empty());
}

} // namespace
