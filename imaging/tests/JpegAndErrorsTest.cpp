/*
 * Feeds the image loader and the JPEG check with files the tests make themselves, whole ones and
 * ones damaged on purpose, and compares what comes back. The first tests go through QRVKIMImage:
 * EXIF dates, depth and resolution, failure codes with their texts, save and reload in memory, and
 * headers that claim huge sizes. The last two go through ImageKit::CheckJpegWhole, first against
 * fixed results and then against a full decode. Files live in the fixture's temporary folder, and
 * random damage comes from fixed seeds, so a failure can be repeated.
 */
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/imagekit/ImageKitCodecs.h"
#include "platform/imagekit/JpegScanWalk.h"
#include "platform/mfc/COleDateTime.h"
#include "tests/support/ImageFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Googletest builds a new fixture for each test, so each test has its own folder, removed with the
// object. Two tests may therefore use the same file name, such as grey.jpg, without meeting.
class JpegAndErrorsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

// A date must exist in the calendar and on the clock, not just match the pattern: 30 February and
// hour 24 are both refused. A refused date does not fail the load, which still has to return
// status 0.
TEST_F(JpegAndErrorsTest, ExifDatesAreTakenOnlyWhenTheyAreRealDates)
{
    struct Case
    {
        const char* date;
        bool set;
    };
    // One valid date, then all zeros, a day that does not exist, an hour past 23, and blanks with
    // only the colons left.
    const Case cases[] = {
        {"2002:05:16 20:00:00", true},  {"0000:00:00 00:00:00", false}, {"2023:02:30 10:00:00", false},
        {"2023:01:01 24:00:00", false}, {"    :  :     :  :  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const QString file = path("exif.jpg");
        ASSERT_TRUE(MfWriteTestJpeg(file, MfTestPattern(64, 48, 24), 90, c.date));
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompress(local(file), 0).mfGetSts(), 0);
        EXPECT_GE(image.mfGetType(), 96);
        EXPECT_LE(image.mfGetType(), 98);
        // The starting value matters only if mfGetExifDate returns 1 without filling it in; the
        // comparison below would then fail.
        double date = -1;
        EXPECT_EQ(image.mfGetExifDate(date), c.set ? 1 : 0);
        if (c.set) {
            // The expected value is fixed to the first row, so another row with set true would
            // need its own expected date. The doubles are compared exactly, without a tolerance.
            EXPECT_EQ(date, COleDateTime(2002, 5, 16, 20, 0, 0).m_dt);
        }
    }
}

TEST_F(JpegAndErrorsTest, PlainJpegIsFormatTenWithItsDepthAndResolution)
{
    const QString grey = path("grey.jpg");
    // The null argument leaves the file without an EXIF date, which is why mfGetExifDate must
    // return 0 below; 150 is the resolution read back.
    ASSERT_TRUE(MfWriteTestJpeg(grey, MfTestPattern(64, 48, 8), 90, nullptr, 150));
    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompressNoFullColor(local(grey), 0).mfGetSts(), 0);
    EXPECT_EQ(image.mfGetType(), 10);
    int bits = 0;
    image.mfGetInfo(nullptr, &bits, 0);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(image.m_Bitmap.XResolution, 150);
    double date = 0;
    EXPECT_EQ(image.mfGetExifDate(date), 0);
    // A pixel of the pattern is checked as well as the header facts. isBlack accepts any grey
    // below 64, which leaves room for JPEG loss.
    EXPECT_TRUE(isBlack(image.m_Bitmap.image, 2, 2));
}

