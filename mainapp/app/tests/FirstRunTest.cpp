// A newcomer's first run: the sample settings scripts/run makes on a staged tree, and the road of
// one uploaded page on a tree set up that way and by nothing else, with the real programs.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString firstRunScript()
{
    return QString::fromLocal8Bit(std::getenv("QRVK_FIRST_RUN_SETTINGS"));
}

// Runs the set-up step on stage with the variables in env; its exit code (-1: it did not end).
int runFirstRun(const QString& stage, const QProcessEnvironment& env = QProcessEnvironment())
{
    QProcess script;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.remove("QRVK_FTP_PORT");
    for (const QString& key : env.keys()) {
        all.insert(key, env.value(key));
    }
    script.setProcessEnvironment(all);
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(firstRunScript(), {stage});
    if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return script.exitCode();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A port free now, below the kernel's range for ports bound implicitly (those a test running beside
// this one may take meanwhile).
int freePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(10000, 30000);
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, static_cast<quint16>(port))) {
            return port;
        }
    }
    ADD_FAILURE() << "no free port";
    return 0;
}

class FirstRunSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (firstRunScript().isEmpty()) {
            GTEST_SKIP() << "QRVK_FIRST_RUN_SETTINGS is not set";
        }
        ASSERT_TRUE(m_dir.isValid());
        // A stage whose path holds what a shell or awk would take apart.
        m_stage = m_dir.path() + "/my stage & \\ \"quoted\" = x";
        for (const char* folder : {"bin", "Env", "Template", "DefaultFtp"}) {
            ASSERT_TRUE(QDir().mkpath(m_stage + "/" + folder));
        }
    }

    QTemporaryDir m_dir;
    QString m_stage;
};

} // namespace

