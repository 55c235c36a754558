/*
 * Checks reading and writing of TIFF files, from ordinary pages to damaged ones. Sources come from
 * libtiff, from a fixed byte sequence or from a good file patched in memory; ImageKit and
 * QRVKIMImage then load, save or append them. Saved files are also read by tiffinfo, so a writer
 * and a reader that share a mistake do not confirm each other. The tests on damaged files put one
 * file through several entry points, which must give the same error code and leave the bytes
 * unchanged.
 */
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "tests/support/ImageFixtures.h"

#include <QColor>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The value after "<label>:" in each directory of tiffinfo's report, in page order.
QStringList tiffinfoValues(const QString& report, const QString& label)
{
    QStringList values;
    // MultilineOption lets ^ and $ match at each line of the report and not only at its ends. The
    // label is escaped so that it is taken literally.
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(report); it.hasNext();) {
        values << it.next().captured(1).trimmed();
    }
    return values;
}

// One page written as source, saved again with the format code, and what tiffinfo must then say
// about it. The last two are texts because they are compared with the report as printed;
// bitsPerSample is per channel, so a 24-bit page has "8".
struct RoundTrip
{
    const char* name;
    TiffPageLayout source;
    int format;
    const char* compression;
    const char* bitsPerSample;
};

// From the loaders' mutation loop (input 44,786 of its seed): PackBits, 1048 x 16, 8 bits,
// RowsPerStrip 341 and 60,417 samples per pixel, so that one strip of 16 rows is a gigabyte of
// samples, from 48 bytes of PackBits data.
QByteArray fuzzInput44786()
{
    return QByteArray::fromHex(
        "49492a0038000000f500f5fff500f5fff500f5fff500f5fff500f5fff500f5fff500f5fff500f5ffe9ffe9ffe9ffe9ff"
        "e9ffe9ffe9ffe9ff0e000001030001000000180400000101010001000000100000000201030001000000080000000301"
        "030001000000058000000601030001000000010000001101040001000000080000001201030001000000010000001501"
        "03000100000001ec00001601030001000000550100001701040001000000300000001a01050001000000e60000001b01"
        "050001000000ee0000001c010300010000000100000028010300010000000200000000000000c8000000010000006400"
        "0000c8000000010000006400000001000000");
}

// The file with the values of some of its first page's tags replaced (each a single value).
QByteArray withTags(QByteArray bytes, const std::vector<std::pair<uint16_t, uint32_t>>& tags)
{
    // Bytes 4 to 7 of a TIFF hold the offset of the first directory. The values are copied without
    // swapping, so this works only for a little-endian file on a little-endian machine; memcpy is
    // used because offsets in a file need not be aligned.
    uint32_t ifd = 0;
    std::memcpy(&ifd, bytes.constData() + 4, 4);
    uint16_t count = 0;
    std::memcpy(&count, bytes.constData() + ifd, 2);
    for (uint16_t i = 0; i < count; ++i) {
        // A directory is a 2-byte count followed by entries of 12 bytes: tag in 2, type in 2,
        // count in 4, value in 4. Entry 3 therefore starts 2 + 36 = 38 bytes into it. bytes was
        // passed by value, so the caller's array is not changed.
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        uint16_t tag = 0;
        std::memcpy(&tag, entry, 2);
        for (const auto& [which, value] : tags) {
            // Only tags already present are replaced. One that is missing from the page is passed
            // over without a word, since adding an entry would move everything behind it.
            if (tag == which) {
                // A SHORT holds up to 65535, so 65000 stays a SHORT. In little-endian order it
                // fills the first two bytes of the value field, which is why copying all four
                // bytes below suits both types.
                const uint16_t type = value > 0xFFFF ? TIFF_LONG : TIFF_SHORT;
                const uint32_t one = 1;
                std::memcpy(entry + 2, &type, 2);
                std::memcpy(entry + 4, &one, 4);
                std::memcpy(entry + 8, &value, 4);
            }
        }
    }
    return bytes;
}

// A figure of /proc/self/status in kB ("VmRSS" now, "VmHWM" the most since the last reset); 0 when
// the kernel does not say.
long statusKilobytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // A line looks like "VmRSS:     1234 kB". The field name and its colon are skipped,
            // the padding trimmed and the number before the unit taken.
            return line.mid(static_cast<qsizetype>(std::strlen(field)) + 1)
                .trimmed()
                .split(' ')
                .value(0)
                .toLong();
        }
    }
    return 0;
}

