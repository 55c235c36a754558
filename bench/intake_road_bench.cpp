// The road of scanned pages: curl uploads pages one after another to the FTP receiving server (its
// own process); the main program runs in this process, as QRVKMA runs it, with the default managed
// folder's window open and the intake interval at its smallest setting (1 s). For each page, the
// time from curl's "226" to the page shown in the folder view with its thumbnail, read from the view
// itself. Prints the median and the maximum (goal: at most 2 s for every page).
//
//   intake_road_bench [pages, default 100]
//
// Pages alternate between A4 300-dpi G4 TIFF and JPEG. Needs an X server (bench/intake-road runs it
// under xvfb-run) and the staged QRVKFTPS, QRVKFtpSetUser and the control plugins beside it.
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "bench/BenchPages.h"
#include "bench/BenchRounds.h"
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/win/GuardedApplication.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using bench_rounds::fail;
using bench_rounds::stageProgramTree;

// A page that has not arrived after this long is counted as lost, and the run goes on.
constexpr qint64 kGiveUpMs = 60000;
// How long a shown page may wait for its thumbnail before it counts as shown without one.
constexpr qint64 kThumbnailGiveUpMs = 10000;

bool waitFor(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void writeSetting(const char* key, const CString& folder, const CString& value)
{
    QRVKEVIF settings;
    if (!settings.mfSet(key, folder) || !settings.mfWrite(key, value)) {
        fail(QString("cannot write %1").arg(key));
    }
}

int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        fail("no free port");
    }
    return server.serverPort();
}

// The open folder view of the main window; null while there is none.
QRVKMAThumbnailView* folderView()
{
    auto* frame = dynamic_cast<CMainFrame*>(MfGetMainWindow());
    return frame ? dynamic_cast<QRVKMAThumbnailView*>(frame->mfGetActiveView()) : nullptr;
}

