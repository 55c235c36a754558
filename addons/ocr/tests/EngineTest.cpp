// The engine over Tesseract, and its C door as the main program loads it.
#include "addons/ocr/QRVKIOCRDib.h"
#include "addons/ocr/QRVKIOCREngine.h"
#include "addons/ocr/QRVKIOCRInterface.h"
#include "tests/support/TextPages.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/stat.h>

namespace {

// Tests the bitmap reader, the engine and the C library in turn. Small hand-made bitmaps go
// straight to the reader, which must give the same grey page at each depth or name the right
// fault. Printed pages then go through a real engine into files in a temporary folder, and the
// words read back are compared. The library test does the same through symbols looked up at run
// time. The last tests cover the choice between Tesseract's thread team and a single thread.
// English and Japanese recognition data must be installed.
QString readText(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void writeText(const QString& path, const QByteArray& bytes)
{
    // The file closes when this function returns, so the bytes are on hand before the engine opens
    // the same path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::unique_ptr<QRVKIOCREngine> english()
{
    std::string error;
    auto engine = QRVKIOCREngine::MfGetOCREngine("eng", error);
    // An EXPECT, because an ASSERT cannot leave a function that returns a value; callers test the
    // pointer before using it.
    EXPECT_TRUE(engine) << error;
    return engine;
}

int recognise(QRVKIOCREngine& engine, const QImage& page, const QString& path, int append)
{
    const QByteArray dib = MfPackedDib(page);
    // The engine ignores the options, so their value has no effect on the result.
    return engine.mfDoOCR(dib.constData(), static_cast<size_t>(dib.size()), path.toUtf8().constData(), 0x3FFF,
                          append);
}

// A bitmap header with the given fields and nothing else, little-endian.
QByteArray header(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours = 0)
{
    // All 40 bytes start at zero, so the fields not set below read as 0.
    QByteArray h(40, '\0');
    // Writes the lowest byte first whatever the machine's own order: 40000 is 0x9C40 and becomes
    // 40 9C 00 00.
    auto put32 = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    // The cast keeps the sign bits: a height of -8 is stored as F8 FF FF FF, which the reader
    // takes as 8 rows from the top.
    put32(8, static_cast<uint32_t>(height));
    h[12] = 1;
    // Only the low byte is written; the depths used here, up to 24, fit in it.
    h[14] = static_cast<char>(bits);
    put32(16, compression);
    put32(32, colours);
    return h;
}

} // namespace

TEST(OcrDibTest, BitmapsOfEveryDepthBecomeTheSameGreyPage)
{
    // Left half black, right half white, at every depth the main program hands over.
    QImage grey(16, 4, QImage::Format_Grayscale8);
    // Only pure black and pure white are used, so the conversion down to 1 bit loses nothing and
    // the same values can be expected at each depth.
    grey.fill(255);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            grey.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    const struct
    {
        const char* name;
        QImage image;
    } cases[] = {
        {"1 bit", grey.convertToFormat(QImage::Format_Mono)},
        {"8 bits", grey.convertToFormat(QImage::Format_Indexed8)},
        {"24 bits", grey.convertToFormat(QImage::Format_RGB888)},
        {"32 bits", grey.convertToFormat(QImage::Format_RGB32)},
    };
    for (const auto& c : cases) {
        QRVKIOCRGreyPage page;
        std::string error;
        const QByteArray dib = MfPackedDib(c.image);
        ASSERT_TRUE(MfReadPackedDib(dib.constData(), static_cast<size_t>(dib.size()), page, error))
            << c.name << ": " << error;
        EXPECT_EQ(page.width, 16) << c.name;
        EXPECT_EQ(page.height, 4) << c.name;
        // Pixel x of row y lies at y * 16 + x. Indexes 0 and 15 are the ends of the top row; 3 *
        // 16 + 7 = 55 and 56 are the two sides of the edge in the bottom row.
        EXPECT_EQ(page.pixels[0], 0) << c.name;
        EXPECT_EQ(page.pixels[15], 255) << c.name;
        // The top row comes first although the bitmap stores it last.
        EXPECT_EQ(page.pixels[3 * 16 + 7], 0) << c.name;
        EXPECT_EQ(page.pixels[3 * 16 + 8], 255) << c.name;
    }
}

TEST(OcrDibTest, DamagedBitmapsAreRefusedWithTheirReason)
{
    // Enough for the small bitmaps but not for 8 by 8 at 24 bits, which needs 8 rows of 24 bytes,
    // 192 in all.
    const QByteArray rows(64, '\0');
    // Each bitmap has to get past the checks that come before the one it is meant for. The
    // run-length case therefore brings a full table of 256 entries of 4 bytes, 1024 in all. A
    // first byte of 0x7F claims a header of 127 bytes where 40 exist, and 3 colours are one more
    // than 1 bit can index.
    const struct
    {
        const char* name;
        QByteArray dib;
        const char* reason;
    } cases[] = {
        {"nothing", QByteArray(), "shorter than a bitmap header"},
        {"half a header", header(8, 8, 8, 0).left(20), "shorter than a bitmap header"},
        {"header longer than the data", header(8, 8, 24, 0).replace(0, 1, "\x7F"), "header size"},
        {"no width", header(0, 8, 24, 0) + rows, "no pixels"},
        {"no height", header(8, 0, 24, 0) + rows, "no pixels"},
        {"too wide", header(40000, 1, 24, 0) + rows, "too large"},
        {"16 bits", header(8, 2, 16, 0) + rows, "colour depth"},
        {"run lengths", header(8, 2, 8, 1) + QByteArray(1024, '\0') + rows, "compressed"},
        {"table larger than the depth", header(8, 2, 1, 0, 3) + rows, "colour table"},
        {"table cut short", header(8, 2, 8, 0), "colour table"},
        {"rows cut short", header(8, 8, 24, 0) + rows, "cut short"},
        {"rows from the top cut short", header(8, -8, 24, 0) + rows, "cut short"},
    };
    for (const auto& c : cases) {
        QRVKIOCRGreyPage page;
        std::string error;
        EXPECT_FALSE(MfReadPackedDib(c.dib.constData(), static_cast<size_t>(c.dib.size()), page, error))
            << c.name;
        // Refusal alone is not enough: the text must name the expected reason, or a bitmap stopped
        // by some other check would pass.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(OcrEngineTest, ReadsAPrintedPage)
{
    QTemporaryDir dir;
    auto engine = english();
    ASSERT_TRUE(engine);
    const QString out = dir.filePath("out.txt");
    ASSERT_EQ(recognise(*engine, MfTextPage({"INVOICE 2024"}), out, 0), 1) << engine->mfGetErrorString();
    EXPECT_EQ(MfWordsOf(readText(out)), QStringList({"INVOICE", "2024"}));
    EXPECT_EQ(engine->mfGetErrorString(), "");
}

TEST(OcrEngineTest, OneEngineReadsPageAfterPageAppendingOrAnew)
{
    QTemporaryDir dir;
    auto engine = english();
    ASSERT_TRUE(engine);
    const QString out = dir.filePath("out.txt");
    // This text must be gone at the end, which shows that the first page, written with append 0,
    // replaces the content while the next two add to it.
    writeText(out, "old text\n");
    ASSERT_EQ(recognise(*engine, MfTextPage({"First page"}), out, 0), 1);
    ASSERT_EQ(recognise(*engine, MfTextPage({"Second page"}), out, 1), 1);
    ASSERT_EQ(recognise(*engine, MfTextPage({"Third page"}), out, 1), 1);
    EXPECT_EQ(MfWordsOf(readText(out)), QStringList({"First", "page", "Second", "page", "Third", "page"}));
}

TEST(OcrEngineTest, LanguagesThatAreNotThereOrNoNamesFailWithAText)
{
    // The two "not installed" cases get as far as Tesseract. For "eng+zzz" it can start with
    // English alone, and the comparison with the loaded languages is what refuses it. The other
    // names are stopped before Tesseract starts, for being empty, for a stray "+", or for a
    // character such as "/", "." or a space.
    const struct
    {
        const char* languages;
        const char* says;
    } cases[] = {
        {"zzz", "not installed"},
        {"eng+zzz", "not installed"},
        {"", "not a language"},
        {"../eng", "not a language"},
        {"/usr/share/tesseract-ocr/5/tessdata/eng", "not a language"},
        {"eng+", "not a language"},
        {"eng jpn", "not a language"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(QRVKIOCREngine::MfGetOCREngine(c.languages, error)) << c.languages;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.languages << ": " << error;
    }
    std::string error;
    EXPECT_TRUE(QRVKIOCREngine::MfGetOCREngine("jpn", error)) << error;
    EXPECT_TRUE(QRVKIOCREngine::MfGetOCREngine("eng+jpn", error)) << error;
}

TEST(OcrEngineTest, AFailureSaysWhyAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    auto engine = english();
    ASSERT_TRUE(engine);
    const QString kept = dir.filePath("kept.txt");
    writeText(kept, "the old text\n");
    // A header without its rows. The call below asks for a fresh file, so the old text survives
    // only because the bitmap is refused before the file is opened.
    const QByteArray broken = header(8, 8, 24, 0);
    EXPECT_EQ(engine->mfDoOCR(broken.constData(), static_cast<size_t>(broken.size()),
                              kept.toUtf8().constData(), 0x3FFF, 0),
              0);
    EXPECT_NE(engine->mfGetErrorString(), "");
    EXPECT_EQ(readText(kept), "the old text\n");

    // A folder where nothing may be written.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // The owner may list and enter the folder but not create a file in it.
    ASSERT_EQ(::chmod(locked.toUtf8().constData(), 0500), 0);
    // Root is not held back by the folder's mode, so the write would succeed there.
    if (::geteuid() != 0) {
        EXPECT_EQ(recognise(*engine, MfTextPage({"INVOICE 2024"}), locked + "/out.txt", 0), 0);
        EXPECT_NE(engine->mfGetErrorString().find("could not be written"), std::string::npos)
            << engine->mfGetErrorString();
    }
    // Opening creates a missing file but not missing folders, so this fails for root as well.
    EXPECT_EQ(recognise(*engine, MfTextPage({"INVOICE 2024"}), dir.filePath("no/such/folder.txt"), 0), 0);
    EXPECT_NE(engine->mfGetErrorString().find("could not be written"), std::string::npos);
    // The engine goes on after its failures.
    EXPECT_EQ(recognise(*engine, MfTextPage({"INVOICE 2024"}), kept, 0), 1);
    EXPECT_EQ(MfWordsOf(readText(kept)), QStringList({"INVOICE", "2024"}));
}

TEST(OcrLibraryTest, TheCDoorServesAsTheProgramCallsIt)
{
    const char* path = std::getenv("QRVKIOCR_LIBRARY");
    ASSERT_TRUE(path);
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving later lookups by others.
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << ::dlerror();
    auto version =
        reinterpret_cast<QRVKIOCRInterfaceVersionFn>(::dlsym(library, kQRVKIOCRInterfaceVersionName));
    auto get = reinterpret_cast<QRVKIOCRGetEngineFn>(::dlsym(library, kQRVKIOCRGetEngineName));
    auto ocr = reinterpret_cast<QRVKIOCRDoOcrFn>(::dlsym(library, kQRVKIOCRDoOcrName));
    auto text = reinterpret_cast<QRVKIOCRGetErrorStringFn>(::dlsym(library, kQRVKIOCRGetErrorStringName));
    auto end = reinterpret_cast<QRVKIOCRTerminateFn>(::dlsym(library, kQRVKIOCRTerminateName));
    auto close = reinterpret_cast<QRVKIOCRCloseFn>(::dlsym(library, kQRVKIOCRCloseName));
    // A name that is not exported gives null, and calling through it would crash the test.
    ASSERT_TRUE(version && get && ocr && text && end && close);
    EXPECT_EQ(version(), kQRVKIOCRInterfaceVersion);

    // Shorter than the message on purpose: 23 characters and the terminator fit. The text is plain
    // ASCII, so the cut does not move back further.
    char error[24];
    EXPECT_EQ(get("zzz", error, sizeof error), nullptr);
    // The reason is cut to the buffer, terminated.
    EXPECT_EQ(std::strlen(error), sizeof error - 1);

    QRVKIOCRSession* session = get("eng", error, sizeof error);
    ASSERT_TRUE(session) << error;
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QByteArray dib = MfPackedDib(MfTextPage({"INVOICE 2024"}));
    EXPECT_EQ(
        ocr(session, dib.constData(), static_cast<size_t>(dib.size()), out.toUtf8().constData(), 0x3FFF, 0),
        1);
    EXPECT_STREQ(text(session), "");
    // Ten bytes are less than a header, so the picture is refused. The file is then still as the
    // first call left it, which the word comparison below confirms.
    EXPECT_EQ(ocr(session, dib.constData(), 10, out.toUtf8().constData(), 0x3FFF, 1), 0);
    EXPECT_STRNE(text(session), "");
    EXPECT_EQ(MfWordsOf(readText(out)), QStringList({"INVOICE", "2024"}));
    // The order matters: sessions end first, then the engine closes, then the library is unloaded,
    // since the function pointers lead nowhere after that.
    end(session);
    end(nullptr);
    close();
    ::dlclose(library);

    // Nothing but the door is visible: the engine's own names never meet the program's.
    QProcess nm;
    // Lists the symbols the library defines for others; the name is the last field of each line.
    // The tool nm must be installed.
    nm.start("nm", {"-D", "--defined-only", path});
    ASSERT_TRUE(nm.waitForFinished(60000));
    for (const QString& line :
         QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(' ', -1);
        EXPECT_TRUE(name.startsWith("QRVKIOCREngine_")) << name.toStdString();
    }
}

TEST(EngineTest, TesseractsTeamRunsOnlyWhereItHasFourProcessorsOfItsOwn)
{
    // Two conditions must both hold: at least 4 processors allowed, and online less load at least
    // 3. A load of 1.0 on 4 leaves exactly 3 and passes, 1.5 leaves 2.5 and fails; 3 allowed fails
    // however idle the machine is.
    const struct
    {
        int allowed;
        int online;
        double load;
        bool team;
    } cases[] = {
        {4, 4, 0.0, true},    // an idle machine of 4, as the tesseract command uses it
        {4, 4, 1.0, true},    // the calling thread itself is in the load
        {4, 4, 1.5, false},
        {16, 16, 13.0, true}, // a shared machine with room left
        {16, 16, 13.5, false},
        {3, 16, 0.0, false},  // pinned to 3: a member of the team would always wait
        {2, 16, 0.0, false},  // pinned to 2
        {1, 1, 0.0, false},
        {8, 16, 4.0, true},   // 8 of an idle-enough 16
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QRVKIOCREngine::MfTeamHasRoom(c.allowed, c.online, c.load), c.team)
            << c.allowed << " of " << c.online << " at load " << c.load;
    }
}

TEST(EngineTest, PinnedToTwoProcessorsTheEngineReadsWithoutTheTeam)
{
    // This thread pinned to two processors: no team, whatever the machine's load.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    if (CPU_COUNT(&mine) < 2) {
        GTEST_SKIP() << "this process may run on fewer than two processors";
    }
    // The two are taken from the processors this thread already has, because others may be barred
    // to it.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // The answer is stored and checked only after the old set is restored, so that later tests in
    // this process do not stay pinned to two processors.
    const bool pinnedRoom = QRVKIOCREngine::MfTeamHasRoomNow();
    ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
    EXPECT_FALSE(pinnedRoom);
}
