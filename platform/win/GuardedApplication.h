// The application object of every program with windows and of the tests: its notify is the last
// net for exceptions, because Qt must not see one leave an event handler or slot (what the net does
// is ExceptionNet's); it makes Qt's dialogs the default prompter. Library qrvkplatformwidgets.
#pragma once

#include <QApplication>

class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};
