// The road of scanned pages where pages used to be lost: scanners that reuse names (real curl clients
// and the real FTP server), writers the intake cannot ask about (another user's, across file systems),
// writers that close and reopen their file, moves cut short by a kill, odd names, and a full managed
// disk. The managed folder lies on a small tmpfs where a second file system or a full disk is needed.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "mainapp/threads/tests/IntakeFixture.h"
#include "platform/win/ProgramFolder.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/SmallDisk.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kScanned = QRVKMADataAriseMonitorThread::kScanDone;
constexpr int kPagesArrive = 120000;

QByteArray pagePattern(int size, unsigned seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 7;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

QByteArray checksum(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// While it lives, the calling thread lacks CAP_LEASE, as a program of an ordinary user does: then
// no lease can be asked of another user's file. The tests run as root, which may lease any file.
class WithoutLeaseCapability
{
public:
    WithoutLeaseCapability()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[CAP_LEASE / 32].effective &= ~(1u << (CAP_LEASE % 32));
        m_changed = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutLeaseCapability()
    {
        if (m_changed) {
            ::syscall(SYS_capset, &m_header, m_saved);
        }
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

// args: path, size of each part, parts. Creates the file, writes a part and prints "part <n>" after
// each, and waits for a line on its input before the next; closes the file at the end. A page
// scanned slowly, by a program of another account.
const HelperRegistration slowWriter("intake-slow-writer", [](const QStringList& args) {
    const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return 2;
    }
    const int size = args.value(1).toInt();
    const int parts = args.value(2).toInt();
    for (int part = 0; part < parts; ++part) {
        const QByteArray bytes = pagePattern(size, static_cast<unsigned>(part));
        if (::write(fd, bytes.constData(), bytes.size()) != bytes.size()) {
            return 3;
        }
        std::printf("part %d\n", part);
        std::fflush(stdout);
        char line[16];
        if (part + 1 < parts && !std::fgets(line, sizeof line, stdin)) {
            return 4;
        }
    }
    ::close(fd);
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
});

// args: path, sessions, pause in ms. Appends one part in each session, opening and closing the file
// every time: a program that saves what it has scanned so far.
const HelperRegistration sessionWriter("intake-session-writer", [](const QStringList& args) {
    const int sessions = args.value(1).toInt();
    for (int session = 0; session < sessions; ++session) {
        const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const QByteArray bytes = pagePattern(10000, static_cast<unsigned>(session));
        if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size()) {
            return 2;
        }
        ::close(fd);
        ::usleep(static_cast<useconds_t>(args.value(2).toInt()) * 1000);
    }
    return 0;
});

// args: the tree's program and template folders. Scans the intake folder again and again until
// killed.
const HelperRegistration scanningIntake("intake-keep-scanning", [](const QStringList& args) {
    MfSetProgramFolder(CString::FromQString(args.value(0)));
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(args.value(1)));
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    std::printf("scanning\n");
    std::fflush(stdout);
    // Until killed: no scan answers -1.
    while (intake.mfScanDataFolder() != -1) {
    }
    return 0;
});

QByteArray slowPage(int size, int parts)
{
    QByteArray whole;
    for (int part = 0; part < parts; ++part) {
        whole += pagePattern(size, static_cast<unsigned>(part));
    }
    return whole;
}

class IntakeNothingLost : public IntakeFixture
{
protected:
    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(15000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        IntakeFixture::TearDown();
    }

    // Starts the real FTP server on the tree; its port.
    int StartServer()
    {
        MfSetFtpControlPort(m_tree, 0);
        EXPECT_EQ(MfSetFtpUser(m_tree, "scanner", "page-pass"), 0);
        m_processes.push_back(MfStartFtpServer(m_tree));
        return MfWaitListening(*m_processes.back());
    }
    // A curl client that uploads every file of folder under its own name, from the loopback address
    // given (one of its own, as each scanner has); started, not waited for.
    QProcess& StartCurl(int port, const QString& folder, const QString& address)
    {
        QStringList files;
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            files << folder + name;
        }
        auto curl = std::make_unique<QProcess>();
        curl->setProcessChannelMode(QProcess::MergedChannels);
        curl->start("curl",
                    {"-sS", "--max-time", "300", "--interface", address, "--user", "scanner:page-pass", "-T",
                     "{" + files.join(",") + "}", QString("ftp://127.0.0.1:%1/").arg(port)});
        m_processes.push_back(std::move(curl));
        return *m_processes.back();
    }
    // Checksum -> how many files in folder hold those bytes.
    static std::map<QByteArray, int> Checksums(const QString& folder)
    {
        std::map<QByteArray, int> found;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            ++found[checksum(Read(folder + name))];
        }
        return found;
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

// Ten scanners at once, each sending pages named as the others name theirs, while the intake
// takes pages in: every page arrives once and whole.
TEST_F(IntakeNothingLost, TenScannersSendingTheSameNamesLoseNoPage)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    const int port = StartServer();
    ASSERT_GT(port, 0);
    std::map<QByteArray, int> expected;
    std::vector<QString> folders;
    for (int scanner = 0; scanner < 10; ++scanner) {
        const QString folder = m_tree.Root().ToQString() + QString("scanner-%1/").arg(scanner);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int page = 1; page <= 20; ++page) {
            const QByteArray bytes =
                pagePattern(20000 + page * 100, static_cast<unsigned>(scanner * 100 + page));
            Write(folder + QString::asprintf("page-%02d.tif", page), bytes);
            ++expected[checksum(bytes)];
        }
        folders.push_back(folder);
    }
    ASSERT_EQ(expected.size(), 200u);
    QRVKMADataAriseMonitorThread intake(nullptr, THREAD_PRIORITY_IDLE);
    intake.mfStart();
    std::vector<QProcess*> clients;
    for (size_t scanner = 0; scanner < folders.size(); ++scanner) {
        clients.push_back(&StartCurl(port, folders[scanner], QString("127.0.0.%1").arg(20 + scanner)));
    }
    for (QProcess* curl : clients) {
        ASSERT_TRUE(curl->waitForFinished(300000));
        EXPECT_EQ(curl->exitCode(), 0) << curl->readAll().toStdString();
    }
    ASSERT_TRUE(MfWaitFor([&] { return Names(m_intake).isEmpty(); }, kPagesArrive))
        << Names(m_intake).join(", ").toStdString();
    intake.mfStopAndWait();
    EXPECT_EQ(Names(m_managed).size(), 200) << Names(m_managed).join(", ").toStdString();
    EXPECT_EQ(Checksums(m_managed), expected);
}

