// Loading, saving, pages and errors of the image object.
#include "imaging/QRVKIMImage.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/ResourceModule.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <cctype>
#include <cstring>

IMPLEMENT_DYNAMIC(QRVKIMImage, MCIdNamedObject)

namespace {

// The decimal number of digits at text[at], or -1 when they are not all digits.
int digitsAt(const char* text, int at, int count)
{
    int value = 0;
    // The caller guarantees that count characters from at are readable. One non-digit rejects the
    // whole field, so "20x4" gives -1 and not 20.
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// A BMP file header for a packed DIB, so the BMP reader decodes it.
QByteArray bmpFileOf(const QByteArray& dib)
{
    // 12 bytes is the smallest DIB header, so the reads up to p[11] below stay inside the data.
    if (dib.size() < 12) {
        return QByteArray();
    }
    const auto* p = reinterpret_cast<const uint8_t*>(dib.constData());
    const uint32_t header =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    uint32_t bits = 0;
    uint32_t used = 0;
    uint32_t entrySize = 4;
    // The 12 byte core header keeps its bit count at offset 10 and uses three byte palette
    // entries. Headers of 40 bytes or more keep it at 14, the number of used colours at 32, and
    // have four byte entries.
    if (header == 12) {
        bits = uint32_t(p[10]) | (uint32_t(p[11]) << 8);
        entrySize = 3;
    } else if (header >= 40 && dib.size() >= 40) {
        bits = uint32_t(p[14]) | (uint32_t(p[15]) << 8);
        used = uint32_t(p[32]) | (uint32_t(p[33]) << 8) | (uint32_t(p[34]) << 16) | (uint32_t(p[35]) << 24);
    } else {
        return QByteArray();
    }
    // A stated colour count wins; zero means the full palette of the depth, and above 8 bits no
    // palette.
    uint32_t entries = used != 0 && header >= 40 ? used
                                                 : (bits == 1   ? 2
                                                    : bits == 4 ? 16
                                                    : bits == 8 ? 256
                                                                : 0);
    if (entries > 256) {
        entries = 256;
    }
    // Where the pixels start in the finished file. An 8 bit DIB with a 40 byte header and a full
    // palette gives 14 + 40 + 256 * 4 = 1078.
    const uint64_t offset = 14 + uint64_t(header) + uint64_t(entries) * entrySize;
    // Both sides include the 14 byte file header. A header and palette longer than the DIB itself
    // are refused, and the empty result tells the caller so.
    if (offset > static_cast<uint64_t>(dib.size()) + 14) {
        return QByteArray();
    }
    QByteArray file(14, '\0');
    const uint64_t size = 14 + static_cast<uint64_t>(dib.size());
    file[0] = 'B';
    file[1] = 'M';
    // File size at bytes 2 to 5 and pixel offset at 10 to 13, both little-endian; the reserved
    // bytes between them stay zero.
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        file[10 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    return file + dib;
}

} // namespace

QRVKIMImage::QRVKIMImage(const char* name, double id) : MCIdNamedObject(name, id)
{
    ImageKit::Startup();
}

QRVKIMImage::~QRVKIMImage()
{
    mfDelete();
}

CString QRVKIMImage::MfGetErrorMessage(int32_t code)
{
    // Error codes are negative, so their texts lie above 7000: code -777 reads string 7777. The
    // fallback text shows that string id, not the code.
    if (auto text = MfQRVKIMResources().LoadString(7000 - code)) {
        return *text;
    }
    return CString::Formatted("No Message(%d)", 7000 - code);
}

CString QRVKIMImage::MfGetFailureText(int32_t code)
{
    CString text = MfGetErrorMessage(code);
    // When the toolkit kept a system error for this code, its text follows the message; trailing
    // blanks go first so that the colon joins directly.
    if (const int error = ImageKit::TakeFileError(code)) {
        text.TrimRight();
        text += ": ";
        text += std::strerror(error);
    }
    return text;
}

MCRes QRVKIMImage::mfFail(int32_t code, int bThrow, bool withName) const
{
    // The one place where the loaders choose between the two ways of failing: an exception with
    // the full text, or a result with status 1 and the code for the caller to test.
    if (bThrow) {
        CString text = MfGetFailureText(code);
        if (withName && !m_strFileName.IsEmpty()) {
            text += "(" + m_strFileName + ")";
        }
        throw MCException_UserError(text);
    }
    return MCRes(1, code);
}

MCRes QRVKIMImage::mfLoaded(int32_t format, int32_t bits)
{
    // Common end of the single image loads, called once m_Bitmap holds the pixels. Pages count
    // from 1, so a lone image is page 1 of 1.
    m_nType = format;
    m_nBits = bits;
    m_bLoaded = 1;
    m_nNumOfPage = 1;
    m_nNowPage = 1;
    return MCRes();
}

void QRVKIMImage::mfDelete()
{
    if (m_bLoaded) {
        m_Bitmap.Clear();
        m_hPageList.Clear();
    }
    m_Bitmap.Clear();
    m_bMultiPage = 0;
    m_nNumOfPage = 0;
    // Zero means that no page is current, since valid pages start at 1.
    m_nNowPage = 0;
    m_bLoaded = 0;
    m_pImageList.reset();
    m_sizeImageList = CSize();
}

void QRVKIMImage::mfReadExifDate()
{
    // Needs m_nType and m_Bitmap.exif of the new image, so it runs after a successful load. Other
    // formats leave the date members alone.
    if (m_nType < 96 || m_nType > 98) {
        return;
    }
    char text[32] = {};
    // 19 is the length of "YYYY:MM:DD HH:MM:SS"; the fixed offsets below rely on it.
    if (ImageKit::ReadExifDate(m_Bitmap.exif, text, sizeof text) < 19 ||
        !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return;
    }
    // Cameras without a clock write "0000:00:00 00:00:00"; only a real calendar date counts.
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return;
    }
    COleDateTime date;
    if (date.SetDateTime(year, month, day, hour, minute, second) != 0 ||
        date.GetStatus() != COleDateTime::valid) {
        return;
    }
    // Date and flag are set together and last, so a rejected text changes neither.
    m_dtExif = date.m_dt;
    m_bExif = 1;
}

MCRes QRVKIMImage::mfDecompressFile(const char* path, bool fullColor, int bThrow)
{
    struct_file_information info;
    int32_t r = ImageKit::FileInfo(path, info, true);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    m_nType = info.Format;
    m_nBits = info.BitsPerPixel;
    struct_LEAD_Bitmap bitmap;
    // Full colour asks for 24 bits first. If that fails, or was not wanted (the -1), the load
    // below runs with 0 instead.
    r = fullColor ? ImageKit::Load(path, bitmap, 24, nullptr) : -1;
    if (r < 1) {
        r = ImageKit::Load(path, bitmap, 0, nullptr);
    }
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    // The pixels arrive in a local bitmap, so a failed load leaves the former ones in m_Bitmap.
    m_Bitmap = std::move(bitmap);
    // m_nBits records the depth of the file, even when the pixels were loaded at 24 bits.
    return mfLoaded(info.Format, info.BitsPerPixel);
}

MCRes QRVKIMImage::mfDecompress(const char* path, int bThrow)
{
    // Set before loading, so that a failure text can name this file.
    m_strFileName = path ? path : "";
    const MCRes res = mfDecompressFile(path, true, bThrow);
    if (res.mfGetSts() == 0) {
        mfReadExifDate();
    }
    return res;
}

MCRes QRVKIMImage::mfDecompress(const char* folder, const char* name, int bThrow)
{
    // Joined without a separator, so folder has to end with one.
    const CString path = CString(folder ? folder : "") + (name ? name : "");
    return mfDecompress(path.GetString(), bThrow);
}

MCRes QRVKIMImage::mfDecompressNoFullColor(const char* path, int bThrow)
{
    return mfDecompressFile(path, false, bThrow);
}

MCRes QRVKIMImage::mfDecompressMemory(MCMemory* memory, bool fullColor, int bThrow)
{
    if (memory == nullptr || memory->mfGetLength() <= 0) {
        return mfFail(-777, bThrow);
    }
    // fromRawData borrows the block without copying, so memory must stay unchanged until decoding
    // is done.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(memory->mfGetPtr()), memory->mfGetLength());
    struct_file_information info;
    ImageKit::FileInfoMemory(data, info, false);
    m_nType = info.Format;
    m_nBits = info.BitsPerPixel;
    struct_LEAD_Bitmap bitmap;
    int32_t r = fullColor ? ImageKit::LoadMemory(data, bitmap, 24, nullptr) : -1;
    if (r < 1) {
        r = ImageKit::LoadMemory(data, bitmap, 0, nullptr);
    }
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    // The pixels were decoded out of the block; nothing keeps pointing into it.
    bitmap.exif.detach();
    m_Bitmap = std::move(bitmap);
    return mfLoaded(info.Format, info.BitsPerPixel);
}

MCRes QRVKIMImage::mfDecompress(MCMemory* memory, int bThrow)
{
    return mfDecompressMemory(memory, true, bThrow);
}

MCRes QRVKIMImage::mfDecompressNoFullColor(MCMemory* memory, int bThrow)
{
    return mfDecompressMemory(memory, false, bThrow);
}

MCRes QRVKIMImage::mfDecompress(QRVKIMImage& source, int bThrow)
{
    m_strFileName = source.m_strFileName;
    if (source.m_Bitmap.IsEmpty()) {
        return mfFail(ERROR_NO_BITMAP, bThrow);
    }
    // Takes over the source's current image only; mfLoaded then counts it as a single page.
    m_Bitmap = source.m_Bitmap;
    return mfLoaded(source.m_nType, source.m_nBits);
}

MCRes QRVKIMImage::mfDecompressRect(QRVKIMImage& source, CRect rect, int bThrow)
{
    m_strFileName = source.m_strFileName;
    CSize size;
    source.mfGetInfo(&size, nullptr, 0);
    CRect clipped;
    // Limits the request to the image: (-10, 5, 50, 300) in a 200 by 100 image becomes (0, 5, 50,
    // 100), which is 50 wide and 95 high.
    clipped.IntersectRect(rect, CRect(0, 0, size.cx, size.cy));
    const int32_t r = ImageKit::CopyRect(m_Bitmap, source.m_Bitmap, clipped.left, clipped.top,
                                         clipped.Width(), clipped.Height());
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    return mfLoaded(source.m_nType, source.m_nBits);
}

MCRes QRVKIMImage::mfDecompressFromDIB(const QByteArray& dib, int bThrow)
{
    const QByteArray file = bmpFileOf(dib);
    struct_file_information info;
    // An empty file means bmpFileOf refused the DIB, and the reader is not called.
    int32_t r = file.isEmpty() ? ERROR_FILE_FORMAT : ImageKit::FileInfoMemory(file, info, false);
    if (r >= 1) {
        r = ImageKit::LoadMemory(file, m_Bitmap, 0, nullptr);
    }
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    return mfLoaded(0, info.BitsPerPixel);
}

MCRes QRVKIMImage::mfDecompress(const QPixmap& pixmap, int bThrow)
{
    // A null pixmap is passed on as a null image, so the overload below reports ERROR_NO_BITMAP
    // for both.
    return mfDecompress(pixmap.isNull() ? QImage() : pixmap.toImage(), bThrow);
}

MCRes QRVKIMImage::mfDecompress(const QImage& image, int bThrow)
{
    if (image.isNull()) {
        return mfFail(ERROR_NO_BITMAP, bThrow);
    }
    m_Bitmap.Clear();
    // RGB888 stores three bytes per pixel, which matches the 24 bits set next.
    m_Bitmap.image = image.convertToFormat(QImage::Format_RGB888);
    m_Bitmap.BitsPerPixel = 24;
    return mfLoaded(0, 24);
}

MCRes QRVKIMImage::mfDecompressIcon(const QIcon& icon, COLORREF color, int bThrow)
{
    if (icon.isNull()) {
        return mfFail(0, bThrow);
    }
    QImage canvas(32, 32, QImage::Format_RGB888);
    // A COLORREF holds red in its low byte, then green and blue: 0x0000FF is pure red. The canvas
    // has no alpha, so this colour shows through the transparent parts of the icon.
    canvas.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    {
        // The inner scope ends the painter before the canvas is assigned to m_Bitmap.
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 32, 32));
    }
    m_Bitmap.Clear();
    m_Bitmap.image = canvas;
    m_Bitmap.BitsPerPixel = 24;
    return mfLoaded(0, 24);
}

