/*
 * Checks that MfWaitForMultipleThread returns only after the threads in a collection have done
 * their work. Each SleepyThread sleeps, then raises a shared counter, which is reset before each
 * round and compared with the thread count after the wait.
 */
#include "COMDLL/MfWaitForMultipleThread.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/win/CWinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_ended{0};

class SleepyThread : public CWinThread
{
public:
    explicit SleepyThread(int ms) : m_ms(ms) {}
    // Waits here because Run still reads m_ms, which must not go away under a running thread.
    ~SleepyThread() override { WaitForEnd(); }
    BOOL InitInstance() override { return 1; }
    int Run() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
        ++g_ended;
        return 0;
    }

private:
    int m_ms;
};

} // namespace

TEST(WaitForThreads, ReturnsWhenEveryThreadOfTheCollectionHasEnded)
{
    // Win32 waits on at most 64 handles per call, so 65 and 130 need more than one batch.
    for (const int count : {0, 1, 64, 65, 130}) {
        g_ended = 0;
        MCObCollection threads;
        threads.mfAdd(new MCStringObject); // not a thread: passed over
        for (int i = 0; i < count; ++i) {
            // The last ones sleep longest, so an early return would be seen.
            auto* thread = new SleepyThread(i >= count - 3 ? 200 : 1);
            threads.mfAdd(thread);
            ASSERT_TRUE(thread->CreateThread());
        }
        MfWaitForMultipleThread(&threads);
        EXPECT_EQ(g_ended, count);
    }
    MfWaitForMultipleThread(nullptr);
}
