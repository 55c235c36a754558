/*
 * Runs whole acquisitions against the scanner library's test devices and checks the page list, the
 * TIFF files and their thumbnails. A test first arranges the answer to the scan options, then
 * calls mfAquire, whose returned text is empty after success or a cancel and names the reason when
 * the scan fails; a page that cannot be written is reported in a message instead. The pages are
 * read from m_pFileList and compared with the files in a private temporary folder, so leftovers
 * show. A helper process takes the cases without a library or a scanner.
 */
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMTwain.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/scan/ScanDevice.h"
#include "platform/scan/ScanKit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

QStringList pageFiles(const QRVKIMTwain& twain)
{
    QStringList files;
    for (int32_t i = 0; twain.m_pFileList && i < twain.m_pFileList->mfGetEntry(); ++i) {
        files << static_cast<const MCStringObject*>((*twain.m_pFileList)[i])->m_str.ToQString();
    }
    return files;
}

// The value after "<label>:" in tiffinfo's report of a one-page file.
QString tiffinfoValue(const QString& report, const QString& label)
{
    // Multiline lets the anchors match at each line, and the label is escaped because it goes into
    // a pattern. The line "Bits/Sample: 8" gives 8; a label that is absent gives an empty text.
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    return re.match(report).captured(1).trimmed();
}

// Sets options of the first test device directly, as a user could on the device itself.
void setDevice(std::initializer_list<std::pair<const char*, const char*>> options)
{
    // The tests rely on the device keeping these values after this object is gone. A failed ASSERT
    // leaves only this function, not the test that called it.
    ScanDevice device;
    ASSERT_EQ(device.Open("test:0"), 1);
    for (const auto& [name, value] : options) {
        ASSERT_EQ(device.SetValue(name, value), 1) << name;
    }
}

// Presses Cancel in the scanning progress window once the acquisition holds that many pages.
void cancelAfter(const QRVKIMTwain& twain, int pages)
{
    // An interval of 0 fires whenever the event loop is idle, the one run during the scan
    // included, so the list is polled while mfAquire is still busy. The acquisition is captured by
    // reference and has to live until the button has been pressed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, &twain, pages] {
        if (pageFiles(twain).size() < pages) {
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* cancel = widget->isVisible() ? widget->findChild<QPushButton*>("5002") : nullptr;
            if (widget->objectName() == "5000" && cancel && cancel->isVisible()) {
                // Stopped before the click, since a handler that runs the event loop would
                // otherwise let the timer press again. The timer is inside its own signal here, so
                // it is deleted later and not at once.
                timer->stop();
                timer->deleteLater();
                cancel->click();
                return;
            }
        }
    });
    timer->start();
}

class TwainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MfUseSaneTestBackend(); }

    void SetUp() override
    {
        MfResetSaneTestDevices();
        ScanKit::SetSourceName("test:0");
        TestPrompter().Clear();
        // Page files go to the temporary folder: a private one shows every file they leave.
        if (const char* tmp = std::getenv("TMPDIR")) {
            // Copied, because the pointer from getenv may not survive the setenv below.
            m_savedTmp = tmp;
        }
        setenv("TMPDIR", local(m_scratch.path()).constData(), 1);
    }

    // Restores the variable as it was, removing it if it was not set, so later tests do not use a
    // folder that is about to be deleted.
    void TearDown() override
    {
        if (m_savedTmp) {
            setenv("TMPDIR", m_savedTmp->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        ScanKit::SetSourceName("");
    }

    // Every file below the temporary folder.
    QStringList leftFiles() const
    {
        QStringList files;
        for (QDirIterator it(m_scratch.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            files << it.next();
        }
        files.sort();
        return files;
    }

    QTemporaryDir m_scratch;
    std::optional<std::string> m_savedTmp;
};

} // namespace

TEST_F(TwainTest, PagesAreKeptAsTiffFilesWithThumbnails)
{
    struct Case
    {
        const char* mode;
        double resolution;
        const char* source;
        int pages;
        const char* compression;
        const char* bitsPerSample;
        const char* samplesPerPixel;
        // The sizes match an area of 80 x 100 mm cut to whole pixels: 80 / 25.4 * 200 = 629.9
        // gives 629, and at 50 dots per inch 157.5 gives 157.
        QSize size;
        QImage::Format thumbnailFormat;
    };
    const std::vector<Case> cases = {
        // The test feeder holds ten sheets.
        {"Lineart", 200, "Automatic Document Feeder", 10, "CCITT Group 4", "1", "1", QSize(629, 787),
         QImage::Format_Grayscale8},
        {"Gray", 50, "Flatbed", 1, "PackBits", "8", "1", QSize(157, 196), QImage::Format_Grayscale8},
        {"Color", 50, "Flatbed", 1, "None", "8", "3", QSize(157, 196), QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MfResetSaneTestDevices();
        QWidget window;
        bool disabledMeanwhile = false;
        // Arranged before mfAquire, which does not return until the scan is over. The callback
        // runs while the options are up and notes that the parent window is disabled then.
        MfAnswerScanOptions(c.mode, c.resolution, c.source, true,
                            [&](QWidget*) { disabledMeanwhile = !window.isEnabled(); });
        QRVKIMTwain twain;
        EXPECT_EQ(twain.mfAquire(&window), CString());
        EXPECT_TRUE(disabledMeanwhile);
        EXPECT_TRUE(window.isEnabled());
        const QStringList files = pageFiles(twain);
        ASSERT_EQ(files.size(), c.pages);
        EXPECT_EQ(QStringList(files).removeDuplicates(), 0);
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            EXPECT_TRUE(QFileInfo(file).fileName().startsWith("ZYV"));
            const QString report = MfRunChecker("tiffinfo", {file});
            ASSERT_FALSE(report.isEmpty());
            EXPECT_EQ(tiffinfoValue(report, "Compression Scheme"), c.compression);
            EXPECT_EQ(tiffinfoValue(report, "Bits/Sample"), c.bitsPerSample);
            EXPECT_EQ(tiffinfoValue(report, "Samples/Pixel"), c.samplesPerPixel);
            EXPECT_TRUE(report.contains(
                QString("Image Width: %1 Image Length: %2").arg(c.size.width()).arg(c.size.height())));
            EXPECT_TRUE(report.contains(QString("Resolution: %1, %1 pixels/inch").arg(c.resolution)));
            // The test pages are black, also after the way through the file.
            struct_LEAD_Bitmap page;
            ASSERT_EQ(ImageKit::Load(local(file), page, 0, nullptr), 1);
            // The last pixel of the last row; in line art, black and white exchanged on the way
            // would give 255 here.
            EXPECT_EQ(qGray(page.image.pixel(c.size.width() - 1, c.size.height() - 1)), 0);

            // The thumbnail: a JPEG of the page fitted into 128 x 128, line art as grey.
            const QByteArray thumbnail = fileBytes(file + ".tml");
            EXPECT_TRUE(thumbnail.startsWith("\xFF\xD8"));
            const QImage shown = QImage::fromData(thumbnail, "JPEG");
            // The longer side becomes 128 and the other is cut to whole pixels: 629 * 128 / 787 =
            // 102.3 and 157 * 128 / 196 = 102.5 both give 102.
            EXPECT_EQ(shown.size(), QSize(102, 128));
            EXPECT_EQ(shown.format(), c.thumbnailFormat);
            QRVKIMImage read;
            EXPECT_EQ(read.mfDecompress(local(file + ".tml"), 0).mfGetSts(), 0);
        }
    }
}

TEST_F(TwainTest, ThumbnailsFitTheSquareAndSmallPagesGrow)
{
    struct Case
    {
        const char* width;
        const char* height;
        QSize page;
        QSize thumbnail;
    };
    // Whole millimetres (the test scanner's step) at 255 dots per inch: a little over ten pixels each.
    const std::vector<Case> cases = {
        {"10", "5", QSize(100, 50), QSize(128, 64)},
        {"2", "30", QSize(20, 301), QSize(8, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The size of the area is not part of the arranged answer, so it is set on the device
        // first. At 255 dots per inch 10 mm are 100.4 pixels and give 100, 30 mm are 301.2 and
        // give 301.
        setDevice({{"resolution", "255"}, {"br-x", c.width}, {"br-y", c.height}});
        MfAnswerScanOptions("Color", 255, "Flatbed");
        QRVKIMTwain twain;
        EXPECT_EQ(twain.mfAquire(nullptr), CString());
        const QStringList files = pageFiles(twain);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(
            MfRunChecker("tiffinfo", {files[0]})
                .contains(
                    QString("Image Width: %1 Image Length: %2").arg(c.page.width()).arg(c.page.height())));
        // 100 x 50 grows by 1.28 to 128 x 64; for 20 x 301 the height becomes 128 and the width 20
        // * 128 / 301 = 8.5, cut to 8.
        EXPECT_EQ(QImage(files[0] + ".tml", "JPEG").size(), c.thumbnail);
    }
}

TEST_F(TwainTest, CancelKeepsThePagesBeforeIt)
{
    QRVKIMTwain twain;
    MfAnswerScanOptions("Lineart", 50, "Automatic Document Feeder");
    // Has to come before mfAquire, which blocks. The feeder would give ten pages, so two show that
    // the cancel took effect, and the comparison of files shows that nothing is left of a third.
    cancelAfter(twain, 2);
    EXPECT_EQ(twain.mfAquire(nullptr), CString());
    const QStringList files = pageFiles(twain);
    ASSERT_EQ(files.size(), 2);
    QStringList expected;
    for (const QString& file : files) {
        expected << file << file + ".tml";
    }
    expected.sort();
    EXPECT_EQ(leftFiles(), expected);
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
}

TEST_F(TwainTest, EveryFileGoesWithTheNextAcquisitionOrTheObject)
{
    {
        QRVKIMTwain twain;
        MfAnswerScanOptions("Gray", 50, "Automatic Document Feeder");
        ASSERT_EQ(twain.mfAquire(nullptr), CString());
        ASSERT_EQ(pageFiles(twain).size(), 10);
        EXPECT_EQ(leftFiles().size(), 20);

        // Acquiring again starts from nothing: the earlier pages and thumbnails are gone.
        MfAnswerScanOptions("Color", 50, "Flatbed");
        ASSERT_EQ(twain.mfAquire(nullptr), CString());
        const QStringList files = pageFiles(twain);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(leftFiles(), (QStringList{files[0], files[0] + ".tml"}));

        // Cancelled in the options: an empty list, and nothing on disk.
        MfAnswerScanOptions("", 0, "", false);
        EXPECT_EQ(twain.mfAquire(nullptr), CString());
        // Cancelling gives an empty list, not a null one, and the pages of the acquisition before
        // are gone even though no new ones came.
        ASSERT_TRUE(twain.m_pFileList);
        EXPECT_EQ(twain.m_pFileList->mfGetEntry(), 0);
        EXPECT_TRUE(leftFiles().isEmpty());

        MfAnswerScanOptions("Lineart", 50, "Automatic Document Feeder");
        ASSERT_EQ(twain.mfAquire(nullptr), CString());
        EXPECT_EQ(leftFiles().size(), 20);
    }
    EXPECT_TRUE(leftFiles().isEmpty());
}

TEST_F(TwainTest, FailuresGiveTheirTextAndCancelsNone)
{
    struct Case
    {
        const char* what;
        const char* status; // what the scanner answers when read
        const char* source;
        CString text;
    };
    const std::vector<Case> cases = {
        {"a jam", "SANE_STATUS_JAMMED", "test:0", "Document feeder jammed "},
        {"an open cover", "SANE_STATUS_COVER_OPEN", "test:0", "Scanner cover is open "},
        // A cancel on the scanner itself is a cancel, whatever its text says.
        {"a cancel on the scanner", "SANE_STATUS_CANCELLED", "test:0", ""},
        {"a scanner that has gone", nullptr, "test:9", "No Data Source "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MfResetSaneTestDevices();
        // A null status goes with the source test:9, for which neither a device setting nor an
        // answer to the options is arranged.
        if (c.status) {
            setDevice({{"read-return-value", c.status}});
            MfAnswerScanOptions("Gray", 50, "Flatbed");
        }
        ScanKit::SetSourceName(c.source);
        QRVKIMTwain twain;
        EXPECT_EQ(twain.mfAquire(nullptr), c.text);
        ASSERT_TRUE(twain.m_pFileList);
        EXPECT_EQ(twain.m_pFileList->mfGetEntry(), 0);
        EXPECT_TRUE(leftFiles().isEmpty());
        EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    }
}

TEST_F(TwainTest, APageThatCannotBeWrittenEndsTheAcquisitionWithOneMessage)
{
    QRVKIMTwain twain;
    // The first grey page fits; the second, in colour, does not.
    MfAnswerScanOptions("Gray", 50, "Flatbed");
    ASSERT_EQ(twain.mfAquire(nullptr), CString());
    ASSERT_EQ(pageFiles(twain).size(), 1);
    MfAnswerScanOptions("Color", 50, "Automatic Document Feeder");
    CString text;
    {
        // In bytes, and in force only inside this block. A colour page is stored uncompressed with
        // 157 * 196 * 3 = 92316 bytes of pixels and exceeds it; in grey it has only 30772.
        const FileSizeLimit limit(40000);
        text = twain.mfAquire(nullptr);
    }
    // Shown once, at once; nothing is left of the page.
    EXPECT_EQ(text, CString());
    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(), QRVKIMImage::MfGetErrorMessage(ERROR_DISK_FULL).str());
    EXPECT_TRUE(pageFiles(twain).isEmpty());
    EXPECT_TRUE(leftFiles().isEmpty());
}

namespace {

// Prints what mfAquire says, and the availability asked before and after the scanner library's
// setting changed. args: configuration folder, library file ("" the usual one).
const HelperRegistration kTwainWithout("twain-without", [](const QStringList& args) {
    // Runs in a process of its own, as the availability is remembered from the first question. The
    // library setting therefore has to be in place before that question is asked.
    MfUseSaneConfig(args.value(0));
    if (!args.value(1).isEmpty()) {
        setenv("QRVK_SANE_LIBRARY", args.value(1).toLocal8Bit().constData(), 1);
    }
    const int first = QRVKIMTwain::MfIsTwainAvailable(nullptr);
    unsetenv("QRVK_SANE_LIBRARY");
    const int second = QRVKIMTwain::MfIsTwainAvailable(nullptr);
    QRVKIMTwain twain;
    const CString text = twain.mfAquire(nullptr);
    // The brackets make the blank at the end of the texts visible to the comparison.
    std::printf("%d %d [%s]\n", first, second, text.GetString());
    std::fflush(stdout);
    return 0;
});

} // namespace

TEST_F(TwainTest, WithoutScannerLibraryOrScannerTheTextSaysWhy)
{
    QTemporaryDir noScanner;
    MfWriteSaneConfig(noScanner.path(), {});
    struct Case
    {
        const char* what;
        QString library;
        QString expected;
    };
    // The two numbers are the availability. It is 1 even with no scanner, because it tells only
    // that the library is there.
    const std::vector<Case> cases = {
        // The first answer stays, also when the library could be loaded later.
        {"no scanner library", noScanner.path() + "/libsane-missing.so", "0 0 [source manager not found ]"},
        {"no scanner", QString(), "1 1 [No Data Source ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper("twain-without", {noScanner.path(), c.library});
        EXPECT_EQ(helper.ReadLine(), c.expected);
        EXPECT_EQ(helper.Wait(), 0);
    }
}
