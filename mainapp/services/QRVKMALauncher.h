// How the main program starts other programs: always an argument vector, never a command line or a
// shell. One launcher is installed for the process; tests install one that records each start.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QRVKMALauncher
{
public:
    struct Result
    {
        bool started = false;  // false: the program could not be started (errorText says why)
        bool finished = false; // false: still running when the wait ended
        int exitCode = -1;
        QString errorText; // why it did not start, or what it wrote to its error output
    };

    virtual ~QRVKMALauncher() = default;
    // Runs program and waits up to timeoutMs for its end; a program still running then goes on.
    virtual Result Run(const QString& program, const QStringList& args, int timeoutMs) = 0;
    // Starts program and does not wait; false (with errorText) when it could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& args, QString& errorText) = 0;
    // StartDetached with workingFolder as the program's working folder ("" keeps this process's).
    virtual bool StartDetachedIn(const QString& program, const QStringList& args,
                                 const QString& workingFolder, QString& errorText)
    {
        return StartDetached(program, args, errorText);
    }
    // StartDetached, giving the started process's id in pid (0 when it is not known), for a caller
    // that must later tell the process it started from one started otherwise.
    virtual bool StartDetachedWithPid(const QString& program, const QStringList& args, QString& errorText,
                                      qint64& pid)
    {
        pid = 0;
        return StartDetached(program, args, errorText);
    }

    // The installed launcher, else the one that starts real processes.
    static QRVKMALauncher& Current();
    // Installs a launcher for the whole process; null goes back to the real one.
    static void Install(std::shared_ptr<QRVKMALauncher> launcher);
};
