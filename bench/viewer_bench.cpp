// The document viewer showing page 1 of a 100-page PDF and of a 30-page G4 TIFF (A4, 300 dpi) in a
// window of 800 x 1000, offscreen, beside what does the same work bare in the same run: Poppler's Qt
// library in this process opening the document and rendering that page at the resolution the viewer
// chose (with the viewer's render hints), and the image layer decoding that page and resampling it
// to the size the viewer shows. Prints a table with the ratios; goal <= 1.5. The pdftoppm command on
// the same page is printed beside them: its process start and PNG writing are most of its time.
//
//   viewer_bench [--benchmark_min_time=...]
#include "COMDLL/mc/MCObCollection.h"
#include "bench/BenchPages.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "imaging/QRVKIMImage.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/QRVKDWPictureDlg.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/common/QRVKDWPdfView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <poppler-qt6.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 1000;
constexpr int kPdfPages = 100;
constexpr int kTiffPages = 30;

QString g_pdf;
QString g_blankPdf;
QString g_tiff;
double g_pdfDpi = 0;
CSize g_tiffShown;
std::unique_ptr<MCObCollection> g_tiffRecords;
QRVKDIDirSpacePtr g_space;
std::map<std::string, double> g_best;

void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font("DejaVu Sans");
    font.setPixelSize(42);
    painter.setFont(font);
    for (int page = 1; page <= kPdfPages; ++page) {
        if (page > 1) {
            writer.newPage();
        }
        const QRect area = painter.viewport();
        painter.drawText(area.adjusted(200, 200, -200, -200), Qt::AlignTop | Qt::TextWordWrap,
                         QString("Page %1. ").arg(page).repeated(300));
        painter.fillRect(QRect(300, 2400, 1200, 500), QColor(40, 90, 200));
    }
}

void writeTiff(const QString& path)
{
    const struct_LEAD_Bitmap bitmap = MfBenchBitmap(1);
    for (int page = 0; page < kTiffPages; ++page) {
        if (ImageKit::Save(path.toLocal8Bit().constData(), bitmap, FILE_TIF_G4, 0, 0,
                           page == 0 ? SAVEFILE_NEW : SAVEFILE_APPEND) != 1) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            std::exit(1);
        }
    }
}

void BM_ViewerShowsPdfPage1(benchmark::State& state)
{
    for (auto _ : state) {
        QRVKDWPdfView view;
        view.resize(kWidth, kHeight);
        view.show();
        if (!view.mfOpen(CString::FromQString(g_pdf))) {
            state.SkipWithError("the PDF does not open");
            return;
        }
        // grab() paints the page as the screen would get it, exposed or not.
        benchmark::DoNotOptimize(view.viewport()->grab());
        g_pdfDpi = view.mfGetDpi();
    }
}

// The bare peer: open the document and render its first page, as the viewer must to show it.
void BM_PopplerQtPage1(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(g_pdf);
        if (!document) {
            state.SkipWithError("Poppler does not open the PDF");
            return;
        }
        document->setRenderHint(Poppler::Document::Antialiasing, true);
        document->setRenderHint(Poppler::Document::TextAntialiasing, true);
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        benchmark::DoNotOptimize(page->renderToImage(g_pdfDpi, g_pdfDpi));
    }
}

void runPdftoppm(benchmark::State& state, const QString& pdf)
{
    const QString dpi = QString::number(g_pdfDpi, 'f', 6);
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess render;
        render.start("pdftoppm",
                     {"-r", dpi, "-f", "1", "-l", "1", "-png", "-singlefile", pdf, out.filePath("p")});
        if (!render.waitForFinished(60000) || render.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
    }
}

void BM_PdftoppmPage1(benchmark::State& state)
{
    runPdftoppm(state, g_pdf);
}

// pdftoppm's own start and PNG writing, on a blank page: what of its time is not rendering.
void BM_PdftoppmBlankPage(benchmark::State& state)
{
    runPdftoppm(state, g_blankPdf);
}

void BM_ViewerShowsTiffPage1(benchmark::State& state)
{
    for (auto _ : state) {
        QRVKDWPictureDlg dialog(nullptr);
        dialog.mfSetFile(static_cast<QRVKDI_T_File*>((*g_tiffRecords)[0]));
        dialog.mfCreate();
        dialog.resize(kWidth, kHeight);
        dialog.show();
        QWidget* control = dialog.mfGetPictureView()->GetWidget();
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        benchmark::DoNotOptimize((area ? area->viewport() : control)->grab());
    }
}

