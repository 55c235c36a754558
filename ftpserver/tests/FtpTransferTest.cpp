// Data connections and transfers with exact bytes: uploads that take their name only when complete,
// broken, stalled and killed uploads, listings, passive and active connections, and paths that try
// to leave the root folder.
#include "ftpserver/tests/FtpTestServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray pattern(qsizetype size, unsigned seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

void writeLocal(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readLocal(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// A logged-in raw client with a passive data connection for one transfer command.
struct Transfer
{
    explicit Transfer(FtpTestServer& server) : client(server.Port())
    {
        client.Reply();
        EXPECT_TRUE(client.Login());
        data = client.OpenPassive();
        EXPECT_GE(data, 0);
    }
    ~Transfer()
    {
        if (data >= 0) {
            ::close(data);
        }
    }
    void CloseData()
    {
        ::close(data);
        data = -1;
    }
    FtpRawClient client;
    int data = -1;
};

// In a sub-folder an upload replaces the file of its name, as an ordinary overwrite; in the root,
// where received pages wait to be taken in, it never does and takes the first free numbered name.
TEST(FtpTransfer, UploadTakesItsNameOnlyWhenComplete)
{
    struct Case
    {
        const char* folder;
        const char* published;
    };
    for (const Case c : {Case{"/sub", "/sub/scan.pdf"}, Case{"", "/scan.1.pdf"}}) {
        SCOPED_TRACE(c.folder);
        FtpTestServer server;
        const QString folder = server.Root() + c.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        writeLocal(folder + "/scan.pdf", "old contents");
        Transfer t(server);
        t.client.Send(QString("STOR %1/scan.pdf\r\n").arg(c.folder).toStdString());
        EXPECT_EQ(MfReplyCode(t.client.Reply()), 150);
        const QByteArray bytes = pattern(3 * 1024 * 1024);
        ASSERT_TRUE(MfTestSendAll(t.data, bytes.left(1024 * 1024)));
        // The last bytes of a burst may stay in the socket below the server's wake-up mark: some of
        // it on disk is what shows the upload under way.
        EXPECT_TRUE(MfTestEventually([&] { return QFileInfo(folder + "/scan.pdf.tmp").size() > 0; }));
        // The earlier file stays as it was while the upload runs.
        EXPECT_EQ(readLocal(folder + "/scan.pdf"), QByteArray("old contents"));
        ASSERT_TRUE(MfTestSendAll(t.data, bytes.mid(1024 * 1024)));
        t.CloseData();
        EXPECT_EQ(t.client.Reply(), "226 Transfer complete.\r\n");
        // The client is heard from again: only now may the upload take its name.
        EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
        EXPECT_TRUE(readLocal(server.Root() + c.published) == bytes);
        if (*c.folder == 0) {
            EXPECT_EQ(entries(server.Root()), (QStringList{"scan.1.pdf", "scan.pdf"}));
            EXPECT_EQ(readLocal(server.Root() + "/scan.pdf"), QByteArray("old contents"));
            bool logged = false;
            for (const QRVKFtpSessionInfo& row : server.Service().mfGetSessions()) {
                for (const CString& entry : server.Service().mfGetLog(row.m_number)) {
                    logged = logged || entry.Find("/scan.pdf is there already: stored as /scan.1.pdf") >= 0;
                }
            }
            EXPECT_TRUE(logged);
        } else {
            EXPECT_EQ(entries(folder), QStringList{"scan.pdf"});
        }
    }
}

// The data alone cannot tell a finished upload from one whose client was killed: what the client
// does after the upload was announced decides whether it takes its name.
TEST(FtpTransfer, AnAnnouncedUploadTakesItsNameOnceTheClientIsHeardFrom)
{
    enum class After
    {
        Command,
        ReadAndClose,
        CloseUnread,
        EarlyCommandThenCloseUnread,
        CloseWithData,
        StayQuiet,
        ServerStops
    };
    struct Case
    {
        const char* what;
        After after;
        bool kept;
    };
    const Case cases[] = {
        {"sends a command", After::Command, true},
        {"reads the reply and closes", After::ReadAndClose, true},
        {"dies with the reply unread", After::CloseUnread, false},
        {"sent its next command early, then died with the reply unread", After::EarlyCommandThenCloseUnread,
         false},
        {"dies right after its data connection", After::CloseWithData, false},
        {"stays connected and quiet", After::StayQuiet, true},
        {"is still connected when the server stops", After::ServerStops, true},
    };
    const QByteArray upload = pattern(300000);
    for (const Case& c : cases) {
        FtpTestServer server(
            [&](QRVKFtpSettings& s) { s.m_completionWaitMs = c.after == After::StayQuiet ? 200 : 60000; });
        // A sub-folder, where an upload may replace the file of its name.
        const QString folder = server.Root() + "/sub";
        ASSERT_TRUE(QDir().mkpath(folder));
        writeLocal(folder + "/scan.pdf", "earlier");
        Transfer t(server);
        t.client.Send("STOR sub/scan.pdf\r\n");
        ASSERT_EQ(MfReplyCode(t.client.Reply()), 150) << c.what;
        ASSERT_TRUE(MfTestSendAll(t.data, upload));
        if (c.after == After::EarlyCommandThenCloseUnread) {
            t.client.Send("PWD\r\n");
        }
        t.CloseData();
        switch (c.after) {
        case After::Command:
            EXPECT_EQ(MfReplyCode(t.client.Reply()), 226);
            EXPECT_EQ(entries(folder), (QStringList{"scan.pdf", "scan.pdf.tmp"}));
            EXPECT_EQ(readLocal(folder + "/scan.pdf"), QByteArray("earlier"));
            EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
            break;
        case After::ReadAndClose:
            EXPECT_EQ(MfReplyCode(t.client.Reply()), 226);
            t.client.Close();
            break;
        case After::CloseUnread:
        case After::EarlyCommandThenCloseUnread:
            EXPECT_TRUE(t.client.WaitUnread());
            t.client.Close();
            break;
        case After::CloseWithData:
            t.client.Close();
            break;
        case After::StayQuiet:
            EXPECT_EQ(MfReplyCode(t.client.Reply()), 226);
            break;
        case After::ServerStops:
            EXPECT_EQ(MfReplyCode(t.client.Reply()), 226);
            server.Service().mfStop();
            break;
        }
        const QByteArray expected = c.kept ? upload : QByteArray("earlier");
        EXPECT_TRUE(MfTestEventually([&] {
            return entries(folder) == QStringList{"scan.pdf"} && readLocal(folder + "/scan.pdf") == expected;
        })) << c.what;
    }
}

// Two uploads of one name at once (two scanners counting their pages alike): each writes a temporary
// file of its own; the first to finish takes the name (replacing only a file that was there before
// both began), the other the first free numbered name beside it. Neither is ever a mix or a part.
TEST(FtpTransfer, SameNameUploadsAtOnceEachArriveWhole)
{
    FtpTestServer server;
    constexpr qsizetype kSize = 4 * 1024 * 1024;
    constexpr qsizetype kHalf = kSize / 2;
    // A sub-folder, where an upload may replace a file that was there before it began.
    const QString folder = server.Root() + "/sub";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + "/scan.pdf";
    const QString numbered = folder + "/scan.1.pdf";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 1) {
            writeLocal(name, "there before both began");
        }
        const QByteArray contents[2] = {pattern(kSize, 2 * round + 1), pattern(kSize, 2 * round + 2)};
        Transfer uploads[2] = {Transfer(server), Transfer(server)};
        for (Transfer& t : uploads) {
            t.client.Send("STOR sub/scan.pdf\r\n");
            ASSERT_EQ(MfReplyCode(t.client.Reply()), 150);
        }
        for (qsizetype offset : {qsizetype(0), kHalf}) {
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(MfTestSendAll(uploads[i].data, contents[i].mid(offset, kHalf)));
            }
        }
        const int first = round % 3 == 0 ? 1 : 0;
        for (const int i : {first, 1 - first}) {
            uploads[i].CloseData();
            EXPECT_EQ(uploads[i].client.Reply(), "226 Transfer complete.\r\n");
            EXPECT_EQ(MfReplyCode(uploads[i].client.Command("PWD")), 257);
            // Whole from the moment it has the name, also while the other one is still open.
            EXPECT_TRUE(readLocal(name) == contents[first]) << "under the name after upload " << i;
        }
        EXPECT_TRUE(readLocal(numbered) == contents[1 - first]);
        EXPECT_EQ(entries(folder), (QStringList{"scan.1.pdf", "scan.pdf"}));
        bool logged = false;
        for (const QRVKFtpSessionInfo& row : server.Service().mfGetSessions()) {
            for (const CString& entry : server.Service().mfGetLog(row.m_number)) {
                logged = logged || entry.Find("/sub/scan.pdf meanwhile: stored as /sub/scan.1.pdf") >= 0;
            }
        }
        EXPECT_TRUE(logged);
        QFile::remove(name);
        QFile::remove(numbered);
    }
}

