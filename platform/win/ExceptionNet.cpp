/*
 * Holds the process's exception handler in one atomic pointer, so one thread may replace it while
 * another is reporting.
 */
#include "platform/win/ExceptionNet.h"

#include <atomic>
#include <cstdio>

namespace {

void logException()
{
    std::fputs("an exception reached the event loop\n", stderr);
}

std::atomic<ExceptionNet::Handler>& handler()
{
    // A function-local static is ready even when another file's static initialiser installs a
    // handler first.
    static std::atomic<ExceptionNet::Handler> instance{&logException};
    return instance;
}

} // namespace

void ExceptionNet::Set(Handler h)
{
    handler().store(h ? h : &logException);
}

ExceptionNet::Handler ExceptionNet::Get()
{
    return handler().load();
}

void ExceptionNet::ReportCurrent() noexcept
{
    try {
        handler().load()();
    } catch (...) {
        logException();
    }
}
