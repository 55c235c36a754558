#include "platform/win/GuardedApplication.h"

#include "platform/win/DesktopIcons.h"
#include "platform/win/ExceptionNet.h"
#include "platform/win/QtPrompter.h"

#include <clocale>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Numbers in SQL, files and settings never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    Prompter::SetDefault(std::make_shared<QtPrompter>());
    MfUseDesktopIcons();
}

GuardedApplication::~GuardedApplication()
{
    // Qt's dialogs cannot outlive the application.
    Prompter::SetDefault(nullptr);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionNet::ReportCurrent();
        return false;
    }
}
