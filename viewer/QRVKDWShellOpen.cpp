/*
 * Decides whether a file may go to the desktop's opener and, if so, starts xdg-open on it without
 * waiting. MfOpen asks MfWhyRefused first, which tests file status, name, first bytes and MIME
 * kind in that order and answers with the first reason found. A refusal is thrown at the caller,
 * while a failure after the start arrives through the process's signals and is shown by
 * showFailure, so it needs a running event loop.
 */
#include "viewer/QRVKDWShellOpen.h"

#include "COMDLL/MCException_UserError.h"
#include "platform/win/Prompter.h"
#include "viewer/QRVKDWModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

#include <sys/stat.h>

namespace {

// Kinds that run rather than show; a kind that inherits one of them counts too.
const char* const kProgramKinds[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/x-csh",
    "application/javascript",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-bat",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/x-flatpak",
    "application/vnd.flatpak.ref",
    "application/x-deb",
    "application/x-rpm",
};

bool isProgramKind(const QMimeType& type)
{
    for (const char* kind : kProgramKinds) {
        // inherits is true for the kind itself and for its descendants, but not for its parents: a
        // shell script is also plain text, yet plain text does not match the shell script entry.
        if (type.inherits(QString::fromLatin1(kind))) {
            return true;
        }
    }
    return false;
}

void showFailure(const QString& path, const QString& reason)
{
    PromptRequest request;
    request.text = MfDWLoadString(QRVKDW_IDS_NOTOPENED).ToQString().replace("%s", path);
    if (!reason.isEmpty()) {
        request.text += "\n" + reason;
    }
    request.caption = MfDWLoadString(QRVKDW_IDS_TITLE).ToQString();
    request.icon = PromptIcon::Information;
    Prompter::Current().MessageBox(request);
}

} // namespace

CString QRVKDWShellOpen::MfWhyRefused(const CString& path)
{
    struct stat st = {};
    // stat follows symbolic links, so a link is judged by its target's type and mode. A path that
    // cannot be examined gets the same answer as a folder.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return "It is not a file.";
    }
    // One execute bit of the three is enough: mode 0644 passes and 0744 is refused.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        return "It is marked as a program and is not opened.";
    }
    const QString name = path.ToQString();
    if (name.endsWith(".desktop", Qt::CaseInsensitive)) {
        return "It is a program's desktop entry and is not opened.";
    }
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(4);
        // The literal is split because the E would otherwise be read as another hex digit of \x7f.
        // A file shorter than four bytes gives a shorter head, which simply fails to match the
        // longer marks.
        if (head.startsWith("#!") ||
            head == QByteArray("\x7f"
                               "ELF",
                               4) ||
            head.startsWith("MZ")) {
            return "It is a program or a script and is not opened.";
        }
    }
    const QMimeDatabase kinds;
    // Content and name are asked separately because they can disagree: a script named notes.txt is
    // found by its content, a plain text named notes.py by its extension.
    if (isProgramKind(kinds.mimeTypeForFile(name, QMimeDatabase::MatchContent)) ||
        isProgramKind(kinds.mimeTypeForFile(name, QMimeDatabase::MatchExtension))) {
        return "It is a program or a script and is not opened.";
    }
    return CString();
}

void QRVKDWShellOpen::MfOpen(const CString& path)
{
    const CString refused = MfWhyRefused(path);
    if (!refused.IsEmpty()) {
        CString text = MfDWLoadString(QRVKDW_IDS_NOTOPENED);
        text.Replace("%s", path);
        throw MCException_UserError(text + "\n" + refused);
    }
    // The opener may wait for the application it starts; the viewer goes on meanwhile.
    auto* process = new QProcess(QCoreApplication::instance());
    const QString shown = path.ToQString();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, shown](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so this case
                         // must report and delete here. Other errors are left alone: after a crash
                         // finished follows, and handling both would show the failure twice.
                         if (error == QProcess::FailedToStart) {
                             showFailure(shown, process->errorString());
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, shown](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             showFailure(shown, QString());
                         }
                         process->deleteLater();
                     });
    // Started only after both handlers are connected, so that an early failure is not missed.
    process->start(QStringLiteral("xdg-open"), {shown});
}