MCRes QRVKIMImage::mfDecompressFileIcon(const char* path, COLORREF color, int bThrow)
{
    const QFileInfo file(QString::fromUtf8(path ? path : ""));
    if (!file.exists()) {
        return mfFail(0, bThrow);
    }
    const QIcon icon = QFileIconProvider().icon(file);
    if (icon.isNull()) {
        return mfFail(0, bThrow);
    }
    return mfDecompressIcon(icon, color, bThrow);
}

MCRes QRVKIMImage::mfDecompressMultiPage(const char* path, int bFullColor, int bThrow)
{
    m_strFileName = path ? path : "";
    struct_file_information info;
    int32_t r = ImageKit::FileInfo(path, info, true);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    // A single page needs no page list and takes the ordinary load.
    if (info.TotalPages == 1) {
        return bFullColor ? mfDecompress(path, bThrow) : mfDecompressNoFullColor(path, bThrow);
    }
    m_nType = info.Format;
    m_nBits = info.BitsPerPixel;
    ImagePageList list;
    r = ImageKit::LoadPageList(path, list, bFullColor ? 24 : 0, nullptr);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    struct_LEAD_Bitmap first;
    r = list.GetPage(0, first);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    // List and first page replace the members only after both were read, so a failure above keeps
    // the former image and pages.
    m_hPageList = std::move(list);
    m_Bitmap = std::move(first);
    m_bLoaded = 1;
    m_bMultiPage = 1;
    // Set here and not through mfLoaded, which would reset the count to one page.
    m_nNumOfPage = m_hPageList.Count();
    m_nNowPage = 1;
    return MCRes();
}

