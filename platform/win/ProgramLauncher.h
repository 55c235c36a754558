// Every program the system starts goes through the one installed ProgramLauncher: a program file
// with an argument vector and a working folder, never a command string or a shell, so no name or
// path from outside can add a command. Tests install a recording launcher.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct LaunchResult
{
    bool started = false;
    // The started process's id (0 when none is known).
    qint64 pid = 0;
    // Why it did not start, in the system's words.
    QString error;
};

class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts program (an absolute path) detached with args in folder (empty: the caller's folder);
    // the program is not waited for. A program that is missing or not executable is refused
    // without trying.
    virtual LaunchResult Start(const QString& program, const QStringList& args, const QString& folder) = 0;

    // The installed launcher, else the one that starts real processes.
    static ProgramLauncher& Current();
    // Installs a launcher for the whole process; null goes back to the real one.
    static void Install(std::shared_ptr<ProgramLauncher> launcher);
};

// Starts real processes (QProcess::startDetached).
class DetachedLauncher : public ProgramLauncher
{
public:
    LaunchResult Start(const QString& program, const QStringList& args, const QString& folder) override;
};
