// Pages are planned source by source (sizes, encodings, where the bytes will come from), then the
// PDF is written while the page sources read their bytes a few pages ahead on worker threads. The
// error texts those sources raise are made here beforehand: the string table is read on the
// user-interface thread only.
#include "imaging/QRVKIMPdf.h"

#include "COMDLL/MCException_UserCancel.h"
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/imagekit/ImageOrientation.h"
#include "platform/mfc/CFile.h"
#include "platform/pdfkit/PdfDocument.h"
#include "platform/pdfkit/PdfPageEncoder.h"

#include <unistd.h>

namespace {

CString sourceErrorText(int32_t code, const char* path)
{
    return QRVKIMImage::MfGetErrorMessage(code) + "(" + path + ")";
}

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

// A JPEG file passed through: read when its page is written, and only if it is still the frame
// that was planned and its data is whole.
class JpegFileData : public PdfPageData
{
public:
    JpegFileData(const char* path, const PdfPageImage& frame)
        : m_path(path), m_width(frame.widthPixels), m_height(frame.heightPixels),
          m_components(frame.components), m_error(sourceErrorText(ERROR_FILE_READ, path))
    {
    }

    void Read(QByteArray& bytes) override
    {
        PdfPageImage frame;
        if (ImageKit::ReadWholeFile(m_path.GetString(), bytes) != SUCCESS ||
            !PdfPageEncoder::ReadJpegFrame(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                           frame) ||
            frame.widthPixels != m_width || frame.heightPixels != m_height || frame.components != m_components ||
            ImageKit::CheckJpegWhole(bytes) != SUCCESS) {
            throw MCException_UserError(m_error);
        }
    }

private:
    const CString m_path;
    const int32_t m_width;
    const int32_t m_height;
    const int32_t m_components;
    const CString m_error;
};

// A G4 strip of a TIFF page passed through, read and decoded once to see that it is whole.
class G4StripData : public PdfPageData
{
public:
    G4StripData(const char* path, const TiffG4Strip& strip)
        : m_path(path), m_strip(strip), m_error(sourceErrorText(ERROR_FILE_READ, path))
    {
    }

    void Read(QByteArray& bytes) override
    {
        bytes.resize(static_cast<qsizetype>(m_strip.size));
        if (!PdfPageEncoder::ReadG4Strip(m_path.GetString(), m_strip, bytes.data()) ||
            !PdfPageEncoder::G4StripIsWhole(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                            m_strip.width, m_strip.height)) {
            throw MCException_UserError(m_error);
        }
    }

private:
    const CString m_path;
    const TiffG4Strip m_strip;
    const CString m_error;
};

// A decoded page encoded beforehand into a temporary file, removed once it has been read.
class TemporaryFileData : public PdfPageData
{
public:
    explicit TemporaryFileData(const CString& path)
        : m_path(path), m_error(sourceErrorText(ERROR_FILE_READ, path.GetString()))
    {
    }

