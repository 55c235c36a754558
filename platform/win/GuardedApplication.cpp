#include "platform/win/GuardedApplication.h"

#include <QLoggingCategory>

#include <atomic>
#include <clocale>
#include <cstdio>

namespace {

void logException()
{
    std::fputs("an exception reached the event loop\n", stderr);
}

std::atomic<GuardedApplication::ExceptionNet>& net()
{
    static std::atomic<GuardedApplication::ExceptionNet> instance{&logException};
    return instance;
}

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Numbers in SQL, files and settings never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        try {
            net().load()();
        } catch (...) {
            logException();
        }
        return false;
    }
}

void GuardedApplication::SetExceptionNet(ExceptionNet handler)
{
    net().store(handler ? handler : &logException);
}

GuardedApplication::ExceptionNet GuardedApplication::GetExceptionNet()
{
    return net().load();
}
