// Bitmaps whose pixels are described by colour masks: the later info headers (56, 108 and 124
// bytes) and BI_BITFIELDS, as drawing programs and screenshots write them. Each file is written
// here byte by byte and read back by Python's struct, so the fixture is known to be what it claims.
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

constexpr uint32_t kBitfields = 3;
constexpr int kWidth = 5;
constexpr int kHeight = 3;

struct Masks
{
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t alpha;
};

// The colour of pixel (x, y) as the file means it, 8 bits a channel, and its alpha.
QRgb colourAt(int x, int y)
{
    return qRgba(40 * x + 30, 100 * y + 20, 255 - 50 * x, (x + y) % 2 ? 0 : 255);
}

// The channel value v (0-255) put in a mask's bits, scaled to the mask's width.
uint32_t place(uint32_t mask, int v)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    const uint32_t top = mask >> shift;
    return ((static_cast<uint32_t>(v) * top + 127) / 255) << shift;
}

// The 8-bit value a reader makes of what place() stored.
int readBack(uint32_t mask, int v)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    const uint32_t top = mask >> shift;
    return static_cast<int>((((place(mask, v) >> shift) * 255) + top / 2) / top);
}

// A bitmap with an info header of headerSize bytes (40, 56, 108 or 124), BI_BITFIELDS at 16 or 32
// bits: with a 40-byte header the three colour masks follow it, the later headers hold all four.
QByteArray writeBitmap(uint32_t headerSize, int bits, const Masks& m, bool topDown)
{
    QByteArray info;
    const auto put = [](QByteArray& to, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            to += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    const int stride = (kWidth * bits / 8 + 3) / 4 * 4;
    put(info, headerSize, 4);
    put(info, kWidth, 4);
    put(info, topDown ? static_cast<uint32_t>(-kHeight) : kHeight, 4);
    put(info, 1, 2);
    put(info, static_cast<uint32_t>(bits), 2);
    put(info, kBitfields, 4);
    put(info, static_cast<uint32_t>(stride * kHeight), 4);
    put(info, 11811, 4); // 300 dpi
    put(info, 11811, 4);
    put(info, 0, 4);
    put(info, 0, 4);
    put(info, m.red, 4);
    put(info, m.green, 4);
    put(info, m.blue, 4);
    if (headerSize > 40) {
        put(info, m.alpha, 4);
    }
    if (headerSize >= 108) {
        put(info, 0x73524742, 4); // "sRGB"
    }
    while (static_cast<uint32_t>(info.size()) < headerSize + (headerSize == 40 ? 12 : 0)) {
        info += '\0';
    }
    QByteArray pixels;
    for (int row = 0; row < kHeight; ++row) {
        const int y = topDown ? row : kHeight - 1 - row;
        QByteArray line;
        for (int x = 0; x < kWidth; ++x) {
            const QRgb c = colourAt(x, y);
            put(line,
                place(m.red, qRed(c)) | place(m.green, qGreen(c)) | place(m.blue, qBlue(c)) |
                    place(m.alpha, qAlpha(c)),
                bits / 8);
        }
        line.resize(stride, '\0');
        pixels += line;
    }
    QByteArray file("BM");
    put(file, static_cast<uint32_t>(14 + info.size() + pixels.size()), 4);
    put(file, 0, 4);
    put(file, static_cast<uint32_t>(14 + info.size()), 4);
    return file + info + pixels;
}

// What Python's struct reads of each file's header, a line each: size, width, height, bits,
// compression and the masks.
QStringList pythonHeaders(const QStringList& paths)
{
    const QString script = "import struct,sys\n"
                           "for f in sys.argv[1:]:\n"
                           " d=open(f,'rb').read()\n"
                           " assert d[:2]==b'BM'\n"
                           " off,=struct.unpack_from('<I',d,10)\n"
                           " n,w,h,p,b,c=struct.unpack_from('<IiiHHI',d,14)\n"
                           " m=struct.unpack_from('<4I',d,54)\n"
                           " if n==40: m=m[:3]+(0,)\n"
                           " assert off<=len(d)\n"
                           " print(n,w,h,b,c,' '.join('%08x'%v for v in m))\n";
    return MfRunChecker(MfPython(), QStringList{"-c", script} + paths).trimmed().split('\n');
}

struct Case
{
    const char* name;
    uint32_t headerSize;
    int bits;
    Masks masks;
    bool topDown;
};

QString expectedHeader(const Case& c)
{
    return QString("%1 %2 %3 %4 3 %5 %6 %7 %8")
        .arg(c.headerSize)
        .arg(kWidth)
        .arg(c.topDown ? -kHeight : kHeight)
        .arg(c.bits)
        .arg(c.masks.red, 8, 16, QChar('0'))
        .arg(c.masks.green, 8, 16, QChar('0'))
        .arg(c.masks.blue, 8, 16, QChar('0'))
        .arg(c.headerSize == 40 ? 0 : c.masks.alpha, 8, 16, QChar('0'));
}

class BitmapHeaderTest : public ::testing::Test
{
protected:
    // Every case's file, each checked by Python to hold the header it was written with.
    template <size_t N> QStringList writeAll(const Case (&cases)[N])
    {
        QStringList paths;
        QStringList expected;
        for (const Case& c : cases) {
            paths << write(writeBitmap(c.headerSize, c.bits, c.masks, c.topDown));
            expected << expectedHeader(c);
        }
        EXPECT_EQ(pythonHeaders(paths), expected);
        return paths;
    }

    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString("masks-%1.bmp").arg(++count));
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    int count = 0;
};

} // namespace