// Starts the peak of VmHWM again from what the process holds now; false where it cannot.
bool resetPeakMemory()
{
    QFile reset("/proc/self/clear_refs");
    // Writing 5 to clear_refs resets the peak of resident memory. QFile buffers the byte, so only
    // the flush hands it to the kernel and shows whether it was accepted.
    return reset.open(QIODevice::WriteOnly) && reset.write("5") == 1 && reset.flush();
}

// A new directory for each test, removed with the fixture, so file names can repeat between tests.
class TiffFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

TEST_F(TiffFileTest, PagesSavedAtTheirDepthReadBackByTiffinfo)
{
    // The sources are uncompressed, so the compression found in the target can come only from
    // saving. The last two cases differ just in the format code: 24-bit pages are stored
    // uncompressed even when PackBits (87) is asked for.
    const RoundTrip cases[] = {
        {"g4", {96, 64, 1, COMPRESSION_NONE, 300, 300}, 29, "CCITT Group 4", "1"},
        {"fax", {1728, 40, 1, COMPRESSION_NONE, 204, 98}, 29, "CCITT Group 4", "1"},
        {"packbits", {50, 30, 8, COMPRESSION_NONE, 150, 150}, 87, "PackBits", "8"},
        {"none24", {40, 20, 24, COMPRESSION_NONE, 72, 72}, 3, "None", "8"},
        {"packbits24", {40, 20, 24, COMPRESSION_NONE, 72, 72}, 87, "None", "8"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source.tif");
        const QString target = dir.filePath(QString(c.name) + ".tif");
        ASSERT_TRUE(MfWriteTestTiff(source, {c.source}));
        QRVKIMImage image;
        // This decode keeps the stored depth, which the next line relies on; mfDecompress would
        // widen the page to 24 bits, and the save would then start from another depth.
        ASSERT_EQ(image.mfDecompressNoFullColor(local(source), 0).mfGetSts(), 0);
        ASSERT_EQ(image.m_Bitmap.BitsPerPixel, c.source.bits);
        ASSERT_EQ(image.mfSave(local(target), c.format, 0, 0).mfGetSts(), 0);

        const QString report = MfRunChecker("tiffinfo", {target});
        ASSERT_FALSE(report.isEmpty());
        EXPECT_EQ(tiffinfoValues(report, "Compression Scheme"), QStringList{c.compression});
        EXPECT_EQ(tiffinfoValues(report, "Bits/Sample"), QStringList{c.bitsPerSample});
        // Horizontal comes before vertical. The fax page with 204 and 98 is the case that would
        // show the two swapped.
        EXPECT_EQ(tiffinfoValues(report, "Resolution"),
                  QStringList{QString("%1, %2 pixels/inch").arg(c.source.xdpi).arg(c.source.ydpi)});

        QRVKIMImage back;
        ASSERT_EQ(back.mfDecompressNoFullColor(local(target), 0).mfGetSts(), 0);
        EXPECT_EQ(back.m_Bitmap.BitsPerPixel, c.source.bits);
        EXPECT_EQ(back.m_Bitmap.XResolution, c.source.xdpi);
        EXPECT_EQ(back.m_Bitmap.YResolution, c.source.ydpi);
        EXPECT_EQ(back.m_Bitmap.Width(), c.source.width);
        EXPECT_EQ(back.m_Bitmap.Height(), c.source.height);
        EXPECT_TRUE(isBlack(back.m_Bitmap.image, 1, 1));
        // The test picture has its top left quarter black, so one point near each end of the
        // diagonal shows both an inverted page and one that is upside down.
        EXPECT_TRUE(isWhite(back.m_Bitmap.image, c.source.width - 2, c.source.height - 2));
        if (c.source.bits == 1) {
            // G4 pages are one strip, which the PDF writer passes through as it is.
            EXPECT_EQ(tiffinfoValues(report, "Rows/Strip"), QStringList{QString::number(c.source.height)});
        }
    }
}

TEST_F(TiffFileTest, ThreePagesAppendedOneByOne)
{
    const TiffPageLayout layouts[] = {{64, 48, 1, COMPRESSION_NONE, 204, 98},
                                      {40, 30, 8, COMPRESSION_NONE, 300, 300},
                                      {20, 12, 24, COMPRESSION_NONE, 100, 100}};
    // The file does not exist before the first round, so SAVEFILE_APPEND has to create it as well
    // as extend it.
    const QString target = path("appended.tif");
    for (const TiffPageLayout& layout : layouts) {
        // The source is overwritten in each round; the page has been loaded into memory before it
        // is appended.
        const QString source = path("page.tif");
        ASSERT_TRUE(MfWriteTestTiff(source, {layout}));
        struct_LEAD_Bitmap page;
        ASSERT_EQ(ImageKit::Load(local(source), page, 0, nullptr), 1);
        // ImageKit::Save is called directly, so the format must be settled here first: the filter
        // lets 8-bit pages have PackBits and turns 24-bit ones to an uncompressed format, as the
        // "None" expected for the third page shows.
        const int format = layout.bits == 1 ? 29 : QRVKIMImage::MfFilterTiffPackbits(layout.bits, 87);
        ASSERT_EQ(ImageKit::Save(local(target), page, format, 0, 0, SAVEFILE_APPEND), 1);
    }
    const QString report = MfRunChecker("tiffinfo", {target});
    EXPECT_EQ(tiffinfoValues(report, "Compression Scheme"),
              (QStringList{"CCITT Group 4", "PackBits", "None"}));
    EXPECT_EQ(tiffinfoValues(report, "Bits/Sample"), (QStringList{"1", "8", "8"}));
    EXPECT_EQ(tiffinfoValues(report, "Resolution"),
              (QStringList{"204, 98 pixels/inch", "300, 300 pixels/inch", "100, 100 pixels/inch"}));
    // tiffdump lists the raw directories, which confirms by another route that the three pages are
    // linked in one chain.
    EXPECT_EQ(MfRunChecker("tiffdump", {target}).count("Directory "), 3);

    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompressMultiPage(local(target), 0, 0).mfGetSts(), 0);
    EXPECT_EQ(image.mfGetNumOfPage(), 3);
    // The static count reads the file afresh, while the line above asks the image that already has
    // it open.
    EXPECT_EQ(QRVKIMImage::MfGetNumOfPage(local(target)), 3);
    for (int n = 1; n <= 3; ++n) {
        image.mfSetPage(n);
        // The three layouts differ in size, depth and resolution, so showing a wrong page cannot
        // pass unnoticed.
        const TiffPageLayout& layout = layouts[n - 1];
        EXPECT_EQ(image.mfGetNowPage(), n);
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, layout.bits);
        EXPECT_EQ(image.m_Bitmap.Width(), layout.width);
        EXPECT_EQ(image.m_Bitmap.XResolution, layout.xdpi);
        EXPECT_EQ(image.m_Bitmap.YResolution, layout.ydpi);
        EXPECT_TRUE(isBlack(image.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, layout.height - 2));
    }
    // Pages run from 1 to 3. A number past the end throws and does not settle on the last page.
    EXPECT_THROW(image.mfSetPage(4), MCException_UserError);
}

