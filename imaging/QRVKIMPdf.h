// One PDF file from a list of image files: every page of every file becomes a page whose size in
// points follows the page's resolution. JPEG files and one-strip G4 TIFF pages go in as they are,
// after their data has been checked to be whole; other 1-bit pages are G4-encoded, grey pages
// become grey JPEG and the rest 24-bit JPEG. A JPEG whose EXIF orientation turns it goes in with the
// page turned; a mirrored one is decoded upright.
//
// Memory holds a few pages, never the document: pages passed through are read from their files
// while the PDF is written, decoded pages wait in temporary files ("ZYP").
//
// The target is replaced only by a whole, written file: until then it stays as it was, also when a
// source cannot be read or turns out damaged.
#pragma once

#include "COMDLL/mc/MCObCollection.h"

#include <QByteArray>

#include <cstdint>

class PdfDocument;
struct PdfPageImage;
struct struct_file_information;

class QRVKIMPdf
{
public:
    QRVKIMPdf();
    // Deletes every temporary file still listed (errors ignored).
    virtual ~QRVKIMPdf();
    QRVKIMPdf(const QRVKIMPdf&) = delete;
    QRVKIMPdf& operator=(const QRVKIMPdf&) = delete;

    void mfAddFile(const char* path);
    // With cancellable set, the progress dialog offers Cancel, which ends mfCreate between two pages
    // with MCException_UserCancel and leaves the target as it was. Off by default.
    void mfSetCancellable(int cancellable) { m_bCancellable = cancellable != 0; }
    // Writes every page of every source, in order, into target, with a progress dialog. A source
    // that cannot be read, or whose JPEG or G4 data is cut or damaged, raises MCException_UserError
    // with the toolkit's text and the source's name; a failed write raises CFileException.
    // quality is the toolkit's JPEG quality factor.
    void mfCreate(const char* target, int32_t quality);

    // Media box and placement of a page of width x height pixels at the given dots per inch (0
    // counts as 72): sx = 72 / resolution in single precision, the box sx x width truncated.
    static void MfSetPageMedia(PdfPageImage& page, int32_t xResolution, int32_t yResolution);

protected:
    // Adds every page of one image file to the document; pageNo counts the pages added.
    void mfAddPDFImage(PdfDocument& document, const char* path, int32_t quality, int32_t& pageNo);
    // Records a temporary file for the destructor.
    void mfAddTempFile(const char* path);

private:
    // A JPEG file as one page of its own bytes; false when it must be decoded instead. head: the
    // bytes FileInfo read of it (replaced by the whole file when the frame is not in them).
    bool mfAddJpegAsItIs(PdfDocument& document, const char* path, const struct_file_information& info,
                         QByteArray& head);

    MCObCollection m_colFiles;
    MCObCollection m_colTempFiles;
    bool m_bCancellable = false;
};