    void Read(QByteArray& bytes) override
    {
        if (ImageKit::ReadWholeFile(m_path.GetString(), bytes) != SUCCESS || bytes.isEmpty()) {
            throw MCException_UserError(m_error);
        }
        ::unlink(m_path.GetString());
    }

private:
    const CString m_path;
    const CString m_error;
};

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
    ProgressWindow(int32_t steps, bool cancellable)
        : m_dialog(MCProgressDlg::MfCreate(nullptr, cancellable ? 1 : 0))
    {
        m_dialog->mfSetMinMax(0, steps);
        mfStep(0);
    }
    ~ProgressWindow() { m_dialog->DestroyWindow(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void mfStep(int32_t done)
    {
        if (done != m_done) {
            m_done = done;
            m_dialog->mfSetMessage(m_text.GetString(), done);
        }
        mfCheckCancel();
    }
    // A Cancel ends the run between two pages; the target is then left as it was.
    void mfCheckCancel() const
    {
        if (m_dialog->mfIsCancel()) {
            throw MCException_UserCancel();
        }
    }

private:
    MCProgressDlg* m_dialog;
    const CString m_text = MfQRVKIMGetString(QRVKIM_IDS_CREATEPDF);
    int32_t m_done = -1;
};

} // namespace

QRVKIMPdf::QRVKIMPdf() = default;

QRVKIMPdf::~QRVKIMPdf()
{
    for (MCObIterator it(&m_colTempFiles); !it.mfIsOver(); it.mfNext()) {
        if (const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
            ::unlink(entry->m_str.GetString());
        }
    }
}

namespace {

void addPath(MCObCollection& list, const char* path)
{
    auto entry = std::make_unique<MCStringObject>();
    entry->m_str = path ? path : "";
    list.mfAdd(entry.get());
    entry.release();
}

} // namespace

void QRVKIMPdf::mfAddFile(const char* path)
{
    addPath(m_colFiles, path);
}

void QRVKIMPdf::mfAddTempFile(const char* path)
{
    addPath(m_colTempFiles, path);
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

bool QRVKIMPdf::mfAddJpegAsItIs(PdfDocument& document, const char* path, const struct_file_information& info,
                                QByteArray& head)
{
    PdfPageImage page;
    const auto frameOf = [&] {
        return PdfPageEncoder::ReadJpegFrame(std::string_view(head.constData(), static_cast<size_t>(head.size())), page);
    };
    if (!frameOf()) {
        // The head FileInfo read holds the whole header of a JPEG it read the facts of; the frame may
        // still lie past it where libjpeg found the facts in the whole file.
        const qsizetype read = head.size();
        checkToolkit(ImageKit::ReadWholeFile(path, head), path);
        if (head.size() == read || !frameOf()) {
            return false;
        }
    }
    // The frame is stored unturned; the page shows it turned, as the file asks.
    const bool swap = MfOrientationSwapsAxes(info.Orientation);
    MfSetPageMedia(page, swap ? info.YResolution : info.XResolution, swap ? info.XResolution : info.YResolution);
    page.rotate = MfOrientationTurn(info.Orientation);
    page.source = std::make_shared<JpegFileData>(path, page);
    document.AddPage(page);
    return true;
}

void QRVKIMPdf::mfAddPDFImage(PdfDocument& document, const char* path, int32_t quality, int32_t& pageNo)
{
    struct_file_information info;
    // A JPEG's frame is found in the bytes read for its facts.
    QByteArray read;
    checkToolkit(ImageKit::FileInfo(path, info, true, read), path);

    const bool jpeg = MfIsJpegFormat(info.Format) && info.TotalPages == 1;
    if (jpeg && !MfOrientationMirrors(info.Orientation) && mfAddJpegAsItIs(document, path, info, read)) {
        ++pageNo;
        return;
    }
    if (jpeg) {
        // Decoding forgives some damage; a page of the PDF does not.
        QByteArray bytes;
        checkToolkit(ImageKit::ReadWholeFile(path, bytes), path);
        checkToolkit(ImageKit::CheckJpegWhole(bytes), path);
    }

    const std::vector<std::optional<TiffG4Strip>> strips =
        MfIsTiffFamily(info.Format) ? PdfPageEncoder::TiffG4Strips(path) : std::vector<std::optional<TiffG4Strip>>();
    QRVKIMImage image;
    for (int32_t n = 1; n <= info.TotalPages; ++n) {
        PdfPageImage page;
        if (static_cast<size_t>(n - 1) < strips.size() && strips[static_cast<size_t>(n - 1)]) {
            const TiffG4Strip& strip = *strips[static_cast<size_t>(n - 1)];
            page = PdfPageEncoder::FromG4Strip(strip);
            page.source = std::make_shared<G4StripData>(path, strip);
            MfSetPageMedia(page, strip.xResolution, strip.yResolution);
        } else {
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
            // The page waits on disk, not in memory, until the PDF is written.
            const CString temporary = QRVKIMImage::MfGetTempFileName("ZYP");
            mfAddTempFile(temporary.GetString());
            {
                CFile file(temporary.GetString(), CFile::modeCreate | CFile::modeWrite);
                file.Write(page.data.data(), static_cast<uint32_t>(page.data.size()));
                file.Close();
            }
            page.data.clear();
            page.source = std::make_shared<TemporaryFileData>(temporary);
            MfSetPageMedia(page, image.m_Bitmap.XResolution, image.m_Bitmap.YResolution);
        }
        document.AddPage(page);
        ++pageNo;
    }
}

void QRVKIMPdf::mfCreate(const char* target, int32_t quality)
{
    PdfDocument document;
    int32_t pageNo = 0;
    const int32_t entries = m_colFiles.mfGetEntry();
    ProgressWindow progress(entries, m_bCancellable);
    // The progress moves when the last page of each source has been written.
    std::vector<int32_t> stepAfterPage;
    int32_t done = 0;
    for (MCObIterator it(&m_colFiles); !it.mfIsOver(); it.mfNext()) {
        ++done;
        if (const auto* entry = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
            mfAddPDFImage(document, entry->m_str.GetString(), quality, pageNo);
        }
        progress.mfCheckCancel();
        stepAfterPage.resize(static_cast<size_t>(pageNo), 0);
        if (pageNo > 0) {
            stepAfterPage.back() = done;
        }
    }
    document.SetPageWritten([&](int32_t index) {
        if (static_cast<size_t>(index) < stepAfterPage.size() && stepAfterPage[static_cast<size_t>(index)] > 0) {
            progress.mfStep(stepAfterPage[static_cast<size_t>(index)]);
        }
    });
    document.Save(target ? target : "");
    progress.mfStep(entries);
}
