// The PDF writer of the system over QPDF: one page and one image XObject per page. The page images
// arrive already encoded (JPEG bytes, CCITT G4 strips, Flate data) and are stored as they are; QPDF
// does objects, cross-reference and trailer.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdio>
#include <memory>
#include <string>

struct PdfPageImage
{
    enum class Encoding
    {
        Dct,
        CcittG4,
        Flate
    };

    Encoding encoding = Encoding::Dct;
    int32_t widthPixels = 0;
    int32_t heightPixels = 0;
    // 1 (gray) or 3 (RGB) for DCT and Flate; CCITT pages are 1-bit gray.
    int32_t components = 1;
    // 8 for DCT and Flate; 1 for CCITT.
    int32_t bitsPerComponent = 8;
    // CCITT data whose 1 bits are black (min-is-black); white-is-zero data needs nothing.
    bool blackIs1 = false;
    std::string data;
    // Media box "0 0 mediaWidth mediaHeight" in whole points, and the image's placement in points.
    int32_t mediaWidth = 0;
    int32_t mediaHeight = 0;
    double placeWidth = 0;
    double placeHeight = 0;
};

class PdfDocument
{
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Adds a page; raises CInvalidArgException for an empty or inconsistent image.
    void AddPage(const PdfPageImage& page);
    int32_t PageCount() const { return m_pages; }
    // Writes the whole document to out (which stays open). Raises CFileException with name for a
    // write failure (the kit's own errors included), so a broken file is never reported as written.
    void Write(FILE* out, const CString& name);
    // Writes the document to a temporary file beside target and renames it over target once it is
    // complete and durable. Raises CFileException naming target; target is then as it was.
    void Save(const CString& target);

    // Flate-compresses raw bytes for a Flate page.
    static std::string Deflate(const std::string& raw);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int32_t m_pages = 0;
};
