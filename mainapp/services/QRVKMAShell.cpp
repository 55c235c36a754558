#include "mainapp/services/QRVKMAShell.h"

#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "settings/QRVKEVIF.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

// How long a print or an open waits for its program: lp only hands the file to the spooler, and
// xdg-open only finds the application, so a longer run is left to go on by itself.
constexpr int kProgramWaitMs = 5000;

std::mutex printerMutex;
CString programPrinter;

bool printable(const QString& file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    return type.inherits(QStringLiteral("application/pdf")) ||
           type.name().startsWith(QStringLiteral("image/")) || type.inherits(QStringLiteral("text/plain"));
}

// Whether path is a program this user may run: an executable file with a binary's or a script's header.
bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || ::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(4);
    return head == QByteArray("\x7f"
                              "ELF",
                              4) ||
           head.startsWith("#!");
}

BOOL failed(int osError, const QString& text)
{
    MfSetLastError(osError, CString::FromQString(text));
    return false;
}

BOOL printFile(const QString& file)
{
    if (!QFileInfo::exists(file)) {
        return failed(ENOENT, QString());
    }
    if (!printable(file)) {
        return failed(EINVAL,
                      QStringLiteral("%1 cannot be printed: only PDF, picture and text files are sent to "
                                     "the printer.")
                          .arg(QFileInfo(file).fileName()));
    }
    const QString printer = MfGetDefaultPrinter(1).ToQString();
    if (printer.isEmpty()) {
        return failed(0, QStringLiteral("No printer is set up."));
    }
    const QRVKMALauncher::Result run = QRVKMALauncher::Current().Run(
        QStringLiteral("lp"), {QStringLiteral("-d"), printer, QStringLiteral("--"), file}, kProgramWaitMs);
    if (!run.started) {
        return failed(0, run.errorText);
    }
    if (run.finished && run.exitCode != 0) {
        return failed(0, run.errorText.isEmpty() ? QStringLiteral("lp ended with code %1.").arg(run.exitCode)
                                                 : run.errorText);
    }
    return true;
}

// The program file names: itself, or a ".desktop" entry's program. "" when it is neither; a
// ".desktop" entry without a program that can run is a failure (set) and gives "" too.
QString programOf(const QString& file, bool& refused)
{
    refused = false;
    if (isProgram(file)) {
        return file;
    }
    if (file.endsWith(QStringLiteral(".desktop"))) {
        const QString program = QRVKEVIF::MfGetShortcutTarget(CString::FromQString(file)).ToQString();
        if (!program.isEmpty() && isProgram(program)) {
            return program;
        }
        refused = true;
        failed(ENOENT, QStringLiteral("%1 names no program that can be started.").arg(file));
    }
    return QString();
}

BOOL startDetached(const QString& program, const QStringList& arguments)
{
    QString errorText;
    if (!QRVKMALauncher::Current().StartDetached(program, arguments, errorText)) {
        return failed(0, errorText);
    }
    return true;
}

BOOL startOrOpen(const QString& file, const CString& parameters)
{
    bool refused = false;
    const QString program = programOf(file, refused);
    if (refused) {
        return false;
    }
    if (!program.isEmpty()) {
        return startDetached(program, QProcess::splitCommand(parameters.ToQString()));
    }
    if (!QFileInfo::exists(file)) {
        return failed(ENOENT, QString());
    }
    const QRVKMALauncher::Result run =
        QRVKMALauncher::Current().Run(QStringLiteral("xdg-open"), {file}, kProgramWaitMs);
    if (!run.started) {
        return failed(0, run.errorText);
    }
    if (run.finished && run.exitCode != 0) {
        return failed(0, run.errorText.isEmpty()
                             ? QStringLiteral("No application opens %1.").arg(QFileInfo(file).fileName())
                             : run.errorText);
    }
    return true;
}

} // namespace

void MfSetProgramPrinter(const CString& printer)
{
    const std::lock_guard lock(printerMutex);
    programPrinter = printer;
}

CString MfGetProgramPrinter()
{
    const std::lock_guard lock(printerMutex);
    return programPrinter;
}

void MfRunPrintSetup(QWidget* owner)
{
    QPrinter printer;
    const CString current = MfGetDefaultPrinter(1);
    if (!current.IsEmpty()) {
        printer.setPrinterName(current.ToQString());
    }
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() == QDialog::Accepted) {
        MfSetProgramPrinter(CString::FromQString(printer.printerName()));
    }
}

CString MfGetDefaultPrinter(int part)
{
    QString name = MfGetProgramPrinter().ToQString();
    if (name.isEmpty()) {
        name = QPrinterInfo::defaultPrinterName();
    }
    switch (part) {
    case 0:
        return name.isEmpty() ? CString()
                              : CString::FromQString(QPrinterInfo::printerInfo(name).makeAndModel());
    case 2:
        return CString();
    default:
        return CString::FromQString(name);
    }
}

BOOL MfIsPrintVerb(const CString& verb)
{
    return verb.CompareNoCase("print") == 0 || verb.CompareNoCase("printto") == 0;
}

BOOL MfShellExecute(QWidget*, const CString& verb, const CString& file, const CString& parameters)
{
    if (MfIsPrintVerb(verb)) {
        return printFile(file.ToQString());
    }
    return startOrOpen(file.ToQString(), parameters);
}

BOOL MfStartProgram(const CString& program, const QStringList& arguments)
{
    bool refused = false;
    const QString resolved = programOf(program.ToQString(), refused);
    if (refused) {
        return false;
    }
    if (resolved.isEmpty()) {
        return failed(QFileInfo::exists(program.ToQString()) ? EACCES : ENOENT,
                      QStringLiteral("%1 is no program that can be started.").arg(program.ToQString()));
    }
    return startDetached(resolved, arguments);
}

BOOL MfShellExecuteVerb(QWidget* owner, const CString& verb, const CString& file, const CString& parameters)
{
    return MfShellExecute(owner, MfIsPrintVerb(verb) ? CString("printto") : verb, file, parameters);
}
