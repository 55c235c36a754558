// Geometry, depth, drawing and image lists of the image object.
#include "imaging/QRVKIMImage.h"

#include "imaging/QRVKIMModule.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/ColorRef.h"

#include <QPainter>
#include <QPixmap>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

// The longer edge becomes side and the shorter one follows in 64-bit whole numbers, truncated but
// at least 1: with side 128, a 1000 x 600 bitmap gives 128 x 76. An empty bitmap gives the full
// square, and a null out is ignored.
void QRVKIMImage::mfCalcImageRect(int side, CSize* out)
{
    if (out == nullptr) {
        return;
    }
    const int64_t w = m_Bitmap.Width();
    const int64_t h = m_Bitmap.Height();
    if (w <= 0 || h <= 0) {
        *out = CSize(side, side);
        return;
    }
    if (w > h) {
        *out = CSize(side, static_cast<int32_t>(std::max<int64_t>(1, side * h / w)));
    } else {
        *out = CSize(static_cast<int32_t>(std::max<int64_t>(1, side * w / h)), side);
    }
}

// Gives the largest size with the proportions of size that fits in box, enlarging small sizes too.
// Unlike mfCalcImageRect it needs no loaded bitmap and sets no minimum of 1 for the short edge.
CSize QRVKIMImage::MfCalcImageRect(CSize box, CSize size)
{
    if (size.cx <= 0 || size.cy <= 0) {
        return CSize();
    }
    // In whole numbers: a scale in floating point can leave the fitted edge one pixel short
    // (196 x (128 / 196) is just below 128).
    const int64_t byWidth = int64_t(box.cx) * size.cy;
    const int64_t byHeight = int64_t(box.cy) * size.cx;
    // Comparing the cross products tells which edge limits without dividing. For 196 x 98 in 128 x
    // 128 they are 12544 and 25088, so the width limits and the result is 128 x 64.
    if (byWidth <= byHeight) {
        return CSize(box.cx, static_cast<int32_t>(byWidth / size.cx));
    }
    return CSize(static_cast<int32_t>(byHeight / size.cy), box.cy);
}

// The second argument is unused: a failure goes to mfFail with bThrow 1 whatever the caller
// passed.
MCRes QRVKIMImage::mfResize(int side, int)
{
    CSize size;
    mfCalcImageRect(side, &size);
    return mfResize(size, 1);
}

MCRes QRVKIMImage::mfResize(CSize size, int bThrow)
{
    const int32_t r = ImageKit::Resize(m_Bitmap, size.cx, size.cy);
    return r < 1 ? mfFail(r, bThrow) : MCRes();
}

MCRes QRVKIMImage::mfRotate(int degrees, int bThrow)
{
    // The angle is passed in hundredths of a degree, so 90 becomes 9000.
    const int32_t r = ImageKit::Rotate(m_Bitmap, degrees * 100);
    return r < 1 ? mfFail(r, bThrow) : MCRes();
}

MCRes QRVKIMImage::mfGetInfo(CSize* size, int* bits, CDC* dc, int)
{
    if (size) {
        *size = CSize(m_Bitmap.Width(), m_Bitmap.Height());
        const int32_t xres = m_Bitmap.XResolution;
        const int32_t yres = m_Bitmap.YResolution;
        // Only a context with square pixels corrects the size, and only for a bitmap whose two
        // resolutions are known and differ. The reported size changes, the bitmap does not.
        if (dc && dc->GetDeviceCaps(LOGPIXELSX) == dc->GetDeviceCaps(LOGPIXELSY) && xres > 0 && yres > 0 &&
            xres != yres) {
            // The axis with the lower resolution is stretched: 1000 x 500 pixels at 200 x 100 dpi
            // are reported as 1000 x 1000, the proportions seen on paper.
            if (yres < xres) {
                size->cy = static_cast<int32_t>(int64_t(size->cy) * xres / yres);
            } else {
                size->cx = static_cast<int32_t>(int64_t(size->cx) * yres / xres);
            }
        }
    }
    // The depth comes from the stored m_nBits, not from the bitmap's current BitsPerPixel.
    if (bits) {
        *bits = m_nBits;
    }
    return MCRes();
}

MCRes QRVKIMImage::mfGetInfo(CSize* size, int* bits, int unused)
{
    return mfGetInfo(size, bits, nullptr, unused);
}

