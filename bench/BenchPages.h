// The A4 page at 300 dpi that the imaging benchmarks load: lines of text-like word blocks, and on the
// colour page a photo-like gradient area.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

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