MCRes QRVKIMImage::mfDecompressForSide(const char* path, int side, int bThrow)
{
    m_strFileName = path ? path : "";
    struct_file_information info;
    int32_t r = ImageKit::FileInfo(path, info, false);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    CSize wanted(side, side);
    if (info.Width > 0 && info.Height > 0 && side > 0) {
        // The longer side becomes side and the other keeps the proportion: 4000 by 3000 at 200
        // gives 200 by 150. The minimum of 1 saves very narrow images, as 10000 by 20 at 100 would
        // give a height of 0. The product is taken in 64 bits so that it cannot overflow.
        wanted =
            info.Width >= info.Height
                ? CSize(side,
                        std::max<int32_t>(1, static_cast<int32_t>(int64_t(side) * info.Height / info.Width)))
                : CSize(std::max<int32_t>(1, static_cast<int32_t>(int64_t(side) * info.Width / info.Height)),
                        side);
    }
    r = ImageKit::LoadReduced(path, m_Bitmap, wanted, nullptr);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    const MCRes res = mfLoaded(info.Format, info.BitsPerPixel);
    mfReadExifDate();
    return res;
}

void QRVKIMImage::mfSetPage(int32_t n)
{
    if (n == m_nNowPage || !m_bMultiPage) {
        return;
    }
    struct_LEAD_Bitmap page;
    // Callers count pages from 1, the list from 0. A failure here throws in any case and leaves
    // the current page in place.
    const int32_t r = m_hPageList.GetPage(n - 1, page);
    if (r < 1) {
        throw MCException_UserError(MfGetErrorMessage(r));
    }
    m_Bitmap = std::move(page);
    // Dropped because the pixels it accompanied have been replaced.
    m_pImageList.reset();
    m_nNowPage = n;
}