// The main program is not running (or its folder's disk is full): twenty uploads of one name wait
// in the intake folder side by side, and all go in once it runs.
TEST_F(IntakeNothingLost, SameNamedUploadsWaitingForTheIntakeAreAllKept)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    const int port = StartServer();
    ASSERT_GT(port, 0);
    std::map<QByteArray, int> expected;
    const QString local = m_tree.Root().ToQString() + "page.tif";
    for (int upload = 0; upload < 20; ++upload) {
        const QByteArray bytes = pagePattern(30000, static_cast<unsigned>(upload + 500));
        Write(local, bytes);
        ++expected[checksum(bytes)];
        QProcess curl;
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.start("curl", {"-sS", "--max-time", "120", "--user", "scanner:page-pass", "-T", local,
                            QString("ftp://127.0.0.1:%1/scan.tif").arg(port)});
        ASSERT_TRUE(curl.waitForFinished(130000));
        ASSERT_EQ(curl.exitCode(), 0) << curl.readAll().toStdString();
    }
    // A finished upload takes its name once the client was heard from after its "226".
    ASSERT_TRUE(MfWaitFor([&] { return Checksums(m_intake) == expected; }, kPagesArrive))
        << Names(m_intake).join(", ").toStdString();
    EXPECT_EQ(Names(m_intake).size(), 20);

    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    ASSERT_TRUE(MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Names(m_intake).isEmpty(); },
                          kPagesArrive));
    EXPECT_EQ(Checksums(m_managed), expected);
}

