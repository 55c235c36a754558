// A comment-word search as a user runs it, over 100 managed folders of 1,000 documents each (one in
// ten comments holds the word): from the search dialog's Search button to the search-result window
// filled with the 10,000 documents found (the records recorded, copied into the window and put into
// both item controls), against the same LIKE query through the raw SQLite C API over the same
// database files on as many threads, in the same run. Prints the ratio; the goal is at most 2.
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "bench/BenchSearchTree.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <cstdio>
#include <optional>

namespace {

using bench_search::kDocuments;
using bench_search::kFolders;
using bench_search::kHitsPerFolder;
using bench_search::tree;

void BM_RawSQLite(benchmark::State& state)
{
    size_t found = 0;
    for (auto _ : state) {
        const bench_search::ProcessorClock clock("BM_RawSQLite");
        found = bench_search::rawQueryOnWorkers(tree());
    }
    if (found != static_cast<size_t>(kFolders * kHitsPerFolder)) {
        state.SkipWithError("the raw query found the wrong number of documents");
    }
}

template <class W> W* control(QWidget* dialog, int id)
{
    return dialog->findChild<W*>(QString::number(id));
}

void BM_DialogToResultWindow(benchmark::State& state)
{
    bench_search::Tree& t = tree();
    MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), kFolders, 10);
    for (const WORD id : t.ids) {
        ids.mfAdd(id);
    }
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    const std::unique_ptr<QRVKMADocTemplate> windows = MfCreateSearchDocTemplate([&] { return &area; });
    int32_t shown = 0;
    for (auto _ : state) {
        QRVKMASearchDialog dialog;
        dialog.mfSetup(t.root.path().toUtf8().constData(), &ids);
        dialog.show();
        control<QCheckBox>(&dialog, QRVKMASearchDialog::IDC_USETAG)->setChecked(true);
        control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText("invoice");
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        std::optional<bench_search::ProcessorClock> clock(std::in_place, "BM_DialogToResultWindow");
        control<QAbstractButton>(&dialog, QRVKMASearchDialog::IDC_SEARCH)->click();
        if (dialog.result() != QDialog::Accepted || !MfOpenSearchResultWindow(dialog.mfGetSearchResults())) {
            state.SkipWithError("the search opened no window");
            break;
        }
        auto* frame = qobject_cast<CChildFrame*>(area.subWindowList().last());
        auto* view = frame ? dynamic_cast<QRVKMASearchView*>(frame->GetActiveView()) : nullptr;
        shown = view && view->mfGetFileCollection() ? view->mfGetFileCollection()->mfGetEntry() : 0;
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        clock.reset();

        if (view) {
            view->mfEndCreateThumbnailThreads();
        }
        frame->mfDestroyFrame();
        QApplication::processEvents();
    }
    if (shown != kFolders * kHitsPerFolder) {
        state.SkipWithError("the window shows the wrong number of documents");
    }
}

BENCHMARK(BM_RawSQLite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench_search::fastest);
BENCHMARK(BM_DialogToResultWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", bench_search::fastest);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The staged program tree: the item controls' plugins, the location folders and the templates.
    MfSetProgramFolder(QRVK_BENCH_BIN_DIR);
    QRVKEVIF::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    QRVKDIDirSpace::MfSetMasterPath(tree().root.path().toUtf8().constData());
    // A box would stop the run: none is expected, and none is shown.
    Prompter::Install(std::make_shared<ConsolePrompter>());
    benchmark::Initialize(&argc, argv);
    bench_search::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.m_seconds["BM_RawSQLite"];
    const double window = reporter.m_seconds["BM_DialogToResultWindow"];
    if (raw > 0 && window > 0) {
        std::printf("dialog's Search to result window filled / raw SQLite: %.3f (goal: at most 2)\n",
                    window / raw);
    }
    const double rawCpu = bench_search::leastProcessorSeconds()["BM_RawSQLite"];
    const double windowCpu = bench_search::leastProcessorSeconds()["BM_DialogToResultWindow"];
    if (rawCpu > 0 && windowCpu > 0) {
        std::printf(
            "processor time of every thread, least of the repetitions: dialog to result window %.1f ms, "
            "raw SQLite %.1f ms, ratio %.3f\n",
            windowCpu * 1e3, rawCpu * 1e3, windowCpu / rawCpu);
    }
    return 0;
}
