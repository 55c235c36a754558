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
    uint16_t resolutionUnit = 2; // libtiff RESUNIT_* value
};

// The test pattern at a depth: Format_Mono (white first), Format_Grayscale8 or Format_RGB888.
QImage MfTestPattern(int width, int height, int bits);
// A picture with something to see, for views that show thumbnails: a sky, a sun and a field, in
// colours taken from hue (0 to 359), Format_RGB888.
QImage MfTestScenery(int width, int height, int hue);

// Writes every page into one TIFF file; returns false when libtiff fails.
bool MfWriteTestTiff(const QString& path, const std::vector<TiffPageLayout>& pages);

// The APP1 payload ("Exif\0\0" and the TIFF structure) holding DateTimeOriginal = date.
std::string MfExifBlock(const char* date);

// What an EXIF block made by libexif holds; fields left at 0 (or null) are not written.
struct ExifFields
{
    const char* date = nullptr; // DateTimeOriginal
    int orientation = 0;        // 1 to 8
    double xResolution = 0;     // written as a rational of thousandths
    double yResolution = 0;
    int resolutionUnit = 0; // 1 none, 2 inch, 3 centimetre
    bool bigEndian = false; // "MM" rather than "II"
};
std::string MfExifBlock(const ExifFields& fields);

struct JpegOptions
{
    int quality = 90;
    // The JFIF marker's density: unit 0 (no unit: an aspect ratio), 1 (inch) or 2 (centimetre);
    // -1 writes no JFIF marker at all.
    int jfifUnit = 1;
    int jfifX = 200;
    int jfifY = 200;
    std::string exif; // the APP1 payload, none when empty
    int restartRows = 0; // restart markers every that many rows of blocks
    bool progressive = false;
};

// Writes a JPEG of the image (grey or colour), with an EXIF block holding date when date is given.
bool MfWriteTestJpeg(const QString& path, const QImage& image, int quality, const char* date = nullptr,
                     int dpi = 200);
bool MfWriteTestJpeg(const QString& path, const QImage& image, const JpegOptions& options);
// The EXIF orientation of a JPEG file as libexif reads it; 0 when it has none.
int MfExifOrientationOfFile(const QString& path);

bool MfWriteTestPng(const QString& path, const QImage& image);
// A grey PNG written by libpng with a pHYs chunk of x and y per unit (1 metre, 0 none); without one
// when both are 0. (Qt's writer always adds one.)
bool MfWriteTestPngPhys(const QString& path, const QImage& grey, uint32_t x, uint32_t y, int unit);

// The output of a checker program (tiffinfo, tiffdump, ...); empty when it does not exit with 0.
QString MfRunChecker(const QString& program, const QStringList& args);
// The Python the install script puts on the machine, for checker scripts: a version manager's shim
// found first on the PATH would cost dozens of processes a call.
QString MfPython();
