// Page images in the forms a PDF stores as they are: JPEG files passed through, G4 strips of TIFF
// files passed through, and 1-bit bitmaps G4-encoded by libtiff. The files come from anywhere: every
// header field is checked against the bytes there are before it is used.
#pragma once

#include "platform/pdfkit/PdfDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a one-strip G4 page of a TIFF file lies, and what its PDF image needs.
struct TiffG4Strip
{
    uint64_t offset = 0;
    uint64_t size = 0;
    bool reverseBits = false; // fill order 2: bits are reversed before they go into the PDF
    int32_t width = 0;
    int32_t height = 0;
    bool blackIs1 = false;
    int32_t xResolution = 0; // whole dots per inch, as the image toolkit reads them
    int32_t yResolution = 0;
};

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
    // The same without the data, from the start of a JPEG file (up to its frame header).
    static bool ReadJpegFrame(std::string_view head, PdfPageImage& out);

    // Every page of a TIFF file in order, opened once: the strip of each page that can pass through
    // (as FromTiffG4Strip says), none for the others. Empty when the file cannot be opened.
    static std::vector<std::optional<TiffG4Strip>> TiffG4Strips(const char* path);
    // The image of a strip's page, without its data.
    static PdfPageImage FromG4Strip(const TiffG4Strip& strip);
    // The strip's strip.size bytes into out as the PDF stores them; false when the file no longer
    // holds them.
    static bool ReadG4Strip(const char* path, const TiffG4Strip& strip, char* out);
    // Whether the strip codes all height rows of width pixels, each row's codes exactly width wide
    // (a strip that stops early is otherwise shown with its lower part white). What follows the last
    // row (the end-of-block code, padding) is not looked at. Safe on any thread.
    static bool G4StripIsWhole(std::string_view strip, int32_t width, int32_t height);
    // How many rows from the top, at most height, the strip codes whole; 0 for an empty strip or a
    // width or height that is not positive.
    static int32_t G4WholeRows(std::string_view strip, int32_t width, int32_t height);
    // Fills out from page (from 0) of a TIFF file when that page is one CCITT G4 strip of 1-bit pixels
    // stored top-left, with the page's resolution in whole dots per inch (0 when it has none); false
    // otherwise (the caller decodes the page). Never raises.
    static bool FromTiffG4Strip(const char* path, int32_t page, PdfPageImage& out, int32_t& xResolution,
                                int32_t& yResolution);
};