// A name already taken beside the target (a leftover temporary file, a folder, a file put there
// meanwhile) is never written through, replaced or deleted: the upload takes the next free one.
TEST(FtpTransfer, NamesInUseBesideAnUploadAreLeftAlone)
{
    FtpTestServer server;
    writeLocal(server.Root() + "/scan.pdf.tmp", "left over from an earlier run");
    QDir().mkpath(server.Root() + "/scan.pdf.1.tmp");
    const QByteArray upload = pattern(500000, 9);
    Transfer t(server);
    t.client.Send("STOR scan.pdf\r\n");
    ASSERT_EQ(MfReplyCode(t.client.Reply()), 150);
    ASSERT_TRUE(MfTestSendAll(t.data, upload.left(1000)));
    // Bytes below the server's wake-up mark may wait in the socket until more come, so only the
    // temporary file's name says the upload is under way.
    EXPECT_TRUE(MfTestEventually([&] { return QFileInfo::exists(server.Root() + "/scan.pdf.2.tmp"); }));
    // Another program puts a file under the name while the upload runs: it stays.
    writeLocal(server.Root() + "/scan.pdf", "put there meanwhile");
    ASSERT_TRUE(MfTestSendAll(t.data, upload.mid(1000)));
    t.CloseData();
    EXPECT_EQ(t.client.Reply(), "226 Transfer complete.\r\n");
    EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
    EXPECT_EQ(entries(server.Root()),
              (QStringList{"scan.1.pdf", "scan.pdf", "scan.pdf.1.tmp", "scan.pdf.tmp"}));
    EXPECT_TRUE(readLocal(server.Root() + "/scan.1.pdf") == upload);
    EXPECT_EQ(readLocal(server.Root() + "/scan.pdf"), QByteArray("put there meanwhile"));
    EXPECT_EQ(readLocal(server.Root() + "/scan.pdf.tmp"), QByteArray("left over from an earlier run"));
}