// Each file is made from its template line by line, with only its keys set: in place where the
// section has them (in any letter case, the first one only), else at the end of the first section
// of that name, else in a section added at the end.
TEST_F(FirstRunSettings, EachFileIsItsTemplateWithOnlyItsKeysSet)
{
    struct Case
    {
        const char* name;
        QByteArray system;         // the system file's template
        QByteArray env;            // the env file's template
        QByteArray expectedSystem; // "@" stands for the stage's path
        QByteArray expectedEnv;
    } const cases[] = {
        {"keys in place",
         "; shipped\n[System of Lumi Vane Tressory]\nFtpTransPort=0\nFtpControlPort=0\nFtpRootFolder=\n"
         "[FtpUser of Lumi Vane Tressory]\n",
         "[Enviroment of Lumi Vane Tressory]\nThumbnailDraw=TRUE\nDataFolderSerchTime=0\nUndoTimes=10\n",
         "; shipped\n[System of Lumi Vane Tressory]\nFtpTransPort=0\nFtpControlPort=2121\n"
         "FtpRootFolder=@/DefaultFtp/\n[FtpUser of Lumi Vane Tressory]\n",
         "[Enviroment of Lumi Vane Tressory]\nThumbnailDraw=TRUE\nDataFolderSerchTime=5\nUndoTimes=10\n"},
        {"keys missing: at the end of their section",
         "[system of lumi vane tressory]\nFtpTransPort=0\n\n[AutoIntakeRule]\n*\n",
         "[ Enviroment of Lumi Vane Tressory ]\nThumbnailDraw=TRUE\n[Enviroment of OCR]\nOCRLanguage=ENG\n",
         "[system of lumi vane "
         "tressory]\nFtpTransPort=0\n\nFtpControlPort=2121\nFtpRootFolder=@/DefaultFtp/\n"
         "[AutoIntakeRule]\n*\n",
         "[ Enviroment of Lumi Vane Tressory ]\nThumbnailDraw=TRUE\nDataFolderSerchTime=5\n"
         "[Enviroment of OCR]\nOCRLanguage=ENG\n"},
        {"other letter case and blanks; the first of twice; other sections untouched",
         "[Other]\nFtpControlPort=1\n[System of Lumi Vane Tressory]\n  ftpcontrolport = 7\nFtpControlPort=8\n"
         "FTPROOTFOLDER=/srv\n[System of Lumi Vane Tressory]\nFtpRootFolder=/second\n",
         "[Enviroment of Lumi Vane Tressory]\ndatafolderserchtime=0\n",
         "[Other]\nFtpControlPort=1\n[System of Lumi Vane Tressory]\nFtpControlPort=2121\nFtpControlPort=8\n"
         "FtpRootFolder=@/DefaultFtp/\n[System of Lumi Vane Tressory]\nFtpRootFolder=/second\n",
         "[Enviroment of Lumi Vane Tressory]\nDataFolderSerchTime=5\n"},
        {"no section: added at the end", "[Other]\nA=1\n", "",
         "[Other]\nA=1\n[System of Lumi Vane Tressory]\nFtpControlPort=2121\nFtpRootFolder=@/DefaultFtp/\n",
         "[Enviroment of Lumi Vane Tressory]\nDataFolderSerchTime=5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_stage + "/bin/system.ini");
        QFile::remove(m_stage + "/Env/env.ini");
        writeAll(m_stage + "/Template/system.ini", c.system);
        writeAll(m_stage + "/Template/env.ini", c.env);
        ASSERT_EQ(runFirstRun(m_stage), 0);
        EXPECT_EQ(readAll(m_stage + "/bin/system.ini"),
                  QByteArray(c.expectedSystem).replace("@", m_stage.toUtf8()));
        EXPECT_EQ(readAll(m_stage + "/Env/env.ini"), c.expectedEnv);
        EXPECT_EQ(QDir(m_stage + "/bin").entryList(QDir::Files | QDir::Hidden), QStringList{"system.ini"});
    }
}

TEST_F(FirstRunSettings, AnotherPortIsTakenAndFilesThatExistAreKept)
{
    writeAll(m_stage + "/Template/system.ini", "[System of Lumi Vane Tressory]\nFtpControlPort=0\n");
    writeAll(m_stage + "/Template/env.ini", "[Enviroment of Lumi Vane Tressory]\nDataFolderSerchTime=0\n");
    QProcessEnvironment env;
    env.insert("QRVK_FTP_PORT", "2200");
    ASSERT_EQ(runFirstRun(m_stage, env), 0);
    EXPECT_TRUE(readAll(m_stage + "/bin/system.ini").contains("\nFtpControlPort=2200\n"));

    // What the user changed later stays, whatever the next run is given.
    writeAll(m_stage + "/bin/system.ini", "[System of Lumi Vane Tressory]\nFtpControlPort=2300\nFtpUser=x\n");
    writeAll(m_stage + "/Env/env.ini", "[Enviroment of Lumi Vane Tressory]\nDataFolderSerchTime=0\n");
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_stage + "/bin/system.ini").constData(), &before), 0);
    env.insert("QRVK_FTP_PORT", "2400");
    ASSERT_EQ(runFirstRun(m_stage, env), 0);
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_stage + "/bin/system.ini").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readAll(m_stage + "/bin/system.ini"),
              "[System of Lumi Vane Tressory]\nFtpControlPort=2300\nFtpUser=x\n");
    EXPECT_EQ(readAll(m_stage + "/Env/env.ini"),
              "[Enviroment of Lumi Vane Tressory]\nDataFolderSerchTime=0\n");

    // A template that is missing is said, and no file is made from nothing.
    QFile::remove(m_stage + "/Env/env.ini");
    QFile::remove(m_stage + "/Template/env.ini");
    EXPECT_NE(runFirstRun(m_stage), 0);
    EXPECT_FALSE(QFile::exists(m_stage + "/Env/env.ini"));
}

