#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanDevice.h"
#include "platform/scan/ScanKit.h"
#include "platform/scan/ScanPageReader.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/SaneTestBackend.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<const char*, std::string>>;

// One page from the first test device, its options back at their defaults and then the settings
// applied in order.
int32_t scanOne(const Settings& settings, struct_LEAD_Bitmap& out)
{
    MfResetSaneTestDevices();
    ScanDevice device;
    int32_t r = device.Open("test:0");
    for (const auto& [name, value] : settings) {
        if (r >= 1) {
            r = device.SetValue(name, value);
        }
    }
    if (r >= 1) {
        const SANE_Status status = device.Start();
        r = status == SANE_STATUS_GOOD ? ScanPageReader::Read(device, 50, 50, out)
                                       : MfScanCodeOfStatus(status);
    }
    device.Cancel();
    return r;
}

struct_LEAD_Bitmap scanned(const Settings& settings)
{
    struct_LEAD_Bitmap page;
    EXPECT_EQ(scanOne(settings, page), 1);
    return page;
}

// Pixels that differ between two images of the same size, as RGB.
int differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

// Runs body once the next top-level dialog of that name shows, then presses the button.
void whenShown(const QString& name, std::function<void(QDialog*)> body, const char* button)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->objectName() == name && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                body(dialog);
                dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                return;
            }
        }
    });
    timer->start();
}

class ScanTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MfUseSaneTestBackend(); }
    void SetUp() override
    {
        MfResetSaneTestDevices();
        ScanKit::SetSourceName("test:0");
    }
    void TearDown() override { ScanKit::SetSourceName(""); }
};

} // namespace

TEST_F(ScanTest, GreyAndColourPagesArriveWhole)
{
    const struct_LEAD_Bitmap gray = scanned({{"test-picture", "Color pattern"}});
    ASSERT_EQ(gray.BitsPerPixel, 8);
    ASSERT_EQ(gray.image.format(), QImage::Format_Grayscale8);
    // 80 x 100 mm at 50 dots per inch.
    EXPECT_EQ(gray.image.size(), QSize(157, 196));
    EXPECT_EQ(gray.XResolution, 50);
    const struct_LEAD_Bitmap rgb = scanned({{"mode", "Color"}, {"test-picture", "Color pattern"}});
    ASSERT_EQ(rgb.BitsPerPixel, 24);
    ASSERT_EQ(rgb.image.format(), QImage::Format_RGB888);
    EXPECT_GT(rgb.image.convertToFormat(QImage::Format_Indexed8).colorCount(), 8);

    // A scanner that passes once per colour sends three planes, in any order.
    for (const char* order : {"RGB", "BGR", "GRB"}) {
        SCOPED_TRACE(order);
        const struct_LEAD_Bitmap planes = scanned({{"mode", "Color"},
                                                   {"three-pass", "1"},
                                                   {"three-pass-order", order},
                                                   {"test-picture", "Color pattern"}});
        EXPECT_EQ(planes.BitsPerPixel, 24);
        EXPECT_EQ(differences(planes.image, rgb.image), 0);
    }
}

TEST_F(ScanTest, SixteenBitSamplesKeepTheirHighByte)
{
    // The test pattern at 16 bits runs from dark to light along a row in its high byte, while its
    // low byte stays the same: read in the machine's byte order, the row grows lighter.
    const struct_LEAD_Bitmap native = scanned({{"depth", "16"}, {"test-picture", "Color pattern"}});
    const struct_LEAD_Bitmap swapped =
        scanned({{"depth", "16"}, {"invert-endianess", "1"}, {"test-picture", "Color pattern"}});
    ASSERT_EQ(native.BitsPerPixel, 8);
    ASSERT_EQ(native.image.size(), QSize(157, 196));
    std::vector<int> row, swappedRow;
    for (int x = 13; x < 157; x += 13) {
        row.push_back(qGray(native.image.pixel(x, 40)));
        swappedRow.push_back(qGray(swapped.image.pixel(x, 40)));
    }
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end(), std::less_equal<int>()) && row.front() < row.back());
    EXPECT_EQ(std::count(swappedRow.begin(), swappedRow.end(), swappedRow.front()), int(swappedRow.size()));

    const struct_LEAD_Bitmap white =
        scanned({{"mode", "Color"}, {"depth", "16"}, {"test-picture", "Solid white"}});
    ASSERT_EQ(white.BitsPerPixel, 24);
    EXPECT_EQ(white.image.size(), QSize(157, 196));
    EXPECT_EQ(white.image.pixel(156, 195), qRgb(255, 255, 255));
}

