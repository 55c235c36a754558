// The picture view on A4 pages at 300 dpi (a G4 TIFF and a colour JPEG), offscreen: opening a file
// and showing its first page fitted to the window, beside the image layer's bare decode of the same
// page to the same size in the same run; and scrolling a line at a time at 100 %, in frames per
// second and in rows repainted per step. Prints a table with the ratios.
//
//   picture_view_bench [--benchmark_min_time=...]
#include "bench/BenchPages.h"
#include "controls/QRVKOXGV/CQRVKOXGVImageView.h"
#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 1000;

struct Page
{
    const char* kind;
    std::string path;
};

std::vector<Page> g_pages;
std::map<std::string, double> g_shown;     // seconds per page opened and shown
std::map<std::string, double> g_decode;    // seconds per bare decode to the shown size
std::map<std::string, double> g_frame;     // seconds per scroll step
std::map<std::string, double> g_rows;      // rows repainted per scroll step

void makeCorpus(const QString& folder)
{
    const struct
    {
        const char* kind;
        const char* name;
        int bits;
        int format;
    } kinds[] = {{"g4-tiff", "page-g4.tif", 1, FILE_TIF_G4}, {"colour-jpeg", "page-colour.jpg", 24, FILE_JPEG}};
    for (const auto& k : kinds) {
        g_pages.push_back({k.kind, MfSaveBenchPage(folder, k.name, k.bits, k.format)});
    }
}

// Counts the rows of every paint of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    long long rows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                rows += r.height() * static_cast<long long>(r.width()) / kClientWidth;
            }
        }
        return false;
    }
};

// A view of the client size, shown (offscreen) with its pending paints done.
void showView(CQRVKOXGVImageView& view)
{
    view.resize(kClientWidth, kClientHeight);
    view.show();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        const QSize client = view.viewport()->size();
        view.resize(view.width() + kClientWidth - client.width(), view.height() + kClientHeight - client.height());
    }
    QCoreApplication::processEvents();
}

// The size a page is shown at when fitted into the client: what the bare decode resamples to.
CSize fittedSize(const Page& page)
{
    CQRVKOXGVImageView view;
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    view.SetFileName(CString(page.path.c_str()));
    showView(view);
    return view.mfGetZoomImageSize();
}

void BM_OpenAndShowFitted(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    CQRVKOXGVImageView view;
    view.SetZoomFit(QRVKOXGV_FIT_PAGE);
    showView(view);
    for (auto _ : state) {
        view.SetFileName(CString(page.path.c_str()));
        view.viewport()->repaint();
        benchmark::DoNotOptimize(view.mfGetZoomImageObject());
        state.PauseTiming();
        view.SetFileName(CString());
        state.ResumeTiming();
    }
}

void BM_BareDecodeToFittedSize(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    const CSize size = fittedSize(page);
    for (auto _ : state) {
        // At the page's stored depth: the resample makes a 1-bit page grey as it shrinks it, the
        // least work the image layer has for it.
        QRVKIMImage image;
        image.mfDecompressNoFullColor(page.path.c_str(), 1);
        image.mfResize(size, 1);
        benchmark::DoNotOptimize(image.m_Bitmap.image.constBits());
    }
}

void BM_ScrollLinesAtFullSize(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    CQRVKOXGVImageView view;
    view.SetFileName(CString(page.path.c_str()));
    showView(view);
    QScrollBar* bar = view.verticalScrollBar();
    const PaintCounter counter(view.viewport());
    long long steps = 0;
    bool down = true;
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) {
            down = false;
        } else if (bar->value() == bar->minimum()) {
            down = true;
        }
        bar->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        QCoreApplication::processEvents();
        ++steps;
    }
    g_rows[page.kind] = steps > 0 ? static_cast<double>(counter.rows) / static_cast<double>(steps) : 0;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows/step"] = g_rows[page.kind];
}

// Collects each benchmark's mean real time per iteration for the summary.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The best of the repetitions: the machine's other load only ever adds time.
        const auto best = [](std::map<std::string, double>& into, const std::string& kind, double seconds) {
            const auto it = into.find(kind);
            if (it == into.end() || seconds < it->second) {
                into[kind] = seconds;
            }
        };
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            const std::string name = run.benchmark_name();
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const std::string kind = run.report_label;
            if (name.rfind("BM_OpenAndShowFitted", 0) == 0) {
                best(g_shown, kind, seconds);
            } else if (name.rfind("BM_BareDecodeToFittedSize", 0) == 0) {
                best(g_decode, kind, seconds);
            } else if (name.rfind("BM_ScrollLinesAtFullSize", 0) == 0) {
                best(g_frame, kind, seconds);
            }
        }
    }
};

BENCHMARK(BM_OpenAndShowFitted)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_BareDecodeToFittedSize)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ScrollLinesAtFullSize)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    makeCorpus(dir.path());
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-12s %14s %16s %10s %12s %14s\n", "page", "shown ms/page", "bare decode ms", "ratio",
                "scroll fps", "rows per step");
    for (const Page& page : g_pages) {
        const double shown = g_shown[page.kind] * 1000;
        const double decode = g_decode[page.kind] * 1000;
        std::printf("%-12s %14.1f %16.1f %10.2f %12.1f %14.1f\n", page.kind, shown, decode,
                    decode > 0 ? shown / decode : 0.0, (g_frame[page.kind] > 0 ? 1 / g_frame[page.kind] : 0.0), g_rows[page.kind]);
    }
    std::printf("(best of 5 repetitions each; ratio = time to open and show the first page fitted into %d x %d / the image layer's "
                "decode of that page resampled to the same size; goal <= 1.30. A line scroll moves 10 "
                "rows: rows per step near 10 means only the exposed band is repainted.)\n",
                kClientWidth, kClientHeight);
    return 0;
}
