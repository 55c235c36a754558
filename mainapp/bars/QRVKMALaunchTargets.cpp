/*
 * Provides what the launcher bar acts on: printer names, the default mail client, launch-list
 * lines, and the files behind dropped document records. The mail client is found by following the
 * desktop's mimeapps.list files to an installed desktop entry, which is read afresh on each call.
 * Printing and mailing first flatten the records into file paths and then hand these to outside
 * programs.
 */
#include "mainapp/bars/QRVKMALaunchTargets.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMAShell.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <mutex>

namespace {

// The header value that dragged data must carry for MfIsDocumentDrop to accept it.
constexpr int32_t kDocumentRecords = 1;
// A desktop file larger than this is no desktop file.
constexpr qint64 kMaxDesktopFileBytes = 256 * 1024;

// Guards printerSource, which can be replaced while another thread asks for the printers.
std::mutex sourceMutex;
std::function<QStringList()> printerSource;

// The "key=value" lines of one section of a desktop-style file; keys with a locale ("Name[de]")
// are not looked at.
QHash<QString, QString> sectionOf(const QString& path, const QString& section)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (file.size() > kMaxDesktopFileBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return values;
    }
    QTextStream in(&file);
    bool inside = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A section header switches collecting on or off, so if the wanted section appears twice,
        // both parts are read.
        if (line.startsWith('[')) {
            inside = line == "[" + section + "]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // An equals sign at position 0 would mean an empty key, so such lines are dropped along
        // with comments and lines that have none.
        if (!inside || line.startsWith('#') || eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        // The first value of a repeated key wins; later ones are ignored.
        if (!values.contains(key)) {
            values.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    return values;
}

// The folders the XDG rules search for mimeapps.list, in order.
QStringList mimeappsFolders()
{
    // The configuration folders come before the data folders. The order matters because
    // MfFindMailClient stops at the first file that names a mail handler.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << data + "/applications";
    }
    return folders;
}

// A desktop entry's id ("thunderbird.desktop") as a file of the applications folders; the id is a
// plain name there, never a path.
QString desktopEntryFile(const QString& id)
{
    if (id.isEmpty() || id.contains('/') || id == "." || id == ".." || !id.endsWith(".desktop")) {
        return QString();
    }
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString path = data + "/applications/" + id;
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

// Appends the paths in the records' order and replaces a combination by its members, however
// deeply nested. The combination test has to come first, since a combination is a document record
// as well.
void addFiles(MCObCollection* records, std::vector<CString>& out)
{
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        CObject* object = it.mfGetObject();
        if (!object || !object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_File))) {
            continue;
        }
        if (object->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC))) {
            addFiles(static_cast<QRVKDI_T_FileVC*>(object)->mfGetT_Files(), out);
        } else {
            out.push_back(static_cast<QRVKDI_T_File*>(object)->mfGetFullPath());
        }
    }
}

} // namespace

QStringList MfGetPrinterNames()
{
    std::function<QStringList()> source;
    {
        // The source is copied under the lock and called after its release, so a slow source
        // blocks nobody, and one that calls MfSetPrinterNamesSource doesn't deadlock on the mutex.
        const std::lock_guard lock(sourceMutex);
        source = printerSource;
    }
    return source ? source() : QPrinterInfo::availablePrinterNames();
}

// Replaces the printer list of the system by the given function; an empty function brings the
// system's list back.
void MfSetPrinterNamesSource(std::function<QStringList()> source)
{
    const std::lock_guard lock(sourceMutex);
    printerSource = std::move(source);
}

QRVKMAMailClient MfFindMailClient()
{
    QRVKMAMailClient client;
    for (const QString& folder : mimeappsFolders()) {
        const QHash<QString, QString> defaults =
            sectionOf(folder + "/mimeapps.list", QStringLiteral("Default Applications"));
        const QString value = defaults.value(QStringLiteral("x-scheme-handler/mailto"));
        if (value.isEmpty()) {
            continue;
        }
        // The first entry of the list that is installed.
        for (const QString& id : value.split(';', Qt::SkipEmptyParts)) {
            const QString file = desktopEntryFile(id.trimmed());
            if (file.isEmpty()) {
                continue;
            }
            const QHash<QString, QString> entry = sectionOf(file, QStringLiteral("Desktop Entry"));
            client.desktopFile = CString::FromQString(file);
            // An entry without a Name key is called after its file, so "thunderbird.desktop"
            // becomes "thunderbird".
            client.name = CString::FromQString(entry.value("Name", QFileInfo(file).completeBaseName()));
            client.iconName = CString::FromQString(entry.value("Icon"));
            return client;
        }
        // The first file that names a mail handler decides. If none of its entries is installed,
        // the result is an empty client and the remaining folders are not searched.
        return client;
    }
    return client;
}

