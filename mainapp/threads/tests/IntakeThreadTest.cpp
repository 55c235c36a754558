// The intake thread running: woken by the intake folder's watch, off while its interval is 0, and
// stopped in the middle of a long scan.
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "mainapp/threads/tests/IntakeFixture.h"
#include "platform/win/PostedMessage.h"
#include "tests/support/ComPlugins.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Long enough for a change to travel from the kernel through the watch to the window and the
// worker on a loaded machine; only reached when something is wrong.
constexpr int kArrives = 30000;

// The frame's part: the intake folder's signal wakes the worker.
class SignalledWindow : public QWidget
{
public:
    QRVKMAFrameWorker* worker = nullptr;
    int received = 0;

protected:
    bool event(QEvent* event) override
    {
        if (PostedMessage<QRVKSFFolderSignalMessage>::From(event, WM_FOLDERSIGNAL)) {
            ++received;
            if (worker) {
                worker->mfOnFolderSignal();
            }
            return true;
        }
        return QWidget::event(event);
    }
};

// Writes the file as the FTP server does: under a temporary name, renamed when complete.
void upload(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder + name + ".tmp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_TRUE(QFile::rename(folder + name + ".tmp", folder + name));
}

using IntakeThread = IntakeFixture;

} // namespace

TEST_F(IntakeThread, TheWatchWakesTheScanLongBeforeItsIntervalAndIntervalZeroIgnoresIt)
{
    MfInstallPlugin(m_tree, "QRVKOXFV.so");
    SetInterval("3600");
    Write(m_intake + "first.tif", "first");
    SignalledWindow window;
    QRVKMADataAriseMonitorThread intake(&window, THREAD_PRIORITY_IDLE);
    window.worker = &intake;
    intake.mfStart();
    // The first scan runs at once and binds the watch.
    ASSERT_TRUE(MfWaitFor([&] { return QFile::exists(m_managed + "first.tif"); }, kArrives));

    upload(m_intake, "second.tif", "second");
    ASSERT_TRUE(MfWaitFor([&] { return QFile::exists(m_managed + "second.tif"); }, kArrives));
    EXPECT_GT(window.received, 0);
    EXPECT_EQ(Read(m_managed + "second.tif"), "second");

    // Off: signals come and nothing moves; on again, the waiting file goes in within a slice or two.
    // A scan the last signals started may have read the interval before it changed: it ends first
    // (scans never overlap), and every later one reads it anew.
    SetInterval("0");
    EXPECT_EQ(intake.mfScanDataFolder(), QRVKMADataAriseMonitorThread::kScanDone);
    const int before = window.received;
    upload(m_intake, "third.tif", "third");
    ASSERT_TRUE(MfWaitFor([&] { return window.received > before; }, kArrives));
    MfWaitFor([] { return false; }, 2 * QRVKMAMonitorThread::kSliceMs);
    EXPECT_TRUE(QFile::exists(m_intake + "third.tif"));
    SetInterval("1");
    ASSERT_TRUE(MfWaitFor([&] { return QFile::exists(m_managed + "third.tif"); }, kArrives));

    intake.mfStopAndWait();
    EXPECT_FALSE(intake.IsRunning());
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("; ").toStdString();
}

TEST_F(IntakeThread, AStopInTheMiddleOfALongScanEndsItAtTheNextFile)
{
    // Enough that the scan, which does not pause between files, is still at work at the stop.
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        Write(m_intake + QString::asprintf("page-%04d.tif", i), QByteArray::number(i));
    }
    QRVKMADataAriseMonitorThread intake(nullptr, THREAD_PRIORITY_IDLE);
    intake.mfStart();
    ASSERT_TRUE(MfWaitFor([&] { return QDir(m_managed).count() >= 50; }, kArrives));
    QElapsedTimer took;
    took.start();
    intake.mfStopAndWait();
    const qint64 ms = took.elapsed();
    std::printf("stop during a scan of %d files: %lld ms\n", kFiles, static_cast<long long>(ms));
    EXPECT_EQ(intake.GetExitCode(), QRVKMADataAriseMonitorThread::kScanStopped);
    // The scan was cut short, and every file is in one of the two folders, whole.
    const QStringList left = Names(m_intake);
    const QStringList moved = Names(m_managed);
    EXPECT_FALSE(left.isEmpty());
    EXPECT_EQ(left.size() + moved.size(), kFiles);
    for (const QString& name : moved) {
        EXPECT_EQ(Read(m_managed + name), QByteArray::number(name.mid(5, 4).toInt())) << name.toStdString();
    }
    // Checked before every file, so the stop waits for one move at most; a loaded machine may keep
    // an idle thread from a processor for a while, which the bound allows for.
    EXPECT_LT(ms, 10000);
}
