// The whole road of a scanned page, with every part a real process: curl uploads to the FTP
// receiving server, the main program (offscreen, its default folder open) takes the page in and its
// folder window gives it its record, seen in the folder's database file from outside.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "mainapp/threads/tests/IntakeFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/ComPlugins.h"

#include <QProcess>

#include <sqlite3.h>

namespace {

constexpr int kRoadArrives = 60000;

QString mainProgram()
{
    return QString::fromLocal8Bit(std::getenv("QRVKMA_PROGRAM"));
}

// The number of records of the name in the folder's database, read with SQLite itself; -1 when the
// database cannot be read (yet).
int recordsNamed(const QString& folder, const QString& name)
{
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QRVKDIDirSpace::kDatabaseFileName).toUtf8();
    int count = -1;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = name.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = ?", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(statement, 1, text.constData(), text.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

class IntakeRoad : public IntakeFixture
{
protected:
    void SetUp() override
    {
        IntakeFixture::SetUp();
        if (MfFtpServerProgram().isEmpty() || mainProgram().isEmpty()) {
            GTEST_SKIP() << "QRVKFTPS_PROGRAM or QRVKMA_PROGRAM is not set";
        }
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::FtpAutoStart, "FALSE"));
        MfSetFtpControlPort(m_tree, 0);
        ASSERT_EQ(MfSetFtpUser(m_tree, "scanner", "page-pass"), 0);
        // The controls of the main window's bars and folder window.
        for (const char* plugin :
             {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIV.so", "QRVKOXIL.so", "QRVKOXLV.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
    }
    void TearDown() override
    {
        for (QProcess* process : {m_program.get(), m_server.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(15000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        IntakeFixture::TearDown();
    }

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_program;
};

} // namespace

TEST_F(IntakeRoad, AnUploadedPageReachesTheOpenFolderWithItsRecord)
{
    m_server = MfStartFtpServer(m_tree);
    const int port = MfWaitListening(*m_server);
    ASSERT_GT(port, 0);

    // A document the folder window finds when it opens: once it has its record, the window watches
    // the folder, and a page that arrives from now on is one the window has to notice.
    Write(m_managed + "earlier.tif", "earlier");
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QRVK_PROGRAM_DIR", m_tree.ProgramFolder().ToQString());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    m_program->setProcessEnvironment(env);
    m_program->setProcessChannelMode(QProcess::ForwardedChannels);
    m_program->start(mainProgram(), {"/Automation"});
    ASSERT_TRUE(m_program->waitForStarted(10000));
    ASSERT_TRUE(MfWaitFor([&] { return recordsNamed(m_managed, "earlier.tif") == 1; }, kRoadArrives));

    const QByteArray page = QByteArray("II*\0", 4) + QByteArray(200000, '\x55');
    const QString local = m_tree.Root().ToQString() + "page.tif";
    Write(local, page);
    QProcess curl;
    curl.setProcessChannelMode(QProcess::MergedChannels);
    curl.start("curl", {"-sS", "--max-time", "120", "--user", "scanner:page-pass", "-T", local,
                        QString("ftp://127.0.0.1:%1/scan-001.tif").arg(port)});
    ASSERT_TRUE(curl.waitForFinished(130000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAll().toStdString();

    ASSERT_TRUE(MfWaitFor([&] { return recordsNamed(m_managed, "scan-001.tif") == 1; }, kRoadArrives))
        << Names(m_intake).join(", ").toStdString() << " / " << Names(m_managed).join(", ").toStdString()
        << " / the program " << (m_program->state() == QProcess::NotRunning ? "ended" : "runs") << " "
        << m_program->exitCode();
    EXPECT_EQ(Read(m_managed + "scan-001.tif"), page);
    EXPECT_TRUE(Names(m_intake).isEmpty()) << Names(m_intake).join(", ").toStdString();
}