void BM_BareDecodeTiffPage1(benchmark::State& state)
{
    for (auto _ : state) {
        // At the page's stored depth: the resample makes a 1-bit page grey as it shrinks it, the
        // least work the image layer has for it.
        QRVKIMImage image;
        image.mfDecompressNoFullColor(g_tiff.toLocal8Bit().constData(), 1);
        image.mfResize(g_tiffShown, 1);
        benchmark::DoNotOptimize(image.m_Bitmap.image.constBits());
    }
}

class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto it = g_best.find(name);
            // The best repetition: the machine's other load only ever adds time.
            if (it == g_best.end() || seconds < it->second) {
                g_best[name] = seconds;
            }
        }
    }
};

BENCHMARK(BM_ViewerShowsPdfPage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PopplerQtPage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PdftoppmPage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PdftoppmBlankPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ViewerShowsTiffPage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_BareDecodeTiffPage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The staged program tree: the picture view control and the database templates.
    MfSetProgramFolder(QRVK_BENCH_PROGRAM_DIR);
    QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
    QRVKDIDirSpace::MfSetMasterPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));

    QTemporaryDir dir;
    g_pdf = dir.filePath("hundred.pdf");
    g_tiff = dir.filePath("thirty.tif");
    writePdf(g_pdf);
    g_blankPdf = dir.filePath("blank.pdf");
    {
        QPdfWriter blank(g_blankPdf);
        blank.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&blank);
    }
    writeTiff(g_tiff);
    g_tiffRecords = std::make_unique<MCObCollection>();
    QRVKDWDocumentLoader::MfLoadMembers(CString::FromQString(g_tiff), g_space, *g_tiffRecords);
    {
        // The size the viewer shows the page at, for the bare decode to resample to.
        QRVKDWPictureDlg dialog(nullptr);
        dialog.mfSetFile(static_cast<QRVKDI_T_File*>((*g_tiffRecords)[0]));
        dialog.mfCreate();
        dialog.resize(kWidth, kHeight);
        dialog.show();
        QCoreApplication::processEvents();
        IQRVKOXGV& view = *dialog.mfGetPictureView();
        const double zoom = view.GetZoom();
        g_tiffShown = CSize(int(kBenchPageWidth * zoom), int(kBenchPageHeight * zoom));
    }

    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double pdf = g_best["BM_ViewerShowsPdfPage1"] * 1000;
    const double popplerQt = g_best["BM_PopplerQtPage1"] * 1000;
    const double poppler = g_best["BM_PdftoppmPage1"] * 1000;
    const double blank = g_best["BM_PdftoppmBlankPage"] * 1000;
    const double tiff = g_best["BM_ViewerShowsTiffPage1"] * 1000;
    const double decode = g_best["BM_BareDecodeTiffPage1"] * 1000;
    std::printf("\n%-28s %12s %-34s %12s %8s\n", "page 1 shown by the viewer", "ms", "beside", "ms", "ratio");
    std::printf("%-28s %12.1f %-34s %12.1f %8.2f\n", "100-page PDF", pdf,
                QString("Poppler-Qt6 in-process at %1 dpi").arg(g_pdfDpi, 0, 'f', 1).toUtf8().constData(),
                popplerQt, popplerQt > 0 ? pdf / popplerQt : 0.0);
    std::printf("%-28s %12s %-34s %12.1f %8.2f\n", "", "",
                QString("pdftoppm at %1 dpi (start, PNG)").arg(g_pdfDpi, 0, 'f', 1).toUtf8().constData(),
                poppler, poppler > 0 ? pdf / poppler : 0.0);
    std::printf("%-28s %12s %-34s %12.1f %8.2f\n", "", "", "pdftoppm less its blank-page run",
                poppler - blank, poppler - blank > 0 ? pdf / (poppler - blank) : 0.0);
    std::printf(
        "%-28s %12.1f %-34s %12.1f %8.2f\n", "30-page G4 TIFF", tiff,
        QString("bare decode to %1 x %2").arg(g_tiffShown.cx).arg(g_tiffShown.cy).toUtf8().constData(),
        decode, decode > 0 ? tiff / decode : 0.0);
    std::printf("(best of 5 repetitions; window %d x %d, offscreen; goal: ratio <= 1.50)\n", kWidth, kHeight);
    g_tiffRecords.reset();
    g_space.reset();
    return 0;
}
