// The PDF writer alone, for measuring beside img2pdf.
// Usage: pdf_bench_writer generate <folder> <colour JPEG pages> <G4 pages> [<colour dpi>]
//        pdf_bench_writer write <target> <quality factor> <source>...
//        pdf_bench_writer start (the program's start and exit alone)
// generate writes A4 pages as a scanner would send them: colour JPEG at 150 dpi (or the dpi given),
// 1-bit G4 TIFF at 300 dpi with lines of "words", each page different.
// write prints "writer <seconds>" on stdout: the writer's own time, from the call that makes the PDF
// to its return (the file and its folder synced), without the program's start and exit. A user
// making a PDF waits that long in a program already running; the rest is this program's start (its
// libraries, the Qt application) and exit.
//
// The application is a QApplication, as in the system: the writer shows its progress dialog, a
// widget, which a QCoreApplication (or none) cannot hold.
#include "imaging/QRVKIMPdf.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CException.h"

#include <QApplication>
#include <QPainter>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

void paintWords(QPainter& painter, int width, int height, int seed, int lineHeight)
{
    std::mt19937 random(static_cast<uint32_t>(seed));
    std::uniform_int_distribution<int> word(lineHeight, lineHeight * 6);
    for (int y = lineHeight * 3; y < height - lineHeight * 3; y += lineHeight * 2) {
        for (int x = lineHeight * 3; x < width - lineHeight * 9;) {
            const int w = word(random);
            painter.drawRect(x, y, w, lineHeight);
            x += w + lineHeight;
        }
    }
}

int generate(const QString& folder, int jpegPages, int g4Pages, int dpi)
{
    // An A4 page at dpi; at 150 dpi the page of the earlier runs, pixel for pixel.
    const int width = 1240 * dpi / 150;
    const int height = 1754 * dpi / 150;
    const int scale = dpi / 150 > 0 ? dpi / 150 : 1;
    for (int i = 0; i < jpegPages; ++i) {
        QImage page(width, height, QImage::Format_RGB888);
        page.fill(QColor(250, 248, 240));
        QPainter painter(&page);
        QLinearGradient band(0, 0, width, 400 * scale);
        band.setColorAt(0, QColor(30, 60, 160));
        band.setColorAt(1, QColor(200, 90, (40 + i * 4) % 256));
        painter.fillRect(0, 0, width, 400 * scale, band);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        paintWords(painter, width, height, i, 12 * scale);
        painter.end();
        if (dpi != 150) {
            // A photograph on the page (fine-grained colour that JPEG keeps at about 1 MB a page), as
            // the colour pages of a real document have.
            std::mt19937 random(static_cast<uint32_t>(i));
            for (int y = height / 3; y < height * 5 / 6; ++y) {
                uchar* line = page.scanLine(y);
                for (int x = width / 8; x < width * 7 / 8; ++x) {
                    const uint32_t r = random();
                    line[x * 3] = static_cast<uchar>(((x + y) & 0xFF) ^ (r & 0x3F));
                    line[x * 3 + 1] = static_cast<uchar>((y >> 3) ^ ((r >> 8) & 0x3F));
                    line[x * 3 + 2] = static_cast<uchar>((x >> 3) ^ ((r >> 16) & 0x3F));
                }
            }
        }
        page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        if (!page.save(folder + QString("/colour-%1.jpg").arg(i, 3, 10, QChar('0')), "JPEG", 85)) {
            return 1;
        }
    }
    for (int i = 0; i < g4Pages; ++i) {
        QImage grey(2480, 3508, QImage::Format_Grayscale8);
        grey.fill(255);
        QPainter painter(&grey);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        paintWords(painter, 2480, 3508, 1000 + i, 24);
        painter.end();
        struct_LEAD_Bitmap bitmap;
        bitmap.image = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        bitmap.BitsPerPixel = 1;
        bitmap.XResolution = 300;
        bitmap.YResolution = 300;
        const QByteArray path = (folder + QString("/scan-%1.tif").arg(i, 3, 10, QChar('0'))).toLocal8Bit();
        if (ImageKit::Save(path.constData(), bitmap, FILE_TIF_G4, 1, 0) < 1) {
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == "start" && argc == 2) {
        return 0;
    }
    if (mode == "generate" && (argc == 5 || argc == 6)) {
        return generate(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                        argc == 6 ? std::atoi(argv[5]) : 150);
    }
    if (mode == "write" && argc >= 5) {
        try {
            const auto start = std::chrono::steady_clock::now();
            QRVKIMPdf pdf;
            for (int i = 4; i < argc; ++i) {
                pdf.mfAddFile(argv[i]);
            }
            pdf.mfCreate(argv[2], std::atoi(argv[3]));
            std::printf("writer %.6f\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return 0;
        } catch (const CException&) {
            std::fprintf(stderr, "pdf_bench_writer: the PDF was not written\n");
            return 1;
        }
    }
    std::fprintf(stderr, "usage: %s generate <folder> <jpeg pages> <g4 pages> [<colour dpi>]\n"
                         "       %s write <target> <quality> <source>...\n"
                         "       %s start\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
