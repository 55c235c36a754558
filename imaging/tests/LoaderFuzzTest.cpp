// A bounded mutation loop over the loaders: damaged files must give a failure code, never a crash or
// a sanitizer report. QRVK_FUZZ_INPUTS sets the number of mutated inputs (100,000 by default); the
// seed is fixed, and a time budget ends the loop early on a slow machine (the count is printed).
// The slowest inputs are printed with their time and bytes, to be looked at, never asserted.
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ExifBlock.h"
#include "platform/imagekit/ImageKit.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TimeBudget.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray encoded(const QImage& image, int bits, int format)
{
    struct_LEAD_Bitmap bitmap;
    bitmap.image = image;
    bitmap.BitsPerPixel = bits;
    bitmap.XResolution = 200;
    bitmap.YResolution = 100;
    QByteArray bytes;
    EXPECT_EQ(ImageKit::SaveMemory(bytes, bitmap, format, 0, 40), 1);
    return bytes;
}

QByteArray mutated(const QByteArray& seed, QRandomGenerator& rng)
{
    QByteArray data = seed;
    const int edits = 1 + static_cast<int>(rng.bounded(6));
    for (int e = 0; e < edits && !data.isEmpty(); ++e) {
        const qsizetype at = static_cast<qsizetype>(rng.bounded(static_cast<quint32>(data.size())));
        switch (rng.bounded(6)) {
        case 0:
            data[at] = static_cast<char>(data[at] ^ (1 << rng.bounded(8)));
            break;
        case 1: {
            static const char interesting[] = {0,   1, 0x7F, static_cast<char>(0x80), static_cast<char>(0xFF),
                                               0x10};
            data[at] = interesting[rng.bounded(6)];
            break;
        }
        case 2:
            data.truncate(at);
            break;
        case 3:
            data.insert(at, data.mid(at, 1 + static_cast<qsizetype>(rng.bounded(16))));
            break;
        case 4:
            data.remove(at, 1 + static_cast<qsizetype>(rng.bounded(8)));
            break;
        default:
            data[at] = static_cast<char>(rng.bounded(256));
            break;
        }
    }
    return data;
}

// The EXIF block a camera writes: a quarter turn, a resolution and a date, in either byte order.
std::string cameraExif(bool bigEndian)
{
    ExifFields fields;
    fields.orientation = 6;
    fields.xResolution = 300;
    fields.yResolution = 300;
    fields.resolutionUnit = 2;
    fields.date = "2020:01:02 03:04:05";
    fields.bigEndian = bigEndian;
    return MfExifBlock(fields);
}

long inputCount()
{
    const char* setting = std::getenv("QRVK_FUZZ_INPUTS");
    return setting ? std::atol(setting) : 100000;
}

TEST(LoaderFuzzTest, MutatedTiffJpegAndPngNeverCrash)
{
    // A photograph whose EXIF block turns it, as a camera writes it.
    QTemporaryDir dir;
    JpegOptions options;
    options.exif = cameraExif(false);
    EXPECT_TRUE(MfWriteTestJpeg(dir.filePath("photo.jpg"), MfTestPattern(24, 16, 24), options));
    // Small seeds keep the loop fast under the sanitizers.
    const std::vector<QByteArray> seeds = {
        encoded(MfTestPattern(48, 32, 1), 1, 29),   encoded(MfTestPattern(24, 16, 8), 8, 87),
        encoded(MfTestPattern(24, 16, 24), 24, 10), encoded(MfTestPattern(24, 16, 24), 24, 75),
        encoded(MfTestPattern(24, 16, 1), 1, 75),   fileBytes(dir.filePath("photo.jpg")),
    };
    const long inputs = inputCount();
    QRandomGenerator rng(20240601);
    const TimeBudget budget(30);
    long decoded = 0;
    long i = 0;
    struct Slow
    {
        qint64 ns;
        long input;
        QByteArray data;
    };
    std::vector<Slow> slowest;
    QElapsedTimer clock;
    for (; i < inputs && !budget.Spent(); ++i) {
        const QByteArray data = mutated(seeds[static_cast<size_t>(i) % seeds.size()], rng);
        clock.start();
        struct_file_information info;
        ImageKit::FileInfoMemory(data, info, true);
        struct_LEAD_Bitmap bitmap;
        const int32_t r = ImageKit::LoadMemory(data, bitmap, 0, nullptr);
        if (r == 1) {
            ++decoded;
            ASSERT_FALSE(bitmap.IsEmpty());
            ASSERT_TRUE(bitmap.BitsPerPixel == 1 || bitmap.BitsPerPixel == 4 || bitmap.BitsPerPixel == 8 ||
                        bitmap.BitsPerPixel == 24);
        } else {
            ASSERT_LT(r, 0);
        }
        const qint64 ns = clock.nsecsElapsed();
        if (slowest.size() < 3 || ns > slowest.back().ns) {
            slowest.push_back({ns, i, data});
            std::sort(slowest.begin(), slowest.end(),
                      [](const Slow& a, const Slow& b) { return a.ns > b.ns; });
            slowest.resize(std::min<size_t>(slowest.size(), 3));
        }
    }
    budget.Report("mutated inputs", i, inputs);
    for (const Slow& s : slowest) {
        std::printf("slow input %ld: %.1f ms, %lld bytes: %s\n", s.input, s.ns / 1e6,
                    static_cast<long long>(s.data.size()), s.data.toHex().constData());
    }
    // The loop reached the decoders and not only their first check.
    EXPECT_GT(decoded, i / 20);
}

TEST(LoaderFuzzTest, MutatedExifBlocksReadAsSomethingOrNothing)
{
    const std::vector<QByteArray> seeds = {QByteArray::fromStdString(cameraExif(false)),
                                           QByteArray::fromStdString(cameraExif(true))};
    for (const QByteArray& seed : seeds) {
        const ExifFacts facts = ExifBlock::Read(seed);
        ASSERT_EQ(facts.orientation, 6);
        ASSERT_EQ(facts.xResolution, 300);
    }
    QRandomGenerator rng(20240602);
    const long inputs = inputCount() * 2;
    for (long i = 0; i < inputs; ++i) {
        QByteArray data = mutated(seeds[static_cast<size_t>(i) % seeds.size()], rng);
        const ExifFacts facts = ExifBlock::Read(data);
        ASSERT_GE(facts.orientation, 1);
        ASSERT_LE(facts.orientation, 8);
        // Setting the orientation changes two bytes in place, or nothing.
        const QByteArray before = data;
        if (ExifBlock::SetOrientation(data, 1)) {
            ASSERT_EQ(ExifBlock::Read(data).orientation, 1);
        }
        ASSERT_EQ(data.size(), before.size());
        int changed = 0;
        for (qsizetype at = 0; at < data.size(); ++at) {
            changed += data[at] != before[at] ? 1 : 0;
        }
        ASSERT_LE(changed, 2);
    }
}

} // namespace