// The view's record of the file, null while the view does not show it.
QRVKDI_T_File* shownRecord(const QString& name)
{
    QRVKMAThumbnailView* view = folderView();
    MCObCollection* files = view ? view->mfGetFileCollection() : nullptr;
    if (!files) {
        return nullptr;
    }
    for (MCObIterator it(files); !it.mfIsOver(); it.mfNext()) {
        auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (file && file->mfGetFileName().ToQString() == name) {
            return file;
        }
    }
    return nullptr;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const QString here = QCoreApplication::applicationDirPath() + "/";

    QTemporaryDir tree;
    QTemporaryDir runtime;
    if (!tree.isValid() || !runtime.isValid()) {
        fail("no temporary folder");
    }
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QDir root(tree.path());
    stageProgramTree(root, here, {"Env", "Default", "DefaultFtp", "pages"},
                     {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIV.so", "QRVKOXIL.so", "QRVKOXLV.so"});
    const CString bin = CString::FromQString(root.filePath("bin") + "/");
    MfSetProgramFolder(bin);
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    writeSetting(QRVKEVKey::FtpAutoStart, env, "FALSE");
    writeSetting(QRVKEVKey::DataFolderSerchTime, env, "1");
    writeSetting(QRVKEVKey::DefaultManageFolderName, env, CString::FromQString(root.filePath("Default")));
    const int port = freePort();
    writeSetting(QRVKEVKey::FtpControlPort, bin, CString::Formatted("%d", port));

    QProcessEnvironment processEnv = QProcessEnvironment::systemEnvironment();
    processEnv.insert("QRVK_PROGRAM_DIR", bin.ToQString());
    QProcess setUser;
    setUser.setProcessEnvironment(processEnv);
    setUser.start(here + "QRVKFtpSetUser", {"scanner"});
    setUser.write("bench-pass\n");
    setUser.closeWriteChannel();
    if (!setUser.waitForFinished(30000) || setUser.exitCode() != 0) {
        fail("QRVKFtpSetUser failed");
    }
    QProcess server;
    server.setProcessEnvironment(processEnv);
    server.start(here + "QRVKFTPS", {});
    if (!waitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost("127.0.0.1", static_cast<quint16>(port));
                return probe.waitForConnected(200);
            },
            30000)) {
        fail("the FTP server does not answer");
    }

    std::fprintf(stderr, "making the pages...\n");
    const QString scratch = root.filePath("pages");
    const QString g4 = QString::fromStdString(MfSaveBenchPage(scratch, "page.tif", 1, FILE_TIF_G4));
    const QString jpeg = QString::fromStdString(MfSaveBenchPage(scratch, "page.jpg", 24, FILE_JPEG));

    CQRVKMAApp program(CQRVKMAApp::Options{CString(), false, true});
    if (!program.InitInstance({"/Automation"}) || !waitFor([] { return folderView() != nullptr; }, 60000)) {
        fail("the main program did not open its default folder");
    }

    std::vector<double> g4Ms, jpegMs, allMs, shownMs;
    int lost = 0;
    int withoutThumbnail = 0;
    for (int i = 0; i < pages; ++i) {
        const bool isG4 = i % 2 == 0;
        const QString name = QString::asprintf("scan-%04d.%s", i + 1, isG4 ? "tif" : "jpg");
        QProcess curl;
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.start("curl", {"-v", "-sS", "--max-time", "120", "--user", "scanner:bench-pass", "-T",
                            isG4 ? g4 : jpeg, QString("ftp://127.0.0.1:%1/%2").arg(port).arg(name)});
        // curl's "226", as soon as it prints it.
        QElapsedTimer since;
        QByteArray said;
        const bool transferred = waitFor(
            [&] {
                said += curl.readAll();
                if (said.contains("\n< 226")) {
                    since.start();
                    return true;
                }
                return curl.state() == QProcess::NotRunning && curl.atEnd() && !said.contains("< 226");
            },
            130000);
        if (!transferred || !since.isValid()) {
            fail("curl failed: " + QString::fromLocal8Bit(said.right(400)));
        }
        if (!waitFor([&] { return shownRecord(name) != nullptr; }, kGiveUpMs)) {
            ++lost;
            std::fprintf(stderr, "%s not shown within %lld s\n", name.toLocal8Bit().constData(),
                         static_cast<long long>(kGiveUpMs / 1000));
            continue;
        }
        shownMs.push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        if (!waitFor(
                [&] {
                    QRVKDI_T_File* file = shownRecord(name);
                    return file && file->mfGetThumbnail() != nullptr;
                },
                kThumbnailGiveUpMs)) {
            ++withoutThumbnail;
            continue;
        }
        const double ms = static_cast<double>(since.nsecsElapsed()) / 1e6;
        (isG4 ? g4Ms : jpegMs).push_back(ms);
        allMs.push_back(ms);
        curl.waitForFinished(30000);
    }

    const auto row = [](const char* what, const std::vector<double>& ms) {
        std::printf("%-10s pages %4zu | median %8.1f ms | max %8.1f ms\n", what, ms.size(), median(ms),
                    ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    };
    std::printf("from curl's 226 to the page shown in the folder view (\"shown\"), and shown with its "
                "thumbnail (by kind); intake interval 1 s\n");
    row("shown", shownMs);
    row("G4 TIFF", g4Ms);
    row("JPEG", jpegMs);
    row("all", allMs);
    const double worst = allMs.empty() ? 0.0 : *std::max_element(allMs.begin(), allMs.end());
    std::printf("goal: at most 2000 ms for every page: %s (%d of %d pages never shown, %d shown without a "
                "thumbnail within %lld s)\n",
                lost == 0 && withoutThumbnail == 0 && worst <= 2000 ? "met" : "not met", lost, pages,
                withoutThumbnail, static_cast<long long>(kThumbnailGiveUpMs / 1000));

    if (QWidget* window = MfGetMainWindow()) {
        window->close();
    }
    waitFor([] { return false; }, 500);
    program.mfReleaseMainFrame().reset();
    program.ExitInstance(0);
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
