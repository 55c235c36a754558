/*
 * Checks thread identity and locking by running real threads and joining them before their results
 * are read.
 */
#include "platform/win/CEvent.h"
#include "platform/win/ThreadSerial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(ThreadSerial, NeverReusedAcrossThreads)
{
    std::set<uint32_t> seen{MfCurrentThreadSerial()};
    for (int round = 0; round < 20; ++round) {
        uint32_t serial = 0;
        // Each thread ends before the next starts, so a kernel id could repeat; the serial must not.
        std::thread([&] { serial = MfCurrentThreadSerial(); }).join();
        EXPECT_TRUE(seen.insert(serial).second) << serial;
    }
    // The set is sorted, so this also demands that the first serial taken is the smallest of them.
    EXPECT_EQ(MfCurrentThreadSerial(), *seen.begin());
}

TEST(Events, AutoResetReleasesOneWaiterManualResetReleasesAll)
{
    CEvent automatic(false, false);
    EXPECT_FALSE(automatic.Lock(10));
    automatic.SetEvent();
    // The first Lock that succeeds uses up the signal, so the next one fails.
    EXPECT_TRUE(automatic.Lock(0));
    EXPECT_FALSE(automatic.Lock(0));

    CEvent manual(false, true);
    std::vector<std::thread> waiters;
    std::atomic<int> released{0};
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (manual.Lock(INFINITE)) {
                ++released;
            }
        });
    }
    // Some waiters may not have reached Lock yet; the event stays set, so latecomers pass too.
    manual.SetEvent();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released, 3);
    EXPECT_TRUE(manual.IsSet());
    manual.ResetEvent();
    EXPECT_FALSE(manual.Lock(0));
}

TEST(CriticalSection, TheSameThreadMayEnterAgain)
{
    CCriticalSection section;
    const std::lock_guard outer(section);
    const std::lock_guard inner(section);
    // It starts as true, so false proves that the attempt ran. Another thread must ask, as the
    // owner would be let in.
    bool other = true;
    std::thread([&] { other = section.try_lock(); }).join();
    EXPECT_FALSE(other);
}