TEST_F(TiffFileTest, ReadsTilesMinIsBlackAndOtherCompressions)
{
    // Tile sides are multiples of 16, so a page of 40 x 36 does not fill its last column and row
    // of tiles; the surplus must be cut off.
    const TiffPageLayout layouts[] = {
        {40, 36, 1, COMPRESSION_NONE, 300, 300, true},
        {40, 36, 8, COMPRESSION_LZW, 300, 300, true},
        {40, 36, 24, COMPRESSION_ADOBE_DEFLATE, 300, 300},
        {40, 36, 1, COMPRESSION_CCITTFAX3, 200, 100, false, true},
        {40, 36, 1, COMPRESSION_PACKBITS, 300, 300, false, true},
    };
    for (const TiffPageLayout& layout : layouts) {
        SCOPED_TRACE(layout.compression);
        const QString file = path("read.tif");
        ASSERT_TRUE(MfWriteTestTiff(file, {layout}));
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompress(local(file), 0).mfGetSts(), 0);
        // mfDecompress delivers 24 bits for these pages whatever the file holds, so the stored
        // depth has to be asked for through mfGetInfo.
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, 24);
        int bits = 0;
        image.mfGetInfo(nullptr, &bits, 0);
        EXPECT_EQ(bits, layout.bits);
        EXPECT_TRUE(isBlack(image.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, layout.height - 2));
        // The top right corner tells a black quarter from a whole black top half, which the other
        // two points would let pass.
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, 1));
    }
}

