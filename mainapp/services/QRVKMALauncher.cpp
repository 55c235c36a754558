/*
 * Starts programs through QProcess behind a launcher that can be exchanged. Callers fetch the
 * launcher with Current(), then either Run a program and wait for it or start it detached. Run
 * reports through Result, the detached starts through a bool and errorText. The installed launcher
 * is shared by all threads, and a mutex guards the pointer to it.
 */
#include "mainapp/services/QRVKMALauncher.h"

#include <QProcess>

#include <mutex>

namespace {

class ProcessLauncher : public QRVKMALauncher
{
public:
    Result Run(const QString& program, const QStringList& args, int timeoutMs) override
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(args);
        // With the null device as input the program reads end of file at once instead of waiting
        // for typing. Its normal output is discarded, so just the error output is kept for the
        // result.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start();
        Result result;
        // The timeout counts separately for the start and for the end: with 5000, the call can
        // take close to 10 seconds.
        if (!process->waitForStarted(timeoutMs)) {
            result.errorText = program + QStringLiteral(": ") + process->errorString();
            return result;
        }
        result.started = true;
        if (!process->waitForFinished(timeoutMs)) {
            // Left to finish on its own: a QProcess that goes while its program runs kills it.
            QProcess* running = process.release();
            // The object now owns itself and is deleted from the event loop of the thread that
            // called Run, after the program ends.
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
            return result;
        }
        result.finished = true;
        // A crashed program has no meaningful exit code, so it is reported as -1, with finished
        // still true.
        result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.errorText = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        return result;
    }

    bool StartDetached(const QString& program, const QStringList& args, QString& errorText) override
    {
        // The id is dropped; this variant exists for callers that do not need it.
        qint64 pid = 0;
        return StartDetachedWithPid(program, args, errorText, pid);
    }

    bool StartDetachedIn(const QString& program, const QStringList& args, const QString& workingFolder,
                         QString& errorText) override
    {
        // The local object may go at the end of the call, because a detached program does not
        // depend on it.
        QProcess process;
        process.setProgram(program);
        process.setArguments(args);
        process.setWorkingDirectory(workingFolder);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached()) {
            // errorText is written only on failure; after a success it still holds what the caller
            // put in.
            errorText = program + QStringLiteral(": ") + process.errorString();
            return false;
        }
        return true;
    }

    bool StartDetachedWithPid(const QString& program, const QStringList& args, QString& errorText,
                              qint64& pid) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(args);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached(&pid)) {
            errorText = program + QStringLiteral(": ") + process.errorString();
            return false;
        }
        return true;
    }
};

std::mutex launcherMutex;
std::shared_ptr<QRVKMALauncher> installed;

} // namespace

QRVKMALauncher& QRVKMALauncher::Current()
{
    // Built on first use and kept until the process ends, so there is a launcher even when none
    // was installed.
    static ProcessLauncher real;
    const std::lock_guard lock(launcherMutex);
    // The lock covers the choice, not the use: the caller must be done with an installed launcher
    // before it is replaced.
    return installed ? *installed : real;
}

void QRVKMALauncher::Install(std::shared_ptr<QRVKMALauncher> launcher)
{
    const std::lock_guard lock(launcherMutex);
    installed = std::move(launcher);
}
