/*
 * Writes pictures as uniquely named PNG files in a per-user folder below the system's temporary
 * directory and remembers each path for deletion. A path enters the list only after the picture is
 * saved, and deletion works from that list, not from the folder's contents, so files of other
 * processes stay.
 */
#include "addons/dragdrop/QRVKDDTempFiles.h"

#include "platform/ipc/RuntimeFolder.h"
#include "platform/mfc/CException.h"

#include <QDir>
#include <QImage>
#include <QLoggingCategory>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcDragTemp, "qrvk.dragdrop.temp", QtWarningMsg)

namespace {

std::mutex& filesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& files()
{
    static std::vector<std::string> list;
    return list;
}

} // namespace

CString MfGetDragTempFolder()
{
    // The user id keeps users apart: id 1000 gets a folder ending in "dossivar-dragdrop-1000/".
    const CString folder = CString::FromQString(QDir::tempPath()) + "/dossivar-dragdrop-" +
                           CString(std::to_string(::getuid())) + "/";
    MfEnsurePrivateFolder(folder);
    return folder;
}

CString MfWriteDragTempImage(const QImage& image)
{
    try {
        std::string name = std::string(MfGetDragTempFolder().GetString()) + "Picture-XXXXXX.png";
        // The 4 is the length of ".png", which mkstemps leaves in place while it fills in the six
        // X's. It also creates the file, which reserves the name until save writes to it.
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) {
            return CString();
        }
        ::close(fd);
        if (!image.save(QString::fromStdString(name), "PNG")) {
            ::unlink(name.c_str());
            return CString();
        }
        const std::lock_guard lock(filesMutex());
        files().push_back(name);
        return CString(name);
    } catch (const CException& e) {
        qCWarning(lcDragTemp) << "no private folder for drag files:" << e.GetMessageText().ToQString();
        return CString();
    }
}

void MfDeleteDragTempFiles()
{
    const std::lock_guard lock(filesMutex());
    for (const std::string& name : files()) {
        ::unlink(name.c_str());
    }
    // Emptying the list makes a second call do nothing.
    files().clear();
}
