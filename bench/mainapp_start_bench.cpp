// The main program's start: from starting the QRVKMA process to the main window shown with the
// default managed folder's window open and its thumbnails painted, on a folder of 200 scanned A4
// pages whose thumbnails are stored (as the thumbnail thread leaves them). In the same run, beside
// a bare Qt widgets program from its start to its one window painted. Rounds alternate between the
// two after one warm-up of each; prints the best and the median of both, the ratio of the medians
// (goal: at most 3) and the load average before and after.
//
//   mainapp_start_bench [rounds, default 9] [pages, default 200]
//
// Needs an X server (bench/mainapp-start-vs-bare runs it under xvfb-run) and the staged QRVKMA,
// QRVKOXIV.so and bare_window_bench beside this program.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchPages.h"
#include "bench/BenchRounds.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench_rounds::fail;
using bench_rounds::loadAverage;
using bench_rounds::Series;
using bench_rounds::stageProgramTree;

// The default managed folder of the tree: pages of scanned A4 (300 dpi, JPEG) with their
// thumbnails stored.
void makeFolder(const QString& folder, int pages)
{
    const QImage page = MfBenchPage(false).convertToFormat(QImage::Format_Grayscale8);
    {
        const QString first = folder + "scan-0001.jpg";
        if (!page.save(first, "JPG", 75)) {
            fail("cannot write " + first);
        }
    }
    for (int i = 2; i <= pages; ++i) {
        QFile::copy(folder + "scan-0001.jpg", folder + QString::asprintf("scan-%04d.jpg", i));
    }
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    MCObCollection files;
    {
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
        trans.mfCommitTrans();
    }
    if (files.mfGetEntry() != pages) {
        fail(QString("the folder holds %1 documents, not %2").arg(files.mfGetEntry()).arg(pages));
    }
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        QRVKCTCreateThumbnailThread maker(space->mfGetId(), 0, nullptr, 0);
        CString errors;
        if (maker.mfDoCreateT_FileThumbnailSQL(static_cast<QRVKDI_T_File*>(it.mfGetObject()), errors, 0) !=
            0) {
            fail("no thumbnail: " + errors.ToQString());
        }
    }
}

// Starts program and returns the milliseconds until a line of its standard error holds marker;
// then ends it (not timed) and waits for its end.
double timeToMarker(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                    const QString& marker)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForStarted(30000)) {
        fail(program + ": " + process.errorString());
    }
    QByteArray seen;
    double ms = -1;
    while (ms < 0) {
        if (!process.waitForReadyRead(60000)) {
            fail(program + " did not say \"" + marker + "\": " + QString::fromLocal8Bit(seen));
        }
        seen += process.readAllStandardError();
        if (seen.contains(marker.toUtf8())) {
            ms = clock.nsecsElapsed() / 1e6;
        }
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString here = QCoreApplication::applicationDirPath() + "/";
    const QString mainProgram = here + "QRVKMA";
    const QString bareProgram = here + "bare_window_bench";

    // A program tree of its own: the staged programs run with it as their program folder.
    QTemporaryDir tree;
    QTemporaryDir runtime;
    if (!tree.isValid() || !runtime.isValid()) {
        fail("no temporary folder");
    }
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir root(tree.path());
    stageProgramTree(root, here, {"Env", "Default"},
                     {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIV.so", "QRVKOXIL.so", "QRVKOXLV.so"});
    const CString bin = CString::FromQString(root.filePath("bin") + "/");
    MfSetProgramFolder(bin);
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));
    {
        QRVKEVIF settings;
        const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
        settings.mfSet(QRVKEVKey::FtpAutoStart, env);
        settings.mfWrite(QRVKEVKey::FtpAutoStart, "FALSE");
    }
    std::fprintf(stderr, "making %d scanned pages with their thumbnails...\n", pages);
    makeFolder(root.filePath("Default") + "/", pages);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QRVK_PROGRAM_DIR", bin.ToQString());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_LOGGING_RULES", "qrvk.mainapp.view.info=true");
    const QString loadBefore = loadAverage();
    // One warm-up of each: the files are in the cache for every counted round.
    timeToMarker(bareProgram, {}, env, "painted");
    timeToMarker(mainProgram, {"/Automation"}, env, "thumbnails painted");
    Series bare, ours;
    for (int round = 0; round < rounds; ++round) {
        bare.ms.push_back(timeToMarker(bareProgram, {}, env, "painted"));
        ours.ms.push_back(timeToMarker(mainProgram, {"/Automation"}, env, "thumbnails painted"));
    }
    std::printf("%-44s %10s %10s\n", "start to first paint", "best ms", "median ms");
    std::printf("%-44s %10.1f %10.1f\n", "bare Qt widgets program, one window", bare.best(), bare.median());
    std::printf("%-44s %10.1f %10.1f\n",
                QString("QRVKMA, default folder of %1 pages").arg(pages).toLocal8Bit().constData(),
                ours.best(), ours.median());
    std::printf("ratio of the medians %.2f (goal: at most 3); %d rounds; load average %s before, %s after\n",
                ours.median() / bare.median(), rounds, loadBefore.toLocal8Bit().constData(),
                loadAverage().toLocal8Bit().constData());
    return 0;
}