// A page written slowly by a program of another account, into an intake folder whose managed folder
// lies on another file system: no lease can be asked of its file, and a pause in its writing is
// longer than the settle time. Nothing is taken before the writer ends, and then the page is whole.
TEST_F(IntakeNothingLost, AWriterOfAnotherUserIsWaitedForAcrossFileSystems)
{
    if (const QString why = MfOtherUserUnavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    SmallDisk disk("16m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why().toStdString();
    }
    const QString intakeFolder = MfMakeOtherUserFolder() + "/";
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderName, CString::FromQString(intakeFolder)));
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(disk.Folder())));
    const WithoutLeaseCapability ordinaryUser;
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    // The first scan starts the intake folder's watch, as the program's start does.
    ASSERT_EQ(intake.mfScanDataFolder(), kScanned);

    constexpr int kPart = 102400;
    HelperProcess writer("intake-slow-writer", {intakeFolder + "slow.tif", QString::number(kPart), "2"},
                         HelperProcess::AsOtherUser{MfMakeOtherUserFolder()});
    ASSERT_EQ(writer.ReadLine(), "part 0");
    // Longer than the settle time with nothing written.
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < QRVKMADataAriseMonitorThread::kStableFor.count() + 1500) {
        EXPECT_EQ(intake.mfScanDataFolder(), kScanned);
        EXPECT_TRUE(Names(disk.Folder()).isEmpty()) << Names(disk.Folder()).join(", ").toStdString();
        QThread::msleep(100);
    }
    writer.Process().write("go on\n");
    ASSERT_EQ(writer.ReadLine(), "part 1");
    ASSERT_EQ(writer.ReadLine(), "closed");
    ASSERT_EQ(writer.Wait(), 0);
    ASSERT_TRUE(
        MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Names(intakeFolder).isEmpty(); },
                  kPagesArrive));
    EXPECT_EQ(Names(disk.Folder()), QStringList({"slow.tif"}));
    EXPECT_TRUE(Read(disk.Folder() + "slow.tif") == slowPage(kPart, 2));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("; ").toStdString();
}

// A program that saves a page in several sessions, closing and opening the file each time: the page
// is taken once, whole, after its last session.
TEST_F(IntakeNothingLost, AFileClosedAndOpenedAgainIsTakenOnceWhole)
{
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    ASSERT_EQ(intake.mfScanDataFolder(), kScanned);
    HelperProcess writer("intake-session-writer", {m_intake + "slow-c.tif", "10", "300"});
    QElapsedTimer writing;
    writing.start();
    while (writer.Process().state() != QProcess::NotRunning && writing.elapsed() < 60000) {
        EXPECT_EQ(intake.mfScanDataFolder(), kScanned);
        EXPECT_TRUE(Names(m_managed).isEmpty()) << Names(m_managed).join(", ").toStdString();
        writer.Process().waitForFinished(50);
    }
    ASSERT_EQ(writer.Wait(), 0);
    ASSERT_TRUE(MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Names(m_intake).isEmpty(); },
                          kPagesArrive));
    QByteArray whole;
    for (int session = 0; session < 10; ++session) {
        whole += pagePattern(10000, static_cast<unsigned>(session));
    }
    EXPECT_EQ(Names(m_managed), QStringList({"slow-c.tif"}));
    EXPECT_TRUE(Read(m_managed + "slow-c.tif") == whole);
}

// What a kill leaves of a move across file systems, found at the next start: a hidden partial copy
// goes; a source whose finished copy is already in the managed folder is removed, not taken again.
TEST_F(IntakeNothingLost, WhatAKilledMoveLeftIsRecognisedAtTheNextStart)
{
    SmallDisk disk("64m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why().toStdString();
    }
    const QString managed = disk.Folder();
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(managed)));
    // Killed before the copy was published: its partial copy.
    Write(m_intake + "docA.tif", pagePattern(50000, 1));
    Write(managed + ".~docA.tif.Ab12Cd", pagePattern(50000, 1).left(20000));
    // Killed after the copy's rename, before the source's removal.
    const QByteArray docB = pagePattern(60000, 2);
    Write(m_intake + "docB.tif", docB);
    ASSERT_EQ(
        ::system(QString("cp -p '%1docB.tif' '%2docB.tif'").arg(m_intake, managed).toLocal8Bit().constData()),
        0);
    // Alike in bytes but not the copy (another time): a second upload of the same page is kept.
    Write(m_intake + "docC.tif", pagePattern(1000, 3));
    Write(managed + "docC.tif", pagePattern(1000, 3));
    const struct timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (managed + "docC.tif").toLocal8Bit().constData(), older, 0), 0);
    // Another program's file in progress, held open: left alone.
    QFile inProgress(managed + ".~other.pdf.Zz9Yy8");
    ASSERT_TRUE(inProgress.open(QIODevice::WriteOnly));
    inProgress.write("in progress");
    inProgress.flush();
    // Too young to tell from a copy in progress until the settle time has passed.
    QThread::msleep(QRVKMADataAriseMonitorThread::kStableFor.count() + 200);

    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    ASSERT_TRUE(MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Names(m_intake).isEmpty(); },
                          kPagesArrive));
    const QStringList names = Names(managed);
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()),
              (std::set<QString>{".~other.pdf.Zz9Yy8", "docA.tif", "docB.tif", "docC.1.tif", "docC.tif"}));
    EXPECT_TRUE(Read(managed + "docA.tif") == pagePattern(50000, 1));
    EXPECT_TRUE(Read(managed + "docB.tif") == docB);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("; ").toStdString();
}

