// The imaging toolkit: file information, decoding, encoding and processing of bitmaps over libtiff,
// libjpeg, libpng, libexif and Qt (BMP). Every operation returns a toolkit result: 1 or more is
// success, a negative number the failure code (ImageKitCodes.h). Nothing here throws.
//
// Files come from anywhere: every header size is checked before anything is allocated, and files
// are written to a temporary file beside the target that is synced and renamed over it, so a failed
// write leaves the old file as it was.
#pragma once

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/imagekit/ImagePageList.h"
#include "platform/imagekit/struct_LEAD_Bitmap.h"
#include "platform/imagekit/struct_file_information.h"
#include "platform/mfc/CRect.h"

#include <QByteArray>

class CDC;

class ImageKit
{
public:
    // The one-time setting of a process: libtiff reports through results, not on stderr.
    static void Startup();

    static int32_t FileInfo(const char* path, struct_file_information& info, bool countPages);
    // As above; read receives the bytes read on the way (a JPEG's first bytes, which hold its whole
    // header when the result is SUCCESS, or the whole file), so that a caller who needs them reads
    // them once.
    static int32_t FileInfo(const char* path, struct_file_information& info, bool countPages, QByteArray& read);
    static int32_t FileInfoMemory(const QByteArray& data, struct_file_information& info, bool countPages);
    // Decodes page (from 0) at bits 24 (widened) or 0 (as stored). info, when given, is filled too.
    static int32_t Load(const char* path, struct_LEAD_Bitmap& out, int32_t bits,
                        struct_file_information* info, int32_t page = 0);
    static int32_t LoadMemory(const QByteArray& data, struct_LEAD_Bitmap& out, int32_t bits,
                              struct_file_information* info, int32_t page = 0);
    // The first page at its stored depth, decoded at a reduced size no smaller than atLeast where
    // the format allows it (JPEG DCT scaling); other formats decode in full.
    static int32_t LoadReduced(const char* path, struct_LEAD_Bitmap& out, CSize atLeast,
                               struct_file_information* info);
    static int32_t LoadReducedMemory(const QByteArray& data, struct_LEAD_Bitmap& out, CSize atLeast);
    static int32_t LoadPageList(const char* path, ImagePageList& out, int32_t bits,
                                struct_file_information* info);
    // The capture date of a JPEG's EXIF block as "year:month:day hour:minute:second" into buffer
    // (NUL-terminated, cut to size); the text's length, 0 when there is none, or a failure code.
    static int32_t ReadExifDate(const char* path, char* buffer, int32_t size);
    static int32_t ReadExifDate(const QByteArray& exif, char* buffer, int32_t size);

    // flags SAVEFILE_NEW writes a new file, SAVEFILE_APPEND adds a page to a TIFF file. bits 0 keeps
    // the bitmap's depth.
    static int32_t Save(const char* path, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t bits,
                        int32_t quality, int32_t flags = SAVEFILE_NEW);
    static int32_t SaveMemory(QByteArray& out, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t bits,
                              int32_t quality);
    // Every page of the list; TIFF-family formats write one file of all pages, others the first.
    static int32_t SaveList(const char* path, ImagePageList& list, int32_t format, int32_t bits,
                            int32_t quality);
    // Adds the bitmap as page pageIndex of the TIFF being built in file (empty: a new file).
    static int32_t AppendTiffPage(QByteArray& file, const struct_LEAD_Bitmap& bitmap, int32_t format,
                                  int32_t pageIndex, int32_t pageCount);
    static int32_t Convert(const char* source, const char* target, int32_t format, int32_t bits,
                           int32_t quality);

    static int32_t CopyRect(struct_LEAD_Bitmap& target, const struct_LEAD_Bitmap& source, int32_t left,
                            int32_t top, int32_t width, int32_t height);
    // Resamples to width x height. A 1-bit bitmap becomes 8-bit grey, a palette one 24-bit.
    static int32_t Resize(struct_LEAD_Bitmap& bitmap, int32_t width, int32_t height);
    // Clockwise by hundredths of a degree; the uncovered area is white. Quarter turns are exact and
    // keep the depth (and swap the resolutions).
    static int32_t Rotate(struct_LEAD_Bitmap& bitmap, int32_t hundredths);
    static int32_t ChangeBits(struct_LEAD_Bitmap& bitmap, int32_t bits);
    static int32_t GrayScale(struct_LEAD_Bitmap& bitmap);
    static bool IsGray(const struct_LEAD_Bitmap& bitmap);
    // The bitmap prepared for drawing at a size: 1-bit images go to grey first when they are scaled,
    // so thin black strokes stay visible.
    static QImage DisplayImage(const struct_LEAD_Bitmap& bitmap, CSize size);
    // Paints the whole bitmap into dest, clipped to clip (DIS 132 and 136). On a printer the bitmap
    // goes at its own resolution unless it is larger than dest on the device, and a 1-bit bitmap
    // always as it is.
    static int32_t Paint(CDC* dc, const struct_LEAD_Bitmap& bitmap, const CRect& dest, const CRect& clip);

    // Writes bytes to path through a temporary file in the same folder that is synced and renamed
    // over it; an existing file keeps its mode. A failure leaves path as it was.
    static int32_t WriteFileReplacing(const char* path, const QByteArray& bytes);
    // The failure code of a file error (an errno value), as WriteFileReplacing gives it.
    static int32_t FileErrorCode(int error);
    // The errno behind code when it is the last failure code this thread got from a file error, so
    // that the system's own words ("No space left on device") can go with the code's text; 0
    // otherwise. Taken once.
    static int TakeFileError(int32_t code);
    // The whole file, or a failure code (-10 missing, -14 not readable, -7 read error). out's
    // storage is reused when it is large enough; after a failure out is empty.
    static int32_t ReadWholeFile(const char* path, QByteArray& out);
    // The first limit bytes of the file (all of it when it is shorter or limit is 0), as above.
    static int32_t ReadFileHead(const char* path, QByteArray& out, qsizetype limit);
    // SUCCESS when data is a JPEG whose every scan and marker up to its end decodes without a report
    // of damage (at 1/8 size, so only the entropy decoding costs); ERROR_FILE_READ for a cut or
    // damaged one.
    static int32_t CheckJpegWhole(const QByteArray& data);
};