TEST_F(ScanTest, LineArtIsOneBitWithOneBlack)
{
    struct Case
    {
        const char* mode;
        const char* picture;
        QRgb expected;
    };
    const std::vector<Case> cases = {
        {"Gray", "Solid black", qRgb(0, 0, 0)},
        {"Gray", "Solid white", qRgb(255, 255, 255)},
        // One-bit colour sends 1 for a colour that is on.
        {"Color", "Solid black", qRgb(0, 0, 0)},
        {"Color", "Solid white", qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.picture);
        const struct_LEAD_Bitmap page =
            scanned({{"mode", c.mode}, {"depth", "1"}, {"test-picture", c.picture}});
        EXPECT_EQ(page.BitsPerPixel, std::string(c.mode) == "Gray" ? 1 : 24);
        EXPECT_EQ(page.image.size(), QSize(157, 196));
        // The last pixel of a row lies in the row's last, partly used byte.
        for (const QPoint at : {QPoint(0, 0), QPoint(156, 0), QPoint(156, 195)}) {
            EXPECT_EQ(page.image.pixel(at), c.expected) << at.x() << "," << at.y();
        }
    }
    const struct_LEAD_Bitmap mono = scanned({{"depth", "1"}, {"test-picture", "Grid"}});
    ASSERT_EQ(mono.image.format(), QImage::Format_Mono);
    const struct_LEAD_Bitmap gray = scanned({{"test-picture", "Grid"}});
    EXPECT_EQ(differences(mono.image.convertToFormat(QImage::Format_Grayscale8), gray.image), 0);

    // The colour grid at 1 bit is made of squares of 10 mm: away from the edges every run of one
    // colour along a row is about 20 pixels long, which only the right order of the bits gives.
    const struct_LEAD_Bitmap squares = scanned({{"mode", "Color"}, {"depth", "1"}, {"test-picture", "Grid"}});
    for (int y = 0; y < squares.image.height(); y += 7) {
        std::vector<int> runs{1};
        for (int x = 1; x < squares.image.width(); ++x) {
            if (squares.image.pixel(x, y) == squares.image.pixel(x - 1, y)) {
                ++runs.back();
            } else {
                runs.push_back(1);
            }
        }
        ASSERT_GT(runs.size(), 3u) << "row " << y;
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            EXPECT_GE(runs[i], 18) << "row " << y << " run " << i;
        }
    }
}

TEST_F(ScanTest, RowsArePaddedOrOfUnknownCount)
{
    // Padding after each row's pixels is skipped: the picture is not sheared.
    const struct_LEAD_Bitmap full = scanned({{"test-picture", "Grid"}});
    const struct_LEAD_Bitmap padded = scanned({{"test-picture", "Grid"}, {"ppl-loss", "7"}});
    ASSERT_EQ(padded.image.size(), QSize(150, 196));
    EXPECT_EQ(differences(padded.image, full.image.copy(0, 0, 150, 196)), 0);

    // A hand scanner does not know the page's length: every row that came is there, none made up.
    const struct_LEAD_Bitmap hand = scanned({{"test-picture", "Solid black"}, {"hand-scanner", "1"}});
    ASSERT_EQ(hand.BitsPerPixel, 8);
    EXPECT_GT(hand.image.height(), 100);
    for (int y = 0; y < hand.image.height(); ++y) {
        for (int x = 0; x < hand.image.width(); ++x) {
            ASSERT_EQ(qGray(hand.image.pixel(x, y)), 0) << x << "," << y;
        }
    }
}

