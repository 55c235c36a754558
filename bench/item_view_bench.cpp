// The thumbnail view with 100,000 items, offscreen, scrolled a row at a time, beside Qt's own
// QListView in icon mode showing the same 100,000 ready thumbnails in cells of the same size, in the
// same run: frames per second of each, and how many pictures each scroll step asked for (DrawItem
// events of the thumbnail view, decoration requests of the list's model). Prints a table with the
// ratio; the goal is at least QListView's frames per second, with a step asking only for what it
// exposes (one row of cells). After each step both views paint the region they marked dirty, as the
// next frame would, nothing more.
//
//   item_view_bench [--benchmark_min_time=...]
#include "controls/QRVKOXIV/CQRVKOXIVImageView.h"
#include "platform/mfc/CDC.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr int kThumbnail = 120;
constexpr int kPool = 256;

// The ready thumbnails: a pool of distinct small pictures the items take in turn, as a thumbnail
// cache hands them out; both views paint the same pool.
std::vector<QImage> g_thumbnails;
std::vector<QPixmap> g_pixmaps;

void makeThumbnails()
{
    for (int i = 0; i < kPool; ++i) {
        QImage image(kThumbnail, kThumbnail, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
        QPainter painter(&image);
        painter.setPen(Qt::black);
        for (int y = 12; y < kThumbnail - 12; y += 8) {
            painter.drawLine(10, y, 10 + (y * (i + 3)) % (kThumbnail - 20), y);
        }
        painter.end();
        g_thumbnails.push_back(image);
        g_pixmaps.push_back(QPixmap::fromImage(image));
    }
}

class BenchHost : public IQRVKOXIVEvents
{
public:
    void GetItemName(int32_t, double id2, int32_t, Variant& retval) override
    {
        retval = Variant::FromBstr(CString::Formatted("Scan %06.f.tif", id2));
    }
    void DrawItem(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, double id2, int32_t) override
    {
        ++draws;
        dc->GetPainter()->drawImage(QRect(l, t, r - l, b - t),
                                    g_thumbnails[static_cast<size_t>(id2) % g_thumbnails.size()]);
    }
    long draws = 0;
};

class ThumbnailModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kItems; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole) {
            return QStringLiteral("Scan %1.tif").arg(index.row(), 6, 10, QLatin1Char('0'));
        }
        if (role == Qt::DecorationRole) {
            ++decorations;
            return g_pixmaps[static_cast<size_t>(index.row()) % g_pixmaps.size()];
        }
        return QVariant();
    }
    mutable long decorations = 0;
};

// Paints what the last step left to paint, as the window system's next frame would: the region the
// widget marked dirty, not the whole of it. Both views are painted so.
void paintDirty(QWidget& widget)
{
    QCoreApplication::sendPostedEvents(widget.window(), QEvent::UpdateRequest);
}

double g_ourFps = 0;
double g_listFps = 0;
double g_ourDraws = 0;
double g_listDraws = 0;
int g_columns = 0;

void BM_ThumbnailViewScroll(benchmark::State& state)
{
    BenchHost host;
    CQRVKOXIVImageView view;
    view.SetEventSink(&host);
    view.SetBorderStyle(0);
    view.SetShowIcon(VARIANT_FALSE);
    for (int i = 0; i < kItems; ++i) {
        view.AddItem(1, i, 1, 1);
    }
    view.resize(kClientWidth + view.verticalScrollBar()->sizeHint().width(), kClientHeight);
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    g_columns = view.mfGetClientSize().cx / view.mfGetCellWidth();
    long steps = 0;
    host.draws = 0;
    for (auto _ : state) {
        if (view.mfGetScrollPos(1) >= view.mfGetVertScrollLimit()) {
            state.PauseTiming();
            view.mfOnVScroll(SB_TOP, 0);
            view.viewport()->repaint();
            host.draws = 0;
            steps = 0;
            state.ResumeTiming();
        }
        view.mfOnVScroll(SB_LINEDOWN, 0);
        paintDirty(view);
        ++steps;
    }
    g_ourDraws = steps > 0 ? static_cast<double>(host.draws) / static_cast<double>(steps) : 0;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws/step"] = g_ourDraws;
}

void BM_QListViewIconModeScroll(benchmark::State& state)
{
    ThumbnailModel model;
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Adjust);
    list.setUniformItemSizes(true);
    list.setIconSize(QSize(kThumbnail, kThumbnail));
    // The thumbnail view's default cell: 154 x 186 with an 8-pixel text line.
    list.setGridSize(QSize(154, 190));
    list.setModel(&model);
    list.resize(kClientWidth + list.verticalScrollBar()->sizeHint().width(), kClientHeight);
    list.show();
    QCoreApplication::processEvents();
    list.viewport()->repaint();
    QScrollBar* bar = list.verticalScrollBar();
    long steps = 0;
    model.decorations = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            list.viewport()->repaint();
            model.decorations = 0;
            steps = 0;
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + 190);
        paintDirty(list);
        ++steps;
    }
    g_listDraws = steps > 0 ? static_cast<double>(model.decorations) / static_cast<double>(steps) : 0;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["decorations/step"] = g_listDraws;
}

class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double seconds =
                run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0;
            const double fps = seconds > 0 ? 1 / seconds : 0;
            // The best repetition: the machine's other load only ever takes frames away.
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            if (run.benchmark_name().rfind("BM_ThumbnailViewScroll", 0) == 0) {
                g_ourFps = std::max(g_ourFps, fps);
            } else if (run.benchmark_name().rfind("BM_QListViewIconModeScroll", 0) == 0) {
                g_listFps = std::max(g_listFps, fps);
            }
        }
    }
};

BENCHMARK(BM_ThumbnailViewScroll)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_QListViewIconModeScroll)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    makeThumbnails();
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-24s %12s %18s\n", "100,000 items", "scroll fps", "pictures per step");
    std::printf("%-24s %12.1f %18.1f\n", "thumbnail view", g_ourFps, g_ourDraws);
    std::printf("%-24s %12.1f %18.1f\n", "QListView icon mode", g_listFps, g_listDraws);
    std::printf("(best of 5 repetitions; ratio thumbnail view / QListView = %.2f, goal >= 1.00; both paint "
                "the dirty region after each step; a step scrolls one row of %d cells "
                "in an %d x %d client area: pictures per step near %d means only the exposed row is "
                "drawn)\n",
                g_listFps > 0 ? g_ourFps / g_listFps : 0.0, g_columns, kClientWidth, kClientHeight,
                g_columns);
    return 0;
}
