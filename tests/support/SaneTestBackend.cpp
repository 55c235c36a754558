/*
 * Writes SANE configurations, points the process at them, and drives or resets what uses the test
 * backend. MfWriteSaneConfig merges changes into kTestDefaults and writes both files;
 * MfUseSaneConfig then publishes the folder through the environment. MfUseSaneTestBackend does
 * both once and keeps the folder in a static. MfAnswerScanOptions works from a timer, so it has to
 * be called before the code that opens the dialog blocks, while MfResetSaneTestDevices skips the
 * dialog and sets options on the devices directly.
 */
#include "tests/support/SaneTestBackend.h"

#include "platform/scan/ScanDevice.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <pthread.h>
#include <utility>

namespace {

// The test backend's own defaults; tests change single lines.
const char* const kTestDefaults[] = {
    "number_of_devices 2",
    "mode Gray",
    "depth 8",
    "hand-scanner false",
    "three-pass false",
    "three-pass-order RGB",
    "resolution_min 1.0",
    "resolution_max 1200.0",
    "resolution_quant 1.0",
    "resolution 50.0",
    "test-picture \"Solid black\"",
    "invert-endianess false",
    "read-limit false",
    "read-limit-size 1",
    "read-delay false",
    "read-delay-duration 1000",
    "read-status-code \"Default\"",
    "fuzzy-parameters false",
    "ppl-loss 0",
    "non-blocking false",
    "select-fd false",
    "enable-test-options false",
    "geometry_min 0.0",
    "geometry_max 200.0",
    "geometry_quant 1.0",
    "tl_x 0.0",
    "tl_y 0.0",
    "br_x 80.0",
    "br_y 100.0",
};

// An empty list makes an empty file, not one with a lone newline; otherwise each line, the last
// included, ends in a newline.
bool writeFile(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = lines.isEmpty() ? QByteArray() : (lines.join('\n') + '\n').toUtf8();
    return file.write(text) == text.size();
}

// Whole keys are compared, so a change "resolution 100.0" replaces "resolution 50.0" but leaves
// "resolution_min 1.0" alone.
QString keyOf(const QString& line)
{
    return line.section(' ', 0, 0);
}

} // namespace

// SANE's test backend makes its reader thread asynchronously cancellable and ends it with
// pthread_cancel; under AddressSanitizer the thread can then die inside the allocator with its lock
// held, and the test program hangs. In the test programs every thread's cancellation stays deferred:
// the reader ends at its next write or sleep, or when it returns.
extern "C" int pthread_setcanceltype(int, int* oldtype) noexcept
{
    using Real = int (*)(int, int*);
    // RTLD_NEXT finds the definition after this one in the search order, so the call reaches the
    // real function instead of recursing. The type the caller asked for is dropped, and the real
    // function still fills in oldtype.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return real ? real(PTHREAD_CANCEL_DEFERRED, oldtype) : 0;
}

void MfWriteSaneConfig(const QString& folder, const QStringList& backends, const QStringList& changes)
{
    QDir().mkpath(folder);
    QStringList settings;
    for (const char* line : kTestDefaults) {
        settings << QString::fromLatin1(line);
    }
    // "mode Color" takes the place of "mode Gray", while a key without a default is added at the
    // end. A key given twice ends with its later value, because the second change replaces the
    // first.
    for (const QString& change : changes) {
        bool replaced = false;
        for (QString& line : settings) {
            if (keyOf(line) == keyOf(change)) {
                line = change;
                replaced = true;
            }
        }
        if (!replaced) {
            settings << change;
        }
    }
    EXPECT_TRUE(writeFile(folder + "/dll.conf", backends));
    EXPECT_TRUE(writeFile(folder + "/test.conf", settings));
}