// Moves across file systems killed with SIGKILL at random moments: after the next start every page
// lies once, whole, in the managed folder, and nothing of the move is left over.
TEST_F(IntakeNothingLost, MovesKilledAtRandomMomentsLoseNothingAndLeaveNothing)
{
    SmallDisk disk("160m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why().toStdString();
    }
    const QString managed = disk.Folder();
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(managed)));
    QElapsedTimer running;
    running.start();
    for (int round = 0; round < 12 && running.elapsed() < 60000; ++round) {
        SCOPED_TRACE(round);
        std::map<QByteArray, int> expected;
        for (int page = 0; page < 4; ++page) {
            const QByteArray bytes = pagePattern(2 << 20, static_cast<unsigned>(round * 10 + page));
            Write(m_intake + QString::asprintf("page-%d-%d.tif", round, page), bytes);
            ++expected[checksum(bytes)];
        }
        for (const auto& [sum, count] : Checksums(managed)) {
            expected[sum] += count;
        }
        {
            HelperProcess killed("intake-keep-scanning", {m_tree.ProgramFolder().ToQString(),
                                                          m_tree.Location("Template").ToQString()});
            ASSERT_EQ(killed.ReadLine(), "scanning");
            QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
            ::kill(static_cast<pid_t>(killed.Pid()), SIGKILL);
            killed.Wait();
        }
        QThread::msleep(QRVKMADataAriseMonitorThread::kStableFor.count() + 200);
        QRVKMADataAriseMonitorThread intake(nullptr, 0);
        ASSERT_TRUE(
            MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Names(m_intake).isEmpty(); },
                      kPagesArrive));
        EXPECT_EQ(Checksums(managed), expected);
        for (const QString& name : Names(managed)) {
            EXPECT_FALSE(name.startsWith(".")) << name.toStdString();
        }
    }
}

// Names another system let through: without an extension, with a tab, CR or LF. Each is taken (the
// control characters become "_"); a name the managed folder cannot hold is said once, clearly.
TEST_F(IntakeNothingLost, OddNamesAreTakenAndANameThatCannotBeHeldIsSaidOnce)
{
    Write(m_intake + "scan", "no extension");
    Write(m_intake + "scan\t001.tif", "tab");
    Write(m_intake + "scan\r\n002.tif", "line end");
    // Its numbered name would be longer than a name may be.
    const QString longest = QString(251, 'l') + ".tif";
    Write(m_intake + longest, "new");
    Write(m_managed + longest, "earlier");
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    for (int scan = 0; scan < 3; ++scan) {
        EXPECT_EQ(intake.mfScanDataFolder(), kScanned);
    }
    const QStringList managed = Names(m_managed);
    EXPECT_EQ(std::set<QString>(managed.begin(), managed.end()),
              (std::set<QString>{longest, "scan", "scan_001.tif", "scan__002.tif"}));
    EXPECT_EQ(Read(m_managed + "scan_001.tif"), "tab");
    EXPECT_EQ(Read(m_managed + "scan__002.tif"), "line end");
    EXPECT_EQ(Names(m_intake), QStringList({longest}));
    ASSERT_TRUE(MfWaitFor([] { return !Boxes().isEmpty(); }));
    const QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("; ").toStdString();
    EXPECT_TRUE(boxes[0].contains(longest)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("File name too long")) << boxes[0].toStdString();
}

