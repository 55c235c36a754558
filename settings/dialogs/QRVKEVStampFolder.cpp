/*
 * Swaps a folder's contents by building a sibling folder and renaming, so the folder in use stays
 * as it is until the copies are finished. The state lies on disk, in which of the three names
 * exist, and recovery reads it from there. A rebuild therefore starts with recovery, then clears
 * leftovers, copies, renames twice and deletes the old set last.
 */
#include "settings/dialogs/QRVKEVStampFolder.h"

#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link to a folder does not count as a folder.
bool isFolder(const CString& path)
{
    struct stat info
    {
    };
    return ::lstat(path.GetString(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isEmptyFolder(const CString& path)
{
    return isFolder(path) && MfFindFiles(MfPathAdd(path, "*")).empty();
}

void makeFolder(const CString& path)
{
    if (::mkdir(path.GetString(), 0755) != 0) {
        CFileException::ThrowOsError(errno, path);
    }
}

} // namespace

// The trailing slash has to go because ".new" and ".old" are appended to this text: "Stamp/" would
// give "Stamp/.new", inside the folder instead of beside it.
QRVKEVStampFolder::QRVKEVStampFolder(const CString& folder) : m_folder(MfPathRemoveBackSlash(folder))
{
    m_rename = [](const CString& from, const CString& to) { MfMoveFile(from, to, 1); };
}

void QRVKEVStampFolder::MfDeleteFolder(const CString& folder)
{
    for (const FindFileEntry& entry : MfFindFilesReporting(MfPathAdd(folder, "*"))) {
        const CString path = MfPathAdd(folder, entry.name);
        // A link to a folder goes to unlink, which removes the link and leaves its target alone.
        // An entry that has vanished meanwhile (ENOENT) counts as deleted.
        if (entry.IsDirectory() && !entry.symlink) {
            MfDeleteFolder(path);
        } else if (::unlink(path.GetString()) != 0 && errno != ENOENT) {
            CFileException::ThrowOsError(errno, path);
        }
    }
    if (::rmdir(folder.GetString()) != 0) {
        CFileException::ThrowOsError(errno, folder);
    }
}

bool QRVKEVStampFolder::mfRecover()
{
    const CString fresh = mfGetNewFolder();
    const CString old = mfGetOldFolder();
    const bool missing = !isFolder(m_folder);
    if (!missing && !(isEmptyFolder(m_folder) && (isFolder(fresh) || isFolder(old)))) {
        return true;
    }
    // The rename below does not replace an existing target, so the empty folder must go first.
    // rmdir fails on a folder that is not empty, so no stamp is lost here.
    if (!missing && ::rmdir(m_folder.GetString()) != 0) {
        return false;
    }
    for (const CString& source : {fresh, old}) {
        if (isFolder(source) && MfRenameNoReplace(source.GetString(), m_folder.GetString()) == 0) {
            return true;
        }
    }
    return isFolder(m_folder) || ::mkdir(m_folder.GetString(), 0755) == 0;
}

void QRVKEVStampFolder::mfRebuild(const std::vector<CString>& files)
{
    // A folder left by an earlier rebuild that was cut short holds the stamps: back under the name first.
    mfRecover();
    const CString fresh = mfGetNewFolder();
    const CString old = mfGetOldFolder();
    for (const CString& leftover : {fresh, old}) {
        if (isFolder(leftover)) {
            MfDeleteFolder(leftover);
        }
    }
    makeFolder(fresh);
    for (const CString& file : files) {
        if (!MfIsExistFile(file)) {
            continue;
        }
        const CString copy = MfPathAddName(fresh, MfPathGetFileName(file).str());
        MfCopyFile(file, copy, 0, 1);
        // Normal attributes: the copy can be replaced and removed like any stamp.
        struct stat info
        {
        };
        // Keeps the permission bits and adds owner write: 0444 becomes 0644.
        if (::stat(copy.GetString(), &info) == 0) {
            ::chmod(copy.GetString(), (info.st_mode & 07777) | S_IWUSR);
        }
    }
    // The first rename frees the name for the second. A stop between them leaves no folder under
    // the name but a complete ".new", which mfRecover tries first.
    m_rename(m_folder, old);
    m_rename(fresh, m_folder);
    MfDeleteFolder(old);
}
