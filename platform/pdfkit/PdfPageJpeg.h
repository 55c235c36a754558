// The JPEG of a PDF's first page when the page is nothing but one JPEG image over the whole of it,
// as the system's own writer makes a scanned page: such a page is the JPEG, and a thumbnail of it can
// decode the JPEG at a reduced size instead of drawing the page from the image in full.
//
// The file comes from anywhere: any doubt (damage, another drawing, a mask, a turn, annotations, a
// colour space other than plain grey or RGB) gives no JPEG, and the caller draws the page.
#pragma once

#include <QByteArray>

struct PdfPageJpeg
{
    QByteArray jpeg; // the image's bytes as stored (DCT-encoded); empty: the page is more than that
    // The page's box in its own units, which a drawing of the whole page takes its size from.
    double width = 0;
    double height = 0;
};

PdfPageJpeg MfPdfFirstPageJpeg(const char* path);
