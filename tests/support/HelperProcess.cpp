/*
 * Lets a test program start itself again as a helper and talk to it. Registrations fill a table of
 * named functions, the child's command line selects one, and the parent reads its output lines and
 * exit code through HelperProcess.
 */
#include "tests/support/HelperProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>

namespace {

std::map<std::string, HelperFunction>& helpers()
{
    // Built at first use, so registrations made by static objects in other source files work
    // whatever order those are initialised in.
    static std::map<std::string, HelperFunction> table;
    return table;
}

} // namespace

HelperRegistration::HelperRegistration(const char* name, HelperFunction function)
{
    // emplace keeps the first function when a name is registered twice.
    helpers().emplace(name, std::move(function));
}

namespace {

const std::string kHelperPrefix = "--qrvk-helper=";

int helperArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // rfind with position 0 can match at the start alone, which makes this a starts-with test.
        if (std::string(argv[i]).rfind(kHelperPrefix, 0) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

bool MfIsHelperInvocation(int argc, char** argv)
{
    return helperArgument(argc, argv) >= 0;
}

CString MfUniqueTestName(const char* stem)
{
    return CString(stem) + CString::Formatted("-%d", static_cast<int>(::getpid()));
}

int MfRunHelperFromArguments(int argc, char** argv)
{
    if (const int i = helperArgument(argc, argv); i >= 0) {
        const std::string arg = argv[i];
        const auto at = helpers().find(arg.substr(kHelperPrefix.size()));
        if (at == helpers().end()) {
            return 127;
        }
        QStringList args;
        // Arguments before the helper's name are dropped: "--qrvk-helper=x a b" calls x with a and
        // b.
        for (int j = i + 1; j < argc; ++j) {
            args << QString::fromLocal8Bit(argv[j]);
        }
        return at->second(args);
    }
    return -1;
}

HelperProcess::HelperProcess(const QString& name, const QStringList& args) : m_process(new QProcess)
{
    // Standard error goes through to the test's own output, while standard output stays in the
    // pipe for ReadLine.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationFilePath(), QStringList{"--qrvk-helper=" + name} + args);
    EXPECT_TRUE(m_process->waitForStarted(10000)) << "helper " << name.toStdString() << " did not start";
}

HelperProcess::~HelperProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString HelperProcess::ReadLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine()) {
        // The timeout covers the whole call: if part of a line comes after 300 of 1000 ms, the
        // next wait gets 700.
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !m_process->waitForReadyRead(left)) {
            if (!m_process->canReadLine()) {
                return QString();
            }
        }
    }
    return QString::fromUtf8(m_process->readLine()).trimmed();
}

int HelperProcess::Wait(int timeoutMs)
{
    // waitForFinished also returns false for a process that has already ended, so the state tells
    // that apart from a timeout.
    if (!m_process->waitForFinished(timeoutMs) && m_process->state() != QProcess::NotRunning) {
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void HelperProcess::Kill()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}