TEST_F(ScanTest, TheScannersStatusGivesTheCode)
{
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"SANE_STATUS_CANCELLED", ERROR_SCAN_CANCELLED},
        {"SANE_STATUS_JAMMED", ERROR_SCAN_JAMMED},
        {"SANE_STATUS_COVER_OPEN", ERROR_SCAN_COVER_OPEN},
        {"SANE_STATUS_IO_ERROR", ERROR_SCAN_IO},
        {"SANE_STATUS_NO_MEM", ERROR_NO_MEMORY},
        {"SANE_STATUS_ACCESS_DENIED", ERROR_SCAN_DENIED},
        {"SANE_STATUS_DEVICE_BUSY", ERROR_SCAN_BUSY},
        {"SANE_STATUS_UNSUPPORTED", ERROR_SCAN_UNSUPPORTED},
        {"SANE_STATUS_INVAL", ERROR_SCAN_INVALID},
    };
    for (const auto& [status, code] : cases) {
        SCOPED_TRACE(status);
        struct_LEAD_Bitmap page;
        EXPECT_EQ(scanOne({{"read-return-value", status}}, page), code);
        EXPECT_TRUE(page.IsEmpty());
    }
}

TEST_F(ScanTest, OptionsReachTheDeviceInTheirOwnKinds)
{
    ScanDevice device;
    ASSERT_EQ(device.Open("test:1"), 1);
    // The resolution is fixed point, the depth an integer, the hand scanner a boolean.
    EXPECT_EQ(device.SetValue("resolution", "300"), 1);
    EXPECT_EQ(device.Number("resolution"), 300.0);
    EXPECT_EQ(device.SetNumber("depth", 16), 1);
    EXPECT_EQ(device.Value("depth"), "16");
    EXPECT_EQ(device.SetValue("hand-scanner", "1"), 1);
    EXPECT_EQ(device.Value("hand-scanner"), "1");
    EXPECT_EQ(device.SetValue("mode", "Color"), 1);
    EXPECT_EQ(device.Value("mode"), "Color");

    const ScanDevice::Choices modes = device.OptionChoices("mode");
    EXPECT_EQ(modes.texts, (std::vector<std::string>{"Gray", "Color"}));
    const ScanDevice::Choices resolution = device.OptionChoices("resolution");
    EXPECT_TRUE(resolution.range);
    EXPECT_EQ(resolution.maximum, 1200.0);

    // Refused: a mode that is not offered, a number that is not one, an option that is not there,
    // a text longer than the option holds.
    EXPECT_EQ(device.SetValue("mode", "Infrared"), ERROR_SCAN_INVALID);
    EXPECT_EQ(device.SetValue("resolution", "300dpi"), ERROR_SCAN_INVALID);
    EXPECT_EQ(device.SetValue("no-such-option", "1"), ERROR_SCAN_INVALID);
    EXPECT_EQ(device.SetValue("mode", std::string(4096, 'x')), ERROR_SCAN_INVALID);
    EXPECT_FALSE(device.Value("no-such-option"));
    EXPECT_EQ(device.Value("mode"), "Color");

    ScanDevice missing;
    EXPECT_EQ(missing.Open("test:7"), ERROR_SCAN_NO_SOURCE);
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(ScanTest, AFeederGivesPagesUntilItIsEmpty)
{
    struct Case
    {
        const char* source;
        int pages;
    };
    // The test feeder holds ten sheets; the flat bed gives one page.
    for (const Case& c : {Case{"Automatic Document Feeder", 10}, Case{"Flatbed", 1}}) {
        SCOPED_TRACE(c.source);
        MfAnswerScanOptions("Gray", 0, c.source);
        std::vector<QSize> sizes;
        const int32_t r = ScanKit::Acquire(
            nullptr,
            [&](struct_LEAD_Bitmap& page) {
                sizes.push_back(page.image.size());
                return int32_t(1);
            },
            nullptr);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(static_cast<int>(sizes.size()), c.pages);
    }
}

TEST_F(ScanTest, TheSeriesEndsWhereThePagesOrTheUserSaySo)
{
    struct Case
    {
        const char* what;
        int32_t answerAtPage3; // the page callback's answer for page 3, 1 for all others
        bool cancelAtPage3;    // the wait callback cancels while page 3 is read
        int32_t result;
        int pages;
    };
    const std::vector<Case> cases = {
        {"a page that could not be kept", -3, false, -3, 3},
        {"the user cancels", 1, true, ERROR_SCAN_CANCELLED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MfAnswerScanOptions("Lineart", 0, "Automatic Document Feeder");
        int pages = 0;
        const int32_t r = ScanKit::Acquire(
            nullptr,
            [&](struct_LEAD_Bitmap& page) {
                EXPECT_EQ(page.BitsPerPixel, 1);
                return ++pages == 3 ? c.answerAtPage3 : int32_t(1);
            },
            [&](int32_t page, int32_t percent) {
                EXPECT_GE(percent, 0);
                EXPECT_LE(percent, 100);
                return c.cancelAtPage3 && page == 3;
            });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(pages, c.pages);
    }
    // The device is free again: the next series reads.
    MfAnswerScanOptions("Gray", 0, "Flatbed");
    int pages = 0;
    EXPECT_EQ(ScanKit::Acquire(
                  nullptr, [&](struct_LEAD_Bitmap&) { return int32_t(++pages > 0); }, nullptr),
              1);
    EXPECT_EQ(pages, 1);
}

TEST_F(ScanTest, TheOptionsDialogOffersWhatTheDeviceHasAndRemembersTheChoice)
{
    QStringList modes;
    QList<double> resolutions;
    whenShown(
        "ScanOptions",
        [&](QDialog* dialog) {
            auto* mode = dialog->findChild<QComboBox*>("mode");
            for (int i = 0; i < mode->count(); ++i) {
                modes << mode->itemText(i);
            }
            auto* resolution = dialog->findChild<QComboBox*>("resolution");
            for (int i = 0; i < resolution->count(); ++i) {
                resolutions << resolution->itemData(i).toDouble();
            }
            mode->setCurrentIndex(mode->findText("Lineart"));
            resolution->setCurrentIndex(resolution->findData(200.0));
        },
        "1");
    struct_LEAD_Bitmap first;
    ASSERT_EQ(ScanKit::Acquire(
                  nullptr,
                  [&](struct_LEAD_Bitmap& page) {
                      first = page;
                      return int32_t(1);
                  },
                  nullptr),
              1);
    // Line art is made as grey at 1 bit; a range gives the usual steps inside it and the present value.
    EXPECT_EQ(modes, (QStringList{"Lineart", "Gray", "Color"}));
    EXPECT_EQ(resolutions, (QList<double>{50, 75, 100, 150, 200, 240, 300, 400, 600, 1200}));
    EXPECT_EQ(first.BitsPerPixel, 1);
    EXPECT_EQ(first.XResolution, 200);
    EXPECT_EQ(first.image.width(), 629);

    // The next opening starts from those choices; leaving line art gives 8 bits again.
    whenShown(
        "ScanOptions",
        [&](QDialog* dialog) {
            auto* mode = dialog->findChild<QComboBox*>("mode");
            EXPECT_EQ(mode->currentText(), "Lineart");
            auto* resolution = dialog->findChild<QComboBox*>("resolution");
            EXPECT_EQ(resolution->currentData().toDouble(), 200.0);
            mode->setCurrentIndex(mode->findText("Gray"));
            resolution->setCurrentIndex(resolution->findData(75.0));
        },
        "1");
    struct_LEAD_Bitmap second;
    ASSERT_EQ(ScanKit::Acquire(
                  nullptr,
                  [&](struct_LEAD_Bitmap& page) {
                      second = page;
                      return int32_t(1);
                  },
                  nullptr),
              1);
    EXPECT_EQ(second.BitsPerPixel, 8);
    EXPECT_EQ(second.XResolution, 75);

    // Cancel scans nothing.
    whenShown(
        "ScanOptions",
        [&](QDialog* dialog) {
            EXPECT_EQ(dialog->findChild<QComboBox*>("mode")->currentText(), "Gray");
            EXPECT_EQ(dialog->findChild<QComboBox*>("resolution")->currentData().toDouble(), 75.0);
        },
        "2");
    int pages = 0;
    EXPECT_EQ(ScanKit::Acquire(
                  nullptr, [&](struct_LEAD_Bitmap&) { return int32_t(++pages > 0); }, nullptr),
              ERROR_SCAN_CANCELLED);
    EXPECT_EQ(pages, 0);
}

TEST_F(ScanTest, TheChosenSourceIsTheOneScanned)
{
    QStringList listed;
    whenShown(
        "ScanSource",
        [&](QDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>("sources");
            for (int i = 0; i < list->count(); ++i) {
                listed << list->item(i)->data(Qt::UserRole).toString();
            }
            EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), "test:0");
            list->setCurrentRow(1);
        },
        "1");
    ASSERT_EQ(ScanKit::SelectSource(nullptr), 1);
    EXPECT_EQ(listed, (QStringList{"test:0", "test:1"}));
    EXPECT_EQ(ScanKit::SourceName(), "test:1");

    QString shownName;
    whenShown(
        "ScanOptions",
        [&](QDialog* dialog) {
            shownName = dialog->findChild<QWidget*>("device")->property("text").toString();
        },
        "1");
    EXPECT_EQ(ScanKit::Acquire(
                  nullptr, [](struct_LEAD_Bitmap&) { return int32_t(1); }, nullptr),
              1);
    EXPECT_EQ(shownName, "Scanner: test:1");

    // Cancelled: the choice stays.
    whenShown(
        "ScanSource", [](QDialog*) {}, "2");
    EXPECT_EQ(ScanKit::SelectSource(nullptr), ERROR_SCAN_CANCELLED);
    EXPECT_EQ(ScanKit::SourceName(), "test:1");

    // A source that is not there any more.
    ScanKit::SetSourceName("test:9");
    EXPECT_EQ(ScanKit::Acquire(
                  nullptr, [](struct_LEAD_Bitmap&) { return int32_t(1); }, nullptr),
              ERROR_SCAN_NO_SOURCE);
}

