// Single instances, the exit broadcast and end signals between real processes: every test program is
// its own helper, so the second instance, the subscribers and the killed holder are separate processes.
#include "platform/ipc/EndSignals.h"
#include "platform/ipc/ExitBroadcast.h"
#include "platform/ipc/LocalEndpoint.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/mfc/CException.h"
#include "tests/support/HelperProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Names as the programs use them, and the names these tests use: their own, so that no other test
// process and no program of the user answers in their place.
const CString kProgramInstance = "QRVKTEST_APP__8A63B644_6C09_11D4_88F7_00C04F167AB9__";
const CString kProgramBroadcast = "7763F6E0-DA8F-4b57-854E-BB27AFCF70EC";
const CString kInstance = MfUniqueTestName("QRVKTEST_APP");
const CString kBroadcast = MfUniqueTestName("QRVKTEST_EXIT");

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// With "keep", ends its event loop on the first end signal, printing "ending" for each call it
// gets; with "give-back", gives the signals back before it waits, so a signal ends it as by default.
const HelperRegistration endSignalsHelper("ipc-end-signals", [](const QStringList& args) {
    QEventLoop loop;
    auto ends = std::make_unique<EndSignals>([&] {
        say("ending");
        // Long enough for the test's second signal to come while ending.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    });
    if (args.value(0) == "give-back") {
        ends.reset();
    }
    say("ready");
    loop.exec();
    say("ended");
    return 0;
});

// Claims the instance named by args[0]; prints "first" or "running". The first one serves until
// "close" arrives, printing each command it gets, and prints "closed" as it ends.
const HelperRegistration instanceHelper("ipc-instance", [](const QStringList& args) {
    SingleInstance instance(CString::FromQString(args.value(0)));
    if (instance.TryClaim() == SingleInstance::Claim::Running) {
        say("running");
        return 0;
    }
    QEventLoop loop;
    instance.SetCommandHandler([&](const CString& command) {
        say(command);
        if (command == SingleInstance::kClose) {
            loop.quit();
        }
    });
    say("first");
    loop.exec();
    say("closed");
    return 0;
});

// Subscribes to the exit broadcast args[0] (none when empty) and prints "exit" when told.
const HelperRegistration subscriberHelper("ipc-subscriber", [](const QStringList& args) {
    QEventLoop loop;
    std::unique_ptr<ExitBroadcast> subscription;
    if (!args.value(0).isEmpty()) {
        subscription = std::make_unique<ExitBroadcast>(CString::FromQString(args.value(0)), [&] {
            say("exit");
            loop.quit();
        });
    }
    say("ready");
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
});

// Sends args[1] to the endpoint at args[0]; prints the answer or "refused".
const HelperRegistration askHelper("ipc-ask", [](const QStringList& args) {
    const auto answer =
        LocalEndpoint::Ask(CString::FromQString(args.value(0)), CString::FromQString(args.value(1)), 2000);
    say(answer ? answer->GetString() : "refused");
    return 0;
});

// Holds a lock on the file args[0] with the pid args[1] written in it, as a child that inherited
// the lock of a program that has since died would.
const HelperRegistration holdLockHelper("ipc-hold-lock", [](const QStringList& args) {
    const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        say("failed");
        return 1;
    }
    const QByteArray pid = args.value(1).toLatin1() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), pid.size()) != pid.size()) {
        say("failed");
        return 1;
    }
    say("holding");
    ::sleep(30);
    return 0;
});

// Sends the exit broadcast args[0]; prints how many subscribers took it.
const HelperRegistration sendHelper("ipc-send", [](const QStringList& args) {
    std::printf("%d\n", ExitBroadcast::Send(CString::FromQString(args.value(0))));
    std::fflush(stdout);
    return 0;
});

pid_t deadPid()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

