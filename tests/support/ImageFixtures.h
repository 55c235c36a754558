// Image files for tests, written with the libraries themselves (libtiff, libjpeg with a libexif
// block, Qt's PNG writer), so readers are checked against files they did not write.
//
// Every page is white with a black rectangle over its top-left quarter, so a probe at (1, 1) is
// black and one at (width - 2, height - 2) is white.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct TiffPageLayout
{
    int width = 64;
    int height = 48;
    int bits = 1;             // 1, 8 (grey) or 24
    uint16_t compression = 1; // libtiff COMPRESSION_* value
    int xdpi = 300;
    int ydpi = 300;
    bool tiled = false;
    bool minIsBlack = false; // 1-bit: 0 is black
};

// The test pattern at a depth: Format_Mono (white first), Format_Grayscale8 or Format_RGB888.
QImage MfTestPattern(int width, int height, int bits);

// Writes every page into one TIFF file; returns false when libtiff fails.
bool MfWriteTestTiff(const QString& path, const std::vector<TiffPageLayout>& pages);

// The APP1 payload ("Exif\0\0" and the TIFF structure) holding DateTimeOriginal = date.
std::string MfExifBlock(const char* date);

// Writes a JPEG of the image (grey or colour), with an EXIF block holding date when date is given.
bool MfWriteTestJpeg(const QString& path, const QImage& image, int quality, const char* date = nullptr,
                     int dpi = 200);

bool MfWriteTestPng(const QString& path, const QImage& image);

// The output of a checker program (tiffinfo, tiffdump, ...); empty when it does not exit with 0.
QString MfRunChecker(const QString& program, const QStringList& args);