TEST_F(BitmapHeaderTest, MaskedPixelsOfEveryInfoHeaderReadAsTheirColours)
{
    const Case cases[] = {
        {"V3 ARGB", 56, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
        {"V4 10-10-10-2", 108, 32, {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000}, true},
        {"V5 ABGR", 124, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, false},
        {"V5 no alpha", 124, 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}, false},
        {"V5 565", 124, 16, {0xF800, 0x07E0, 0x001F, 0}, true},
        {"V4 4444", 108, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, false},
        {"V1 555", 40, 16, {0x7C00, 0x03E0, 0x001F, 0}, false},
        {"V1 XRGB", 40, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, true},
    };
    const QStringList paths = writeAll(cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString& path = paths[static_cast<qsizetype>(i)];
        SCOPED_TRACE(c.name);

        struct_file_information info;
        ASSERT_EQ(ImageKit::FileInfo(local(path).constData(), info, false), 1);
        EXPECT_EQ(info.Width, kWidth);
        EXPECT_EQ(info.Height, kHeight);
        EXPECT_EQ(info.BitsPerPixel, 24);
        EXPECT_EQ(info.XResolution, 300);

        QRVKIMImage image;
        const MCRes res = image.mfDecompress(local(path), 0);
        ASSERT_EQ(res.mfGetSts(), 0) << res.mfGetDtl();
        const QImage& got = image.m_Bitmap.image;
        ASSERT_EQ(got.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, 24);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The page keeps no alpha: a clear pixel keeps the colour it holds, not black.
                const QRgb want = colourAt(x, y);
                const QRgb have = got.pixel(x, y);
                EXPECT_EQ(QColor(have),
                          QColor(readBack(c.masks.red, qRed(want)), readBack(c.masks.green, qGreen(want)),
                                 readBack(c.masks.blue, qBlue(want))))
                    << x << "," << y;
            }
        }
    }
}

TEST_F(BitmapHeaderTest, MasksThatOverlapOrHaveGapsAreRefusedAsAnInvalidFormat)
{
    const Case cases[] = {
        {"red over green", 124, 32, {0x00FFFF00, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
        {"alpha over blue", 56, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x000000F0}, false},
        {"red with a gap", 108, 32, {0x00F0F000, 0x00000F00, 0x000000FF, 0}, false},
        {"green with a gap", 40, 16, {0x7C00, 0x0360, 0x001F, 0}, false},
        {"past sixteen bits", 124, 16, {0x000F0000, 0x07E0, 0x001F, 0}, false},
    };
    const QStringList paths = writeAll(cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString& path = paths[static_cast<qsizetype>(i)];
        SCOPED_TRACE(c.name);
        QRVKIMImage image;
        const MCRes res = image.mfDecompress(local(path), 0);
        EXPECT_EQ(res.mfGetSts(), 1);
        EXPECT_EQ(res.mfGetDtl(), -9);
        EXPECT_EQ(image.mfIsLoaded(), 0);
        struct_file_information info;
        EXPECT_EQ(ImageKit::FileInfo(local(path).constData(), info, false), -9);
    }
}