TEST_F(TiffFileTest, MultipageAssemblyRefusesItsOwnSourceAndSkipsEmptyLists)
{
    const QString target = path("multi.tif");
    // With nothing to assemble the call returns without an error and without leaving an empty file
    // behind.
    MCObCollection empty;
    QRVKIMImage::MfCreateMultipageTiff(local(target), &empty);
    EXPECT_FALSE(QFile::exists(target));

    const QString a = path("a.tif");
    ASSERT_TRUE(MfWriteTestTiff(a, {{64, 48, 1, COMPRESSION_NONE, 300, 300}}));
    const QByteArray before = fileBytes(a);
    MCObCollection files;
    // The same path goes in twice on purpose: a repeated source is allowed and gives a page each
    // time, so two pages are expected at the end.
    for (const QString& p : {a, a}) {
        auto* item = new MCStringObject;
        item->m_str = local(p).constData();
        files.mfAdd(item);
    }
    // Here the target is one of the sources. Writing it would destroy pages still to be read, so
    // the call must throw before it touches the file.
    EXPECT_THROW(QRVKIMImage::MfCreateMultipageTiff(local(a), &files), MCException_UserError);
    EXPECT_EQ(fileBytes(a), before);

    QRVKIMImage::MfCreateMultipageTiff(local(target), &files);
    EXPECT_EQ(QRVKIMImage::MfGetNumOfPage(local(target)), 2);
}

// A one-page grey TIFF of samples of bits bits in format (libtiff SAMPLEFORMAT_*), uncompressed,
// black on its left half and white on its right; with cut, PackBits in two strips, of which the
// second holds only half its rows (libtiff reads an uncompressed strip on past its byte count).
bool writeSamplesTiff(const QString& file, int bits, uint16_t format, bool cut = false)
{
    TIFF* tif = TIFFOpen(local(file), "w");
    if (tif == nullptr) {
        return false;
    }
    const int width = 16;
    const int height = 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, cut ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, cut ? height / 2 : height);
    // Rows are rounded up to whole bytes: 16 samples of 12 bits are 192 bits, 24 bytes.
    const size_t rowBytes = static_cast<size_t>(width * bits + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        // Only the right half is written. The left stays at the zeros of the buffer, which
        // PHOTOMETRIC_MINISBLACK makes black.
        for (int x = width / 2; x < width; ++x) {
            uint8_t* row = rows.data() + y * rowBytes;
            if (format == SAMPLEFORMAT_IEEEFP && bits == 32) {
                // White in floating point samples is 1.0, not a pattern of set bits. The branch
                // after this one takes any other float as 8 bytes wide, so bits must be 32 or 64
                // for this format.
                const float one = 1.0f;
                std::memcpy(row + x * 4, &one, 4);
            } else if (format == SAMPLEFORMAT_IEEEFP) {
                const double one = 1.0;
                std::memcpy(row + x * 8, &one, 8);
            } else {
                // Sets all bits of a sample, highest bit of each byte first. For 12 bits, sample 8
                // covers bits 96 to 107: the whole of byte 12 and the upper half of byte 13. Since
                // they are all ones, byte order does not matter for 16 bits.
                for (int bit = x * bits; bit < (x + 1) * bits; ++bit) {
                    row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
                }
            }
        }
    }
    bool ok = true;
    if (cut) {
        // Each row one literal run of PackBits: its length less one, then its bytes.
        for (int strip = 0; strip < 2; ++strip) {
            std::string packed;
            // Strip 0 takes rows 0 to 3. Strip 1 runs from 4 up to 8 - 2 = 6, so it holds rows 4
            // and 5 while the header promises 6 and 7 as well.
            for (int y = strip * height / 2; y < (strip + 1) * height / 2 - strip * height / 4; ++y) {
                // A literal run covers at most 128 bytes, so a row must not be longer. 16 samples
                // of 16 bits are 32 bytes, and the run starts with 31.
                packed += static_cast<char>(rowBytes - 1);
                packed.append(reinterpret_cast<const char*>(rows.data() + y * rowBytes), rowBytes);
            }
            // A raw strip is stored as it is, with its true byte count, so libtiff does not notice
            // that rows are missing. Once a write has failed, the later strips are not written.
            ok =
                ok && TIFFWriteRawStrip(tif, strip, packed.data(), static_cast<tmsize_t>(packed.size())) >= 0;
        }
    } else {
        ok = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
    }
    // The directory is written on closing, so the file is not readable before this call.
    TIFFClose(tif);
    return ok;
}