int QRVKIMImage::mfGetType()
{
    return m_nType;
}

namespace {

// The rectangle the image is drawn into: r itself, or the fitted square's rectangle centred in r.
CRect drawRect(QRVKIMImage& image, CRect r, int bFit)
{
    if (!bFit) {
        return r;
    }
    CSize fitted;
    // The fit is to a square on the shorter side of r, not to r itself. A 2:1 bitmap in a 200 x
    // 100 rectangle becomes 100 x 50 and is then moved by 50 and 25 to the centre.
    image.mfCalcImageRect(std::min(r.Width(), r.Height()), &fitted);
    CRect out(r.TopLeft(), fitted);
    if (fitted.cx < r.Width()) {
        out.OffsetRect((r.Width() - fitted.cx) / 2, 0);
    }
    if (fitted.cy < r.Height()) {
        out.OffsetRect(0, (r.Height() - fitted.cy) / 2);
    }
    return out;
}

} // namespace

void QRVKIMImage::mfDraw(CDC* dc, CRect r, int bFit)
{
    // An empty bitmap draws nothing, so mfCreateDDB then returns a plain white picture.
    if (dc == nullptr || m_Bitmap.IsEmpty()) {
        return;
    }
    const CRect dest = drawRect(*this, r, bFit);
    ImageKit::Paint(dc, m_Bitmap, dest, dest);
}

void QRVKIMImage::mfDrawPrint(CDC* dc, CRect r, int bFit)
{
    // A printer context draws like any other; the caller ends the page and the document.
    mfDraw(dc, r, bFit);
}

void QRVKIMImage::MfRealizePalette(CDC* dc)
{
    // No device here has a palette (RASTERCAPS never holds RC_PALETTE): nothing to realise.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (dc == nullptr || dc->IsPrinting() || (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) == 0) {
        return;
    }
}

namespace {

// Writes the lowest byte first on any host: 24 in two bytes becomes 24, 0. bytes may be at most 4,
// because a shift by the full 32 bits is undefined.
void putLE(char* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<char>(value >> (8 * i));
    }
}

