/*
 * Draws test pages with QPainter, cuts the file header off a BMP written in memory, and splits
 * text at white space; the functions share no state.
 */
#include "tests/support/TextPages.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

QImage MfTextPage(const QStringList& lines, int width, int height, int dpi)
{
    // 14-point type at the page's resolution.
    const int pixels = static_cast<int>(std::lround(14.0 * dpi / 72.0));
    const int lineHeight = pixels * 2;
    // At 300 dpi pixels is 58 and lineHeight 116, so three lines give a height of 580.
    if (height <= 0) {
        height = lineHeight * (static_cast<int>(lines.size()) + 2);
    }
    QImage page(width, height, QImage::Format_Grayscale8);
    page.fill(255);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&page);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes y as the baseline, so starting at 0 would put the first line above the page.
    int y = lineHeight * 3 / 2;
    for (const QString& line : lines) {
        painter.drawText(pixels * 2, y, line);
        y += lineHeight;
    }
    return page;
}

QByteArray MfPackedDib(const QImage& image)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    // A failed save leaves bmp empty, and the result is then empty too.
    return bmp.size() > 14 ? bmp.mid(14) : QByteArray();
}

QStringList MfWordsOf(const QString& text)
{
    return text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}