TEST_F(TiffFileTest, SampleDepthsAreReadOrRefusedWithTheDepthText)
{
    const struct
    {
        const char* name;
        int bits;
        uint16_t format;
        // Zero marks a depth that must be read. Here another value only selects the branch for
        // refused files, where the text is what gets compared.
        int32_t code;
    } cases[] = {
        {"16-bit grey", 16, SAMPLEFORMAT_UINT, 0},
        {"2-bit grey", 2, SAMPLEFORMAT_UINT, 0},
        {"12-bit grey", 12, SAMPLEFORMAT_UINT, ERROR_BITPERPIXEL},
        {"32-bit grey", 32, SAMPLEFORMAT_UINT, ERROR_BITPERPIXEL},
        {"32-bit float", 32, SAMPLEFORMAT_IEEEFP, ERROR_BITPERPIXEL},
        {"64-bit float", 64, SAMPLEFORMAT_IEEEFP, ERROR_BITPERPIXEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("samples.tif");
        ASSERT_TRUE(writeSamplesTiff(file, c.bits, c.format));
        QRVKIMImage image;
        if (c.code != 0) {
            try {
                image.mfDecompress(local(file), 1);
                // Reached only if nothing was thrown; without it a file read by mistake would pass
                // the case silently.
                ADD_FAILURE() << "read";
            } catch (const MCException_UserError& e) {
                EXPECT_EQ(e.mfGetText().str(),
                          "Bits per pixel not supported(" + local(file).toStdString() + ")");
            }
            continue;
        }
        // Grey deeper than 8 bits becomes 8-bit grey, as a 16-bit grey PNG does.
        ASSERT_EQ(image.mfDecompress(local(file), 0).mfGetSts(), 0);
        int bits = 0;
        image.mfGetInfo(nullptr, &bits, 0);
        // The depth reported is the one after conversion, so both the 2-bit and the 16-bit file
        // give 8 here.
        EXPECT_EQ(bits, 8);
        QRVKIMImage stored;
        ASSERT_EQ(stored.mfDecompressNoFullColor(local(file), 0).mfGetSts(), 0);
        EXPECT_EQ(stored.m_Bitmap.BitsPerPixel, 8);
        EXPECT_TRUE(ImageKit::IsGray(stored.m_Bitmap));
        EXPECT_TRUE(isBlack(stored.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(stored.m_Bitmap.image, 14, 6));
    }
    // A 2-bit palette page is colour, not the grey of its red channel.
    {
        const QString file = path("palette2.tif");
        TIFF* tif = TIFFOpen(local(file), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 2);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        // A TIFF colour map has three separate arrays of 16-bit values, with 2 to the power of the
        // depth entries each, here 4. Read downwards, index 0 is red, 1 green, 2 blue and 3 white.
        uint16_t red[4] = {65535, 0, 0, 65535};
        uint16_t green[4] = {0, 65535, 0, 65535};
        uint16_t blue[4] = {0, 0, 65535, 65535};
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
        // Indexes 0 1 2 3 0 1 2 3 on both rows.
        uint8_t rows[4] = {0x1B, 0x1B, 0x1B, 0x1B};
        // 0x1B is 00 01 10 11 in bits, the indexes 0 to 3. Eight pixels of 2 bits take 2 bytes a
        // row, so both rows need 4 bytes.
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, rows, sizeof rows), 0);
        TIFFClose(tif);
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompressNoFullColor(local(file), 0).mfGetSts(), 0);
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, 24);
        // Three different colours are checked, since the red channel alone could not tell green
        // from blue: both have 0 there.
        EXPECT_EQ(QColor(image.m_Bitmap.image.pixel(0, 0)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(image.m_Bitmap.image.pixel(1, 1)), QColor(0, 255, 0));
        EXPECT_EQ(QColor(image.m_Bitmap.image.pixel(2, 0)), QColor(0, 0, 255));
    }
    // The PNG counterpart of the 16-bit grey TIFF above: it must come down to 8 bits in the same
    // way.
    QImage grey16(16, 8, QImage::Format_Grayscale16);
    grey16.fill(0);
    ASSERT_TRUE(grey16.save(path("grey16.png"), "PNG"));
    QRVKIMImage png;
    ASSERT_EQ(png.mfDecompressNoFullColor(local(path("grey16.png")), 0).mfGetSts(), 0);
    EXPECT_EQ(png.m_Bitmap.BitsPerPixel, 8);
}

