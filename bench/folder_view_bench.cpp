// Opening a folder window on a managed folder of many documents whose thumbnails are stored (as the
// thumbnail thread leaves them): the time from the open to the complete list (every record loaded
// and in both item controls, the window shown) and to the first painted screen, beside listing the
// same folder with `find -printf` in the same run. Rounds alternate between the two after one
// warm-up of each; prints the best and the median of each, the ratios of the medians (goals: first
// paint at most 2x the listing, the complete list at most 3x) and the load average before and after.
// Then the close of a window whose thumbnail thread is at work, from the close to the window gone.
//
//   folder_view_bench [documents, default 10000] [rounds, default 5]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (bench/folder-open-vs-find
// runs it on a virtual X server); needs the staged item controls and folder objects beside it.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchRounds.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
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
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench_rounds::fail;
using bench_rounds::loadAverage;
using bench_rounds::Series;
using bench_rounds::stageProgramTree;

// A page as a scanner leaves it, small enough that making thousands of thumbnails takes seconds.
void writePage(const QString& path, int width, int height)
{
    QImage page(width, height, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int y = height / 8; y < height - height / 8; y += height / 40) {
        painter.fillRect(width / 10, y, width * 7 / 10, height / 120 + 1, Qt::black);
    }
    painter.end();
    if (!page.save(path, "JPG", 75)) {
        fail("cannot write " + path);
    }
}

// documents pages "scan-NNNNN.jpg" with their records and thumbnails stored in one transaction.
void makeFolder(const QString& folder, int documents)
{
    writePage(folder + "scan-00001.jpg", 850, 1100);
    for (int i = 2; i <= documents; ++i) {
        QFile::copy(folder + "scan-00001.jpg", folder + QString::asprintf("scan-%05d.jpg", i));
    }
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    MCObCollection files;
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
    if (files.mfGetEntry() != documents) {
        fail(QString("the folder holds %1 documents, not %2").arg(files.mfGetEntry()).arg(documents));
    }
    QRVKCTCreateThumbnailThread maker(space->mfGetId(), 0, nullptr, 0);
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        CString errors;
        if (maker.mfDoCreateT_FileThumbnailSQL(static_cast<QRVKDI_T_File*>(it.mfGetObject()), errors, 0) !=
            0) {
            fail("no thumbnail: " + errors.ToQString());
        }
    }
    trans.mfCommitTrans();
}

// The milliseconds of listing the folder's names, sizes and dates with find.
double findListing(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start("find", {folder, "-maxdepth", "1", "-type", "f", "-printf", "%f %s %T@\n"});
    if (!find.waitForFinished(120000) || find.exitCode() != 0) {
        fail("find failed");
    }
    return clock.nsecsElapsed() / 1e6;
}

// A folder view that notes when it first painted a thumbnail.
class TimedView : public QRVKMAThumbnailView
{
public:
    using QRVKMAThumbnailView::QRVKMAThumbnailView;
    void OnDrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                    double id2, int32_t showImage) override
    {
        QRVKMAThumbnailView::OnDrawItem(dc, left, top, right, bottom, id1, id2, showImage);
        if (firstPaintNs < 0 && clock) {
            firstPaintNs = clock->nsecsElapsed();
        }
    }
    // On the thumbnail thread: counts the thumbnails the thread announced.
    void mfOnNotifyCreateBackgroundThumbnail(double senderId, DWORD threadId, WORD dirSpace,
                                             double fileKey) override
    {
        QRVKMAThumbnailView::mfOnNotifyCreateBackgroundThumbnail(senderId, threadId, dirSpace, fileKey);
        ++thumbnailsMade;
    }
    static inline qint64 firstPaintNs = -1;
    static inline const QElapsedTimer* clock = nullptr;
    static inline std::atomic<int> thumbnailsMade = 0;
};

