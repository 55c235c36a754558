/*
 * Starts programs as detached processes through one process-wide launcher slot. Current hands out
 * the installed launcher or the built-in one, and callers use Start on that; the mutex covers
 * picking and swapping, not the start itself. DetachedLauncher checks the path before handing it
 * to QProcess, and a failure of either comes back in the result.
 */
#include "platform/win/ProgramLauncher.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

struct Launchers
{
    std::mutex mutex;
    std::shared_ptr<ProgramLauncher> installed;
    DetachedLauncher real;
};

Launchers& launchers()
{
    static Launchers instance;
    return instance;
}

} // namespace

ProgramLauncher& ProgramLauncher::Current()
{
    Launchers& l = launchers();
    const std::lock_guard lock(l.mutex);
    if (l.installed) {
        // The reference outlives the lock and shares no ownership: an installed launcher must stay
        // alive until calls made through it have returned.
        return *l.installed;
    }
    return l.real;
}

void ProgramLauncher::Install(std::shared_ptr<ProgramLauncher> launcher)
{
    Launchers& l = launchers();
    const std::lock_guard lock(l.mutex);
    l.installed = std::move(launcher);
}

LaunchResult DetachedLauncher::Start(const QString& program, const QStringList& args, const QString& folder)
{
    LaunchResult result;
    const QFileInfo file(program);
    if (!file.isAbsolute()) {
        // A bare name would be looked up in the search path, where anything may be planted.
        result.error = QString::fromLocal8Bit(std::strerror(EINVAL));
        return result;
    }
    if (!file.exists()) {
        result.error = QString::fromLocal8Bit(std::strerror(ENOENT));
        return result;
    }
    if (!file.isFile() || !file.isExecutable()) {
        result.error = QString::fromLocal8Bit(std::strerror(EACCES));
        return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    // The child reads end of file at once instead of sharing the caller's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    result.started = process.startDetached(&result.pid);
    if (!result.started) {
        result.error = process.errorString();
    }
    return result;
}