TEST_F(TiffFileTest, APageChainThatLoopsIsRefusedByEveryReaderAlike)
{
    const QString file = path("loop.tif");
    ASSERT_TRUE(MfWriteTestTiff(
        file, {{64, 48, 8, COMPRESSION_NONE, 300, 300}, {64, 48, 8, COMPRESSION_NONE, 300, 300}}));
    // The second page's link to a next page points back to the first.
    QByteArray bytes = fileBytes(file);
    // The two readers below copy bytes in the machine's order, which matches the file only if it
    // is little-endian.
    ASSERT_TRUE(bytes.startsWith("II"));
    const auto u32 = [&](qsizetype at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    const auto u16 = [&](qsizetype at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 2);
        return v;
    };
    const uint32_t first = u32(4);
    // The link to the next page follows the entries. With 10 entries it would lie 2 + 12 * 10 =
    // 122 bytes after the start of the directory.
    const uint32_t second = u32(first + 2 + 12 * u16(first));
    ASSERT_NE(second, 0u);
    const qsizetype link = second + 2 + 12 * u16(second);
    // Zero ends the chain. Finding it here proves that the offset is right before four bytes are
    // overwritten.
    ASSERT_EQ(u32(link), 0u);
    std::memcpy(bytes.data() + link, &first, 4);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    // Closing flushes the new link to the file; the readers below open it by name while out still
    // exists.
    out.close();

    struct_file_information info;
    // Followed without a check, the chain would go first, second, first and so on without end.
    // Both values of the last argument have to refuse it with the same code.
    EXPECT_EQ(ImageKit::FileInfo(local(file), info, true), ERROR_FILE_FORMAT);
    EXPECT_EQ(ImageKit::FileInfo(local(file), info, false), ERROR_FILE_FORMAT);
    EXPECT_EQ(QRVKIMImage::MfIsImageFile(local(file)), 0);
    QRVKIMImage thumbnail;
    // The thumbnail and the viewer use different decodes, so each is tried: a file refused by one
    // and opened by the other would look damaged in one place only.
    EXPECT_EQ(thumbnail.mfDecompressForSide(local(file), 128, 0).mfGetDtl(), ERROR_FILE_FORMAT);
    QRVKIMImage viewer;
    EXPECT_EQ(viewer.mfDecompressMultiPage(local(file), 1, 0).mfGetDtl(), ERROR_FILE_FORMAT);
    struct_LEAD_Bitmap page;
    EXPECT_EQ(ImageKit::Load(local(file), page, 0, nullptr), ERROR_FILE_FORMAT);
    EXPECT_EQ(fileBytes(file), bytes);
}

