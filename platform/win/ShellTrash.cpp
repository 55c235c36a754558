/*
 * Moves an item into a trash folder by renaming it, which works only within one file system, so
 * the trash is chosen by comparing device numbers. MfMoveToTrash takes the trash in the user's
 * data folder when the devices match, else one at the top of the item's file system. It then
 * claims a free name by creating the info file, and renames the item under that same name. Helpers
 * return 0 or an errno, which is passed up to the caller.
 */
#include "platform/win/ShellTrash.h"

#include "platform/win/PosixFile.h"

#include <QByteArray>
#include <QDateTime>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An existing folder counts as success. lstat does not follow links, so a symbolic link gives
// ENOTDIR even when it leads to a folder.
int makeFolder(const std::string& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// For "/a/b/c" this makes "/a", "/a/b" and then the whole path; the search starts at 1 to pass
// over the root.
int makeFolders(const std::string& path, mode_t mode)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (const int error = makeFolder(path.substr(0, slash), mode)) {
            return error;
        }
    }
    return makeFolder(path, mode);
}

// A variable that is unset or not an absolute path is ignored; HOME "/home/u" gives
// "/home/u/.local/share".
std::string dataHome()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/") + "/.local/share";
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The highest folder above path that is still on path's file system.
std::string topOfFileSystem(const std::string& path, dev_t device)
{
    // With a device mounted at "/mnt/usb" and the item "/mnt/usb/a/b", top starts as "/mnt/usb/a",
    // climbs to "/mnt/usb" and stops there, because "/mnt" is on another device.
    std::string top = parentOf(path);
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat st
        {
        };
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

// The trash folder for an item on a file system other than the user's data folder: the shared
// ".Trash/<uid>" when the administrator made ".Trash" (a real, sticky folder), else ".Trash-<uid>".
int topTrash(const std::string& top, std::string& trash)
{
    const std::string uid = std::to_string(::getuid());
    // The root becomes an empty prefix, so that the joined paths do not start with two slashes.
    const std::string base = top == "/" ? std::string() : top;
    struct stat st
    {
    };
    // lstat turns down a ".Trash" that is a symbolic link. The sticky bit keeps users from
    // removing or renaming each other's folders in it.
    if (::lstat((base + "/.Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        trash = base + "/.Trash/" + uid;
        if (makeFolder(trash, 0700) == 0) {
            return 0;
        }
    }
    trash = base + "/.Trash-" + uid;
    if (const int error = makeFolder(trash, 0700)) {
        return error;
    }
    // makeFolder also accepts a folder that was there before, so its owner is checked here; one
    // that belongs to another user is refused.
    if (::lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return EACCES;
    }
    return 0;
}

std::string infoText(const std::string& originalPath)
{
    // Slashes stay as they are and other special bytes are encoded: "/a b/c" becomes "/a%20b/c".
    const QByteArray encoded = QByteArray::fromStdString(originalPath).toPercentEncoding("/");
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return "[Trash Info]\nPath=" + encoded.toStdString() + "\nDeletionDate=" + date.toStdString() + "\n";
}

int writeInfoExclusive(const std::string& infoPath, const std::string& text)
{
    // O_EXCL makes creating the file the claim to the name: of two processes trying the same name,
    // one gets EEXIST and goes on to the next.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // A short write continues from here with the rest of the text.
        done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) {
        error = errno;
    }
    ::close(fd);
    // An incomplete note is removed, which also frees the name it had claimed.
    if (error) {
        ::unlink(infoPath.c_str());
    }
    return error;
}

} // namespace

int MfMoveToTrash(const CString& path, CString* trashedAs)
{
    std::string item = path.str();
    // With a trailing slash lstat would follow a symbolic link, and the name taken after the last
    // slash would be empty.
    while (item.size() > 1 && item.back() == '/') {
        item.pop_back();
    }
    if (item.empty() || item[0] != '/' || item == "/") {
        return EINVAL;
    }
    struct stat st
    {
    };
    if (::lstat(item.c_str(), &st) != 0) {
        return errno;
    }

    std::string trash;
    std::string originalInInfo = item;
    const std::string home = dataHome();
    struct stat homeSt
    {
    };
    if (makeFolders(home, 0700) == 0 && ::stat(home.c_str(), &homeSt) == 0 && homeSt.st_dev == st.st_dev) {
        trash = home + "/Trash";
    } else {
        const std::string top = topOfFileSystem(item, st.st_dev);
        if (const int error = topTrash(top, trash)) {
            return error;
        }
        // The user's own trash records the absolute path, a trash at the top of a file system the
        // path relative to that top: "/mnt/usb/a/b" under "/mnt/usb" is noted as "a/b".
        originalInInfo = top == "/" ? item.substr(1) : item.substr(top.size() + 1);
    }
    // The empty entry makes the trash folder itself, which must exist before its two subfolders.
    for (const char* sub : {"", "/files", "/info"}) {
        if (const int error = makeFolder(trash + sub, 0700)) {
            return error;
        }
    }

    const size_t slash = item.find_last_of('/');
    const std::string name = item.substr(slash + 1);
    const std::string info = infoText(originalInInfo);
    for (int n = 1; n < 10000; ++n) {
        // The names tried are "a.txt", "a.txt.2", "a.txt.3" and so on up to "a.txt.9999".
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        const int infoError = writeInfoExclusive(infoPath, info);
        if (infoError == EEXIST) {
            continue;
        }
        if (infoError) {
            return infoError;
        }
        const std::string target = trash + "/files/" + candidate;
        // The rename comes after the note is on disk. EEXIST here means that "files" holds the
        // name without a note in "info"; the claim is then given up and the next number tried.
        const int moveError = MfRenameNoReplace(item.c_str(), target.c_str());
        if (moveError == 0) {
            if (trashedAs) {
                *trashedAs = CString(target);
            }
            return 0;
        }
        ::unlink(infoPath.c_str());
        if (moveError != EEXIST) {
            return moveError;
        }
    }
    return EEXIST;
}