TEST(FtpTransfer, BrokenOrStalledUploadsFailAndLeaveTheTargetAlone)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_stallLimitMs = 400; });
    writeLocal(server.Root() + "/keep.pdf", "earlier");
    {
        // A reset data connection is broken, not the end of the file.
        Transfer t(server);
        t.client.Send("STOR keep.pdf\r\n");
        EXPECT_EQ(MfReplyCode(t.client.Reply()), 150);
        ASSERT_TRUE(MfTestSendAll(t.data, pattern(200000)));
        EXPECT_TRUE(MfTestEventually([&] { return QFileInfo::exists(server.Root() + "/keep.pdf.tmp"); }));
        const linger reset{1, 0};
        ::setsockopt(t.data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        t.CloseData();
        EXPECT_EQ(t.client.Reply(), "500 Transfer is failed.\r\n");
    }
    EXPECT_EQ(entries(server.Root()), QStringList{"keep.pdf"});
    EXPECT_EQ(readLocal(server.Root() + "/keep.pdf"), QByteArray("earlier"));
    {
        // A client that stops sending fails after the stall limit.
        Transfer t(server);
        t.client.Send("STOR keep.pdf\r\n");
        EXPECT_EQ(MfReplyCode(t.client.Reply()), 150);
        ASSERT_TRUE(MfTestSendAll(t.data, pattern(1000)));
        EXPECT_EQ(t.client.Reply(5000), "500 Transfer is failed.\r\n");
        // The session goes on.
        EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
    }
    EXPECT_EQ(entries(server.Root()), QStringList{"keep.pdf"});
    EXPECT_EQ(readLocal(server.Root() + "/keep.pdf"), QByteArray("earlier"));
}

