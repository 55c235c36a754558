// The application object of every program and test: its notify is the last net for exceptions,
// because Qt must not see one leave an event handler or slot. What the net does with a caught
// exception is installed by the foundation library (the error box); until then it is logged.
#pragma once

#include <QApplication>

class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Reports the exception being handled (called inside a catch block).
    using ExceptionNet = void (*)();
    static void SetExceptionNet(ExceptionNet net);
    static ExceptionNet GetExceptionNet();
};
