#include "mainapp/threads/QRVKMAMonitorThread.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfExceptionMsg.h"
#include "mainapp/services/QRVKMASettings.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>

IMPLEMENT_DYNAMIC(QRVKMAMonitorThread, CWinThread)

QRVKMAMonitorThread::QRVKMAMonitorThread(int priority) : m_nPriority(priority)
{
}

BOOL QRVKMAMonitorThread::InitInstance()
{
    MfSetCurrentThreadPriority(m_nPriority);
    return 1;
}

int QRVKMAMonitorThread::Run()
{
    const int result = mfMonitorLoop();
    ExitInstance();
    return result;
}

void QRVKMAMonitorThread::mfStop()
{
    const std::lock_guard lock(m_mutex);
    m_bStop = true;
    m_changed.notify_all();
}

void QRVKMAMonitorThread::mfWake()
{
    const std::lock_guard lock(m_mutex);
    m_bWake = true;
    m_changed.notify_all();
}

bool QRVKMAMonitorThread::mfIsStopRequested()
{
    // A look at the flag only: the threads run at their own low priority, and a pause before each
    // file made a scan of a thousand uploads take a second longer than its moves.
    const std::lock_guard lock(m_mutex);
    return m_bStop;
}

QRVKMAMonitorThread::SliceEnd QRVKMAMonitorThread::mfWaitSlice()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(kSliceMs), [this] { return m_bStop || m_bWake; });
    if (m_bStop) {
        return SliceEnd::Stop;
    }
    if (m_bWake) {
        m_bWake = false;
        return SliceEnd::Wake;
    }
    return SliceEnd::Elapsed;
}

void QRVKMAMonitorThread::MfPostErrorBox(const CString& text)
{
    // The application object outlives every window, and a call still queued when the program ends
    // is dropped with its queue: the worker never waits for the box.
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    QMetaObject::invokeMethod(
        application, [text] { MfExceptionHandler(MCException_UserError(text)); }, Qt::QueuedConnection);
}

void QRVKMAMonitorThread::MfPostErrorBoxOnce(CString& shown, const CString& text)
{
    if (text != shown) {
        shown = text;
        MfPostErrorBox(text);
    }
}

long QRVKMAMonitorThread::MfReadSeconds(const char* keyPath)
{
    return std::atol(MfReadEnvSetting(keyPath, "0").GetString());
}