TEST(FtpTransfer, ASlowButSteadyUploadIsNoStall)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_stallLimitMs = 1000; });
    Transfer t(server);
    t.client.Send("STOR slow.pdf\r\n");
    ASSERT_EQ(MfReplyCode(t.client.Reply()), 150);
    // Far less than a wake-up's worth, a little at a time, for longer than the stall limit.
    QByteArray sent;
    for (int i = 0; i < 20; ++i) {
        const QByteArray piece = pattern(100, i);
        ASSERT_TRUE(MfTestSendAll(t.data, piece));
        sent += piece;
        QThread::msleep(100);
    }
    t.CloseData();
    EXPECT_EQ(t.client.Reply(), "226 Transfer complete.\r\n");
    EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
    EXPECT_TRUE(readLocal(server.Root() + "/slow.pdf") == sent);
}

TEST(FtpTransfer, UploadThatCannotBeWrittenFailsCleanly)
{
    FtpTestServer server;
    QDir().mkpath(server.Root() + "/folder");
    // A name longer than a folder holds.
    const std::string longName = std::string(252, 'n') + ".pdf";
    for (const std::string& command :
         {"STOR " + longName, std::string("STOR folder"), std::string("STOR /"), std::string("STOR ..")}) {
        Transfer t(server);
        t.client.Send(command + "\r\n");
        EXPECT_EQ(MfReplyCode(t.client.Reply()), 150) << command;
        MfTestSendAll(t.data, "data");
        t.CloseData();
        EXPECT_EQ(t.client.Reply(), "500 Transfer is failed.\r\n") << command;
    }
    EXPECT_EQ(entries(server.Root()), (QStringList{"folder"}));
    EXPECT_TRUE(entries(server.Root() + "/folder").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(server.Root() + ".tmp"));
}

TEST(FtpTransfer, ClientKilledHalfwayLeavesNoFileUnderTheName)
{
    FtpTestServer server;
    const QString local = server.Outside() + "/big.bin";
    writeLocal(local, pattern(4 * 1024 * 1024));
    writeLocal(server.Root() + "/existing.pdf", "the earlier one");
    for (const QString& name : {QString("new.pdf"), QString("existing.pdf")}) {
        QProcess curl;
        curl.start("curl", {"-sS", "--disable-epsv", "--limit-rate", "400k", "-T", local,
                            QString("ftp://127.0.0.1:%1/%2").arg(server.Port()).arg(name), "--user",
                            QString("%1:%2").arg(kFtpUser, kFtpPass)});
        ASSERT_TRUE(curl.waitForStarted());
        const QString temporary = server.Root() + "/" + name + ".tmp";
        ASSERT_TRUE(MfTestEventually([&] { return QFileInfo(temporary).size() > 100000; }, 10000))
            << name.toStdString();
        ::kill(static_cast<pid_t>(curl.processId()), SIGKILL);
        curl.waitForFinished();
        EXPECT_TRUE(MfTestEventually([&] { return !QFileInfo::exists(temporary); })) << name.toStdString();
    }
    EXPECT_EQ(entries(server.Root()), QStringList{"existing.pdf"});
    EXPECT_EQ(readLocal(server.Root() + "/existing.pdf"), QByteArray("the earlier one"));
}