// The packed DIB of a 24-bit page, or an 8-bit one with more than 16 colours, written in one pass
// into one block: the BMP writer goes through a 32-bit copy of the page and a buffer that grows as
// it writes, which for an A4 page at 300 dpi costs a fifth of its recognition. The bytes are the
// BMP writer's without its file header (BITMAPINFOHEADER, colour table, rows bottom-up padded to
// 4 bytes with zeros). Empty for any other form.
QByteArray packedDibInOnePass(const struct_LEAD_Bitmap& bitmap)
{
    const QImage& image = bitmap.image;
    const bool rgb = image.format() == QImage::Format_RGB888;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    if (!rgb && !grey && !(image.format() == QImage::Format_Indexed8 && image.colorCount() > 16)) {
        return QByteArray();
    }
    const int64_t width = image.width();
    const int64_t height = image.height();
    const int bits = rgb ? 24 : 8;
    // Rounds a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so the row takes 16
    // bytes, of which 15 are used.
    const int64_t stride = (width * bits + 31) / 32 * 4;
    const int colours = rgb ? 0 : (grey ? 256 : image.colorCount());
    // The rows follow the 40-byte header and 4 bytes for each colour: at 40 for a 24-bit page, at
    // 1064 for a grey one.
    const int64_t rowsAt = 40 + 4 * static_cast<int64_t>(colours);
    const int64_t size = rowsAt + stride * height;
    // An empty result sends mfCreateDIB to the toolkit's writer. Within the limit, the sizes fit
    // the 32-bit header fields.
    if (width <= 0 || height <= 0 || size > INT32_MAX) {
        return QByteArray();
    }
    // The resolutions the BMP writer gives: the bitmap's, else the picture's, else 72 dpi.
    const auto perMetre = [](int32_t dpi, int fromImage) {
        // 300 dpi gives 11811 dots per metre. The fallback is 2834, while a bitmap that states 72
        // dpi itself gets 2835 by rounding.
        const int value = dpi > 0 ? static_cast<int>(std::lround(dpi / 0.0254)) : fromImage;
        return static_cast<uint32_t>(value ? value : 2834);
    };
    // Both resolutions must be set; if one is missing, both axes take the picture's values.
    const bool own = bitmap.XResolution > 0 && bitmap.YResolution > 0;
    // The block starts with undefined content, so the header, the table, the rows and their
    // padding must together write every byte of it.
    QByteArray dib(static_cast<qsizetype>(size), Qt::Uninitialized);
    char* out = dib.data();
    putLE(out, 40, 4);
    putLE(out + 4, static_cast<uint32_t>(width), 4);
    // A positive height marks the rows as bottom-up, which the row loop below must match.
    putLE(out + 8, static_cast<uint32_t>(height), 4);
    putLE(out + 12, 1, 2);
    putLE(out + 14, static_cast<uint32_t>(bits), 2);
    putLE(out + 16, 0, 4);
    putLE(out + 20, static_cast<uint32_t>(stride * height), 4);
    putLE(out + 24, perMetre(own ? bitmap.XResolution : 0, image.dotsPerMeterX()), 4);
    putLE(out + 28, perMetre(own ? bitmap.YResolution : 0, image.dotsPerMeterY()), 4);
    // Colours used and colours important; both are 0 for a 24-bit page, which has no table.
    putLE(out + 32, static_cast<uint32_t>(colours), 4);
    putLE(out + 36, static_cast<uint32_t>(colours), 4);
    for (int i = 0; i < colours; ++i) {
        // A Grayscale8 image carries no colour table, so a ramp of 256 greys is made for it.
        const QRgb colour = grey ? qRgb(i, i, i) : image.color(i);
        char* entry = out + 40 + 4 * i;
        entry[0] = static_cast<char>(qBlue(colour));
        entry[1] = static_cast<char>(qGreen(colour));
        entry[2] = static_cast<char>(qRed(colour));
        entry[3] = 0;
    }
    const int64_t used = width * bits / 8;
    for (int64_t y = 0; y < height; ++y) {
        // The last picture line goes first, as the positive height in the header promises.
        const uchar* line = image.constScanLine(static_cast<int>(height - 1 - y));
        auto* row = reinterpret_cast<uchar*>(out + rowsAt + y * stride);
        // RGB888 stores red first and a DIB blue first, so the outer two bytes of each pixel
        // change places.
        if (rgb) {
            for (int64_t x = 0; x < width; ++x) {
                row[x * 3] = line[x * 3 + 2];
                row[x * 3 + 1] = line[x * 3 + 1];
                row[x * 3 + 2] = line[x * 3];
            }
        } else {
            std::memcpy(row, line, static_cast<size_t>(used));
        }
        std::memset(row + used, 0, static_cast<size_t>(stride - used));
    }
    return dib;
}

} // namespace

QByteArray QRVKIMImage::mfCreateDIB() const
{
    // The fast path handles the common page forms. An empty answer means it declined, and the
    // toolkit's BMP is used with its 14-byte file header cut off.
    QByteArray dib = packedDibInOnePass(m_Bitmap);
    if (!dib.isEmpty()) {
        return dib;
    }
    QByteArray bmp;
    // A failed save, or one with nothing after the file header, gives an empty array, which
    // callers must test for.
    if (ImageKit::SaveMemory(bmp, m_Bitmap, FILE_BMP, 0, 0) < 1 || bmp.size() <= 14) {
        return QByteArray();
    }
    return bmp.mid(14);
}

// A failure is returned as status 1 with the toolkit's code as detail and does not pass through
// mfFail, so the caller has to check the result. encodeDecodedPage reads both values. Asking for
// the present depth leaves the pixels untouched.
MCRes QRVKIMImage::mfChangeColorDepth(int32_t bits)
{
    if (m_Bitmap.BitsPerPixel == bits) {
        return MCRes();
    }
    const int32_t r = ImageKit::ChangeBits(m_Bitmap, bits);
    return r != 1 ? MCRes(1, r) : MCRes();
}

void QRVKIMImage::mfGrayScale()
{
    ImageKit::GrayScale(m_Bitmap);
}

int QRVKIMImage::mfIsGrayScale() const
{
    return ImageKit::IsGray(m_Bitmap) ? 1 : 0;
}

