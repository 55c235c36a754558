/*
 * Checks the disk usage pane from plain formatting up to painted pixels. The first tests give
 * fixed amounts to the functions behind the text, the bar's ratio and the caution flag, and query
 * a real folder. The later ones stop the pane's timer and put a StandInDisk behind it through
 * mfSetQuery. Repeated mfPoll calls then send the question and bring in the answer, which the test
 * reads from the pane's state while the disk's mutex guards what the asking thread left behind.
 */
#include "mainapp/frame/QRVKMADiskPane.h"
#include "mainapp/frame/tests/FramePixels.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

// Leaving out available means it equals free: used(30 GiB, 40 GiB) has 10 GiB of both, while a
// third argument of 1 GiB keeps free at 10 and lowers available to 1. usedBytes must not exceed
// total, or the unsigned subtraction wraps.
QRVKMADiskUsage used(uint64_t usedBytes, uint64_t total, uint64_t available = ~uint64_t(0))
{
    const uint64_t free = total - usedBytes;
    return {true, total, free, available == ~uint64_t(0) ? free : available};
}

// Lets the event loop run until the pane has taken an answer, or the bound runs out.
void pollUntilAnswered(QRVKMADiskPane& pane, const std::atomic<int>& asked, int wanted)
{
    // 6000 rounds of 5 ms give up after roughly 30 seconds without failing, so callers check the
    // count themselves. The count rises when a question starts, not when it is answered.
    for (int round = 0; round < 6000 && asked.load() < wanted; ++round) {
        pane.mfPoll();
        QThread::msleep(5);
    }
}

} // namespace

TEST(DiskPane, TextAndBarFollowTheUsedAmount)
{
    struct Case
    {
        const char* what;
        QRVKMADiskUsage usage;
        uint64_t caution;
        const char* text;
        double ratio;
        bool red;
    };
    // The used amount picks the unit for both numbers, and a unit gives way to the next only above
    // 1024 of it: 1024 stays in Byte, 1025 becomes 1 KB by whole division. The ratio comes from
    // those rounded numbers, so 1025 of 40960 gives 1/40, and it stays 0 while the unit is Byte,
    // even for 1024 of 4096. Caution needs available strictly below the limit: 10 GiB left is red
    // at 20 GiB but not at 10 GiB.
    const Case cases[] = {
        {"500 bytes used", used(500, 4 * kGiB), 0, "500 Byte / 4294967296 Byte", 0, false},
        {"1 KiB exactly", used(1024, 4096), 0, "1024 Byte / 4096 Byte", 0, false},
        {"just over 1 KiB", used(1025, 40960), 0, "1 KB / 40 KB", 1.0 / 40, false},
        {"1 MiB exactly", used(uint64_t(1) << 20, 4 << 20), 0, "1024 KB / 4096 KB", 0.25, false},
        {"10 GiB of 40 GiB", used(10 * kGiB, 40 * kGiB), 0, "10240 MB / 40960 MB", 0.25, false},
        {"full disk", used(40 * kGiB, 40 * kGiB), 0, "40960 MB / 40960 MB", 1.0, false},
        {"beyond 32 bits of MB", used(5000 * 1024 * kGiB, 8000 * 1024 * kGiB), 0,
         "5242880000 MB / 8388608000 MB", 0.625, false},
        {"below the caution size", used(30 * kGiB, 40 * kGiB), 20 * kGiB, "30720 MB / 40960 MB", 0.75, true},
        {"at the caution size", used(30 * kGiB, 40 * kGiB), 10 * kGiB, "30720 MB / 40960 MB", 0.75, false},
        // The reserve a file system keeps for root is not the user's: the caution counts what may be written.
        {"free but reserved", used(30 * kGiB, 40 * kGiB, 1 * kGiB), 5 * kGiB, "30720 MB / 40960 MB", 0.75,
         true},
        {"failed query", QRVKMADiskUsage(), 20 * kGiB, "", 0, false},
    };
    for (const Case& c : cases) {
        const QRVKMADiskPaneState state = MfMakeDiskPaneState(c.usage, c.caution);
        EXPECT_EQ(state.text, c.text) << c.what;
        EXPECT_DOUBLE_EQ(state.ratio, c.ratio) << c.what;
        EXPECT_EQ(state.caution, c.red) << c.what;
    }
}

TEST(DiskPane, CautionSizeIsAWholeNumberOfBytes)
{
    struct Case
    {
        const char* text;
        uint64_t bytes;
    };
    // Spaces around the number are accepted and the largest 64-bit value still fits. One more
    // overflows to 0, as does text with a sign or a unit; a limit of 0 never turns the pane red.
    const Case cases[] = {
        {"0", 0},
        {" 1048576 ", 1048576},
        {"18446744073709551615", 18446744073709551615ull},
        {"", 0},
        {"abc", 0},
        {"-5", 0},
        {"10MB", 0},
        {"18446744073709551616", 0},
        {"UnKnown", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfParseCautionDiskRest(c.text), c.bytes) << c.text;
    }
}

