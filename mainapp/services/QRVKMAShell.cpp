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
#include <QStandardPaths>
#include <QUrl>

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

// Whether type is a kind of program: opening one would run it.
bool isProgramKind(const QMimeType& type)
{
    for (const char* program :
         {"application/x-executable", "application/x-sharedlib", "application/x-desktop",
          "application/x-ms-dos-executable", "application/x-msdownload",
          "application/vnd.microsoft.portable-executable", "application/x-shellscript"}) {
        if (type.inherits(QString::fromLatin1(program))) {
            return true;
        }
    }
    return false;
}

// The desktop entry file of the application the desktop names for kind; "" when it names none.
QString desktopEntryFor(const QString& kind)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), kind});
    if (!query.waitForFinished(kProgramWaitMs) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0) {
        return QString();
    }
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed().section(';', 0, 0);
    if (!id.endsWith(QStringLiteral(".desktop")) || id.contains('/')) {
        return QString();
    }
    // An id "vendor-viewer.desktop" may also stand for "vendor/viewer.desktop".
    QString nested = id;
    if (const qsizetype dash = nested.indexOf('-'); dash > 0) {
        nested[dash] = '/';
    }
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& name : {id, nested}) {
            const QString path = folder + '/' + name;
            if (QFileInfo(path).isFile()) {
                return path;
            }
        }
    }
    return QString();
}

// The program and arguments a desktop entry's Exec line gives for opening file; empty when it has none.
QStringList execFor(const QString& entry, const QString& file)
{
    QFile desktop(entry);
    if (!desktop.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QString exec;
    bool inEntry = false;
    while (!desktop.atEnd()) {
        const QString line = QString::fromUtf8(desktop.readLine()).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QStringLiteral("Exec="))) {
            exec = line.mid(5);
            break;
        }
    }
    QStringList command;
    bool placed = false;
    for (QString word : QProcess::splitCommand(exec)) {
        if (word == QStringLiteral("%f") || word == QStringLiteral("%F")) {
            command << file;
            placed = true;
            continue;
        }
        if (word == QStringLiteral("%u") || word == QStringLiteral("%U")) {
            command << QUrl::fromLocalFile(file).toString();
            placed = true;
            continue;
        }
        // Other field codes stand for nothing here; "%%" is a percent sign.
        QString kept;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size()) {
                if (word[++i] == '%') {
                    kept += '%';
                }
                continue;
            }
            kept += word[i];
        }
        if (!kept.isEmpty() || word.isEmpty()) {
            command << kept;
        }
    }
    if (!command.isEmpty() && !placed) {
        command << file;
    }
    return command;
}

// Opens file with the application its kind names. The file itself is never run, whatever its mode
// and first bytes say: a document with the execute bit (as shares and uploads often carry it) may hold
// anything. The kind comes from the name; only a name that tells none is read for it.
BOOL openDocument(const QString& file)
{
    if (!QFileInfo::exists(file)) {
        return failed(ENOENT, QString());
    }
    const QMimeDatabase kinds;
    QMimeType kind = kinds.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    if (kind.isDefault()) {
        kind = kinds.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    }
    const QString name = QFileInfo(file).fileName();
    if (kind.isDefault() || isProgramKind(kind)) {
        return failed(EACCES, QStringLiteral("%1 is no document that can be opened: programs and files of "
                                             "unknown kind are not started.")
                                  .arg(name));
    }
    const QString entry = desktopEntryFor(kind.name());
    const QStringList command = entry.isEmpty() ? QStringList() : execFor(entry, file);
    if (command.isEmpty()) {
        return failed(0, QStringLiteral("No application opens %1.").arg(name));
    }
    return startDetached(command.first(), command.mid(1));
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
    (void)parameters;
    return openDocument(file.ToQString());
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