// The promise of the first run: on a tree set up by the script alone, the user set as the README
// says and the main program started, a page curl uploads reaches the default managed folder with
// its record and its thumbnail, and nothing stays in the intake folder. The main program starts the
// FTP server itself, as it does on a staged tree.
TEST(FirstRun, AnUploadReachesTheDefaultManagedFolderWithItsThumbnailWithNoSettingChanged)
{
    const QString mainProgram = QString::fromLocal8Bit(std::getenv("QRVKMA_PROGRAM"));
    if (firstRunScript().isEmpty() || MfFtpServerProgram().isEmpty() || mainProgram.isEmpty()) {
        GTEST_SKIP() << "QRVK_FIRST_RUN_SETTINGS, QRVKFTPS_PROGRAM or QRVKMA_PROGRAM is not set";
    }
    const TempProgramTree tree;
    const QString bin = tree.ProgramFolder().ToQString();
    // The server beside the main program, as the build stages it, with the controls of the windows.
    ASSERT_TRUE(QFile::link(MfFtpServerProgram(), bin + "QRVKFTPS"));
    for (const char* plugin : {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIV.so", "QRVKOXIL.so", "QRVKOXLV.so"}) {
        MfInstallPlugin(tree, plugin);
    }
    const int port = freePort();
    QProcessEnvironment portEnv;
    portEnv.insert("QRVK_FTP_PORT", QString::number(port));
    ASSERT_EQ(runFirstRun(tree.Root().ToQString(), portEnv), 0);
    ASSERT_EQ(MfSetFtpUser(tree, "scanner", "first-run-pass"), 0);

    QProcess program;
    // Whatever fails, the program ends, and with it the server it started.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&program, [](QProcess* process) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QRVK_PROGRAM_DIR", bin);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(mainProgram, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString managed = tree.Location("Default").ToQString();
    const QString database = managed + QRVKDIDirSpace::kDatabaseFileName;
    auto query = [&](const QString& sql) {
        return MfRunChecker("sqlite3", {"-readonly", database, sql}).trimmed();
    };
    // Once the default folder's window has made its database, its watch is on.
    ASSERT_TRUE(MfWaitFor([&] { return QFile::exists(database) && query("SELECT 1") == "1"; }, 60000));

    QTemporaryDir source;
    const QString page = source.filePath("scan 0001.tif");
    TiffPageLayout layout;
    layout.width = 2480 / 4;
    layout.height = 3508 / 4;
    layout.compression = 4; // G4
    ASSERT_TRUE(MfWriteTestTiff(page, {layout}));
    QProcess curl;
    curl.setProcessChannelMode(QProcess::MergedChannels);
    // The server may still be starting.
    ASSERT_TRUE(MfWaitFor(
        [&] {
            curl.start("curl", {"-sS", "--max-time", "60", "-u", "scanner:first-run-pass", "-T", page,
                                QString("ftp://127.0.0.1:%1/").arg(port)});
            return curl.waitForFinished(70000) && curl.exitCode() == 0;
        },
        60000))
        << curl.readAll().toStdString();
    QElapsedTimer arrival;
    arrival.start();

    const QString records = "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'scan 0001.tif'";
    const QString thumbnails = "SELECT COUNT(*) FROM T_FILE f JOIN T_LINK l ON l.DBL_RID = f.DBL_ID "
                               "JOIN T_BLOB b ON b.DBL_ID = l.DBL_LID "
                               "WHERE f.STR_FILENAME = 'scan 0001.tif' AND b.NUM_KIND = 1";
    const bool arrived = MfWaitFor([&] { return query(records) == "1" && query(thumbnails) == "1"; }, 60000);
    EXPECT_TRUE(arrived)
        << query(records).toStdString() << " record(s), " << query(thumbnails).toStdString()
        << " thumbnail(s); "
        << QDir(tree.Location("DefaultFtp").ToQString()).entryList(QDir::Files).join(", ").toStdString();
    if (arrived) {
        std::printf("arrived with its thumbnail %lld ms after curl ended\n",
                    static_cast<long long>(arrival.elapsed()));
    }
    EXPECT_EQ(readAll(managed + "scan 0001.tif"), readAll(page));
    EXPECT_EQ(QDir(tree.Location("DefaultFtp").ToQString()).entryList(QDir::Files | QDir::Hidden),
              QStringList());

    // The main program's end closes the server it started.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    QTcpServer again;
    EXPECT_TRUE(MfWaitFor([&] { return again.listen(QHostAddress::Any, static_cast<quint16>(port)); }))
        << "the server still listens";
}
