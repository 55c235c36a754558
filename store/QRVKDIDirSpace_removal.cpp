// Removing the store's control files from a folder tree. The care of this file: the walks never
// pass through a symbolic link (a link could lead into another tree, whose databases would go), and
// nothing a living directory space holds is deleted, since Linux deletes open files without a word.
#include "store/QRVKDIDirSpace.h"

#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpaceLockFile.h"

#include <cerrno>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The folders of the tree, each before its sub-folders, each once, none reached through a link.
std::vector<CString> foldersOf(const CString& root, bool subFolders)
{
    std::vector<CString> folders{root};
    if (!subFolders) {
        return folders;
    }
    std::set<std::pair<dev_t, ino_t>> seen;
    MfWalkTree(root, [&](const CString& path, const FindFileEntry& entry) {
        if (entry.IsDirectory() && !entry.symlink && seen.insert({entry.device, entry.inode}).second) {
            folders.push_back(path);
        }
        return true;
    });
    return folders;
}

// The paths of the files of folder that carry ext.
std::vector<CString> filesWithExt(const CString& folder, const char* ext)
{
    std::vector<CString> paths;
    for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(folder, CString("*") + ext))) {
        if (!entry.IsDirectory() || entry.symlink) {
            paths.push_back(MfPathAdd(folder, entry.name));
        }
    }
    return paths;
}

[[noreturn]] void throwHeld(const CString& path)
{
    throw CFileException(CFileException::sharingViolation, EBUSY, path);
}

// Removes the lock and owner files of folder that nobody holds; a held one raises.
void removeStaleLockFiles(const CString& folder)
{
    for (const CString& path : filesWithExt(folder, QRVKDIDirSpace::MMDIRLOCK_EXT)) {
        const int result = QRVKDIDirSpaceLockFile::MfRemoveControlFile(path);
        if (result == EBUSY) {
            throwHeld(path);
        }
        if (result != 0) {
            CFileException::ThrowOsError(result, path);
        }
    }
}

void deleteFile(const CString& path)
{
    MfDeleteFile(path, 1);
}

} // namespace

void QRVKDIDirSpace::MfRemoveDirSpaceFiles(const char* folder, int subFolders)
{
    const std::vector<CString> folders = foldersOf(CString(folder), subFolders != 0);
    for (const CString& each : folders) {
        removeStaleLockFiles(each);
    }
    for (const CString& each : folders) {
        // A space may have opened the folder since its lock files were judged.
        if (QRVKDIDirSpaceLockFile::MfIsDirHeld(each)) {
            throwHeld(MfPathAdd(each, QRVKDIDirSpaceLockFile::kLockFileName));
        }
        for (const char* ext : {MMDBFILE_EXT, MMVCFILE_EXT, MMINIFILE_EXT, kRetiredControlExt}) {
            for (const CString& path : filesWithExt(each, ext)) {
                deleteFile(path);
                if (std::string_view(ext) == MMDBFILE_EXT) {
                    // A journal left behind would be played into the next database of that name.
                    deleteFile(path + "-journal");
                }
            }
        }
    }
}

int QRVKDIDirSpace::MfIsRemoveDir(const char* folder, int throwError)
{
    try {
        for (const CString& each : foldersOf(CString(folder), true)) {
            removeStaleLockFiles(each);
        }
    } catch (const CFileException&) {
        if (throwError) {
            throw;
        }
        return 0;
    }
    return 1;
}
