/*
 * Runs CWinThread objects from before their start until after their end and checks what the owner
 * sees. StepThread takes one of three paths through InitInstance, Run and ExitInstance, and the
 * table gives the exit code and the number of ExitInstance calls for each. HeldThread blocks on an
 * event, so the test decides when it ends.
 */
#include "platform/win/CEvent.h"
#include "platform/win/CWinThread.h"
#include "platform/win/ThreadSerial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// A thread whose steps are chosen per case.
class StepThread : public CWinThread
{
public:
    enum class Kind
    {
        Runs,
        RefusesToStart,
        Throws
    };
    explicit StepThread(Kind kind) : m_kind(kind) {}
    // The wait belongs in the derived destructor: the body calls overrides and uses members of
    // this class, which are gone once the base destructor runs.
    ~StepThread() override { WaitForEnd(); }

    BOOL InitInstance() override { return m_kind != Kind::RefusesToStart; }
    int Run() override
    {
        m_serialInside = MfCurrentThreadSerial();
        if (m_kind == Kind::Throws) {
            throw std::runtime_error("worker failed");
        }
        // The 42 in the table is the 2 of ExitInstance, reached through the base Run, plus 40.
        return CWinThread::Run() + 40;
    }
    int ExitInstance() override
    {
        ++m_exits;
        return 2;
    }

    Kind m_kind;
    std::atomic<int> m_exits{0};
    std::atomic<uint32_t> m_serialInside{0};
};

} // namespace

TEST(WinThread, BodyStepsExitCodesAndFailures)
{
    struct Case
    {
        StepThread::Kind kind;
        int exitCode;
        int exits;
    };
    // A throw leaves the body before ExitInstance is reached, hence code -1 and no exits.
    const Case cases[] = {
        {StepThread::Kind::Runs, 42, 1},
        {StepThread::Kind::RefusesToStart, 2, 1},
        {StepThread::Kind::Throws, -1, 0},
    };
    for (const Case& c : cases) {
        StepThread thread(c.kind);
        thread.WaitForEnd(); // never started: returns at once
        EXPECT_FALSE(thread.IsRunning());
        ASSERT_TRUE(thread.CreateThread());
        // An object starts one thread in its life; the second call is refused whether or not the
        // first thread has ended.
        EXPECT_FALSE(thread.CreateThread());
        thread.WaitForEnd();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(thread.GetExitCode(), c.exitCode);
        EXPECT_EQ(thread.m_exits, c.exits);
        EXPECT_NE(thread.GetThreadSerial(), 0u);
        EXPECT_NE(thread.GetThreadSerial(), MfCurrentThreadSerial());
        // Run records the serial, so it stays 0 when InitInstance refuses.
        if (c.kind != StepThread::Kind::RefusesToStart) {
            EXPECT_EQ(thread.m_serialInside, thread.GetThreadSerial());
        }
    }
}

// A thread held on an event: a bounded wait reports that it still runs, and does not end it.
TEST(WinThread, BoundedWaitReportsARunningThreadWithoutEndingIt)
{
    class HeldThread : public CWinThread
    {
    public:
        ~HeldThread() override { WaitForEnd(); }
        BOOL InitInstance() override { return 1; }
        int Run() override
        {
            m_release.Lock();
            return 5;
        }
        CEvent m_release;
    };
    HeldThread thread;
    EXPECT_TRUE(thread.WaitForEnd(0)); // never started
    ASSERT_TRUE(thread.CreateThread());
    // The checks up to SetEvent do not abort the test on failure: returning here would leave the
    // destructor waiting for a thread that nobody releases.
    EXPECT_FALSE(thread.WaitForEnd(50));
    EXPECT_TRUE(thread.IsRunning());
    thread.m_release.SetEvent();
    EXPECT_TRUE(thread.WaitForEnd(10000));
    EXPECT_EQ(thread.GetExitCode(), 5);
    EXPECT_TRUE(thread.WaitForEnd(INFINITE));
}