void MfUseSaneConfig(const QString& folder)
{
    // An absolute path keeps the setting valid if the working directory changes later.
    setenv("SANE_CONFIG_DIR", QDir(folder).absolutePath().toLocal8Bit().constData(), 1);
    // A default device in the environment would choose the scanner for the tests.
    unsetenv("SANE_DEFAULT_DEVICE");
}

QString MfUseSaneTestBackend()
{
    // The static keeps the folder on disk until the process exits. Later calls only return its
    // path; they do not point SANE back here after another MfUseSaneConfig.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        MfWriteSaneConfig(folder->path(), {QStringLiteral("test")});
        MfUseSaneConfig(folder->path());
    }
    return folder->path();
}

void MfAnswerScanOptions(const QString& mode, double resolution, const QString& source, bool scan,
                         std::function<void(QWidget* dialog)> inspect)
{
    // Parented to qApp, so the application object must exist before this is called.
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("ScanOptions") && widget->isVisible()) {
                dialog = widget;
            }
        }
        if (dialog == nullptr) {
            // The dialog gets 20 seconds to show; until then each tick just returns and the next
            // one looks again.
            if (clock->elapsed() > 20000) {
                ADD_FAILURE() << "no scan options dialog showed";
                timer->stop();
                timer->deleteLater();
                delete clock;
            }
            return;
        }
        timer->stop();
        // Deferred deletion matters here: the timer's connection owns this lambda and its captured
        // values, which are still used below. Stopping first keeps a nested event loop in inspect
        // or click from answering twice.
        timer->deleteLater();
        delete clock;
        if (!mode.isEmpty()) {
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("mode"));
            // The mode is matched by the text shown, while resolution and source are matched by
            // the item data behind it.
            const int index = list->findText(mode);
            EXPECT_GE(index, 0) << "no mode " << mode.toStdString();
            list->setCurrentIndex(index);
        }
        if (resolution > 0) {
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("resolution"));
            const int index = list->findData(resolution);
            EXPECT_GE(index, 0) << "no resolution " << resolution;
            list->setCurrentIndex(index);
        }
        if (!source.isEmpty()) {
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("source"));
            const int index = list->findData(source);
            EXPECT_GE(index, 0) << "no source " << source.toStdString();
            list->setCurrentIndex(index);
        }
        if (inspect) {
            inspect(dialog);
        }
        // The buttons are found by object name, "1" to scan and "2" to cancel. The click comes
        // last, so inspect sees the dialog with the choices already made.
        dialog->findChild<QPushButton*>(scan ? QStringLiteral("1") : QStringLiteral("2"))->click();
    });
    timer->start();
}

// Some options are passed through a temporary state to reach their default: color with three-pass
// on lets three-pass-order be set before both go back, and depth 16 does the same for
// invert-endianess before depth 8. The final values repeat those in kTestDefaults where both name
// an option, so a default changed there has to change here too.
void MfResetSaneTestDevices()
{
    // In order: some options are active only while others allow them.
    const std::pair<const char*, const char*> defaults[] = {
        {"mode", "Color"},
        {"three-pass", "1"},
        {"three-pass-order", "RGB"},
        {"three-pass", "0"},
        {"mode", "Gray"},
        {"depth", "16"},
        {"invert-endianess", "0"},
        {"depth", "8"},
        {"hand-scanner", "0"},
        {"resolution", "50"},
        {"source", "Flatbed"},
        {"test-picture", "Solid black"},
        {"ppl-loss", "0"},
        {"read-return-value", "Default"},
        {"tl-x", "0"},
        {"tl-y", "0"},
        {"br-x", "80"},
        {"br-y", "100"},
    };
    for (const char* name : {"test:0", "test:1"}) {
        ScanDevice device;
        // A device that does not open ends the whole reset, leaving later ones untouched; a
        // refused option is only reported and the loop goes on.
        ASSERT_EQ(device.Open(name), 1) << name;
        for (const auto& [option, value] : defaults) {
            EXPECT_EQ(device.SetValue(option, value), 1) << name << " " << option;
        }
    }
}
