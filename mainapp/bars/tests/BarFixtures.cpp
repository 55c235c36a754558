/*
 * Builds and tears down the program around a bar test, and gives tests a view of its files from
 * outside. SetUp installs controls, paths and factories first, because the frame that MakeFrame
 * creates later takes its panes and detection worker from them. The pane getters look each pane up
 * through the frame on every call, so they yield null before MakeFrame and after DestroyFrame.
 * TearDown goes the other way round: the frame first, then the factories. SqlColumn and SqlRun
 * open their own SQLite connection, so they see what is in the database file rather than what the
 * program holds in memory.
 */
#include "mainapp/bars/tests/BarFixtures.h"

#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/bars/QRVKMABarPaneFactories.h"
#include "mainapp/frame/QRVKMABarPanes.h"
#include "mainapp/frame/QRVKMADetectWorker.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

void BarsTest::SetUp()
{
    TestPrompter().Clear();
    ASSERT_TRUE(m_scratch.isValid());
    MfInstallPlugin(m_tree, "QRVKOXFV.so");
    MfInstallPlugin(m_tree, "QRVKOXMF.so");
    MfInstallPlugin(m_tree, "QRVKOXIL.so");
    // The launcher bar's control.
    MfInstallPlugin(m_tree, "QRVKOXIV.so");
    QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
    MfRegisterRecordDragClasses();
    MfInstallFolderBarPanes();
    // The factory captures this fixture, so TearDown has to replace it before the fixture is gone.
    MfSetDetectWorkerFactory(
        [this](HWND, const std::vector<CString>& known) -> std::unique_ptr<QRVKMADetectWorker> {
            auto worker = std::make_unique<RecordingDetectWorker>();
            worker->known = known;
            // A separate copy: the worker's own list can be replaced through mfSetKnownFolders,
            // while this one keeps what the frame first handed over.
            m_detectGiven = known;
            // Watches without owning; the worker goes to the caller, and DestroyFrame drops this
            // pointer.
            m_pDetect = worker.get();
            return worker;
        });
}

void BarsTest::TearDown()
{
    DestroyFrame();
    MfSetDetectWorkerFactory({});
    for (int bar = 0; bar < QRVKMAFrameBars::BarCount; ++bar) {
        MfSetBarPaneFactory(bar, {});
    }
    TestPrompter().Clear();
}

void BarsTest::MakeFrame()
{
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->mfCreate());
    MfSetMainWindow(m_frame.get());
    m_frame->resize(900, 700);
    m_frame->show();
    QCoreApplication::processEvents();
    // A fatal assertion leaves only this function; the calling test runs on.
    ASSERT_NE(Managed(), nullptr);
    ASSERT_NE(Disk(), nullptr);
    ASSERT_NE(Keywords(), nullptr);
}

void BarsTest::DestroyFrame()
{
    // A second call finds no frame and does nothing, so a test may close the frame itself and
    // TearDown can still follow.
    if (m_frame) {
        // Withdrawn before the frame is destroyed, so that nothing running in its destructors gets
        // a half-destroyed main window.
        MfSetMainWindow(nullptr);
        m_frame.reset();
        m_pDetect = nullptr;
    }
}

template <class Pane> static Pane* paneOf(CMainFrame* frame, QRVKMAFrameBars::Bar bar)
{
    // The cast gives null when the bar hosts no dialog or one of another type.
    return frame ? dynamic_cast<Pane*>(frame->mfGetFrameBars()->mfGetBar(bar)->mfGetHostedDialog()) : nullptr;
}

QRVKMAFolderContainerDlg* BarsTest::Disk() const
{
    return paneOf<QRVKMAFolderContainerDlg>(m_frame.get(), QRVKMAFrameBars::FolderTree);
}

QRVKMAControlFolderContainerDlg* BarsTest::Managed() const
{
    return paneOf<QRVKMAControlFolderContainerDlg>(m_frame.get(), QRVKMAFrameBars::ManagedFolders);
}

QRVKMAKWContainerDlg* BarsTest::Keywords() const
{
    return paneOf<QRVKMAKWContainerDlg>(m_frame.get(), QRVKMAFrameBars::Keywords);
}

CString BarsTest::MakeFolder(const std::string& relative) const
{
    const QString path = m_scratch.path() + "/" + QString::fromStdString(relative);
    EXPECT_TRUE(QDir().mkpath(path));
    return CString::FromQString(path);
}

void BarsTest::WriteList(const std::string& content) const
{
    QFile file(ListFile().ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
}

std::string BarsTest::ReadList() const
{
    QFile file(ListFile().ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        // Tells a file that cannot be opened from an empty one, which reads as "".
        return "<missing>";
    }
    return file.readAll().toStdString();
}

std::vector<CString> BarsTest::ManagedPaths() const
{
    return Managed()->mfGetControlFolderPaths();
}

void BarsTest::SelectManaged(const CString& path) const
{
    // The root is asked for with a null reference, not with an empty string.
    Managed()->mfGetTree()->ExecCommand(
        SFCMDID_SELECT, 0, path.IsEmpty() ? Variant::FromByRef(nullptr) : Variant::FromBstr(path));
}

void BarsTest::Run(QRVKMACmdTarget* pane, UINT id)
{
    ASSERT_TRUE(pane->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Command, nullptr)) << id;
}

std::vector<std::string> SqlColumn(const CString& database, const std::string& sql)
{
    std::vector<std::string> texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.GetString(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is closed here too; closing
        // null does nothing.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << database.GetString();
        return texts;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // An SQL NULL comes as a null pointer; the marker keeps it apart from empty text.
            texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    // The statement goes before the connection, which would otherwise refuse to close.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return texts;
}

void SqlRun(const CString& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error instead of a new empty database.
    ASSERT_EQ(sqlite3_open_v2(database.GetString(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    // The message is SQLite's own allocation and has to go back through sqlite3_free, which
    // accepts null.
    sqlite3_free(error);
    sqlite3_close(db);
}