class EnvOverride
{
public:
    EnvOverride(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvOverride() { m_had ? ::setenv(m_name, m_old.c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(RuntimeFolder, StemsKeepPlainNamesAndHashTheRest)
{
    const CString viewerName = "AD4A6466-A27F-4198-8B9E-FD6AA7E27551/home/u/My Scans/page 1.tif";
    struct Case
    {
        CString name;
        bool plain;
    } const cases[] = {
        {kProgramInstance, true},  {"QRVKMA_APP__F4D6405B_4715_11D4_88C9_00C04F167AB9__", true},
        {kProgramBroadcast, true}, {viewerName, false},
        {"../escape", false},      {".hidden", false},
        {CString('A', 65), false}, {"", false},
    };
    for (const Case& c : cases) {
        const CString stem = MfEndpointStem(c.name);
        EXPECT_EQ(stem == c.name, c.plain) << c.name.GetString();
        EXPECT_EQ(stem.Find('/'), -1) << c.name.GetString();
        EXPECT_LE(stem.GetLength(), 64);
    }
    // Two documents of the viewer must not share an endpoint.
    EXPECT_NE(MfEndpointStem(viewerName), MfEndpointStem(viewerName + "x"));
    EXPECT_EQ(MfEndpointStem(viewerName), MfEndpointStem(viewerName));
}

TEST(RuntimeFolder, IsPrivateAndRefusesAFolderOthersCouldReach)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray basePath = base.path().toLocal8Bit();
    {
        const EnvOverride runtime("XDG_RUNTIME_DIR", basePath.constData());
        const CString folder = MfGetRuntimeFolder();
        EXPECT_EQ(folder, CString(basePath.toStdString()) + "/dossivar/");
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(folder, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        ::chmod(folder, 0755);
        EXPECT_THROW(MfGetRuntimeFolder(), CFileException);
        ::rmdir(folder);
        // A symbolic link planted in its place is refused, not followed.
        ASSERT_EQ(::mkdir(basePath + "/elsewhere", 0700), 0);
        ASSERT_EQ(::symlink(basePath + "/elsewhere", basePath + "/dossivar"), 0);
        EXPECT_THROW(MfGetRuntimeFolder(), CFileException);
        ::unlink(basePath + "/dossivar");
        ASSERT_EQ(::close(::open(basePath + "/dossivar", O_CREAT | O_WRONLY, 0600)), 0);
        EXPECT_THROW(MfGetRuntimeFolder(), CFileException);
    }
    {
        // Without a runtime folder of the session, a private folder in the temporary folder.
        const EnvOverride runtime("XDG_RUNTIME_DIR", nullptr);
        const EnvOverride temp("TMPDIR", basePath.constData());
        const CString folder = MfGetRuntimeFolder();
        EXPECT_EQ(folder, CString(basePath.toStdString()) + CString::Formatted("/dossivar-%u/", ::geteuid()));
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(folder, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(SingleInstance, SecondStartEndsAndTheFirstServesUntilClosed)
{
    HelperProcess first("ipc-instance", {kInstance.ToQString()});
    ASSERT_EQ(first.ReadLine(), "first");

    HelperProcess second("ipc-instance", {kInstance.ToQString()});
    EXPECT_EQ(second.ReadLine(), "running");
    EXPECT_EQ(second.Wait(10000), 0);

    EXPECT_TRUE(SingleInstance::IsRunning(kInstance));
    EXPECT_TRUE(SingleInstance::Send(kInstance, SingleInstance::kRaise));
    EXPECT_EQ(first.ReadLine(), "raise");
    // Unknown and malformed commands are not accepted and change nothing.
    EXPECT_FALSE(SingleInstance::Send(kInstance, "quit"));
    EXPECT_FALSE(SingleInstance::Send(kInstance, "clo\x01se"));
    EXPECT_FALSE(SingleInstance::Send(kInstance, CString('c', LocalEndpoint::kMaxCommand + 1)));
    EXPECT_TRUE(SingleInstance::IsRunning(kInstance));

    EXPECT_TRUE(SingleInstance::Send(kInstance, SingleInstance::kClose));
    EXPECT_EQ(first.ReadLine(), "close");
    EXPECT_EQ(first.ReadLine(), "closed");
    EXPECT_EQ(first.Wait(10000), 0);
    EXPECT_FALSE(SingleInstance::IsRunning(kInstance));
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::EndpointPath(kInstance).ToQString()));
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::LockPath(kInstance).ToQString()));
    // Nothing answers, and a command to no one is not reported as accepted.
    EXPECT_FALSE(SingleInstance::Send(kInstance, SingleInstance::kClose));
}

TEST(SingleInstance, ANewStartTakesOverAfterTheHolderWasKilled)
{
    HelperProcess first("ipc-instance", {kInstance.ToQString()});
    ASSERT_EQ(first.ReadLine(), "first");
    first.Kill();
    // The killed holder leaves its socket file behind.
    EXPECT_TRUE(QFileInfo::exists(SingleInstance::EndpointPath(kInstance).ToQString()));
    EXPECT_FALSE(SingleInstance::IsRunning(kInstance));

    HelperProcess again("ipc-instance", {kInstance.ToQString()});
    EXPECT_EQ(again.ReadLine(), "first");
    EXPECT_TRUE(SingleInstance::IsRunning(kInstance));
    HelperProcess another("ipc-instance", {kInstance.ToQString()});
    EXPECT_EQ(another.ReadLine(), "running");
}

TEST(SingleInstance, ALockHeldWithoutAnEndpointIsWaitedForThenTakenOnlyFromTheDead)
{
    struct Case
    {
        const char* what;
        bool holderDead;
        SingleInstance::Claim expected;
    } const cases[] = {
        {"live holder still starting", false, SingleInstance::Claim::Running},
        {"dead holder, lock inherited by a child", true, SingleInstance::Claim::First},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The helper holds the lock but publishes no endpoint.
        HelperProcess holder("ipc-hold-lock", {SingleInstance::LockPath(kInstance).ToQString(),
                                               QString::number(c.holderDead ? deadPid() : 0)});
        ASSERT_EQ(holder.ReadLine(), "holding");
        if (!c.holderDead) {
            // The holder's own pid: alive.
            const QByteArray pid = QByteArray::number(holder.Pid()) + '\n';
            const int fd = ::open(SingleInstance::LockPath(kInstance), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, pid.constData(), pid.size()), pid.size());
            ::close(fd);
        }
        SingleInstance instance(kInstance);
        EXPECT_EQ(instance.TryClaim(300), c.expected);
        EXPECT_EQ(instance.IsFirst(), c.expected == SingleInstance::Claim::First);
    }
}

// Runtime folders of every length: at 40 bytes the instance's own name made a socket path of 107
// bytes, one more than a local socket takes; from 52 on a hashed name did; past 60 the endpoints move
// to a short private folder of their own that every program of the user finds the same way.
TEST(SingleInstance, EndpointsFitWhateverTheRuntimeFolder)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const CString name = MfUniqueTestName("QRVKTEST_APP__8A63B644_6C09_11D4_88F7_00C04F16");
    const CString broadcast = MfUniqueTestName("QRVKTEST_EXIT_7763F6E0");
    for (const int length : {30, 40, 41, 52, 60, 61, 100, 200}) {
        SCOPED_TRACE(length);
        QString runtime = base.path() + "/";
        while (runtime.size() < length) {
            runtime += QString(std::min<qsizetype>(length - runtime.size(), 40), 'r') + "/";
        }
        runtime.chop(1);
        ASSERT_EQ(runtime.size(), length);
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(runtime.toLocal8Bit().constData(), 0700), 0);
        const EnvOverride env("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData());
        EXPECT_LE(SingleInstance::EndpointPath(name).GetLength(), kMaxEndpointPath);
        EXPECT_EQ(SingleInstance::EndpointPath(name).Left(length) == CString::FromQString(runtime),
                  length + 10 <= kMaxEndpointFolder);

        HelperProcess first("ipc-instance", {name.ToQString()});
        ASSERT_EQ(first.ReadLine(), "first");
        HelperProcess second("ipc-instance", {name.ToQString()});
        EXPECT_EQ(second.ReadLine(), "running");
        EXPECT_TRUE(SingleInstance::Send(name, SingleInstance::kClose));
        EXPECT_EQ(first.ReadLine(), "close");

        HelperProcess subscriber("ipc-subscriber", {broadcast.ToQString()});
        ASSERT_EQ(subscriber.ReadLine(), "ready");
        EXPECT_EQ(ExitBroadcast::Send(broadcast), 1);
        EXPECT_EQ(subscriber.ReadLine(), "exit");
    }
}

TEST(SingleInstance, ClientsOfAnotherUserAreRefused)
{
    if (const QString unavailable = MfOtherUserUnavailable(); !unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    // A client of another user: the private folder already keeps it out.
    {
        SingleInstance instance(kInstance);
        ASSERT_EQ(instance.TryClaim(), SingleInstance::Claim::First);
        int commands = 0;
        instance.SetCommandHandler([&](const CString&) { ++commands; });
        HelperProcess client("ipc-ask", {SingleInstance::EndpointPath(kInstance).ToQString(), "close"},
                             HelperProcess::AsOtherUser{MfGetRuntimeFolder().ToQString()});
        while (client.Process().state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            client.Process().waitForFinished(50);
        }
        EXPECT_EQ(client.ReadLine(), "refused");
        QCoreApplication::processEvents();
        EXPECT_EQ(commands, 0);
        EXPECT_TRUE(QFileInfo::exists(SingleInstance::EndpointPath(kInstance).ToQString()));
    }
    // A server of another user, in a folder root may enter: the uid check turns root away.
    const QString runtime = MfMakeOtherUserFolder();
    HelperProcess server("ipc-instance", {kInstance.ToQString()}, HelperProcess::AsOtherUser{runtime});
    ASSERT_EQ(server.ReadLine(), "first");
    const QString endpoint = runtime + "/dossivar/" + kInstance.ToQString() + ".sock";
    EXPECT_FALSE(LocalEndpoint::Ask(CString::FromQString(endpoint), "close", 2000).has_value());
    // Past our own client's check too: the server itself answers nothing and does not close.
    QLocalSocket raw;
    raw.connectToServer(endpoint);
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write("close\n");
    raw.waitForBytesWritten(2000);
    if (raw.state() == QLocalSocket::ConnectedState) {
        raw.waitForDisconnected(5000);
    }
    EXPECT_TRUE(raw.readAll().isEmpty());
    EXPECT_FALSE(server.Process().waitForFinished(500));
}

TEST(ExitBroadcast, ReachesEverySubscriberAndNoOneElse)
{
    HelperProcess one("ipc-subscriber", {kBroadcast.ToQString()});
    HelperProcess two("ipc-subscriber", {kBroadcast.ToQString()});
    HelperProcess bystander("ipc-subscriber", {QString()});
    HelperProcess otherTopic("ipc-subscriber", {MfUniqueTestName("QRVKTEST_OTHER").ToQString()});
    HelperProcess killed("ipc-subscriber", {kBroadcast.ToQString()});
    for (HelperProcess* helper : {&one, &two, &bystander, &otherTopic, &killed}) {
        ASSERT_EQ(helper->ReadLine(), "ready");
    }
    killed.Kill();
    const QDir subscribers(ExitBroadcast::SubscriberFolder(kBroadcast).ToQString());
    EXPECT_EQ(subscribers.entryList(QDir::System | QDir::Files).size(), 3);

    EXPECT_EQ(ExitBroadcast::Send(kBroadcast), 2);
    for (HelperProcess* helper : {&one, &two}) {
        EXPECT_EQ(helper->ReadLine(), "exit");
        EXPECT_EQ(helper->Wait(10000), 0);
    }
    EXPECT_EQ(bystander.ReadLine(500), "");
    EXPECT_EQ(otherTopic.ReadLine(500), "");
    EXPECT_EQ(bystander.Process().state(), QProcess::Running);
    EXPECT_EQ(otherTopic.Process().state(), QProcess::Running);
    // The ended subscribers removed their endpoints; the killed one's was removed by the sender.
    EXPECT_EQ(subscribers.entryList(QDir::System | QDir::Files).size(), 0);
    EXPECT_EQ(ExitBroadcast::Send(kBroadcast), 0);
}

TEST(ExitBroadcast, ASubscriptionEndsWithItsObject)
{
    int heard = 0;
    const auto sendFromAnotherProcess = [] {
        HelperProcess sender("ipc-send", {kBroadcast.ToQString()});
        while (sender.Process().state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            sender.Process().waitForFinished(20);
        }
        return QString::fromUtf8(sender.Process().readAllStandardOutput()).trimmed();
    };
    {
        ExitBroadcast subscription(kBroadcast, [&] { ++heard; });
        EXPECT_EQ(sendFromAnotherProcess(), "1");
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 1);
    }
    EXPECT_EQ(sendFromAnotherProcess(), "0");
    EXPECT_EQ(heard, 1);
}

TEST(EndSignals, EndTheProgramThroughItsEventLoopOnceAndAreGivenBack)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        HelperProcess kept("ipc-end-signals", {"keep"});
        ASSERT_EQ(kept.ReadLine(), "ready");
        ASSERT_EQ(::kill(static_cast<pid_t>(kept.Pid()), signal), 0);
        ASSERT_EQ(kept.ReadLine(), "ending");
        // A second request while ending is left to the first.
        ::kill(static_cast<pid_t>(kept.Pid()), signal);
        EXPECT_EQ(kept.ReadLine(), "ended");
        EXPECT_EQ(kept.Wait(), 0);

        HelperProcess given("ipc-end-signals", {"give-back"});
        ASSERT_EQ(given.ReadLine(), "ready");
        ::kill(static_cast<pid_t>(given.Pid()), signal);
        ASSERT_TRUE(given.Process().waitForFinished(10000));
        EXPECT_EQ(given.Process().exitStatus(), QProcess::CrashExit);
    }
    // One holder at a time in a process.
    EndSignals first([] {});
    EXPECT_THROW(EndSignals([] {}), std::runtime_error);
}