// Each failure is asked for twice: with 0 as the last argument it comes back as status 1 plus a
// detail code, with 1 it is thrown as MCException_UserError carrying the text and the path.
TEST_F(JpegAndErrorsTest, BadFilesGiveTheirCodeAndText)
{
    QByteArray noise(4096, '\0');
    QRandomGenerator rng(7);
    for (char& c : noise) {
        c = static_cast<char>(rng.bounded(256));
    }
    noise[0] = 'x';
    const QString random = path("random.jpg");
    {
        // The inner scope closes the file, so its buffered bytes are written out before the loader
        // opens it by name.
        QFile f(random);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    struct Case
    {
        QString file;
        int code;
        // The trailing blanks belong to the text: messages are padded to 27 characters and the
        // path in brackets follows the padding directly.
        const char* text;
    };
    const Case cases[] = {
        {random, -9, "Invalid file format        "},
        {path("missing.tif"), -10, "File not found             "},
    };
    for (const Case& c : cases) {
        QRVKIMImage image;
        const MCRes res = image.mfDecompress(local(c.file), 0);
        EXPECT_EQ(res.mfGetSts(), 1);
        EXPECT_EQ(res.mfGetDtl(), c.code);
        EXPECT_EQ(image.mfIsLoaded(), 0);
        try {
            // A new object keeps the throwing call independent of whatever the failed load above
            // left behind.
            QRVKIMImage thrower;
            thrower.mfDecompress(local(c.file), 1);
            ADD_FAILURE() << "no throw";
        } catch (const MCException_UserError& e) {
            EXPECT_EQ(CString(e.mfGetText()), CString(c.text) + "(" + local(c.file).constData() + ")");
        }
        EXPECT_EQ(QRVKIMImage::MfIsImageFile(local(c.file)), 0);
    }
    EXPECT_EQ(QRVKIMImage::MfGetErrorMessage(-1), CString("Not enough memory available"));
    // A code without a text gives its number on top of 7000, so -20 becomes 7020; the empty block
    // in the next test gives -777 and so 7777.
    EXPECT_EQ(QRVKIMImage::MfGetErrorMessage(-20), CString("No Message(7020)"));
    EXPECT_EQ(QRVKIMImage::MfGetErrorMessage(-144), CString("Image is empty "));
}

// Each picture must come back pixel for pixel, so a lossy format cannot be added to the table.
TEST_F(JpegAndErrorsTest, MemoryRoundTripsAreEqualAndEmptyBlocksRefused)
{
    const struct
    {
        int bits;
        int format;
    } cases[] = {{1, 29}, {8, 75}, {24, 75}, {24, 6}, {8, 87}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QRVKIMImage image;
        // A width of 33 leaves one bit over after four whole bytes in a 1-bit row, and a 24-bit
        // row takes 99 bytes, not a multiple of four, so mistakes in row padding show up.
        image.m_Bitmap.image = MfTestPattern(33, 21, c.bits);
        image.m_Bitmap.BitsPerPixel = c.bits;
        image.m_Bitmap.XResolution = 300;
        image.m_Bitmap.YResolution = 300;
        MCSmallMemory block;
        ASSERT_EQ(image.mfSave(&block, c.format, 0, 0).mfGetSts(), 0);
        QRVKIMImage back;
        ASSERT_EQ(back.mfDecompressNoFullColor(&block, 0).mfGetSts(), 0);
        EXPECT_EQ(back.mfGetType(), c.format);
        EXPECT_EQ(back.m_Bitmap.BitsPerPixel, c.bits);
        EXPECT_EQ(back.m_Bitmap.XResolution, 300);
        // Both sides are converted to RGB32 so that the colours are compared and not the storage
        // format or colour table, which may differ after a reload.
        EXPECT_EQ(back.m_Bitmap.image.convertToFormat(QImage::Format_RGB32),
                  image.m_Bitmap.image.convertToFormat(QImage::Format_RGB32));
    }
    // The block is never allocated. It must be refused with its own detail code, in both the
    // returning and the throwing form.
    MCSmallMemory empty;
    QRVKIMImage image;
    EXPECT_EQ(image.mfDecompress(&empty, 0).mfGetDtl(), -777);
    try {
        image.mfDecompress(&empty, 1);
        ADD_FAILURE() << "no throw";
    } catch (const MCException_UserError& e) {
        EXPECT_EQ(e.mfGetText(), CString("No Message(7777)"));
    }
}

TEST_F(JpegAndErrorsTest, HugeHeaderSizesGiveTheMemoryCode)
{
    // A small JPEG whose frame header claims 60000 x 60000 pixels.
    const QString jpeg = path("huge.jpg");
    ASSERT_TRUE(MfWriteTestJpeg(jpeg, MfTestPattern(16, 16, 8), 80));
    QByteArray bytes = fileBytes(jpeg);
    // 0xFF 0xC0 starts a baseline frame header. The explicit length of 2 makes the search use
    // exactly these two bytes.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    // After the marker come two length bytes and one precision byte, so the height is at offset 5
    // and the width at offset 7. Both are big-endian, and 0xEA60 is 60000.
    for (int i : {5, 7}) {
        bytes[sof + i] = static_cast<char>(0xEA);
        bytes[sof + i + 1] = static_cast<char>(0x60);
    }
    // A TIFF whose one strip claims 50000 x 50000 1-bit pixels.
    const QString tiff = path("huge.tif");
    TIFF* tif = TIFFOpen(local(tiff), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 50000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 50000);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 50000);
    char strip[16] = {};
    // The raw call stores the 16 bytes as they are, without encoding any rows, so the file stays
    // tiny while its tags describe 50000 x 50000 bits, about 312 MB unpacked.
    TIFFWriteRawStrip(tif, 0, strip, sizeof strip);
    // Closing writes the directory with the tags, so it has to come before the load below.
    TIFFClose(tif);

    MCSmallMemory block;
    block.mfAlloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(block.mfGetPtr(), bytes.constData(), static_cast<size_t>(bytes.size()));
    QRVKIMImage fromMemory;
    // The JPEG goes in through memory and the TIFF through a file, so both routes must end in -1,
    // the code whose text is "Not enough memory available".
    EXPECT_EQ(fromMemory.mfDecompress(&block, 0).mfGetDtl(), -1);
    QRVKIMImage fromFile;
    EXPECT_EQ(fromFile.mfDecompress(local(tiff), 0).mfGetDtl(), -1);
}