TEST(FtpTransfer, PassiveConnectionsComeOnlyFromTheClient)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_passiveWaitMs = 400; });
    writeLocal(server.Root() + "/secret.pdf", pattern(5000));
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    const std::string reply = client.Command("PASV");
    // The announced address is the one the client reached, not the host name's.
    ASSERT_EQ(reply.rfind("227 Entering Passive Mode (127,0,0,1,", 0), 0u) << reply;
    int n[6] = {};
    std::sscanf(reply.c_str() + reply.find('('), "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4],
                &n[5]);
    const int port = n[4] * 256 + n[5];
    const int foreign = MfTestConnect("127.0.0.1", port, "127.0.0.2");
    ASSERT_GE(foreign, 0);
    EXPECT_EQ(client.Command("RETR secret.pdf"), "425 Can't build data connection: Connection refused.\r\n");
    QByteArray leaked;
    EXPECT_TRUE(MfTestReadAll(foreign, leaked, 2000));
    EXPECT_TRUE(leaked.isEmpty());
    ::close(foreign);
    // The listener stays for a later command, and the client itself is served.
    const int own = MfTestConnect("127.0.0.1", port);
    ASSERT_GE(own, 0);
    client.Send("RETR secret.pdf\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 150);
    QByteArray received;
    EXPECT_TRUE(MfTestReadAll(own, received));
    EXPECT_EQ(client.Reply(), "226 Transfer complete.\r\n");
    EXPECT_TRUE(received == pattern(5000));
    ::close(own);
}

TEST(FtpTransfer, ActiveConnectionsGoOnlyToTheClient)
{
    FtpTestServer server([](QRVKFtpSettings& s) { s.m_passiveWaitMs = 400; });
    writeLocal(server.Root() + "/a.pdf", pattern(70000, 3));
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    int port = 0;
    const int listener = MfTestListen("127.0.0.1", port);
    ASSERT_GE(listener, 0);
    const std::string numbers = "127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    EXPECT_EQ(
        client.Command("PORT 127,0,0,3," + std::to_string(port / 256) + "," + std::to_string(port % 256)),
        "501 Syntax error in parameters or arguments.\r\n");
    EXPECT_EQ(client.Command("PORT " + numbers), "200 PORT command successful.\r\n");
    client.Send("RETR a.pdf\r\n");
    const int data = MfTestAccept(listener, 5000);
    ASSERT_GE(data, 0);
    EXPECT_EQ(MfReplyCode(client.Reply()), 150);
    QByteArray received;
    EXPECT_TRUE(MfTestReadAll(data, received));
    ::close(data);
    EXPECT_EQ(MfReplyCode(client.Reply()), 226);
    EXPECT_TRUE(received == pattern(70000, 3));
    ::close(listener);
    // Nobody listening at the port any more: the connection cannot be built.
    EXPECT_EQ(MfReplyCode(client.Command("RETR a.pdf")), 425);
}

