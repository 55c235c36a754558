// The global progress window of the store's workers: one at a time, texts from any thread, and
// painted while its owner waits for workers without running an event loop.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "store/QRVKDIThread.h"
#include "store/QRVKDIThreadProgress.h"
#include "store/tests/RecordFixtures.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pixels of a band of rows that are not the background (the top-left pixel inside the frame).
int inkInRows(const QImage& image, int top, int bottom)
{
    const QRgb background = image.pixel(3, 3);
    int ink = 0;
    for (int y = std::max(top, 2); y < std::min(bottom, image.height() - 2); ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            ink += image.pixel(x, y) != background;
        }
    }
    return ink;
}

QImage shot(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Records each paint of a window with the text it showed then.
class PaintLog : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_texts.push_back(QRVKDIThreadProgress::MfGetMessage().str());
        }
        return false;
    }
    std::vector<std::string> m_texts;
};

// A job whose workers report their folder and then take a while.
class ReportingJob : public QRVKDIThread
{
public:
    explicit ReportingJob(WORD id = 0) : QRVKDIThread(id) {}
    int mfThreadMain() override
    {
        QRVKDIThreadProgress::MfNotifyMessage(CString::Formatted("Working on %u", m_wDirSpace));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
    }
    void mfMergeThreadResult(QRVKDIThread*) override {}
    std::unique_ptr<QRVKDIThread> mfNewThread(WORD id) override { return std::make_unique<ReportingJob>(id); }
};

using ThreadProgressTest = RecordTest;

} // namespace

TEST_F(ThreadProgressTest, TextsReachOnlyALivingWindowAndANewWindowReplacesTheOld)
{
    // Before any window and after the window went, a text goes nowhere.
    QRVKDIThreadProgress::MfNotifyMessage("nobody");
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage(), "");
    QPointer<QRVKDIThreadProgress> first = QRVKDIThreadProgress::MfCreate(nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(first->objectName(), "5001");
    QRVKDIThreadProgress::MfNotifyMessage("first");
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage(), "first");
    QPointer<QRVKDIThreadProgress> second = QRVKDIThreadProgress::MfCreate(nullptr);
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage(), "");
    second->DestroyWindow();
    QRVKDIThreadProgress::MfNotifyMessage("after");
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage(), "");
    // From another thread, likewise.
    std::thread([] { QRVKDIThreadProgress::MfNotifyMessage("late"); }).join();
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage(), "");
}

TEST_F(ThreadProgressTest, TheTextIsPaintedLineByLineFromTheTopLeft)
{
    QRVKDIThreadProgress* window = QRVKDIThreadProgress::MfCreate(nullptr);
    const int lineHeight = QFontMetrics(window->font()).height();
    EXPECT_EQ(inkInRows(shot(window), 0, window->height()), 0);
    QRVKDIThreadProgress::MfNotifyMessage("Keyword update start /srv/scans/2026");
    const QImage one = shot(window);
    EXPECT_GT(inkInRows(one, 0, 2 + lineHeight), 20);
    // Text starts at the left: ink within the first tenth of the width.
    bool leftInk = false;
    for (int y = 2; y < 2 + lineHeight && !leftInk; ++y) {
        for (int x = 2; x < window->width() / 10; ++x) {
            leftInk = leftInk || one.pixel(x, y) != one.pixel(3, 3);
        }
    }
    EXPECT_TRUE(leftInk);
    // A new line goes below; the strip shows what fits of it.
    QRVKDIThreadProgress::MfNotifyMessage("first\nsecond");
    const QImage two = shot(window);
    EXPECT_GT(inkInRows(two, 0, 2 + lineHeight), 0);
    EXPECT_GT(inkInRows(two, 2 + lineHeight, window->height()), 0);
    window->DestroyWindow();
}

TEST_F(ThreadProgressTest, WorkersTextsArePaintedWhileTheOwnerWaits)
{
    const WORD a = OtherSpace("a");
    const WORD b = OtherSpace("b");
    QRVKDIThreadProgress* window = QRVKDIThreadProgress::MfCreate(nullptr);
    PaintLog log;
    window->installEventFilter(&log);
    auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
    ids->mfAdd(a);
    ids->mfAdd(b);
    ReportingJob owner;
    owner.mfRunThread(ids.get(), 0);
    // Every paint above happened inside the wait, this thread handling no events meanwhile.
    std::vector<std::string> texts = log.m_texts;
    const auto shows = [&](WORD id) {
        return std::find(texts.begin(), texts.end(), CString::Formatted("Working on %u", id).str()) !=
               texts.end();
    };
    EXPECT_TRUE(shows(a) || shows(b));
    window->removeEventFilter(&log);
    window->DestroyWindow();
}

TEST_F(ThreadProgressTest, TextsThatComeInAQuickRunArePaintedAtMostTenTimesASecondTheLastOneLater)
{
    QRVKDIThreadProgress* window = QRVKDIThreadProgress::MfCreate(nullptr);
    PaintLog log;
    window->installEventFilter(&log);
    // Each text given on this thread asks for its paint at once, as the owner of many quick workers
    // does when one ends after the other.
    QElapsedTimer took;
    took.start();
    constexpr int kTexts = 300;
    for (int i = 1; i <= kTexts; ++i) {
        QRVKDIThreadProgress::MfNotifyMessage(CString::Formatted("Search End folder-%d", i));
    }
    const qint64 ms = took.elapsed();
    EXPECT_LE(static_cast<qint64>(log.m_texts.size()), ms / 100 + 1) << "over " << ms << " ms";
    EXPECT_EQ(QRVKDIThreadProgress::MfGetMessage().str(), "Search End folder-300");
    // The last text is shown by the first call after the interval, and only once.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    log.m_texts.clear();
    QRVKDIThreadProgress::MfRepaintPending();
    QRVKDIThreadProgress::MfRepaintPending();
    EXPECT_EQ(log.m_texts, (std::vector<std::string>{"Search End folder-300"}));
    window->removeEventFilter(&log);
    window->DestroyWindow();
}