TEST_F(JpegAndErrorsTest, OnlyWholeJpegDataPassesTheCheck)
{
    const QImage picture = MfTestPattern(320, 240, 24);
    // Every call overwrites check.jpg, which is harmless because the bytes are returned. EXPECT is
    // used since ASSERT needs a function that returns void.
    const auto written = [&](const JpegOptions& options) {
        EXPECT_TRUE(MfWriteTestJpeg(path("check.jpg"), picture, options));
        return fileBytes(path("check.jpg"));
    };
    JpegOptions restarts;
    restarts.restartRows = 1;
    JpegOptions progressive;
    progressive.progressive = true;
    const QByteArray baseline = written(JpegOptions());
    const QByteArray withRestarts = written(restarts);
    const QByteArray progression = written(progressive);
    // One restart marker numbered out of turn: one report of damage, which a viewer lives with.
    QByteArray resync = withRestarts;
    const qsizetype scan = resync.indexOf("\xff\xda");
    qsizetype marker = scan;
    // Looks for the third restart marker after the scan header. The mask 0xF8 maps 0xD0 to 0xD7
    // onto 0xD0, while a stuffed 0xFF 0x00 pair does not match. With fewer than three markers the
    // position ends at -1 and the assertion below stops the test.
    for (int seen = 0; seen < 3 && marker >= 0;) {
        marker = resync.indexOf('\xff', marker + 1);
        if (marker >= 0 && (static_cast<uint8_t>(resync[marker + 1]) & 0xF8) == 0xD0) {
            ++seen;
        }
    }
    ASSERT_GT(marker, scan);
    // Moves the number on by three within 0 to 7: the third marker, 0xD2, becomes 0xD5. The coded
    // data around it stays intact.
    resync[marker + 1] = static_cast<char>(0xD0 | ((resync[marker + 1] + 3) & 7));
    ASSERT_TRUE(MfWriteTestJpeg(path("grey.jpg"), MfTestPattern(320, 240, 8), 80));
    // Extra bytes after the end marker are accepted, but losing just that two-byte marker counts
    // as a read error. Data that is no JPEG at all gets the format error instead.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int32_t result;
    } cases[] = {
        {"baseline", baseline, 1},
        {"grey", fileBytes(path("grey.jpg")), 1},
        {"restart markers", withRestarts, 1},
        {"progressive", progression, 1},
        {"bytes after the end of the image", baseline + QByteArray(300, '\0'), 1},
        {"cut in half", baseline.left(baseline.size() / 2), ERROR_FILE_READ},
        {"without its end marker", baseline.left(baseline.size() - 2), ERROR_FILE_READ},
        {"progressive, last scan cut", progression.left(progression.size() - 200), ERROR_FILE_READ},
        {"restart markers, damaged between them", withDamagedScan(withRestarts), ERROR_FILE_READ},
        {"a restart marker out of turn", resync, ERROR_FILE_READ},
        {"damaged scan", withDamagedScan(baseline), ERROR_FILE_READ},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n0000"), ERROR_FILE_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageKit::CheckJpegWhole(c.bytes), c.result);
    }
}

