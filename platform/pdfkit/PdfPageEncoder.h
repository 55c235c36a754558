// Page images in the forms a PDF stores as they are: JPEG files passed through, G4 strips of TIFF
// files passed through, and 1-bit bitmaps G4-encoded by libtiff. The files come from anywhere: every
// header field is checked against the bytes there are before it is used.
#pragma once

#include "platform/pdfkit/PdfDocument.h"

#include <cstdint>
#include <string>

class PdfPageEncoder
{
public:
    // G4-encodes height rows of bytesPerLine bytes (most significant bit first; oneIsBlack tells which
    // bit value is black) as one strip. The data is white-is-zero, so the page needs no BlackIs1.
    // Raises CMemoryException when the encoder fails.
    static std::string EncodeG4(const uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerLine,
                                bool oneIsBlack);
    // Fills the encoding, size, colour and data of out from a JPEG that PDF readers show as it is
    // (8-bit samples, 1 or 3 components, baseline, extended or progressive); false for anything else,
    // which the caller decodes and encodes again.
    static bool FromJpeg(std::string bytes, PdfPageImage& out);
    // Fills out from page (from 0) of a TIFF file when that page is one CCITT G4 strip of 1-bit pixels
    // stored top-left, with the page's resolution in whole dots per inch (0 when it has none); false
    // otherwise (the caller decodes the page). Never raises.
    static bool FromTiffG4Strip(const char* path, int32_t page, PdfPageImage& out, int32_t& xResolution,
                                int32_t& yResolution);
};
