// Broadcasts from several threads at once while the user-interface thread makes and destroys
// notifiers: run under ThreadSanitizer too (label tsan), where a broadcast reaching a notifier
// whose derived class is being built or destroyed would show as a race.
#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_Tag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A notifier with state of its own that its handlers change, as a view's would.
class CountingBase : public QRVKDINotify
{
public:
    void mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets) override
    {
        m_records += buckets ? buckets->mfGetEntry() : 0;
    }
    void mfOnNotifyMessage(double, DWORD, DWORD, const char* text) override { m_texts.emplace_back(text); }
    void mfOnNotifyRefreshWindow(double, DWORD) override
    {
        ++m_refreshes;
        // Broadcasting from inside a handler, on whichever thread it runs.
        if (m_refreshes % 16 == 0) {
            mfDoMessage(0.0, 2, "inner");
        }
    }

    int m_records = 0;
    int m_refreshes = 0;
    std::vector<std::string> m_texts;
};

using Counting = QRVKDINotifyOf<CountingBase>;

std::unique_ptr<MCObCollection> bucketsWithOneComment()
{
    auto buckets = std::make_unique<MCObCollection>();
    for (int n = 0; n < 3; ++n) {
        buckets->mfAdd(new MCObCollection());
    }
    auto* tag = new QRVKDI_T_Tag(1);
    tag->m_strTag = "paid";
    static_cast<MCObCollection*>((*buckets)[0])->mfAdd(tag);
    return buckets;
}

} // namespace

TEST(NotifyThreadsTest, NotifiersComeAndGoWhileOtherThreadsBroadcast)
{
    std::atomic<bool> stop{false};
    std::atomic<int> broadcasts{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            QRVKDINotify sender(1);
            const auto buckets = bucketsWithOneComment();
            while (!stop) {
                sender.mfDoRefreshWindow();
                sender.mfDoMessage(0.0, 1, "outer");
                sender.mfDoDBUpdate(buckets.get());
                ++broadcasts;
            }
        });
    }
    const Counting steady;
    int made = 0;
    // Long enough for many broadcasts to meet notifiers coming and going, bounded by time.
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::milliseconds(400) ||
           (broadcasts < 50 && elapsed() < std::chrono::seconds(20))) {
        std::vector<std::unique_ptr<Counting>> passing;
        for (int i = 0; i < 4; ++i) {
            passing.push_back(std::make_unique<Counting>());
            ++made;
        }
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_GT(made, 4);
    EXPECT_GT(steady.m_refreshes, 0);
    EXPECT_GT(steady.m_records, 0);
    EXPECT_FALSE(steady.m_texts.empty());
}
