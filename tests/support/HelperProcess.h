// Helper processes for tests that need a second process (locks, single instances, races): every
// test program is its own helper. A helper is a function registered by name; the test starts the
// test program again with "--qrvk-helper=<name>" and the helper's arguments.
#pragma once

#include "platform/mfc/CString.h"

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

using HelperFunction = std::function<int(const QStringList& args)>;

class HelperRegistration
{
public:
    HelperRegistration(const char* name, HelperFunction function);
};

// Runs the helper named in argv, if any; its exit code, or -1 when argv names none.
int MfRunHelperFromArguments(int argc, char** argv);
// Whether argv starts a helper rather than the tests.
bool MfIsHelperInvocation(int argc, char** argv);

// A name (of an instance, a broadcast) that no other test process uses: stem, "-", this process's id.
CString MfUniqueTestName(const char* stem);

// Another account of this machine ("nobody", its ids from the password database), for tests of what
// other users may not do. Why helpers cannot run as it here, or "" when they can: switching users
// takes root.
QString MfOtherUserUnavailable();
uid_t MfOtherUserUid();
gid_t MfOtherUserGid();
// A new folder of the other user (mode 0700) that it can reach wherever the checkout lies.
QString MfMakeOtherUserFolder();

class HelperProcess
{
public:
    // Starts the helper and waits until the process runs; fails the calling test when it cannot.
    HelperProcess(const QString& name, const QStringList& args = {});
    struct AsOtherUser
    {
        // The helper's XDG_RUNTIME_DIR and HOME.
        QString runtimeFolder;
    };
    // The helper as the other user (MfOtherUserUnavailable() must be ""). It runs from a copy of the
    // test program and of the libraries the other user cannot read where they lie.
    HelperProcess(const QString& name, const QStringList& args, const AsOtherUser& as);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Reads one line the helper printed (without its newline); empty after timeoutMs. The default is
    // generous because it is only reached when something is wrong or the machine is overloaded: a
    // helper's start (a sanitized program with its application object) can take seconds then.
    QString ReadLine(int timeoutMs = 60000);
    // Waits for the helper's end; its exit code, or -1 when it did not end in time or crashed.
    int Wait(int timeoutMs = 60000);
    void Kill();
    qint64 Pid() const { return m_process->processId(); }
    QProcess& Process() { return *m_process; }

private:
    std::unique_ptr<QProcess> m_process;
};
