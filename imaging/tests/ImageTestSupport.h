// Helpers shared by the image library's tests.
#pragma once

#include "tests/support/ImageFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <vector>

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file made by a test; false when it cannot be written whole.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline bool isBlack(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 64;
}

inline bool isWhite(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 192;
}

inline QByteArray local(const QString& path)
{
    return path.toLocal8Bit();
}

// The entropy-coded bytes of a JPEG from a little after its scan header to a little before its end
// replaced by noise (seeded, so every run damages it alike).
inline QByteArray withDamagedScan(QByteArray jpeg)
{
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    uint32_t seed = 7;
    for (qsizetype i = scan + 40; i < jpeg.size() - 40; i += 3) {
        seed = seed * 1103515245u + 12345u;
        jpeg[i] = static_cast<char>(seed >> 24);
    }
    return jpeg;
}

// One line of `pdfimages -list` per image: page, width, height, colour, components, bits, encoding.
struct ListedImage
{
    int page = 0;
    int width = 0;
    int height = 0;
    QString colour;
    int bits = 0;
    QString encoding;
};

inline std::vector<ListedImage> listImages(const QString& pdf)
{
    const QString report = MfRunChecker("pdfimages", {"-list", pdf});
    std::vector<ListedImage> images;
    const QRegularExpression line(
        "^\\s*(\\d+)\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)\\s+(\\w+)\\s+\\d+\\s+(\\d+)\\s+(\\w+)",
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        images.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4),
                          m.captured(5).toInt(), m.captured(6)});
    }
    return images;
}

// "W x H" of every page in points, from pdfinfo.
inline QStringList pageSizes(const QString& pdf, int pages)
{
    const QString report = MfRunChecker("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf});
    QStringList sizes;
    const QRegularExpression line("^Page\\s+\\d+ size:\\s+([\\d.]+ x [\\d.]+) pts",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(report); it.hasNext();) {
        sizes << it.next().captured(1);
    }
    return sizes;
}

inline int pageCount(const QString& pdf)
{
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(MfRunChecker("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline bool qpdfCheckIsClean(const QString& pdf)
{
    return MfRunChecker("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors");
}

// The page rendered at 72 dpi, one pixel per point.
inline QImage rendered(const QString& pdf, int page, const QString& folder)
{
    const QString prefix = folder + "/render";
    MfRunChecker("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r", "72",
                              "-singlefile", "-png", pdf, prefix});
    return QImage(prefix + ".png");
}

// The JPEG quality choices of the dialogs, in the tree's system file: BEST=2, GOOD=20, SMALL=80.
inline void writeJpegQualities(const QString& programFolder)
{
    QFile system(programFolder + "system.ini");
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[JpegCompressions]\nBEST=2\nGOOD=20\nSMALL=80\n");
}
