// Waiting in a test for something another thread, process or queued event brings about.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <functional>

// Polls done until it holds or timeoutMs has passed, running this thread's events meanwhile; also
// the deferred deletes of windows closed from the test's own code, which no event loop above would
// run. Whether done held.
inline bool MfWaitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}
