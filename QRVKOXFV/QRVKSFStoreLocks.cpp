/*
 * Decides whether a path can be taken away without pulling files from under a live directory
 * space. A folder goes to the store's own removal check, a lock file to a test of itself, and
 * other store files are judged by whether their folder is held.
 */
#include "QRVKOXFV/QRVKSFStoreLocks.h"

#include "COMDLL/MfPath.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"

#include <sys/stat.h>

namespace {

bool endsWith(const CString& text, const char* end)
{
    const CString tail(end);
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()) == tail;
}

} // namespace

bool MfIsFreeOfLiveStore(const CString& path)
{
    struct stat st
    {
    };
    if (::lstat(path.GetString(), &st) != 0) {
        return true; // nothing there holds anything
    }
    return MfIsFreeOfLiveStore(path, st);
}

bool MfIsFreeOfLiveStore(const CString& path, const struct stat& st)
{
    // The lstat data describes a link itself, so a link to a folder is judged as a file.
    if (S_ISDIR(st.st_mode)) {
        return QRVKDIDirSpace::MfIsRemoveDir(path, 0) != 0;
    }
    const CString name = MfPathGetFileName(path);
    if (endsWith(name, QRVKDIDirSpace::MMDIRLOCK_EXT)) {
        return !QRVKDIDirSpaceLockFile::MfIsControlFileHeld(path);
    }
    // Without "-journal" (8 characters) a journal is judged like its database.
    CString base = name;
    if (endsWith(base, "-journal")) {
        base = base.Left(base.GetLength() - 8);
    }
    for (const char* ext :
         {QRVKDIDirSpace::MMDBFILE_EXT, QRVKDIDirSpace::MMVCFILE_EXT, QRVKDIDirSpace::MMINIFILE_EXT}) {
        if (endsWith(base, ext)) {
            return !QRVKDIDirSpaceLockFile::MfIsDirHeld(MfPathRemove(path));
        }
    }
    return true;
}
