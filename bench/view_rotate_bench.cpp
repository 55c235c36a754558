// The folder window's "90° (Right)" on 100 selected A4 pages at 300 dots per inch, each a one-page G4
// TIFF as scanners leave them, 10 of them with markers (the question is answered Yes): from the
// command to the last page turned, its markers gone and every thumbnail made again. Beside it, in
// the same run, the image layer's bare decode and G4 encode of the same pages on as many threads as
// the command turns pages on (one per core, at least 2), the floor of any rotation that writes the
// page again. Rounds alternate between the two after one warm-up of each;
// prints the best and the median of each, the ratio of the medians (goal: at most 1.5), the same
// for the processor time of the whole process (every thread) and the load average before and
// after; then checks with tiffinfo and sqlite3 that every page turned, that every thumbnail is of
// the turned file, and that the markers went exactly where they were asked to go (one question
// per marked page).
//
//   view_rotate_bench [rounds, default 5]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; needs the staged item
// controls and folder objects beside it.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchRounds.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Marker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

namespace {

using bench_rounds::fail;
using bench_rounds::loadAverage;
using bench_rounds::Series;
using bench_rounds::stageProgramTree;

constexpr int kPages = 100;
constexpr int kMarked = 10;

// Answers every question Yes and counts them.
class YesPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest&) override
    {
        ++asked;
        return 6; // IDYES
    }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString ChooseFile(const QString&, const QString&, const QStringList&, bool) override { return {}; }
    std::atomic<int> asked{0};
};

// A scanned A4 letter: lines of "text" on white, 1 bit, 300 dots per inch.
struct_LEAD_Bitmap scannedPage(int n)
{
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int y = 300; y < 3200; y += 60) {
        for (int x = 240 + (y * 7 + n * 13) % 90; x < 2200; x += 70 + (x * y) % 40) {
            painter.fillRect(x, y, 40 + (x + y) % 25, 28, Qt::black);
        }
    }
    painter.end();
    struct_LEAD_Bitmap bitmap;
    bitmap.image = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    bitmap.BitsPerPixel = 1;
    bitmap.XResolution = 300;
    bitmap.YResolution = 300;
    return bitmap;
}

QStringList pageNames()
{
    QStringList names;
    for (int i = 1; i <= kPages; ++i) {
        names << QString::asprintf("scan-%03d.tif", i);
    }
    return names;
}

void writePages(const QString& folder)
{
    const QStringList names = pageNames();
    for (int i = 0; i < names.size(); ++i) {
        if (ImageKit::Save((folder + names[i]).toUtf8().constData(), scannedPage(i), FILE_TIF_G4, 1, 0) < 1) {
            fail("cannot write " + names[i]);
        }
    }
}

// The first kMarked pages get two markers each, in one transaction.
void markPages(const QString& folder)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    const WORD id = space->mfGetId();
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    const QStringList names = pageNames();
    for (int i = 0; i < kMarked; ++i) {
        QRVKDI_T_File record(id);
        record.mfSetFileName(CString::FromQString(names[i]).GetString());
        record.mfDoCreateOrLoadFileInfoSQL();
        MCObCollection markers;
        for (int32_t kind : {1, 2}) {
            auto* marker = new QRVKDI_T_Marker(id);
            marker->m_numKind = kind;
            markers.mfAdd(marker);
        }
        record.mfDoUpdateMarkersSQL(&markers, 1);
    }
    trans.mfCommitTrans();
}

// The processor time of the process so far, every thread counted, in milliseconds.
double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The threads the command turns pages on: one per core it may run on, at least 2.
int turnThreads()
{
    return std::max(2, QThread::idealThreadCount());
}