// Damaged pages that the row reader leaves to libtiff's colour reader: each is refused with its
// own text, at once, and stays as it was.
TEST_F(TiffFileTest, DamagedPagesOfTheColourReaderAreRefusedAtOnce)
{
    const QByteArray claimsTooManySamples = fuzzInput44786();
    // Guards the long hex literal: a lost or doubled digit would change the length and with it the
    // damage that the test is about.
    ASSERT_EQ(claimsTooManySamples.size(), 258);
    // This file is 16-bit with its second strip two rows short, so the header is in order and the
    // error appears only while the data is read.
    ASSERT_TRUE(writeSamplesTiff(path("cut16.tif"), 16, SAMPLEFORMAT_UINT, true));
    const struct
    {
        const char* name;
        QByteArray bytes;
        // The same number must come back from ImageKit::Load and as the detail of the thumbnail's
        // result; the viewer's exception is checked by its text.
        int32_t code;
        const char* text;
    } cases[] = {
        {"60,417 samples per pixel", claimsTooManySamples, ERROR_BITPERPIXEL, "Bits per pixel not supported"},
        {"16-bit grey, second strip cut in half", fileBytes(path("cut16.tif")), ERROR_FILE_READ,
         "Error reading file         "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("damaged.tif");
        ASSERT_TRUE(writeFileBytes(file, c.bytes));

        struct_LEAD_Bitmap page;
        EXPECT_EQ(ImageKit::Load(local(file), page, 0, nullptr), c.code);
        QRVKIMImage thumbnail;
        EXPECT_EQ(thumbnail.mfDecompressForSide(local(file), 128, 0).mfGetDtl(), c.code);
        QRVKIMImage viewer;
        try {
            viewer.mfDecompress(local(file), 1);
            ADD_FAILURE() << "read";
        } catch (const MCException_UserError& e) {
            EXPECT_EQ(e.mfGetText().str(), std::string(c.text) + "(" + local(file).toStdString() + ")");
        }
        EXPECT_EQ(fileBytes(file), c.bytes);
    }
}

// Headers that claim far more page than their strips hold: refused before the page is allocated,
// as libtiff's own reader refuses them at the first strip.
TEST_F(TiffFileTest, APageLargerThanItsStripsCanHoldIsRefusedBeforeItIsAllocated)
{
    // With one sample a row is 1048 bytes, so even 16 rows are 16,768. PackBits gets at most 128
    // bytes out of 2, so the strip's 48 bytes can give no more than 24 * 128 = 3072. Uncompressed
    // they would not fill a single row.
    const QByteArray input = fuzzInput44786();
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* libtiff; // what tiffinfo -D says of the first strip
    } cases[] = {
        {"one sample, 16 rows", withTags(input, {{TIFFTAG_SAMPLESPERPIXEL, 1}}), "Not enough data"},
        {"one sample, 65,000 rows",
         withTags(input, {{TIFFTAG_SAMPLESPERPIXEL, 1}, {TIFFTAG_IMAGELENGTH, 65000}}), "Not enough data"},
        {"grey and alpha, 65,000 rows",
         withTags(input, {{TIFFTAG_SAMPLESPERPIXEL, 2}, {TIFFTAG_IMAGELENGTH, 65000}}), "Not enough data"},
        {"uncompressed, 65,000 rows",
         withTags(input, {{TIFFTAG_SAMPLESPERPIXEL, 1},
                          {TIFFTAG_IMAGELENGTH, 65000},
                          {TIFFTAG_COMPRESSION, COMPRESSION_NONE}}),
         "Not enough data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("claims.tif");
        ASSERT_TRUE(writeFileBytes(file, c.bytes));
        // libtiff's own tool is run first to establish that the patched file really is refused by
        // the library, and for the reason given in the table.
        QProcess tiffinfo;
        tiffinfo.start("tiffinfo", {"-D", file});
        ASSERT_TRUE(tiffinfo.waitForFinished(60000));
        EXPECT_NE(tiffinfo.exitCode(), 0);
        EXPECT_TRUE(tiffinfo.readAllStandardError().contains(c.libtiff));

        const long held = statusKilobytes("VmRSS");
        // The order matters: the memory held now is read first and then the peak is reset, so the
        // peak read later covers only the two loads below. Where the kernel offers neither, the
        // memory check is left out and the error codes are still compared.
        const bool measured = resetPeakMemory() && held > 0;
        struct_LEAD_Bitmap page;
        EXPECT_EQ(ImageKit::Load(local(file), page, 0, nullptr), ERROR_FILE_READ);
        QRVKIMImage thumbnail;
        EXPECT_EQ(thumbnail.mfDecompressForSide(local(file), 128, 0).mfGetDtl(), ERROR_FILE_READ);
        // 65,000 rows of 1048 samples would be 68 MB; the file's strip is 48 bytes.
        if (measured) {
            // The figures are in kB, so 16 * 1024 allows 16 MB for buffers and the libraries' own
            // needs. That is well below the 68 MB of a page of 65,000 rows, and below the twice as
            // much that grey with alpha would take.
            EXPECT_LT(statusKilobytes("VmHWM"), held + 16 * 1024) << "kB at most while the page was refused";
        }
        EXPECT_EQ(fileBytes(file), c.bytes);
    }
}

} // namespace
