// Loading A4 pages at 300 dpi and fitting them into 128 x 128, as the thumbnail thread does, against
// one `vipsthumbnail -s 128` process over the same files of each kind (its start shared by all of
// them, as the thumbnail thread's own start is), in the same run. Prints pages per second of both
// and the ratio per kind of page and overall; then vipsthumbnail started once per page, whose start
// alone costs more than a page.
//
//   imaging_bench [--benchmark_min_time=...]
#include "bench/BenchPages.h"
#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The copies of each page both sides go through.
constexpr int kBatch = 32;

struct Page
{
    const char* kind;
    std::string path;
    // kBatch copies of the page, each a file of its own: what both sides go through.
    std::vector<std::string> copies;
};

std::vector<Page> g_pages;
// Seconds per page, by kind: ours and the peer's.
std::map<std::string, double> g_ours;
std::map<std::string, double> g_peer;
std::map<std::string, double> g_peerBatch;
QTemporaryDir* g_dir = nullptr;

// With --benchmark_repetitions, the best repetition counts.
void keepBest(std::map<std::string, double>& seconds, const char* kind, double value)
{
    const auto [at, added] = seconds.emplace(kind, value);
    if (!added && value < at->second) {
        at->second = value;
    }
}

void makeCorpus(const QString& folder)
{
    const struct
    {
        const char* kind;
        const char* name;
        int bits;
        int format;
    } kinds[] = {{"g4-tiff", "page-g4.tif", 1, FILE_TIF_G4},
                 {"grey-jpeg", "page-grey.jpg", 8, FILE_JPEG},
                 {"colour-jpeg", "page-colour.jpg", 24, FILE_JPEG}};
    for (const auto& k : kinds) {
        Page page{k.kind, MfSaveBenchPage(folder, k.name, k.bits, k.format), {}};
        const QString source = QString::fromStdString(page.path);
        for (int i = 0; i < kBatch; ++i) {
            const QString copy =
                QDir(folder).filePath(QString("copy%1-%2").arg(i).arg(QFileInfo(source).fileName()));
            QFile::copy(source, copy);
            page.copies.push_back(copy.toStdString());
        }
        g_pages.push_back(std::move(page));
    }
}

void BM_LoadAndFit(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    const auto start = std::chrono::steady_clock::now();
    size_t next = 0;
    for (auto _ : state) {
        QRVKIMImage image;
        image.mfDecompressForSide(page.copies[next++ % page.copies.size()].c_str(), 128, 1);
        image.mfResize(128, 1);
        benchmark::DoNotOptimize(image.m_Bitmap.image.constBits());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    keepBest(g_ours, page.kind, spent.count() / static_cast<double>(state.iterations()));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    const QString out = g_dir->filePath("vips-%s.jpg");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QProcess vips;
        vips.start("vipsthumbnail", {"-s", "128", "-o", out, QString::fromStdString(page.path)});
        if (!vips.waitForFinished(60000) || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    keepBest(g_peer, page.kind, spent.count() / static_cast<double>(state.iterations()));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One vipsthumbnail process over the kBatch copies of the page: its start-up shared by them all.
void BM_VipsthumbnailBatch(benchmark::State& state)
{
    const Page& page = g_pages[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.kind);
    QStringList args{"-s", "128", "-o", g_dir->filePath("batch-%s.jpg")};
    for (const std::string& copy : page.copies) {
        args << QString::fromStdString(copy);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QProcess vips;
        vips.start("vipsthumbnail", args);
        if (!vips.waitForFinished(120000) || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    keepBest(g_peerBatch, page.kind, spent.count() / static_cast<double>(state.iterations()) / kBatch);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoadAndFit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vipsthumbnail)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsthumbnailBatch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    makeCorpus(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-12s %14s %14s %10s %24s %10s\n", "page", "ours pages/s", "vips pages/s", "time ratio",
                "vips per-page run pages/s", "ratio");
    double ours = 0, peer = 0, batch = 0;
    const auto rate = [](double seconds) { return seconds > 0 ? 1 / seconds : 0.0; };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (const Page& page : g_pages) {
        ours += g_ours[page.kind];
        peer += g_peer[page.kind];
        batch += g_peerBatch[page.kind];
        std::printf("%-12s %14.1f %14.1f %10.2f %24.1f %10.2f\n", page.kind, rate(g_ours[page.kind]),
                    rate(g_peerBatch[page.kind]), ratio(g_ours[page.kind], g_peerBatch[page.kind]),
                    rate(g_peer[page.kind]), ratio(g_ours[page.kind], g_peer[page.kind]));
    }
    const double n = static_cast<double>(g_pages.size());
    std::printf("%-12s %14.1f %14.1f %10.2f %24.1f %10.2f\n", "overall", rate(ours / n), rate(batch / n),
                ratio(ours, batch), rate(peer / n), ratio(ours, peer));
    std::printf(
        "(ratio = our time / vipsthumbnail's time, below 1 is faster; \"vips\" is one vipsthumbnail process "
        "over %d copies of the page, its start shared by them; \"vips per-page run\" starts one process "
        "per page, its start of each included)\n",
        kBatch);
    return 0;
}