TEST(FtpTransfer, ListingsFollowTheLineFormat)
{
    FtpTestServer server;
    writeLocal(server.Root() + "/report.PDF", pattern(1234));
    writeLocal(server.Root() + "/scan.pdf", "x");
    writeLocal(server.Root() + "/notes.txt", "y");
    writeLocal(server.Root() + "/.hidden.pdf", "z");
    QDir().mkpath(server.Root() + "/sub");
    QDir().mkpath(server.Root() + "/empty");
    writeLocal(server.Root() + "/sub/inner.pdf", "w");
    ::chmod((server.Root() + "/report.PDF").toUtf8().constData(), 0444);
    {
        QFile notes(server.Root() + "/notes.txt");
        ASSERT_TRUE(notes.open(QIODevice::ReadWrite));
        notes.setFileTime(QDateTime(QDate(2001, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime);
    }

    auto list = [&](const std::string& command) {
        Transfer t(server);
        t.client.Send(command + "\r\n");
        EXPECT_EQ(MfReplyCode(t.client.Reply()), 150) << command;
        QByteArray bytes;
        EXPECT_TRUE(MfTestReadAll(t.data, bytes));
        EXPECT_EQ(t.client.Reply(), "226 Transfer complete.\r\n") << command;
        return QString::fromUtf8(bytes);
    };
    EXPECT_EQ(list("NLST"), QString(".hidden.pdf\nempty\nnotes.txt\nreport.PDF\nscan.pdf\nsub\n"));
    EXPECT_EQ(list("NLST *.pdf"), QString(".hidden.pdf\nreport.PDF\nscan.pdf\n"));
    EXPECT_EQ(list("NLST sub"), QString("inner.pdf\n"));
    EXPECT_EQ(list("NLST empty"), QString());
    EXPECT_EQ(list("LIST -la"), QString());

    const QString longList = list("LIST");
    EXPECT_FALSE(longList.contains('\r'));
    const QStringList lines = longList.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    const QRegularExpression line(
        R"(^([d-])r([w-])xr\2xr\2x   1 (.{8}) (.{8}) ([ \d]{12}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
        R"((\d\d)( \d\d:\d\d|  \d{4}) (.+)$)");
    for (const QString& text : lines) {
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    }
    const QString owner = QString::fromUtf8(qgetenv("USER")).left(8);
    auto lineOf = [&](const QString& name) {
        for (const QString& text : lines) {
            if (text.endsWith(" " + name)) {
                return line.match(text);
            }
        }
        return QRegularExpressionMatch();
    };
    const auto report = lineOf("report.PDF");
    ASSERT_TRUE(report.hasMatch());
    EXPECT_TRUE(report.captured(0).startsWith("-r-xr-xr-x   1 "));
    EXPECT_EQ(report.captured(5), QString("        1234"));
    EXPECT_TRUE(report.captured(8).contains(':'));
    if (!owner.isEmpty()) {
        EXPECT_EQ(report.captured(3).trimmed(), owner);
    }
    EXPECT_TRUE(lineOf("sub").captured(0).startsWith("drwxrwxrwx   1 "));
    const auto notes = lineOf("notes.txt");
    EXPECT_EQ(notes.captured(6) + " " + notes.captured(7) + notes.captured(8), QString("Mar 04  2001"));
    EXPECT_EQ(list("NLST -l sub").count('\n'), 1);
    EXPECT_TRUE(list("NLST -l sub").startsWith("-rwxrwxrwx   1 "));
}

TEST(FtpTransfer, NoPathLeavesTheRoot)
{
    FtpTestServer server;
    writeLocal(server.Outside() + "/sentinel.txt", "SECRET");
    ::symlink(server.Outside().toUtf8().constData(), (server.Root() + "/escape").toUtf8().constData());
    ::symlink((server.Outside() + "/sentinel.txt").toUtf8().constData(),
              (server.Root() + "/leak.txt").toUtf8().constData());
    auto transfer = [&](const std::string& command, const QByteArray& upload = {}) {
        Transfer t(server);
        t.client.Send(command + "\r\n");
        const std::string first = t.client.Reply();
        QByteArray bytes;
        if (MfReplyCode(first) == 150) {
            MfTestSendAll(t.data, upload);
            ::shutdown(t.data, SHUT_WR);
            MfTestReadAll(t.data, bytes);
        }
        const std::string last = t.client.Reply();
        t.client.Command("PWD");
        EXPECT_FALSE(bytes.contains("SECRET")) << command;
        EXPECT_FALSE(bytes.contains("sentinel")) << command;
        return MfReplyCode(last);
    };
    for (const char* command : {"RETR ../outside/sentinel.txt", "RETR /../../outside/sentinel.txt",
                                "RETR ..\\..\\outside\\sentinel.txt", "RETR escape/sentinel.txt",
                                "RETR leak.txt", "RETR escape/../escape/sentinel.txt"}) {
        EXPECT_EQ(transfer(command), 500) << command;
    }
    for (const char* command : {"LIST escape", "NLST escape/*", "NLST escape", "LIST escape/sentinel.txt"}) {
        EXPECT_EQ(transfer(command), 226) << command;
    }
    for (const char* command : {"STOR escape/new.txt", "STOR leak.txt", "STOR escape/sentinel.txt"}) {
        EXPECT_EQ(transfer(command, "OVERWRITTEN"), 500) << command;
    }
    // A path with ".." segments lands inside the root.
    EXPECT_EQ(transfer("STOR ..\\..\\landed.txt", "inside"), 226);
    EXPECT_EQ(readLocal(server.Root() + "/landed.txt"), QByteArray("inside"));
    FtpRawClient client(server.Port());
    client.Reply();
    ASSERT_TRUE(client.Login());
    EXPECT_EQ(client.Command("CWD escape"), "550 escape: Permission denied.\r\n");
    EXPECT_EQ(client.Command("CWD ../outside"), "550 ../outside: No such file or directory.\r\n");
    EXPECT_EQ(client.Command("PWD"), "257 \"/\" is current directory.\r\n");

    EXPECT_EQ(entries(server.Outside()), QStringList{"sentinel.txt"});
    EXPECT_EQ(readLocal(server.Outside() + "/sentinel.txt"), QByteArray("SECRET"));
    EXPECT_FALSE(QFileInfo::exists(server.Outside() + "/../root.tmp"));
}

// Names up to the longest a folder holds: the temporary name and the numbered name of a second
// upload are cut to fit (never inside a character), so every name that fits arrives twice.
TEST(FtpTransfer, LongestNamesArriveUnderNamesThatFit)
{
    FtpTestServer server;
    for (const int length : {15, 16, 17, 200, 251, 252, 253, 254, 255}) {
        // Two-byte characters, so that a cut at any byte count may fall inside one.
        QByteArray name;
        while (name.size() + 2 <= length - 5) {
            name += "\xc3\xa9";
        }
        name += QByteArray(length - 4 - name.size(), 'x') + ".pdf";
        ASSERT_EQ(name.size(), length);
        SCOPED_TRACE(length);
        const QByteArray contents[2] = {pattern(70000, static_cast<unsigned>(length)),
                                        pattern(70000, static_cast<unsigned>(length) + 1000)};
        for (const QByteArray& bytes : contents) {
            Transfer t(server);
            t.client.Send("STOR " + name.toStdString() + "\r\n");
            ASSERT_EQ(MfReplyCode(t.client.Reply()), 150);
            ASSERT_TRUE(MfTestSendAll(t.data, bytes));
            t.CloseData();
            EXPECT_EQ(t.client.Reply(), "226 Transfer complete.\r\n");
            EXPECT_EQ(MfReplyCode(t.client.Command("PWD")), 257);
        }
        const QStringList names = entries(server.Root());
        ASSERT_EQ(names.size(), 2) << names.join(", ").toStdString();
        ASSERT_TRUE(names.contains(QString::fromUtf8(name)));
        EXPECT_TRUE(readLocal(server.Root() + "/" + QString::fromUtf8(name)) == contents[0]);
        const QString other = names[names[0] == QString::fromUtf8(name) ? 1 : 0];
        EXPECT_LE(other.toUtf8().size(), 255);
        EXPECT_TRUE(other.endsWith(".1.pdf")) << other.toStdString();
        EXPECT_TRUE(QString::fromUtf8(name).startsWith(other.left(other.size() - 6)));
        EXPECT_TRUE(readLocal(server.Root() + "/" + other) == contents[1]);
        for (const QString& each : names) {
            QFile::remove(server.Root() + "/" + each);
        }
    }
}

TEST(FtpTransfer, ShiftJisNamesBecomeUtf8)
{
    FtpTestServer server;
    Transfer t(server);
    // "書類.pdf" in Shift_JIS.
    t.client.Send("STOR \x8f\x91\x97\xde.pdf\r\n");
    EXPECT_EQ(MfReplyCode(t.client.Reply()), 150);
    MfTestSendAll(t.data, "sjis");
    t.CloseData();
    EXPECT_EQ(MfReplyCode(t.client.Reply()), 226);
    t.client.Command("PWD");
    EXPECT_EQ(entries(server.Root()), QStringList{QString::fromUtf8("書類.pdf")});
}

} // namespace