int32_t QRVKIMImage::MfGetNumOfPage(const char* path)
{
    struct_file_information info;
    const int32_t r = ImageKit::FileInfo(path, info, true);
    if (r != 1) {
        throw MCException_UserError(MfGetErrorMessage(r));
    }
    return info.TotalPages;
}

MCRes QRVKIMImage::mfSave(const char* path, int format, int32_t quality, int bThrow)
{
    // The filter sees the bitmap as well as the wanted format, and what it returns is the format
    // written.
    const int32_t r = ImageKit::Save(path, m_Bitmap, MfFilterTiffPackbits(&m_Bitmap, format), 0, quality);
    if (r < 1) {
        if (bThrow) {
            // Names the file being written; mfFail would append m_strFileName, which is the file
            // the image was loaded from.
            throw MCException_UserError(MfGetFailureText(r) + "(" + (path ? path : "") + ")");
        }
        return MCRes(1, r);
    }
    return MCRes();
}

MCRes QRVKIMImage::mfSave(MCMemory* memory, int format, int32_t quality, int bThrow)
{
    QByteArray bytes;
    const int32_t r =
        memory == nullptr
            ? ERROR_INV_PARAMETER
            : ImageKit::SaveMemory(bytes, m_Bitmap, MfFilterTiffPackbits(&m_Bitmap, format), 0, quality);
    if (r < 1) {
        return mfFail(r, bThrow);
    }
    // Allocated only after encoding has succeeded, at the exact encoded size, so a failed save
    // leaves the caller's block as it was.
    memory->mfAlloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(memory->mfGetPtr(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return MCRes();
}

int QRVKIMImage::mfGetExifDate(double& out) const
{
    // Without a date out keeps its value, so the caller has to test the returned flag first.
    if (m_bExif) {
        out = m_dtExif;
    }
    return m_bExif;
}

int QRVKIMImage::mfImgCheck(const char* path, int* format)
{
    // Cleared up front, so a failed check leaves 0 there; the pointer may be null when only the
    // answer matters.
    if (format) {
        *format = 0;
    }
    struct_file_information info;
    if (ImageKit::FileInfo(path, info, false) != 1) {
        return 0;
    }
    if (format) {
        *format = info.Format;
    }
    return 1;
}