void closeWindow(CChildFrame* window)
{
    QPointer<CChildFrame> frame = window;
    frame->close();
    QElapsedTimer wait;
    wait.start();
    while (frame && wait.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (frame) {
        fail("the window did not close");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString here = QCoreApplication::applicationDirPath() + "/";

    QTemporaryDir tree;
    if (!tree.isValid()) {
        fail("no temporary folder");
    }
    const QDir root(tree.path());
    stageProgramTree(root, here, {"Env", "Default", "folder", "busy"},
                     {"QRVKOXIV.so", "QRVKOXLV.so", "QRVKOXFV.so"});
    MfSetProgramFolder(CString::FromQString(root.filePath("bin") + "/"));
    QRVKEVIF::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(root.filePath("Template")));

    const QString folder = root.filePath("folder") + "/";
    std::fprintf(stderr, "making %d documents with their thumbnails...\n", documents);
    makeFolder(folder, documents);
    {
        // The thumbnails are there: the window's own thread would find nothing to do.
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
            return new QRVKDINotifyOf<TimedView>(&document, parent);
        });
    // One round: the complete list and the first paint in milliseconds.
    const auto open = [&](double& listed, double& painted) {
        QElapsedTimer clock;
        TimedView::clock = &clock;
        TimedView::firstPaintNs = -1;
        clock.start();
        CChildFrame* window = folders.OpenDocumentFile(CString::FromQString(folder), area);
        if (!window) {
            fail("the folder window did not open");
        }
        window->showMaximized();
        listed = clock.nsecsElapsed() / 1e6;
        const auto* view = dynamic_cast<QRVKMAThumbnailView*>(window->GetActiveView());
        if (!view || !view->mfGetFileCollection() || view->mfGetFileCollection()->mfGetEntry() != documents) {
            fail("the folder window does not list every document");
        }
        while (TimedView::firstPaintNs < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 600000) {
                fail("nothing was painted");
            }
        }
        painted = TimedView::firstPaintNs / 1e6;
        TimedView::clock = nullptr;
        closeWindow(window);
    };

    const QString loadBefore = loadAverage();
    double listed = 0;
    double painted = 0;
    findListing(folder);
    open(listed, painted);
    Series find, complete, firstPaint;
    for (int round = 0; round < rounds; ++round) {
        find.ms.push_back(findListing(folder));
        open(listed, painted);
        complete.ms.push_back(listed);
        firstPaint.ms.push_back(painted);
    }
    std::printf("%-52s %10s %10s\n",
                QString("folder of %1 documents").arg(documents).toLocal8Bit().constData(), "best ms",
                "median ms");
    std::printf("%-52s %10.1f %10.1f\n", "find -printf (names, sizes, dates)", find.best(), find.median());
    std::printf("%-52s %10.1f %10.1f\n", "folder window: complete list in both controls", complete.best(),
                complete.median());
    std::printf("%-52s %10.1f %10.1f\n", "folder window: first painted screen", firstPaint.best(),
                firstPaint.median());
    std::printf(
        "ratios of the medians: first paint %.2f (goal: at most 2), complete list %.2f (goal: at most 3)\n",
        firstPaint.median() / find.median(), complete.median() / find.median());
    std::printf("%d rounds; load average %s before, %s after\n", rounds, loadBefore.toLocal8Bit().constData(),
                loadAverage().toLocal8Bit().constData());

    // The close of a window whose thread is at work on full-size pages.
    const QString busy = root.filePath("busy") + "/";
    writePage(busy + "page-001.jpg", 2480, 3508);
    for (int i = 2; i <= 300; ++i) {
        QFile::copy(busy + "page-001.jpg", busy + QString::asprintf("page-%03d.jpg", i));
    }
    // A round opens the folder without thumbnails, lets the thread make its first one, then either
    // asks the view to stop its threads and times their end, or closes the window as a user does
    // (the frame asks again each second while the view is busy) and times its going.
    const auto busyWindow = [&]() -> CChildFrame* {
        QFile::remove(busy + QRVKDIDirSpace::kDatabaseFileName);
        TimedView::thumbnailsMade = 0;
        CChildFrame* window = folders.OpenDocumentFile(CString::FromQString(busy), area);
        if (!window) {
            fail("the busy window did not open");
        }
        // At work: the thread has announced its first thumbnail, and 299 pages are still to come.
        QElapsedTimer settle;
        settle.start();
        while (TimedView::thumbnailsMade == 0 && settle.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return window;
    };
    Series stops, closes;
    for (int round = 0; round < rounds; ++round) {
        CChildFrame* window = busyWindow();
        auto* view = dynamic_cast<QRVKMAThumbnailView*>(window->GetActiveView());
        QElapsedTimer clock;
        clock.start();
        if (view->mfIsReadyToClose()) {
            fail("the thread was not at work");
        }
        while (!view->mfIsReadyToClose()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        stops.ms.push_back(clock.nsecsElapsed() / 1e6);
        closeWindow(window);

        window = busyWindow();
        clock.start();
        closeWindow(window);
        closes.ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%-52s %10.1f %10.1f\n", "thread at work (300 pages): stop request to its end", stops.best(),
                stops.median());
    std::printf("%-52s %10.1f %10.1f\n", "thread at work (300 pages): window close to gone", closes.best(),
                closes.median());
    return 0;
}