namespace {

// Prints what a process whose scanner library is set up by its arguments finds: availability and the
// result of an acquisition. args: configuration folder, library file ("" the usual one).
const HelperRegistration kScanWithout("scan-without", [](const QStringList& args) {
    MfUseSaneConfig(args.value(0));
    if (!args.value(1).isEmpty()) {
        setenv("QRVK_SANE_LIBRARY", args.value(1).toLocal8Bit().constData(), 1);
    }
    const bool available = ScanKit::IsAvailable();
    const int32_t r = ScanKit::Acquire(
        nullptr, [](struct_LEAD_Bitmap&) { return int32_t(1); }, nullptr);
    std::printf("%d %d\n", available ? 1 : 0, r);
    std::fflush(stdout);
    return 0;
});

} // namespace

TEST_F(ScanTest, WithoutLibraryOrScannerNothingIsScanned)
{
    QTemporaryDir noScanner;
    MfWriteSaneConfig(noScanner.path(), {});
    struct Case
    {
        const char* what;
        QString library;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"no scanner library", noScanner.path() + "/libsane-missing.so",
         QString("0 %1").arg(ERROR_SCAN_NO_MANAGER)},
        {"no scanner", QString(), QString("1 %1").arg(ERROR_SCAN_NO_SOURCE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper("scan-without", {noScanner.path(), c.library});
        EXPECT_EQ(helper.ReadLine(), c.expected);
        EXPECT_EQ(helper.Wait(), 0);
    }
}

namespace {

// The scanner library that counts calls made while another one is inside, from the test plugins.
QString callCheckerLibrary()
{
    for (const QString& folder : qEnvironmentVariable("QRVK_PLUGIN_DIRS").split(':', Qt::SkipEmptyParts)) {
        const QString path = folder + "/SaneCallChecker.so";
        if (QFile::exists(path)) {
            return path;
        }
    }
    return QString();
}

// Acquires from the feeder through the checking library and cancels when the wait callback first
// sees page 3 read to at least the given percent (0: as soon as it is waited for), then scans once
// more. Prints both results, both page counts and the calls that overlapped. args: configuration
// folder, checking library, percent.
const HelperRegistration kCancelChecked("scan-cancel-checked", [](const QStringList& args) {
    MfUseSaneConfig(args.value(0));
    setenv("QRVK_SANE_LIBRARY", args.value(1).toLocal8Bit().constData(), 1);
    const int32_t cancelAt = args.value(2).toInt();
    ScanKit::SetSourceName("test:0");
    int cancelledPages = 0;
    MfAnswerScanOptions("Gray", 0, "Automatic Document Feeder");
    const int32_t cancelled = ScanKit::Acquire(
        nullptr,
        [&](struct_LEAD_Bitmap&) {
            ++cancelledPages;
            return int32_t(1);
        },
        [&](int32_t page, int32_t percent) { return page == 3 && percent >= cancelAt; });
    int pages = 0;
    MfAnswerScanOptions("Gray", 0, "Flatbed");
    const int32_t after = ScanKit::Acquire(
        nullptr,
        [&](struct_LEAD_Bitmap&) {
            ++pages;
            return int32_t(1);
        },
        nullptr);
    void* const checker = ::dlopen(args.value(1).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    const auto overlaps =
        checker ? reinterpret_cast<int (*)()>(::dlsym(checker, "qrvk_sane_overlaps")) : nullptr;
    std::printf("%d %d %d %d %d\n", cancelled, cancelledPages, after, pages, overlaps ? overlaps() : -1);
    std::fflush(stdout);
    return 0;
});

} // namespace

// A user's cancel comes from the window's thread while the scan runs on its own: the scanner library
// must still see one call at a time, or a backend that ends the pass in two calls at once hangs.
TEST_F(ScanTest, ACancelReachesTheScannerBetweenItsCalls)
{
    const QString checker = callCheckerLibrary();
    ASSERT_FALSE(checker.isEmpty()) << "no SaneCallChecker.so in the test plugins";
    struct Case
    {
        const char* what;
        int percent;
    };
    const std::vector<Case> cases = {
        {"as the page starts", 0},
        {"in the middle of the page", 30},
    };
    // A scanner slow enough that the window's thread is there while a page is read.
    QTemporaryDir slow;
    MfWriteSaneConfig(
        slow.path(), {"test"},
        {"read-limit true", "read-limit-size 1024", "read-delay true", "read-delay-duration 10000"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper("scan-cancel-checked", {slow.path(), checker, QString::number(c.percent)});
        // Printed: the cancelled result, its pages, the next result, its pages, overlapping calls.
        EXPECT_EQ(helper.ReadLine().toStdString(),
                  QString("%1 2 1 1 0").arg(ERROR_SCAN_CANCELLED).toStdString());
        EXPECT_EQ(helper.Wait(), 0);
    }
}