// A full managed disk with forty waiting pages: one box, naming how many wait; none more while the
// disk stays full; all pages go in once there is room, and a disk full again is said again.
TEST_F(IntakeNothingLost, AFullManagedDiskIsSaidInOneBoxNamingHowManyWait)
{
    SmallDisk disk("1m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why().toStdString();
    }
    const QString managed = disk.Folder();
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, CString::FromQString(managed)));
    ASSERT_TRUE(disk.Fill());
    for (int page = 0; page < 40; ++page) {
        Write(m_intake + QString::asprintf("scan-%02d.tif", page),
              pagePattern(8192, static_cast<unsigned>(page)));
    }
    QRVKMADataAriseMonitorThread intake(nullptr, 0);
    for (int scan = 0; scan < 4; ++scan) {
        EXPECT_EQ(intake.mfScanDataFolder(), kScanned);
    }
    ASSERT_TRUE(MfWaitFor([] { return !Boxes().isEmpty(); }));
    QStringList boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("; ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("40 received files wait")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("No space left on device")) << boxes[0].toStdString();
    EXPECT_EQ(Names(m_intake).size(), 40);
    EXPECT_EQ(Names(managed), QStringList({"filler-2.bin", "filler.bin"}));

    disk.Empty();
    EXPECT_EQ(intake.mfScanDataFolder(), kScanned);
    EXPECT_TRUE(Names(m_intake).isEmpty());
    EXPECT_EQ(Names(managed).size(), 40);
    for (int page = 0; page < 40; ++page) {
        EXPECT_TRUE(Read(managed + QString::asprintf("scan-%02d.tif", page)) ==
                    pagePattern(8192, static_cast<unsigned>(page)));
    }
    ASSERT_TRUE(disk.Fill());
    Write(m_intake + "late.tif", pagePattern(8192, 99));
    // Written in the intake folder since the watch began: tried once it has settled.
    ASSERT_TRUE(MfWaitFor([&] { return intake.mfScanDataFolder() == kScanned && Boxes().size() == 2; }))
        << Boxes().join("; ").toStdString();
    boxes = Boxes();
    EXPECT_TRUE(boxes[1].contains("late.tif")) << boxes[1].toStdString();
    EXPECT_EQ(Read(m_intake + "late.tif"), pagePattern(8192, 99));
}

// The FTP server starts, serves and is found running whatever the length of the runtime folder:
// the path of its local socket stays short.
TEST_F(IntakeNothingLost, TheServerStartsWhateverTheRuntimeFolder)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    MfSetFtpControlPort(m_tree, 0);
    ASSERT_EQ(MfSetFtpUser(m_tree, "scanner", "page-pass"), 0);
    QTemporaryDir base("/tmp/r-XXXXXX");
    ASSERT_TRUE(base.isValid());
    for (const int length : {40, 120}) {
        SCOPED_TRACE(length);
        const QString runtime = base.path() + "/" + QString(length - base.path().size() - 1, 'r');
        ASSERT_EQ(runtime.size(), length);
        ASSERT_TRUE(QDir().mkdir(runtime));
        ASSERT_EQ(::chmod(runtime.toLocal8Bit().constData(), 0700), 0);
        QProcessEnvironment env;
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_processes.push_back(MfStartFtpServer(m_tree, {}, env));
        QProcess& server = *m_processes.back();
        const int port = MfWaitListening(server);
        ASSERT_GT(port, 0);
        // A second start finds the first and ends.
        const auto second = MfStartFtpServer(m_tree, {}, env);
        ASSERT_TRUE(second->waitForFinished(30000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(server.state(), QProcess::Running);

        const QString local = m_tree.Root().ToQString() + "page.tif";
        Write(local, pagePattern(5000, static_cast<unsigned>(length)));
        QProcess curl;
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.start("curl", {"-sS", "--max-time", "60", "--user", "scanner:page-pass", "-T", local,
                            QString("ftp://127.0.0.1:%1/long-%2.tif").arg(port).arg(length)});
        ASSERT_TRUE(curl.waitForFinished(70000));
        EXPECT_EQ(curl.exitCode(), 0) << curl.readAll().toStdString();
        EXPECT_TRUE(MfWaitFor([&] { return QFile::exists(m_intake + QString("long-%1.tif").arg(length)); }));
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(15000));
    }
}
