// Recognition of one page through the engine as the main program drives it (the library loaded from
// the program folder, the page decoded by the image layer and handed over as a bitmap), for
// bench/ocr-vs-tesseract, which runs the tesseract command on the same page in the same run.
//   ocr_bench_reader page <file.png>          writes a 300-dpi A4 page of printed text
//   ocr_bench_reader read <file.png> <out>    recognises it into the text file out
#include "imaging/QRVKIMImage.h"
#include "mainapp/filing/QRVKMARecognition.h"
#include "mainapp/services/QRVKMAOcrEngine.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// An A4 invoice at 300 dpi: a heading and rows of items in 11-point type.
bool writePage(const char* path)
{
    constexpr int kDpi = 300;
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(255);
    page.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254 + 0.5));
    QPainter painter(&page);
    QFont heading("DejaVu Sans");
    heading.setPixelSize(24 * kDpi / 72);
    painter.setFont(heading);
    painter.drawText(200, 350, "INVOICE 2024-0117");
    QFont body("DejaVu Serif");
    body.setPixelSize(11 * kDpi / 72);
    painter.setFont(body);
    const char* items[] = {"Archive boxes, acid free", "Scanner maintenance",
                           "Label printer ribbons",    "Document storage, monthly",
                           "Delivery to the office",   "Binding of annual reports"};
    int y = 600;
    for (int row = 0; row < 36; ++row) {
        const QString line = QString("%1  %2  quantity %3  price %4.%5 EUR")
                                 .arg(row + 1, 2)
                                 .arg(items[row % 6])
                                 .arg(row % 7 + 1)
                                 .arg(12 + row * 3)
                                 .arg(row * 7 % 100, 2, 10, QChar('0'));
        painter.drawText(200, y, line);
        y += 11 * kDpi / 72 * 2;
    }
    painter.end();
    return page.save(path, "PNG");
}

int readPage(const char* path, const char* out)
{
    // The engine's own time, as a running main program spends it: from loading the engine to the
    // text written and the engine closed (this program's start and exit are not part of it).
    const auto start = std::chrono::steady_clock::now();
    auto engine = QRVKMAOcrEngine::MfGetOCREngine(nullptr, 1);
    if (!engine) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    if (!MfRecognizeImageFile(engine.get(), path, out, 0)) {
        std::fprintf(stderr, "%s\n", engine->mfGetErrorString().GetString());
        return 1;
    }
    engine->mfTerminate();
    QRVKMAOcrEngine::MfIOCRClose();
    std::printf("engine %.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 3 && std::strcmp(argv[1], "page") == 0) {
        return writePage(argv[2]) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
        return readPage(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: %s page <file.png> | read <file.png> <out.txt>\n", argv[0]);
    return 2;
}
