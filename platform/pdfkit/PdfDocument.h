// The PDF writer of the system over QPDF: one page and one image XObject per page. The page images
// arrive already encoded (JPEG bytes, CCITT G4 strips, Flate data) and are stored as they are; QPDF
// does objects, cross-reference and trailer.
//
// A page's bytes may come from a PdfPageData that is asked for them only while the file is written,
// a few pages ahead of the writer on worker threads: a document of thousands of pages costs a few
// pages of memory, and whatever those sources check (whole JPEG data, whole G4 strips) runs beside
// the writing.
#pragma once

#include "platform/mfc/CString.h"

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// The encoded bytes of one page image. Read is called once, on a worker thread, at most a few pages
// before the page is written; it may raise any exception, which stops the write and leaves
// PdfDocument::Write or Save unchanged (a failed source is the caller's error, not a write error).
class PdfPageData
{
public:
    virtual ~PdfPageData() = default;
    // Sets bytes to the page's bytes. bytes is a buffer of the writer's that held an earlier page:
    // reading into its storage (resize keeps the capacity) spares the memory a fresh one costs.
    virtual void Read(QByteArray& bytes) = 0;
};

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
    // The encoded image: these bytes, or, when source is set, what it gives when the page is written.
    std::string data;
    std::shared_ptr<PdfPageData> source;
    // Media box "0 0 mediaWidth mediaHeight" in whole points, and the image's placement in points.
    // A page larger than kMaxPageUnits on a side keeps its size through /UserUnit (see AddPage).
    int32_t mediaWidth = 0;
    int32_t mediaHeight = 0;
    double placeWidth = 0;
    double placeHeight = 0;
    // Clockwise quarter turns the page is shown with (/Rotate 0, 90, 180 or 270).
    int32_t rotate = 0;
};

class PdfDocument
{
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The largest page side that common readers accept, in default units.
    static constexpr int32_t kMaxPageUnits = 14400;

    // Adds a page; raises CInvalidArgException for an empty or inconsistent image. A page larger
    // than kMaxPageUnits on a side gets a /UserUnit (PDF 1.6) of the smallest step above its size
    // over kMaxPageUnits and boxes divided by it: readers that know the unit show it at its true
    // size, the others at kMaxPageUnits, with the same proportions either way.
    void AddPage(const PdfPageImage& page);
    int32_t PageCount() const { return m_pages; }
    // Called on the writing thread after page index (from 0) has been written.
    void SetPageWritten(std::function<void(int32_t index)> written);
    // Writes the whole document to out (which stays open). Raises CFileException with name for a
    // write failure (the kit's own errors included), so a broken file is never reported as written.
    void Write(FILE* out, const CString& name);
    // Writes the document to a temporary file beside target and renames it over target once it is
    // complete and durable. Raises CFileException naming target; target is then as it was.
    void Save(const CString& target);

    // The number of pages of the PDF file at path, read with the kit (a damaged cross-reference is
    // repaired as readers repair it); 0 when the file cannot be read as a PDF.
    static int32_t CountPages(const char* path);

    // Flate-compresses raw bytes for a Flate page.
    static std::string Deflate(const std::string& raw);

    // The QPDF side, opaque to callers.
    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int32_t m_pages = 0;
};
