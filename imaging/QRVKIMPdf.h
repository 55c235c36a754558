// One PDF file from a list of image files: every page of every file becomes a page whose size in
// points follows the page's resolution. JPEG files and one-strip G4 TIFF pages go in as they are;
// other 1-bit pages are G4-encoded, grey pages become grey JPEG and the rest 24-bit JPEG.
//
// The target is replaced only by a whole, written file: until then it stays as it was, also when a
// source cannot be read.
#pragma once

#include "COMDLL/mc/MCObCollection.h"

#include <cstdint>

class PdfDocument;
struct PdfPageImage;

class QRVKIMPdf
{
public:
    QRVKIMPdf();
    virtual ~QRVKIMPdf();
    QRVKIMPdf(const QRVKIMPdf&) = delete;
    QRVKIMPdf& operator=(const QRVKIMPdf&) = delete;

    void mfAddFile(const char* path);
    // Writes every page of every source, in order, into target, with a progress dialog. A source
    // that cannot be read raises MCException_UserError with the toolkit's text and the source's
    // name; a failed write raises CFileException. quality is the toolkit's JPEG quality factor.
    void mfCreate(const char* target, int32_t quality);

    // Media box and placement of a page of width x height pixels at the given dots per inch (0
    // counts as 72): sx = 72 / resolution in single precision, the box sx x width truncated.
    static void MfSetPageMedia(PdfPageImage& page, int32_t xResolution, int32_t yResolution);

protected:
    // Adds every page of one image file to the document; pageNo counts the pages added.
    void mfAddPDFImage(PdfDocument& document, const char* path, int32_t quality, int32_t& pageNo);

private:
    MCObCollection m_colFiles;
};
