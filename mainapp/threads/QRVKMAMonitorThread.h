// What the two monitor threads of the main program share: an idle-priority thread without a message
// loop that runs one monitoring loop, a sticky stop request, a wake-up that cuts a wait short, and
// the hand-over of their errors to the window's thread, which never waits on them.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/CWinThread.h"

#include <condition_variable>
#include <mutex>

class QRVKMAMonitorThread : public CWinThread
{
    DECLARE_DYNAMIC(QRVKMAMonitorThread)
public:
    // How long one wait of a loop lasts: the settings are read again after each.
    static constexpr int kSliceMs = 1000;

    explicit QRVKMAMonitorThread(int priority);

    BOOL InitInstance() override;
    // The monitoring loop, then ExitInstance; the loop's result is the exit code.
    int Run() override;

    // Asks the thread to stop; it ends at its next check (before each file or folder). Sticky.
    void mfStop();
    // Cuts the current wait short.
    void mfWake();

protected:
    enum class SliceEnd
    {
        Stop,
        Wake,
        Elapsed
    };

    virtual int mfMonitorLoop() = 0;

    // Whether the stop was asked for; returns at once.
    bool mfIsStopRequested();
    // Waits one slice for a stop or a wake-up, whichever comes first.
    SliceEnd mfWaitSlice();
    // Shows text in the error box on the window's thread, later; returns at once.
    static void MfPostErrorBox(const CString& text);
    // The same for a loop that fails again and again: shown only when it differs from shown, which
    // then holds it (a loop that succeeds empties it).
    static void MfPostErrorBoxOnce(CString& shown, const CString& text);
    // A whole number of seconds from a setting, as atol reads it (0 when it holds none).
    static long MfReadSeconds(const char* keyPath);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStop = false;
    bool m_bWake = false;
    const int m_nPriority;
};