MCRes QRVKIMImage::mfDecompressIcon32FromDDB(const QPixmap& pixmap)
{
    struct_LEAD_Bitmap icon;
    // The pixmap is stretched to 32 x 32 without keeping its proportions.
    icon.image = pixmap.toImage().scaled(32, 32).convertToFormat(QImage::Format_RGB888);
    icon.BitsPerPixel = 24;
    QByteArray bmp;
    ImageKit::SaveMemory(bmp, icon, FILE_BMP, 4, 0);
    return mfDecompressFromDIB(bmp.size() > 14 ? bmp.mid(14) : QByteArray(), 1);
}

// Cuts the bitmap in place to the part of r that lies inside it: on a 100 x 80 bitmap, (-5, 10,
// 120, 90) keeps (0, 10, 100, 80).
void QRVKIMImage::mfTrim(CRect r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, m_Bitmap.Width());
    r.bottom = std::min(r.bottom, m_Bitmap.Height());
    ImageKit::CopyRect(m_Bitmap, m_Bitmap, r.left, r.top, r.Width(), r.Height());
}

void QRVKIMImage::mfFraming(double a, double b)
{
    const int32_t w = m_Bitmap.Width();
    const int32_t h = m_Bitmap.Height();
    const bool wide = w >= h;
    // The two factors swap for an upright bitmap, so one pair serves both orientations. With a =
    // 0.5 and b = 1, a 400 x 300 bitmap keeps its middle 400 x 200, and a 300 x 400 one its middle
    // 200 x 400.
    const double r1 = wide ? a : b;
    const double r2 = wide ? b : a;
    int32_t left = 0, top = 0, width = w, height = h;
    // The side to keep is marked by exactly 1.0; if neither factor is, the whole bitmap stays. A
    // computed side longer than the bitmap gives a negative offset, which mfTrim clamps: 0.8 on
    // 400 x 300 asks for a height of 320 and keeps 300.
    if (r2 == 1.0) {
        height = static_cast<int32_t>(r1 * w);
        top = static_cast<int32_t>((h - r1 * w) * 0.5);
    } else if (r1 == 1.0) {
        width = static_cast<int32_t>(r2 * h);
        left = static_cast<int32_t>((w - r2 * h) * 0.5);
    }
    mfTrim(CRect(left, top, left + width, top + height));
}

QImage QRVKIMImage::mfCreateDDB(CDC*, CSize size)
{
    // A size of 0 x 0 asks for the bitmap at its own size.
    if (size.cx == 0 && size.cy == 0) {
        return m_Bitmap.image.convertToFormat(QImage::Format_RGB32);
    }
    // At least one pixel each way, since a QImage with a zero side is null and cannot be painted
    // on.
    QImage target(std::max(size.cx, 1), std::max(size.cy, 1), QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    {
        // The inner block ends this context before the painter it draws through.
        CDC memory(&painter, false, CRect(0, 0, target.width(), target.height()));
        mfDraw(&memory, CRect(0, 0, size.cx, size.cy), 0);
    }
    return target;
}

namespace {

// A new one-image list of size, unless one of that size is held already.
template <class AddImage>
void makeImageList(std::unique_ptr<CImageList>& held, CSize& heldSize, CSize size, AddImage addImage)
{
    // Size alone decides: while a list of that size is held, addImage is not called, so another
    // colour or picture has no effect.
    if (held && heldSize == size) {
        return;
    }
    // If Create fails, held stays null, so the next call tries again even with the same size.
    held.reset();
    auto list = std::make_unique<CImageList>();
    if (!list->Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 1)) {
        return;
    }
    addImage(*list);
    held = std::move(list);
    heldSize = size;
}

} // namespace

void QRVKIMImage::mfCreateImageList(CDC* dc, CSize size, COLORREF maskColor)
{
    // The lambda runs before makeImageList returns, so it may capture the arguments by reference.
    makeImageList(m_pImageList, m_sizeImageList, size,
                  [&](CImageList& list) { list.Add(mfCreateDDB(dc, size), maskColor); });
}

void QRVKIMImage::mfCreateImageListMask(CDC* dc, CSize size, COLORREF color)
{
    // Uses the same held list as mfCreateImageList, so whichever ran first for a size decides its
    // content. Here the picture is a plain area of color and the drawn bitmap is its mask.
    makeImageList(m_pImageList, m_sizeImageList, size, [&](CImageList& list) {
        QImage fill(size.cx, size.cy, QImage::Format_RGB32);
        fill.fill(MfColorRefToQColor(color));
        list.Add(fill, mfCreateDDB(dc, size));
    });
}
