/*
 * Answers questions about paths straight from the file system: folder or not, next free name,
 * managed folder in use or not. Nothing is cached, so an answer holds only for the moment of the
 * call. The folder check returns at the first test that clears the folder and probes the owner
 * file's lock last.
 */
#include "mainapp/services/QRVKMAPaths.h"

#include "COMDLL/MfPath.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAModule.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// 0 when nothing of that name is there, else the errno of the test (EEXIST when something is).
int nameTaken(const CString& path)
{
    // lstat looks at the link itself, so a dangling link counts as taken; stat would report ENOENT
    // for it.
    struct stat st = {};
    if (::lstat(path, &st) == 0) {
        return EEXIST;
    }
    return errno == ENOENT ? 0 : errno;
}

} // namespace

BOOL MfIsOSVersion(DWORD)
{
    return false;
}

BOOL MfIsDirectory(const CString& path, int* osError)
{
    CString probe = path;
    // Stops at one character, so "/in//" becomes "/in" but the root stays "/".
    while (probe.GetLength() > 1 && probe.GetAt(probe.GetLength() - 1) == '/') {
        probe = probe.Left(probe.GetLength() - 1);
    }
    struct stat st = {};
    const int result = probe.IsEmpty() ? -1 : ::stat(probe, &st);
    // errno is read only after a failed call, since a successful stat leaves an old value there.
    const int error = probe.IsEmpty() ? ENOENT : (result == 0 ? 0 : errno);
    if (osError) {
        *osError = error;
    }
    return error == 0 && S_ISDIR(st.st_mode);
}

CString MfGetUniqueFileName(const CString& path)
{
    if (nameTaken(path) != EEXIST) {
        return path;
    }
    const CString name = MfPathGetFileName(path);
    // Only the name is cut off, so the folder keeps its slash: "/a/scan.pdf" splits into "/a/",
    // "scan" and ".pdf", and the first candidate is "/a/scan.1.pdf".
    const CString folder = path.Left(path.GetLength() - name.GetLength());
    const CString ext = MfPathGetExt(name);
    const CString base = name.Left(name.GetLength() - ext.GetLength());
    for (long counter = 1;; ++counter) {
        CString candidate = folder + CString::Formatted("%s.%ld", base, counter) + ext;
        if (nameTaken(candidate) != EEXIST) {
            return candidate;
        }
    }
}

BOOL MfCheckFolderUsable(QRVKDIDirSpace* space, BOOL showMessage)
{
    if (!space || space->mfIsMasterDirSpace()) {
        return true;
    }
    const QRVKDIDirSpacePtr hold(space);
    CString folder;
    space->mfGetDir(folder);
    if (!QRVKDIDirSpaceLockFile::mfIsNetworkPath(folder)) {
        return true;
    }
    const CString ownerFile = space->mfGetOwnerFile();
    if (ownerFile.IsEmpty() || !QRVKDIDirSpaceLockFile::MfIsControlFileHeld(ownerFile)) {
        return true;
    }
    if (showMessage) {
        CString text;
        MfMessageBox(QRVKMA_IDS_FOLDERINUSE, text, MB_OK | MB_ICONSTOP);
    }
    return false;
}
