#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/MfUnknownText.h"
#include "platform/pdfkit/PdfPageJpeg.h"
#include "settings/QRVKEVIF.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include <poppler-qt6.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>

IMPLEMENT_DYNAMIC(QRVKCTCreateThumbnailThread, CWinThread)

namespace {

constexpr std::array kNoThumbnail = {".EXE", ".DLL", ".DRV", ".OCX", ".OCA",
                                     ".TLB", ".PDB", ".COM", ".SYS", ".GIF"};
constexpr std::array kImageRefused = {".EXE", ".DLL", ".DRV", ".OCX", ".OCA",  ".TLB", ".PDB",
                                      ".TXT", ".COM", ".SYS", ".INI", ".DOC",  ".XLS", ".ICO",
                                      ".TTF", ".LNK", ".CHM", ".HTM", ".HTML", ".HLP", ".PDF"};
constexpr std::array kPlainText = {".TXT", ".INI", ".LOG", ".ME", ".SQL", ".H", ".HPP", ".C", ".CPP", ".HXX"};

// Text thumbnails are a fixed square, whatever the thumbnail size.
constexpr int kTextSide = 198;
// Lines are collected until this many bytes are held.
constexpr int kTextBytes = 1024;
// A line is read in chunks of at most this many bytes, so one endless line is never read whole.
constexpr qint64 kLineChunk = 0x7FFF;
// The layout width of a web page, in pixels; its thumbnail shows this width.
constexpr int kWebPageWidth = 800;
// What is read of a web page and of each local resource it names: enough for its first page.
constexpr qint64 kMaxHtmlBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxResourceBytes = 32 * 1024 * 1024;
constexpr int kTextColour = 0x404040;

template <size_t N> bool hasExtension(const char* path, const std::array<const char*, N>& list)
{
    CString ext = MfPathGetExt(CString(path));
    ext.MakeUpper();
    for (const char* item : list) {
        if (ext == item) {
            return true;
        }
    }
    return false;
}

// Saves a bitmap drawn here into the block as the thumbnail: fitted into side x side first when
// asked. Throws on failure.
void saveDrawn(const QImage& drawn, int side, bool fit, MCMemory& block)
{
    QRVKIMImage image;
    image.mfDecompress(drawn, 1);
    if (fit) {
        image.mfResize(side, 1);
    }
    image.mfSave(&block, FILE_OWN, -1, 1);
}

// A PDF whose first page is one JPEG over the whole of it (a scan written into a PDF) shows that JPEG:
// decoded at a reduced size and shrunk to the size the page is drawn at, it gives what drawing the
// page gives, without decoding and shrinking the image in full. False for any other page, which is
// then drawn.
bool savePageJpeg(const char* path, int side, MCMemory& block)
{
    const PdfPageJpeg page = MfPdfFirstPageJpeg(path);
    if (page.jpeg.isEmpty() || !(page.width > 0 && page.height > 0)) {
        return false;
    }
    // The drawing shows the stored pixels as they are; a JPEG that asks to be turned is left to it.
    struct_file_information info;
    if (ImageKit::FileInfoMemory(page.jpeg, info, false) != SUCCESS || info.Orientation > 1) {
        return false;
    }
    struct_LEAD_Bitmap bitmap;
    if (ImageKit::LoadReducedMemory(page.jpeg, bitmap, CSize(side, side)) != SUCCESS) {
        return false;
    }
    // The renderer's size: the page's box at the resolution that makes its longer side the
    // thumbnail's, rounded.
    const double scale = side / std::max(page.width, page.height);
    const CSize size(std::max(1, static_cast<int>(page.width * scale + 0.5)),
                     std::max(1, static_cast<int>(page.height * scale + 0.5)));
    QRVKIMImage image;
    image.mfDecompress(bitmap.image.convertToFormat(QImage::Format_RGB32), 1);
    image.mfResize(size, 1);
    image.mfSave(&block, FILE_OWN, -1, 1);
    return true;
}

bool isBlackAndWhite(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    return table.size() == 2 && ((table[0] == qRgb(0, 0, 0) && table[1] == qRgb(255, 255, 255)) ||
                                 (table[0] == qRgb(255, 255, 255) && table[1] == qRgb(0, 0, 0)));
}

// A zoom in percent that draws a page of this width at side pixels; 0 when there is none (an
// empty or absurd page size, or one the 16-bit zoom cannot hold).
int zoomForWidth(int side, int width)
{
    if (width <= 0) {
        return 0;
    }
    const int64_t zoom = int64_t(side) * 100 / width;
    return zoom >= 1 && zoom <= 0x7FFF ? static_cast<int>(zoom) : 0;
}

// The resolution that draws a page of this size in points with its longer side at side pixels;
// 0 for an empty page, or one too small or too large for any sensible drawing (the 16-bit zoom's
// range, 1 to 32767 percent).
double dpiForWholePage(int side, QSizeF points)
{
    const double longer = std::max(points.width(), points.height());
    if (!(points.width() > 0 && points.height() > 0) || !std::isfinite(longer)) {
        return 0;
    }
    const double zoom = side / longer;
    return zoom >= 0.01 && zoom <= 327.67 ? 72.0 * zoom : 0;
}

// The bytes as text, with an incomplete UTF-8 character at the end (a line cut into chunks)
// dropped rather than taken for Shift_JIS.
QString decodeCollected(const QByteArray& bytes)
{
    for (int drop = 0; drop <= 3 && drop <= bytes.size(); ++drop) {
        const QByteArray head = bytes.left(bytes.size() - drop);
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(head);
        if (!utf8.hasError()) {
            return text;
        }
    }
    const auto text = MfDecodeUnknownText(std::string_view(bytes.constData(), size_t(bytes.size())));
    return text ? QString::fromUtf8(text->GetString()) : QString::fromLatin1(bytes);
}

// A web page as QTextDocument lays it out, loading nothing but local files (no network, no
// scripts: the document has neither), each read only up to a limit.
class LocalPageDocument : public QTextDocument
{
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl url = baseUrl().resolved(name);
        if (!url.isLocalFile() ||
            (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)) {
            return QVariant();
        }
        QFile file(url.toLocalFile());
        if (!QFileInfo(file).isFile() || file.size() > kMaxResourceBytes || !file.open(QIODevice::ReadOnly)) {
            return QVariant();
        }
        const QByteArray bytes = file.readAll();
        if (type == QTextDocument::StyleSheetResource) {
            return QString::fromUtf8(bytes);
        }
        return bytes;
    }
};