// The floor: every page decoded and G4-encoded again in memory on as many threads as the command
// turns pages on, each taking the next page; in milliseconds.
double decodeEncode(const QString& folder, int threads)
{
    const QStringList names = pageNames();
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> bytes = 0;
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < names.size(); i = next++) {
                struct_LEAD_Bitmap bitmap;
                QByteArray out;
                if (ImageKit::Load((folder + names[i]).toUtf8().constData(), bitmap, 0, nullptr) < 1 ||
                    ImageKit::SaveMemory(out, bitmap, FILE_TIF_G4, 1, 0) < 1) {
                    failed = true;
                    return;
                }
                bytes += out.size();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (failed || bytes == 0) {
        fail("a page could not be decoded or encoded");
    }
    return clock.nsecsElapsed() / 1e6;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        fail(program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString here = QCoreApplication::applicationDirPath() + "/";
    ImageKit::Startup();
    auto prompter = std::make_shared<YesPrompter>();
    Prompter::Install(prompter);

    QTemporaryDir tree;
    if (!tree.isValid()) {
        fail("no temporary folder");
    }
    const QDir root(tree.path());
    stageProgramTree(root, here, {"Env", "Default", "folder"}, {"QRVKOXIV.so", "QRVKOXLV.so", "QRVKOXFV.so"});
    MfSetProgramFolder(CString::FromQString(root.filePath("bin") + "/"));
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));

    const QString folder = root.filePath("folder") + "/";
    std::fprintf(stderr, "making %d A4 G4 pages...\n", kPages);
    writePages(folder);
    {
        QRVKEVIF settings;
        settings.mfSet(QRVKEVKey::AutoCreate, CString::FromQString(folder));
        settings.mfWrite(QRVKEVKey::AutoCreate, "FALSE");
    }

    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    QRVKMADocTemplate folders(
        106, [] { return std::make_unique<QRVKMADocument>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return new QRVKDINotifyOf<QRVKMAThumbnailView>(&document, parent);
        });
    CChildFrame* window = folders.OpenDocumentFile(CString::FromQString(folder), area);
    if (!window) {
        fail("the folder window did not open");
    }
    window->showMaximized();
    auto* view = dynamic_cast<QRVKMAThumbnailView*>(window->GetActiveView());
    if (!view || !view->mfGetFileCollection() || view->mfGetFileCollection()->mfGetEntry() != kPages) {
        fail("the folder window does not list every page");
    }
    QCoreApplication::processEvents();

    // One round of the command over every page, with the markers put back first (outside the time).
    int turns = 0;
    // Its wall and processor time in milliseconds.
    const auto rotate = [&] {
        markPages(folder);
        view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);
        const double cpu = processorMs();
        QElapsedTimer clock;
        clock.start();
        view->mfOnCmdMsg(QRVKMACmd::kRotateRight, QRVKMACmdTarget::Code::Command, nullptr);
        const std::pair<double, double> spent{clock.nsecsElapsed() / 1e6, processorMs() - cpu};
        ++turns;
        QCoreApplication::processEvents();
        return spent;
    };

    const QString loadBefore = loadAverage();
    decodeEncode(folder, turnThreads());
    rotate();
    Series floor, command, floorCpu, commandCpu;
    for (int round = 0; round < rounds; ++round) {
        const double cpu = processorMs();
        floor.ms.push_back(decodeEncode(folder, turnThreads()));
        floorCpu.ms.push_back(processorMs() - cpu);
        const auto [wall, processor] = rotate();
        command.ms.push_back(wall);
        commandCpu.ms.push_back(processor);
    }
    std::printf("%-64s %10s %10s\n", "100 A4 300-dpi G4 pages, 10 with markers", "best ms", "median ms");
    std::printf("%-64s %10.1f %10.1f\n",
                QString("image layer: decode + G4 encode of every page on %1 threads (floor)")
                    .arg(turnThreads())
                    .toUtf8()
                    .constData(),
                floor.best(), floor.median());
    std::printf("%-64s %10.1f %10.1f\n", "folder window: 90 (Right) on all, thumbnails made again",
                command.best(), command.median());
    std::printf("ratio of the medians: %.2f (goal: at most 1.5)\n", command.median() / floor.median());
    std::printf(
        "processor time of every thread, median ms: floor %.1f, command %.1f, ratio %.2f (%d cores)\n",
        floorCpu.median(), commandCpu.median(), commandCpu.median() / floorCpu.median(),
        QThread::idealThreadCount());
    std::printf("%d rounds; load average %s before, %s after\n", rounds, loadBefore.toLocal8Bit().constData(),
                loadAverage().toLocal8Bit().constData());

    // Every page turned as often as the command ran; the marked pages lost their markers, the others
    // never had any; one question per marked page and round.
    const QString expected =
        (turns % 2 == 0) ? "Image Width: 2480 Image Length: 3508" : "Image Width: 3508 Image Length: 2480";
    for (const QString& name : pageNames()) {
        if (!run("tiffinfo", {folder + name}).contains(expected)) {
            fail(name + " did not turn as often as the command ran");
        }
    }
    // Every thumbnail is of the turned file: its stored identity ends with the file's size.
    const QStringList thumbnails =
        run("sqlite3",
            {folder + QRVKDIDirSpace::kDatabaseFileName,
             "SELECT F.STR_FILENAME || ' ' || B.STR_ATTR FROM T_FILE F JOIN T_LINK L ON L.DBL_RID = "
             "F.DBL_ID AND L.NUM_RKIND = 5 AND L.NUM_LKIND = 4 JOIN T_BLOB B ON B.DBL_ID = L.DBL_LID "
             "AND B.NUM_KIND = 1"})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& name : pageNames()) {
        const QString size = QString::number(QFileInfo(folder + name).size());
        if (thumbnails
                .filter(QRegularExpression("^" + QRegularExpression::escape(name) + " .*," + size + "$"))
                .size() != 1) {
            fail(name + " has no thumbnail of its turned file");
        }
    }
    const QString markers =
        run("sqlite3", {folder + QRVKDIDirSpace::kDatabaseFileName, "SELECT COUNT(*) FROM T_MARKER"})
            .trimmed();
    if (markers != "0") {
        fail("markers left after the last round: " + markers);
    }
    if (prompter->asked != turns * kMarked) {
        fail(QString("%1 questions for %2 rounds").arg(prompter->asked.load()).arg(turns));
    }
    std::printf(
        "checked: every page turned %d times (tiffinfo) with a thumbnail of its turned file, no marker "
        "left (sqlite3), %d questions\n",
        turns, prompter->asked.load());
    window->close();
    return 0;
}
