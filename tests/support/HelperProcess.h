// Helper processes for tests that need a second process (locks, single instances, races): every
// test program is its own helper. A helper is a function registered by name; the test starts the
// test program again with "--qrvk-helper=<name>" and the helper's arguments.
#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

using HelperFunction = std::function<int(const QStringList& args)>;

class HelperRegistration
{
public:
    HelperRegistration(const char* name, HelperFunction function);
};

// Runs the helper named in argv, if any; its exit code, or -1 when argv names none.
int MfRunHelperFromArguments(int argc, char** argv);

class HelperProcess
{
public:
    // Starts the helper and waits until the process runs; fails the calling test when it cannot.
    HelperProcess(const QString& name, const QStringList& args = {});
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Reads one line the helper printed (without its newline); empty after timeoutMs.
    QString ReadLine(int timeoutMs = 10000);
    // Waits for the helper's end; its exit code, or -1 when it did not end in time or crashed.
    int Wait(int timeoutMs = 30000);
    void Kill();
    qint64 Pid() const { return m_process->processId(); }
    QProcess& Process() { return *m_process; }

private:
    std::unique_ptr<QProcess> m_process;
};
