#include "imaging/QRVKIMPdf.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/pdfkit/PdfDocument.h"
#include "platform/pdfkit/PdfPageEncoder.h"

namespace {

// The toolkit's text of a failure with the source it concerns.
[[noreturn]] void throwSourceError(const CString& text, const char* path)
{
    throw MCException_UserError(text + "(" + path + ")");
}

void checkToolkit(int32_t result, const char* path)
{
    if (result < 1) {
        throwSourceError(QRVKIMImage::MfGetErrorMessage(result), path);
    }
}

// A decoded page in the form its depth asks for: 1-bit pages G4, grey pages grey JPEG, others
// 24-bit JPEG at the given quality.
PdfPageImage encodeDecodedPage(QRVKIMImage& image, int32_t quality, const char* path)
{
    PdfPageImage page;
    struct_LEAD_Bitmap& bitmap = image.m_Bitmap;
    if (bitmap.BitsPerPixel == 1) {
        QImage mono = bitmap.image.format() == QImage::Format_Mono
                          ? bitmap.image
                          : bitmap.image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const QList<QRgb> colours = mono.colorTable();
        const bool oneIsBlack = colours.size() == 2 && qGray(colours[1]) < qGray(colours[0]);
        page.encoding = PdfPageImage::Encoding::CcittG4;
        page.widthPixels = mono.width();
        page.heightPixels = mono.height();
        page.components = 1;
        page.bitsPerComponent = 1;
        page.data = PdfPageEncoder::EncodeG4(mono.constBits(), mono.width(), mono.height(),
                                             static_cast<int32_t>(mono.bytesPerLine()), oneIsBlack);
        return page;
    }
    if (!image.mfIsGrayScale()) {
        const MCRes changed = image.mfChangeColorDepth(24);
        if (changed.mfGetSts() != 0) {
            checkToolkit(changed.mfGetDtl(), path);
        }
    }
    QByteArray jpeg;
    checkToolkit(ImageKit::SaveMemory(jpeg, bitmap, FILE_JPEG, 0, quality), path);
    if (!PdfPageEncoder::FromJpeg(jpeg.toStdString(), page)) {
        throwSourceError(QRVKIMImage::MfGetErrorMessage(ERROR_FILE_FORMAT), path);
    }
    return page;
}

// The progress dialog of a run, closed on every path.
class ProgressWindow
{
public:
    explicit ProgressWindow(int32_t steps) : m_dialog(MCProgressDlg::MfCreate(nullptr, 0))
    {
        m_dialog->mfSetMinMax(0, steps);
        mfStep(0);
    }
    ~ProgressWindow() { m_dialog->DestroyWindow(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void mfStep(int32_t done) { m_dialog->mfSetMessage(m_text.GetString(), done); }

private:
    MCProgressDlg* m_dialog;
    const CString m_text = MfQRVKIMGetString(QRVKIM_IDS_CREATEPDF);
};

} // namespace

QRVKIMPdf::QRVKIMPdf() = default;

QRVKIMPdf::~QRVKIMPdf() = default;

void QRVKIMPdf::mfAddFile(const char* path)
{
    auto entry = std::make_unique<MCStringObject>();
    entry->m_str = path ? path : "";
    m_colFiles.mfAdd(entry.get());
    entry.release();
}

void QRVKIMPdf::MfSetPageMedia(PdfPageImage& page, int32_t xResolution, int32_t yResolution)
{
    const float sx = 72.0f / static_cast<float>(xResolution > 0 ? xResolution : 72);
    const float sy = 72.0f / static_cast<float>(yResolution > 0 ? yResolution : 72);
    const float width = sx * static_cast<float>(page.widthPixels);
    const float height = sy * static_cast<float>(page.heightPixels);
    page.mediaWidth = static_cast<int32_t>(width);
    page.mediaHeight = static_cast<int32_t>(height);
    page.placeWidth = width;
    page.placeHeight = height;
}

void QRVKIMPdf::mfAddPDFImage(PdfDocument& document, const char* path, int32_t quality, int32_t& pageNo)
{
    struct_file_information info;
    checkToolkit(ImageKit::FileInfo(path, info, true), path);

    if (MfIsJpegFormat(info.Format) && info.TotalPages == 1) {
        // A JPEG file goes in with its own bytes: no second loss of quality, and the smallest page.
        QByteArray bytes;
        checkToolkit(ImageKit::ReadWholeFile(path, bytes), path);
        PdfPageImage page;
        if (PdfPageEncoder::FromJpeg(bytes.toStdString(), page)) {
            MfSetPageMedia(page, info.XResolution, info.YResolution);
            document.AddPage(page);
            ++pageNo;
            return;
        }
    }

    QRVKIMImage image;
    for (int32_t n = 1; n <= info.TotalPages; ++n) {
        PdfPageImage page;
        int32_t xResolution = 0;
        int32_t yResolution = 0;
        if (!MfIsTiffFamily(info.Format) ||
            !PdfPageEncoder::FromTiffG4Strip(path, n - 1, page, xResolution, yResolution)) {
            try {
                if (!image.mfIsLoaded()) {
                    image.mfDecompressMultiPage(path, 0, 1);
                }
                image.mfSetPage(n);
            } catch (const MCException_UserError& e) {
                // Page loads report the toolkit's text alone; the user needs to know which file.
                const CString named = "(" + CString(path) + ")";
                if (e.mfGetText().Right(named.GetLength()) == named) {
                    throw;
                }
                throwSourceError(e.mfGetText(), path);
            }
            page = encodeDecodedPage(image, quality, path);
            xResolution = image.m_Bitmap.XResolution;
            yResolution = image.m_Bitmap.YResolution;
        }
        MfSetPageMedia(page, xResolution, yResolution);
        document.AddPage(page);
        ++pageNo;
    }
}

void QRVKIMPdf::mfCreate(const char* target, int32_t quality)
{
    PdfDocument document;
    int32_t pageNo = 0;
    ProgressWindow progress(m_colFiles.mfGetEntry());
    int32_t done = 0;
    for (MCObIterator it(&m_colFiles); !it.mfIsOver(); it.mfNext()) {
        if (const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
            mfAddPDFImage(document, entry->m_str.GetString(), quality, pageNo);
        }
        progress.mfStep(++done);
    }
    document.Save(target ? target : "");
}