CString MfGetDefaultMailClient()
{
    return MfFindMailClient().name;
}

// Returns 1 as soon as a client is found, even if the icon stays null, so callers must test the
// icon themselves. Pass in a null icon: the fallback to the general mail icon is tried only while
// it is null.
BOOL MfGetMailClientIcon(CString& iconFile, QIcon& icon)
{
    const QRVKMAMailClient client = MfFindMailClient();
    if (client.desktopFile.IsEmpty()) {
        return 0;
    }
    iconFile = client.desktopFile;
    const QString name = client.iconName.ToQString();
    if (QFileInfo(name).isAbsolute() && QFileInfo(name).isFile()) {
        icon = QIcon(name);
    } else if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
        icon = QIcon::fromTheme(name);
    }
    if (icon.isNull() && QIcon::hasThemeIcon(QStringLiteral("mail-message-new"))) {
        icon = QIcon::fromTheme(QStringLiteral("mail-message-new"));
    }
    return 1;
}

bool MfSplitLaunchLine(const CString& line, CString& name, CString& path)
{
    const std::string text = line.GetString();
    const size_t eq = text.find('=');
    // Both parts must be non-empty, and on failure name and path are left untouched. The first
    // equals sign separates them, so "Edit=/opt/a=b" gives "Edit" and "/opt/a=b".
    if (eq == std::string::npos || eq == 0 || eq + 1 >= text.size()) {
        return false;
    }
    name = CString(text.substr(0, eq));
    path = CString(text.substr(eq + 1));
    return true;
}

BOOL MfIsDocumentDrop(const QMimeData* data)
{
    if (!data) {
        return 0;
    }
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    return object.mfHasFormat() && object.mfGetHeader() == kDocumentRecords && !object.mfGetFiles().isEmpty();
}

std::vector<CString> MfGetDocumentFiles(MCObCollection* records)
{
    std::vector<CString> files;
    addFiles(records, files);
    return files;
}

BOOL MfPrintDocuments(QWidget* owner, MCObCollection* records)
{
    // Each file gets its own print command, and a failure shows a box without holding up the
    // remaining files. The result is 1 in either case.
    for (const CString& file : MfGetDocumentFiles(records)) {
        if (!MfShellExecuteVerb(owner, "print", file, CString())) {
            MfShowLastErrorBox();
        }
    }
    return 1;
}

BOOL MfMailDocuments(MCObCollection* records)
{
    QStringList arguments;
    for (const CString& file : MfGetDocumentFiles(records)) {
        // All files go into one message: two documents give --attach, first path, --attach, second
        // path. The paths are separate arguments, so spaces in them need no quoting.
        arguments << QStringLiteral("--attach") << file.ToQString();
    }
    if (arguments.isEmpty()) {
        return 0;
    }
    QString errorText;
    if (!QRVKMALauncher::Current().StartDetached(QStringLiteral("xdg-email"), arguments, errorText)) {
        MfSetLastError(0, CString::FromQString(errorText));
        MfShowLastErrorBox();
        return 0;
    }
    return 1;
}

CString MfMakeTextFileName(const CString& documentPath)
{
    const QFileInfo document(documentPath.ToQString());
    // Only the last suffix is replaced, so "scan.v2.tif" leads to "scan.v2.txt" in the same
    // folder. The name is merely proposed here; mfMakeTextFile then reserves it by creating the
    // file exclusively.
    const QString base = document.suffix().isEmpty() ? document.fileName() : document.completeBaseName();
    return MfGetUniqueFileName(CString::FromQString(document.dir().filePath(base + ".txt")));
}
