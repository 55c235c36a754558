#include "platform/pdfkit/PdfDocument.h"

#include "platform/mfc/CException.h"
#include "platform/pdfkit/PdfPagePrefetch.h"
#include "platform/win/ReplacingFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

struct PdfDocument::Impl
{
    QPDF pdf;
    // By page: the bytes of pages given with their data, the source of the others.
    std::vector<std::string> data;
    std::vector<std::shared_ptr<PdfPageData>> sources;
    std::function<void(int32_t)> written;
    bool userUnits = false;
    // While a write runs: where page bytes come from, and what a source raised.
    PdfPagePrefetch* prefetch = nullptr;
    std::exception_ptr failure;
};

int32_t PdfDocument::CountPages(const char* path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path);
        const size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        return static_cast<int32_t>(std::min<size_t>(pages, INT32_MAX));
    } catch (...) {
        return 0;
    }
}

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

// Hands QPDF the bytes of one page when it writes the page's image.
class PageProvider : public QPDFObjectHandle::StreamDataProvider
{
public:
    PageProvider(PdfDocument::Impl& impl, int32_t index) : m_impl(impl), m_index(index) {}

    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        try {
            const size_t at = static_cast<size_t>(m_index);
            QByteArray fetched;
            if (m_impl.sources[at]) {
                if (m_impl.prefetch) {
                    fetched = m_impl.prefetch->Take(m_index);
                } else {
                    m_impl.sources[at]->Read(fetched);
                }
            }
            const std::string_view bytes =
                m_impl.sources[at]
                    ? std::string_view(fetched.constData(), static_cast<size_t>(fetched.size()))
                    : std::string_view(m_impl.data[at]);
            if (bytes.empty()) {
                throw CInvalidArgException("PDF page image");
            }
            pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            pipeline->finish();
            if (m_impl.prefetch && m_impl.sources[at]) {
                m_impl.prefetch->Recycle(std::move(fetched));
            }
            if (m_impl.written) {
                m_impl.written(m_index);
            }
        } catch (...) {
            // QPDF wraps what leaves here in its own error; the writer raises the original.
            m_impl.failure = std::current_exception();
            throw std::runtime_error("page image");
        }
    }

private:
    PdfDocument::Impl& m_impl;
    const int32_t m_index;
};

// QPDF holds every stream it writes twice on the writing thread (the data as given, then a copy it
// writes from). With glibc's starting thresholds those page-sized blocks are fresh memory page after
// page: above the mmap threshold they are mapped and unmapped, below it the heap's top is given back
// as soon as both are freed. Every first touch of fresh memory is a page fault, which on a virtual
// machine made copying QPDF's buffers forty times slower than copying into memory already in use,
// and the writing thread the bottleneck of the whole document. glibc raises both thresholds by itself
// once the process frees a large block (up to 32 MiB and twice that); this sets them there for good.
void keepPageSizedBlocks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
}

void checkPage(const PdfPageImage& page)
{
    const bool ccitt = page.encoding == PdfPageImage::Encoding::CcittG4;
    const bool turned = page.rotate == 0 || page.rotate == 90 || page.rotate == 180 || page.rotate == 270;
    if (page.widthPixels <= 0 || page.heightPixels <= 0 || (page.data.empty() && !page.source) || !turned ||
        page.mediaWidth < 0 || !std::isfinite(page.placeWidth) || !std::isfinite(page.placeHeight) ||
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
    const int32_t index = m_pages;
    m_impl->data.push_back(page.source ? std::string() : page.data);
    m_impl->sources.push_back(page.source);
    image.replaceStreamData(std::make_shared<PageProvider>(*m_impl, index), name(filter), parms);

    // Beyond the largest page readers take, sizes are counted in user units of several points.
    const double largest = std::max(page.placeWidth, page.placeHeight);
    double unit = 1.0;
    if (largest > kMaxPageUnits) {
        unit = std::ceil(largest / kMaxPageUnits * 1000.0) / 1000.0;
        m_impl->userUnits = true;
    }
    const auto inUnits = [unit](int32_t points) {
        return unit == 1.0 ? points : std::max<int32_t>(1, static_cast<int32_t>(points / unit));
    };

    // The image fills placeWidth x placeHeight points from the page's origin.
    const CString drawing = CString::Formatted("q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", page.placeWidth / unit,
                                               page.placeHeight / unit);
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, drawing.str());

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (const int32_t v : {0, 0, inUnits(page.mediaWidth), inUnits(page.mediaHeight)}) {
        box.appendItem(QPDFObjectHandle::newInteger(v));
    }
    QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
    pageDict.replaceKey("/Type", name("/Page"));
    pageDict.replaceKey("/MediaBox", box);
    pageDict.replaceKey("/CropBox", box.shallowCopy());
    pageDict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotate));
    if (unit != 1.0) {
        pageDict.replaceKey("/UserUnit", QPDFObjectHandle::newReal(unit, 3));
    }
    pageDict.replaceKey("/Resources", resources);
    pageDict.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
    ++m_pages;
}

void PdfDocument::SetPageWritten(std::function<void(int32_t)> written)
{
    m_impl->written = std::move(written);
}

void PdfDocument::Write(FILE* out, const CString& fileName)
{
    m_impl->failure = nullptr;
    keepPageSizedBlocks();
    try {
        PdfPagePrefetch prefetch(m_impl->sources);
        m_impl->prefetch = &prefetch;
        struct Done
        {
            Impl& impl;
            ~Done() { impl.prefetch = nullptr; }
        } done{*m_impl};
        QPDFWriter writer(m_impl->pdf);
        writer.setOutputFile(fileName.GetString(), out, false);
        // Streams stay as they were handed over: JPEG and G4 bytes come out byte-identical.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        if (m_impl->userUnits) {
            writer.setMinimumPDFVersion("1.6");
        }
        errno = 0;
        writer.write();
    } catch (const std::exception&) {
        if (m_impl->failure) {
            std::rethrow_exception(std::exchange(m_impl->failure, nullptr));
        }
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
