/*
 * Writes and reads a file list in QMimeData together with the mark that tells a cut from a copy.
 * The writer stores the URLs and then both desktop forms of the mark; the readers fetch the paths
 * and the effect independently of each other.
 */
#include "platform/win/ShellFileDrop.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

namespace {

constexpr const char* kGnomeFormat = "x-special/gnome-copied-files";
constexpr const char* kKdeCutFormat = "application/x-kde-cutselection";

} // namespace

void MfSetFileDropData(QMimeData& data, const std::vector<CString>& paths, DWORD preferredEffect)
{
    QList<QUrl> urls;
    QByteArray gnome = preferredEffect == DROPEFFECT_MOVE ? "cut" : "copy";
    for (const CString& path : paths) {
        const QUrl url = QUrl::fromLocalFile(path.ToQString());
        urls.push_back(url);
        gnome += '\n' + url.toEncoded();
    }
    data.setUrls(urls);
    // Old marks go first, so that an effect other than exactly COPY or MOVE leaves the offer
    // unmarked.
    data.removeFormat(kGnomeFormat);
    data.removeFormat(kKdeCutFormat);
    if (preferredEffect == DROPEFFECT_COPY || preferredEffect == DROPEFFECT_MOVE) {
        data.setData(kGnomeFormat, gnome);
        data.setData(kKdeCutFormat, preferredEffect == DROPEFFECT_MOVE ? "1" : "0");
    }
}

std::vector<CString> MfGetFileDropPaths(const QMimeData& data)
{
    std::vector<CString> paths;
    if (!data.hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty()) {
                paths.push_back(CString::FromQString(path));
            }
        }
    }
    return paths;
}

DWORD MfGetPreferredDropEffect(const QMimeData& data)
{
    // The KDE mark decides when both are present; a value other than "1" counts as a copy.
    if (data.hasFormat(kKdeCutFormat)) {
        return data.data(kKdeCutFormat).trimmed() == "1" ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }
    if (data.hasFormat(kGnomeFormat)) {
        const QByteArray first = data.data(kGnomeFormat).split('\n').value(0).trimmed();
        if (first == "cut") {
            return DROPEFFECT_MOVE;
        }
        if (first == "copy") {
            return DROPEFFECT_COPY;
        }
    }
    return DROPEFFECT_NONE;
}