QString readHtml(QFile& file)
{
    const QByteArray bytes = file.read(kMaxHtmlBytes);
    if (const auto encoding = QStringConverter::encodingForHtml(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    return decodeCollected(bytes);
}

} // namespace

bool QRVKCTCreateThumbnailThread::MfIsPlainTextFile(const char* path)
{
    return hasExtension(path, kPlainText);
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnail(const char* path, MCMemory& block, CString& text)
{
    if (hasExtension(path, kNoThumbnail)) {
        return kDone;
    }
    try {
        using Creator = int (QRVKCTCreateThumbnailThread::*)(const char*, MCMemory&, CString&);
        for (const Creator creator : {&QRVKCTCreateThumbnailThread::mfCreateThumbnailByImageFile,
                                      &QRVKCTCreateThumbnailThread::mfCreateThumbnailByTxtFile,
                                      &QRVKCTCreateThumbnailThread::mfCreateThumbnailByPDF,
                                      &QRVKCTCreateThumbnailThread::mfCreateThumbnailByImportAcrobat,
                                      &QRVKCTCreateThumbnailThread::mfCreateThumbnailByOLE}) {
            const int result = (this->*creator)(path, block, text);
            if (result == kDone || result == kStopped) {
                return result;
            }
        }
    } catch (...) {
        text = MfCurrentExceptionMsg();
        block.mfFree();
        return kFailed;
    }
    // An empty thumbnail is stored, so an unchanged file is not tried again.
    block.mfFree();
    return kDone;
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnailByImageFile(const char* path, MCMemory& block, CString&)
{
    if (!MfIsExistFile(path)) {
        return kNoFile;
    }
    if (hasExtension(path, kImageRefused)) {
        return kNotMine;
    }
    const int side = mfGetThumbnailSize();
    QRVKIMImage image;
    // The first page only, decoded no larger than the thumbnail needs (JPEG at 1/2 to 1/8).
    if (image.mfDecompressForSide(path, side, 0).mfGetSts() != 0) {
        return kNotMine;
    }
    MfCreateThumbnailOfPage(image, side, path, block);
    return kDone;
}

void QRVKCTCreateThumbnailThread::MfCreateThumbnailOfPage(QRVKIMImage& image, int32_t side, const char* path,
                                                          MCMemory& block)
{
    side = side < 1 ? 1 : side;
    CSize size;
    int bits = 0;
    image.mfGetInfo(&size, &bits, 1);
    if (size.cx > side || size.cy > side) {
        // Shrinking a line drawing of one bit per pixel would drop its lines; grey keeps them. The
        // image layer shrinks a black-and-white page into grey itself, by averaging, without a
        // grey copy of the whole page first; other two-colour pages are made grey here.
        if (image.m_Bitmap.BitsPerPixel == 1 && !isBlackAndWhite(image.m_Bitmap.image)) {
            image.mfGrayScale();
        }
        image.mfResize(side, 1);
    }
    const MCRes changed = image.mfChangeColorDepth(24);
    if (changed.mfGetSts() != 0) {
        throw MCException_UserError(QRVKIMImage::MfGetErrorMessage(changed.mfGetDtl()) + "(" + path + ")");
    }
    image.mfSave(&block, FILE_OWN, 3, 1);
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnailByTxtFile(const char* path, MCMemory& block, CString&)
{
    if (!MfIsExistFile(path)) {
        return kNoFile;
    }
    if (!hasExtension(path, kPlainText)) {
        return kNotMine;
    }
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw CFileException(CFileException::genericException, errno, path);
    }
    // Bytes as in the file, lines joined by CR LF: the 1024-byte rule counts them so.
    QByteArray collected;
    while (!file.atEnd() && collected.size() < kTextBytes) {
        QByteArray line = file.readLine(kLineChunk + 1);
        if (line.isEmpty() && file.error() != QFileDevice::NoError) {
            throw CFileException(CFileException::hardIO, 0, path);
        }
        if (mfIsForceEnd()) {
            return kStopped;
        }
        line = line.trimmed();
        if (!line.isEmpty()) {
            if (!collected.isEmpty()) {
                collected += "\r\n";
            }
            collected += line;
        }
    }
    QString text = decodeCollected(collected);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QImage canvas(kTextSide, kTextSide, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        QFont font = QGuiApplication::font();
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(QRgb(kTextColour)));
        // No mnemonic flag: "&" stays as it is.
        painter.drawText(QRect(0, 0, kTextSide, kTextSide), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         text);
    }
    saveDrawn(canvas, kTextSide, false, block);
    return kDone;
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnailByPDF(const char* path, MCMemory& block, CString& text)
{
    if (!MfIsExistFile(path)) {
        return kNoFile;
    }
    if (!QRVKEVIF::MfIsPDFFile(path)) {
        return kNotMine;
    }
    try {
        if (savePageJpeg(path, mfGetThumbnailSize(), block)) {
            return kDone;
        }
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromUtf8(path));
        if (!document || document->isLocked() || document->numPages() < 1) {
            return kNotMine;
        }
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page) {
            return kNotMine;
        }
        const int side = mfGetThumbnailSize();
        // The whole page in its own proportions, its longer side at the thumbnail size, as image
        // files are shrunk: a square cut of the page would lose the foot of a portrait page and
        // add a blank band to a landscape one.
        const double dpi = dpiForWholePage(side, page->pageSizeF());
        if (dpi <= 0) {
            return kNotMine;
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        document->setPaperColor(Qt::white);
        const QImage rendered = page->renderToImage(dpi, dpi);
        if (rendered.isNull()) {
            return kNotMine;
        }
        QImage canvas(rendered.size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.drawImage(0, 0, rendered);
        }
        saveDrawn(canvas, side, true, block);
    } catch (...) {
        text = MfCurrentExceptionMsg();
    }
    return kDone;
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnailByImportAcrobat(const char* path, MCMemory& block,
                                                                  CString& text)
{
    if (!MfIsExistFile(path)) {
        return kNoFile;
    }
    if (!QRVKEVIF::MfIsHTMLFile(path)) {
        return kNotMine;
    }
    try {
        QFile file(QString::fromUtf8(path));
        if (!file.open(QIODevice::ReadOnly)) {
            return kNotMine;
        }
        LocalPageDocument page;
        page.setBaseUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath() + "/"));
        page.setHtml(readHtml(file));
        page.setTextWidth(kWebPageWidth);
        const int side = mfGetThumbnailSize();
        const int zoom = zoomForWidth(side, kWebPageWidth);
        if (zoom == 0) {
            return kNotMine;
        }
        QImage canvas(side, side, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const double scale = zoom / 100.0;
            painter.scale(scale, scale);
            page.drawContents(&painter, QRectF(0, 0, side / scale, side / scale));
        }
        saveDrawn(canvas, side, true, block);
    } catch (...) {
        text = MfCurrentExceptionMsg();
    }
    return kDone;
}

int QRVKCTCreateThumbnailThread::mfCreateThumbnailByOLE(const char* path, MCMemory&, CString&)
{
    // OLE documents have no server to draw them here: the next kind (none) is tried.
    return MfIsExistFile(path) ? kNotMine : kNoFile;
}