TEST(DiskPane, RealDiskIsAskedAndAMissingFolderFails)
{
    QTemporaryDir dir;
    const QRVKMADiskUsage usage = MfQueryDiskUsage(CString::FromQString(dir.path()));
    EXPECT_TRUE(usage.ok);
    EXPECT_GT(usage.total, 0u);
    EXPECT_LE(usage.free, usage.total);
    EXPECT_LE(usage.available, usage.free);
    EXPECT_FALSE(MfQueryDiskUsage(CString::FromQString(dir.path() + "/gone")).ok);
    EXPECT_FALSE(MfQueryDiskUsage("").ok);
}

namespace {

// What a stand-in disk saw; shared with the threads that ask it, which may outlive the test's pane.
struct StandInDisk
{
    std::atomic<int> asked{0};
    // Guards hung, folder, thread and answer. asked is atomic instead, because the polling loop
    // reads it without the lock.
    std::mutex mutex;
    std::condition_variable wake;
    bool hung = false;
    CString folder;
    Qt::HANDLE thread = nullptr;
    QRVKMADiskUsage answer;

    static QRVKMADiskPane::Query QueryOf(const std::shared_ptr<StandInDisk>& disk)
    {
        return [disk](const CString& folder) {
            std::unique_lock lock(disk->mutex);
            disk->folder = folder;
            disk->thread = QThread::currentThreadId();
            // Counted before the wait, so the test can see a question that is still hanging.
            ++disk->asked;
            // Waiting gives up the mutex, which lets Release change hung meanwhile; the predicate
            // keeps a spurious wakeup from answering early.
            disk->wake.wait(lock, [&] { return !disk->hung; });
            return disk->answer;
        };
    }
    void Release()
    {
        {
            const std::lock_guard lock(mutex);
            hung = false;
        }
        wake.notify_all();
    }
};

void pollUntilShown(QRVKMADiskPane& pane)
{
    for (int round = 0; round < 6000 && pane.mfGetState().text.IsEmpty(); ++round) {
        pane.mfPoll();
        QThread::msleep(5);
    }
}

} // namespace

TEST(DiskPane, AsksTheIntakeFolderOffTheWindowsThreadAndPaintsTheShare)
{
    const TempProgramTree tree;
    const CString intake = tree.Root() + "Intake";
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderName, intake));
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::CautionDiskRest, "21474836480"));
    QRVKMADiskPane pane;
    pane.mfStopTimer();
    pane.resize(240, 20);
    auto disk = std::make_shared<StandInDisk>();
    disk->answer = used(30 * kGiB, 40 * kGiB);
    pane.mfSetQuery(StandInDisk::QueryOf(disk));
    pollUntilShown(pane);
    EXPECT_EQ(pane.mfGetState().text, "30720 MB / 40960 MB");
    EXPECT_TRUE(pane.mfGetState().caution);
    {
        const std::lock_guard lock(disk->mutex);
        EXPECT_EQ(disk->folder, intake);
        EXPECT_NE(disk->thread, QThread::currentThreadId());
    }
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int green = MfCountPixels(shot, qRgb(0, 255, 0));
    // For 240 by 20 this is 237 * 17 = 4029 pixels, so green must lie between 2216 and 3041. The
    // extra pane height in the upper bound allows about one column of rounding.
    const int inner = (pane.width() - 3) * (pane.height() - 3);
    // Three quarters of the pane's inside, less the text drawn over it.
    EXPECT_GT(green, inner * 55 / 100);
    EXPECT_LE(green, inner * 75 / 100 + pane.height());
    EXPECT_GT(MfCountPixels(shot, qRgb(255, 0, 0)), 0);
}

TEST(DiskPane, HungMountHoldsOneQuestionAndShowsNothing)
{
    const TempProgramTree tree;
    QRVKMADiskPane pane;
    pane.mfStopTimer();
    auto disk = std::make_shared<StandInDisk>();
    disk->hung = true;
    disk->answer = used(10 * kGiB, 40 * kGiB);
    pane.mfSetQuery(StandInDisk::QueryOf(disk));
    pollUntilAnswered(pane, disk->asked, 1);
    ASSERT_EQ(disk->asked.load(), 1);
    // With no patience left, the unanswered question counts as overdue at the next polls.
    pane.mfSetStaleLimit(std::chrono::milliseconds(0));
    for (int i = 0; i < 20; ++i) {
        pane.mfPoll();
    }
    // The window's thread went on, no second question joined the first, and the pane shows a failure.
    EXPECT_EQ(disk->asked.load(), 1);
    EXPECT_EQ(pane.mfGetState().text, "");
    disk->Release();
    pollUntilShown(pane);
    EXPECT_EQ(pane.mfGetState().text, "10240 MB / 40960 MB");
    // Once the hung question is answered the next one goes out.
    pollUntilAnswered(pane, disk->asked, 2);
    EXPECT_EQ(disk->asked.load(), 2);
}
