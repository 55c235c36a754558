// The A4 page at 300 dpi that the imaging benchmarks load: lines of text-like word blocks, and on the
// colour page a photo-like gradient area; and its files.
#pragma once

#include "platform/imagekit/ImageKit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

constexpr int kBenchPageWidth = 2480;
constexpr int kBenchPageHeight = 3508;

inline QImage MfBenchPage(bool colour)
{
    QImage page(kBenchPageWidth, kBenchPageHeight, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    QRandomGenerator rng(42);
    for (int y = 300; y < kBenchPageHeight - 300; y += 50) {
        int x = 250;
        while (x < kBenchPageWidth - 400) {
            const int w = 40 + static_cast<int>(rng.bounded(160));
            painter.fillRect(x, y, w, 28, Qt::black);
            x += w + 25;
        }
    }
    if (colour) {
        QLinearGradient gradient(0, 0, 1200, 900);
        gradient.setColorAt(0, QColor(200, 40, 30));
        gradient.setColorAt(1, QColor(30, 90, 220));
        painter.fillRect(600, 800, 1200, 900, gradient);
    }
    return page;
}

// The page at the depth (1, 8 or 24 bits), 300 dpi.
inline struct_LEAD_Bitmap MfBenchBitmap(int bits)
{
    struct_LEAD_Bitmap bitmap;
    bitmap.image = MfBenchPage(bits == 24);
    bitmap.BitsPerPixel = 24;
    bitmap.XResolution = 300;
    bitmap.YResolution = 300;
    ImageKit::ChangeBits(bitmap, bits);
    return bitmap;
}

// Writes the page at the depth (1, 8 or 24 bits, 300 dpi) in the toolkit format into the folder and
// returns its path; the benchmark cannot run without it, so a failure ends the program.
inline std::string MfSaveBenchPage(const QString& folder, const char* name, int bits, int format)
{
    const struct_LEAD_Bitmap bitmap = MfBenchBitmap(bits);
    const std::string path = (folder + "/" + name).toStdString();
    if (ImageKit::Save(path.c_str(), bitmap, format, 0, 25) != 1) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}
