#include "platform/pdfkit/PdfDocument.h"

#include "platform/mfc/CException.h"
#include "platform/win/ReplacingFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <cerrno>
#include <exception>

struct PdfDocument::Impl
{
    QPDF pdf;
};

PdfDocument::PdfDocument() : m_impl(std::make_unique<Impl>())
{
    m_impl->pdf.emptyPDF();
}

PdfDocument::~PdfDocument() = default;

namespace {

QPDFObjectHandle name(const char* text)
{
    return QPDFObjectHandle::newName(text);
}

QPDFObjectHandle imageDictionary(const PdfPageImage& page)
{
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.widthPixels));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.heightPixels));
    dict.replaceKey("/ColorSpace", name(page.components == 3 ? "/DeviceRGB" : "/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(page.bitsPerComponent));
    return dict;
}

void checkPage(const PdfPageImage& page)
{
    const bool ccitt = page.encoding == PdfPageImage::Encoding::CcittG4;
    if (page.widthPixels <= 0 || page.heightPixels <= 0 || page.data.empty() || page.mediaWidth < 0 ||
        page.mediaHeight < 0 || (ccitt && (page.components != 1 || page.bitsPerComponent != 1)) ||
        (!ccitt && (page.bitsPerComponent != 8 || (page.components != 1 && page.components != 3)))) {
        throw CInvalidArgException("PDF page image");
    }
}

} // namespace

void PdfDocument::AddPage(const PdfPageImage& page)
{
    checkPage(page);
    QPDF& pdf = m_impl->pdf;

    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
    image.replaceDict(imageDictionary(page));
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    const char* filter = "/DCTDecode";
    switch (page.encoding) {
    case PdfPageImage::Encoding::Dct:
        break;
    case PdfPageImage::Encoding::Flate:
        filter = "/FlateDecode";
        break;
    case PdfPageImage::Encoding::CcittG4:
        filter = "/CCITTFaxDecode";
        parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.widthPixels));
        parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.heightPixels));
        if (page.blackIs1) {
            parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
        }
        break;
    }
    image.replaceStreamData(page.data, name(filter), parms);

    // The image fills placeWidth x placeHeight points from the page's origin.
    const CString drawing =
        CString::Formatted("q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", page.placeWidth, page.placeHeight);
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, drawing.str());

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (const int32_t v : {0, 0, page.mediaWidth, page.mediaHeight}) {
        box.appendItem(QPDFObjectHandle::newInteger(v));
    }
    QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
    pageDict.replaceKey("/Type", name("/Page"));
    pageDict.replaceKey("/MediaBox", box);
    pageDict.replaceKey("/CropBox", box.shallowCopy());
    pageDict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    pageDict.replaceKey("/Resources", resources);
    pageDict.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
    ++m_pages;
}

void PdfDocument::Write(FILE* out, const CString& fileName)
{
    try {
        QPDFWriter writer(m_impl->pdf);
        writer.setOutputFile(fileName.GetString(), out, false);
        // Streams stay as they were handed over: JPEG and G4 bytes come out byte-identical.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& e) {
        const int error = errno != 0 ? errno : EIO;
        throw CFileException(CFileException::OsErrorToCause(error), error, fileName);
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        CFileException::ThrowOsError(errno != 0 ? errno : EIO, fileName);
    }
}

void PdfDocument::Save(const CString& target)
{
    ReplacingFile file(target);
    FILE* out = std::fopen(file.TempPath().GetString(), "wb");
    if (out == nullptr) {
        CFileException::ThrowOsError(errno, target);
    }
    try {
        Write(out, target);
    } catch (...) {
        std::fclose(out);
        throw;
    }
    if (std::fclose(out) != 0) {
        CFileException::ThrowOsError(errno, target);
    }
    file.Commit();
}

std::string PdfDocument::Deflate(const std::string& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw CMemoryException();
    }
    out.resize(size);
    return out;
}