// Whether the walk of the codes alone calls the data whole. The header is left intact by the
// damage below, so reading it raises nothing.
bool walkCallsWhole(const QByteArray& bytes)
{
    jpeg_decompress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, so callers must pass bytes with a
    // sound header. It has to be set before the create call, which already reports through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // The walk starts from the state jpeg_read_header leaves, with the tables read and the source
    // at the scan data; decompression is never started.
    const bool whole = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK && JpegScanDataIsWhole(c);
    jpeg_destroy_decompress(&c);
    return whole;
}

// The coding choices a scanner's or camera's encoder makes that the fixture writer leaves at
// libjpeg's defaults: sampling of the first component, Huffman tables made for the image, restart
// markers every few MCUs, and noisy content (long codes, many extra bits).
struct CodingChoices
{
    int quality = 90;
    // Two by two, with the other components at one by one, is 4:2:0 sampling and gives MCUs of 16
    // x 16 pixels.
    int lumaH = 2;
    int lumaV = 2;
    bool optimized = false;
    unsigned restartMcus = 0;
    int noise = 0; // largest noise added to a sample
};

QByteArray encodedJpeg(int width, int height, const CodingChoices& choices)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null buffer with size 0 makes libjpeg allocate the output itself; the caller then owns it
    // and must free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also overwrite
    // sampling and coding settings, so the choices are applied afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, choices.quality, TRUE);
    c.comp_info[0].h_samp_factor = choices.lumaH;
    c.comp_info[0].v_samp_factor = choices.lumaV;
    c.optimize_coding = choices.optimized ? TRUE : FALSE;
    c.restart_interval = choices.restartMcus;
    jpeg_start_compress(&c, TRUE);
    std::mt19937 random(7);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        for (size_t x = 0; x < row.size(); ++x) {
            // The remainder keeps the offset below the setting: 20 gives 0 to 19. Zero skips the
            // draw, which also avoids dividing by zero.
            const int noise = choices.noise ? static_cast<int>(random() % static_cast<unsigned>(choices.noise)) : 0;
            row[x] = static_cast<unsigned char>((x * 3 + c.next_scanline * 5 + static_cast<unsigned>(noise)) & 0xFF);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    // Finishing flushes the last codes and sets the final buffer and size, so both are read only
    // after this.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// Where the entropy-coded data of the first scan begins.
qsizetype scanDataStart(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    // The two bytes after the marker hold the header length, big-endian and counting themselves.
    // With three components it is 12, so the data begins 14 bytes after the marker starts.
    return sos + 2 + ((static_cast<uint8_t>(jpeg[sos + 2]) << 8) | static_cast<uint8_t>(jpeg[sos + 3]));
}

// The check walks the codes of common files instead of decoding them. Over many cut and damaged
// variants of each kind of file it gives the decode's answer, and where the walk alone says whole
// the decode does too; whole files of the common form are answered by the walk.
TEST_F(JpegAndErrorsTest, TheWalkOfTheCodesAnswersAsTheDecode)
{
    const auto written = [&](const QImage& picture, const JpegOptions& options) {
        EXPECT_TRUE(MfWriteTestJpeg(path("walk.jpg"), picture, options));
        return fileBytes(path("walk.jpg"));
    };
    JpegOptions plain;
    JpegOptions low;
    low.quality = 40;
    JpegOptions restarts;
    restarts.restartRows = 1;
    JpegOptions progressive;
    progressive.progressive = true;
    CodingChoices noisy;
    noisy.quality = 100;
    noisy.noise = 90;
    CodingChoices sampled444;
    sampled444.lumaH = 1;
    sampled444.lumaV = 1;
    sampled444.noise = 20;
    CodingChoices sampled422;
    sampled422.lumaV = 1;
    sampled422.optimized = true;
    // At 160 pixels wide there are 10 MCUs in a row, so a restart every 3 falls in the middle of
    // rows. The 60 MCUs make 19 markers, enough for their numbers to wrap past 7.
    CodingChoices everyFewMcus;
    everyFewMcus.restartMcus = 3;
    everyFewMcus.noise = 40;
    const struct
    {
        const char* name;
        QByteArray bytes;
        // False for the progressive file: the walk does not call it whole, yet CheckJpegWhole must
        // still accept it.
        bool walked;
    } sources[] = {
        {"colour, edges of part MCUs", written(MfTestPattern(99, 61, 24), plain), true},
        {"colour, low quality", written(MfTestPattern(320, 240, 24), low), true},
        {"grey", written(MfTestPattern(99, 61, 8), plain), true},
        {"restart markers", written(MfTestPattern(160, 120, 24), restarts), true},
        {"progressive (decoded)", written(MfTestPattern(160, 120, 24), progressive), false},
        {"noise at quality 100", encodedJpeg(123, 77, noisy), true},
        {"4:4:4", encodedJpeg(99, 61, sampled444), true},
        {"4:2:2, tables made for the image", encodedJpeg(99, 61, sampled422), true},
        {"restart markers every 3 MCUs", encodedJpeg(160, 90, everyFewMcus), true},
    };
    // One generator serves all sources in turn, so adding or moving a source changes the damage
    // done to those after it.
    std::mt19937 random(37);
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const QByteArray& whole = source.bytes;
        EXPECT_EQ(walkCallsWhole(whole), source.walked);
        EXPECT_EQ(ImageKit::CheckJpegWhole(whole), 1);
        const qsizetype data = scanDataStart(whole);
        ASSERT_GT(data, 0);
        // Both ends are included. Starting at the scan data leaves the first headers untouched, as
        // walkCallsWhole needs.
        std::uniform_int_distribution<qsizetype> at(data, whole.size() - 1);
        std::vector<std::pair<std::string, QByteArray>> variants;
        for (int i = 0; i < 60; ++i) {
            // Sixty evenly spaced cuts: with 6000 bytes of data they keep 0, 100, 200 and so on up
            // to 5900, never the whole.
            const qsizetype cut = data + (whole.size() - data) * i / 60;
            variants.emplace_back("cut at " + std::to_string(cut), whole.left(cut));
        }
        variants.emplace_back("without the last byte", whole.left(whole.size() - 1));
        for (int i = 0; i < 150; ++i) {
            QByteArray changed = whole;
            const qsizetype where = at(random);
            // The new value may equal the old one, so no result is assumed for a variant; the
            // decode supplies the expected answer.
            changed[where] = static_cast<char>(random());
            variants.emplace_back("byte " + std::to_string(where) + " changed", changed);
            QByteArray flipped = whole;
            const qsizetype bit = at(random);
            flipped[bit] = static_cast<char>(flipped[bit] ^ (1 << (random() % 8)));
            variants.emplace_back("a bit of byte " + std::to_string(bit) + " flipped", flipped);
            QByteArray zeros = whole;
            const qsizetype run = at(random);
            // The limit spares the last two bytes, the end marker. With 1000 bytes and a start at
            // 995, only 995 to 997 are zeroed.
            for (qsizetype z = run; z < std::min(run + 8, whole.size() - 2); ++z) {
                zeros[z] = 0;
            }
            variants.emplace_back("8 bytes from " + std::to_string(run) + " zeroed", zeros);
        }
        variants.emplace_back("bytes after the end", whole + QByteArray("\xff\xd8junk", 6));
        variants.emplace_back("a marker before the end",
                              whole.left(whole.size() - 2) + "\xff\xfe\x00\x02\xff\xd9");
        int refused = 0;
        for (const auto& [name, bytes] : variants) {
            SCOPED_TRACE(name);
            const int32_t decoded = ImageKitCodecs::JpegCheckWholeByDecoding(bytes);
            EXPECT_EQ(ImageKit::CheckJpegWhole(bytes), decoded);
            // Checked in one direction: the walk may decline data that decodes well, but it must
            // not call whole what the decode refuses.
            if (walkCallsWhole(bytes)) {
                EXPECT_EQ(decoded, 1);
            }
            // There are 60 + 1 + 450 + 2 = 513 variants per source, so the bound below is 128 and
            // at least 129 must be refused.
            refused += decoded != 1;
        }
        // Many variants are damage that the decode sees (a changed code often still decodes).
        EXPECT_GT(refused, static_cast<int>(variants.size()) / 4);
    }
}

} // namespace
