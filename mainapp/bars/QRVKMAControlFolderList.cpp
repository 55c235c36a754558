/*
 * Loads and saves a list of folder paths kept in a text file, and decides how two folders lie to
 * each other. The file's path is built from the settings and the Env location and is handed in by
 * the caller of the read and the write. Reading decodes the bytes, checks the first line and sorts
 * the rest; writing builds the whole text first and replaces the file at the commit. The relation
 * test resolves both paths on disk before comparing them.
 */
#include "mainapp/bars/QRVKMAControlFolderList.h"

#include "COMDLL/MfPath.h"
#include "platform/win/ReplacingFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

CString QRVKMAControlFolderList::MfGetListPath()
{
    QRVKEVIF settings;
    CString path;
    settings.mfIniFname(QRVKEVKey::FolderList, path,
                        QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    return path;
}

namespace {

// A list file of unknown origin: UTF-8 when valid, else Shift_JIS.
QString decodeList(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes count as an error, so such a
    // file falls through to Shift_JIS.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    QStringDecoder sjis("Shift_JIS");
    // Qt may be built without a Shift_JIS codec; Latin-1 then maps each byte to one character and
    // cannot fail.
    return sjis.isValid() ? QString(sjis.decode(bytes)) : QString::fromLatin1(bytes);
}

// The real path where the folder exists, else its lexical normal form.
CString realPath(const CString& path)
{
    // Qt returns an empty canonical path for a folder that does not exist.
    const QString canonical = QFileInfo(path.ToQString()).canonicalFilePath();
    return canonical.isEmpty() ? MfPathNormalize(path) : CString::FromQString(canonical);
}

} // namespace

std::vector<CString> QRVKMAControlFolderList::MfRead(const CString& path)
{
    std::vector<CString> folders;
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        return folders;
    }
    const QStringList lines = decodeList(file.readAll()).split(QLatin1Char('\n'));
    // An empty file splits into one empty line, which fails this comparison and gives no folders.
    if (lines.isEmpty() || lines.front()
                                   .chopped(lines.front().endsWith('\r') ? 1 : 0)
                                   .compare(QLatin1String(kHeader), Qt::CaseInsensitive) != 0) {
        return folders;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        // The line feed that ends the last path leaves an empty piece behind it: "header\nA\n"
        // splits into the header, "A" and "".
        if (!line.isEmpty()) {
            folders.push_back(CString::FromQString(line));
        }
    }
    std::stable_sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) {
        const int folded = a.CompareNoCase(b);
        return folded != 0 ? folded < 0 : a.Compare(b) < 0;
    });
    return folders;
}

void QRVKMAControlFolderList::MfWrite(const CString& path, const std::vector<CString>& folders)
{
    ReplacingFile file(path);
    CString text = CString(kHeader) + "\n";
    for (const CString& folder : folders) {
        text += folder + "\n";
    }
    file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
    // An exception from Write skips this step, so the old list stays in place.
    file.Commit();
}

QRVKMAControlFolderList::Relation QRVKMAControlFolderList::MfRelation(const CString& managed,
                                                                      const CString& folder)
{
    const CString own = realPath(managed);
    const CString other = realPath(folder);
    if (own.IsEmpty() || other.IsEmpty()) {
        return Relation::Apart;
    }
    if (MfPathIsEqual(own, other)) {
        return Relation::Same;
    }
    // The first argument is the outer folder: managed /a with folder /a/b gives Inside, and
    // swapping the two gives Encloses.
    if (MfPathIsSubFolder(own, other, false)) {
        return Relation::Inside;
    }
    if (MfPathIsSubFolder(other, own, false)) {
        return Relation::Encloses;
    }
    return Relation::Apart;
}
