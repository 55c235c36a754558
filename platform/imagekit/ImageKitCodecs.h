// The format codecs behind ImageKit. Each reads from and writes to memory; every decoder checks the
// header's sizes with SizeAllowed before it allocates. Bitmaps come out at their stored depth.
#pragma once

#include "platform/imagekit/struct_LEAD_Bitmap.h"
#include "platform/imagekit/struct_file_information.h"
#include "platform/mfc/CRect.h"

#include <QByteArray>

#include <cstdint>

class ImageKitCodecs
{
public:
    enum class Kind
    {
        Unknown,
        Tiff,
        Jpeg,
        Png,
        Bmp
    };
    static Kind Sniff(const QByteArray& data);
    static bool SizeAllowed(int64_t width, int64_t height);

    static int32_t TiffInfo(const QByteArray& data, struct_file_information& info, bool countPages);
    static int32_t TiffDecode(const QByteArray& data, int32_t page, struct_LEAD_Bitmap& out);
    // Writes the bitmap as a new file into file, or appends it as one more page of the TIFF in file.
    static int32_t TiffEncode(QByteArray& file, const struct_LEAD_Bitmap& bitmap, int32_t format, bool append,
                              int32_t pageIndex, int32_t pageCount);
    static void TiffQuiet();
    // The picture as indices into a 16-entry colour table, each pixel the entry nearest to it:
    // sixteen greys for a grey picture, else the sixteen standard colours.
    static QImage SixteenColours(const struct_LEAD_Bitmap& bitmap);

    static int32_t JpegInfo(const QByteArray& data, struct_file_information& info);
    // atLeast: the smallest size wanted; the decoder scales by 1/2, 1/4 or 1/8 while both edges stay
    // at least that large. (0, 0) decodes in full.
    static int32_t JpegDecode(const QByteArray& data, struct_LEAD_Bitmap& out, CSize atLeast);
    static int32_t JpegEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap, int32_t quality);
    // SUCCESS when a decode at 1/8 size reads every scan and the markers up to the end of the image
    // without a report of damaged data; ERROR_FILE_READ otherwise. The data of the common form is
    // walked code by code rather than decoded (JpegScanWalk.h), with the same answer.
    static int32_t JpegCheckWhole(const QByteArray& data);
    // The same check, always by the decode at 1/8 size.
    static int32_t JpegCheckWholeByDecoding(const QByteArray& data);

    static int32_t PngInfo(const QByteArray& data, struct_file_information& info);
    static int32_t PngDecode(const QByteArray& data, struct_LEAD_Bitmap& out);
    static int32_t PngEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap);

    static int32_t BmpInfo(const QByteArray& data, struct_file_information& info);
    static int32_t BmpDecode(const QByteArray& data, struct_LEAD_Bitmap& out);
    static int32_t BmpEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap);
};
