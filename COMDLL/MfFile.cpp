/*
 * Wraps the platform's file calls: copy, move and delete produce an error number, and one helper
 * turns it into a result or an exception. The lookups use the wildcard finder instead.
 */
#include "COMDLL/MfFile.h"

#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BOOL report(int error, const CString& name, BOOL throwError)
{
    if (error == 0) {
        return 1;
    }
    if (throwError) {
        CFileException::ThrowOsError(error, name);
    }
    return 0;
}

} // namespace

BOOL MfIsExistFile(const CString& path)
{
    return !MfFindFiles(path).empty();
}

BOOL MfGetFileAttr(const CString& path, double& size, COleDateTime& time, uint32_t)
{
    // Both outputs are reset before the search, so they are defined even when nothing matches.
    size = 0;
    time = COleDateTime(0.0);
    const auto found = MfFindFiles(path);
    if (found.empty()) {
        return 0;
    }
    size = static_cast<double>(found.front().size);
    time = COleDateTime(MfFileTimeToOleDate(found.front().mtime));
    return 1;
}

BOOL MfCopyFile(const CString& source, const CString& target, BOOL failIfExists, BOOL throwError)
{
    // The target is the name an exception carries, whichever of the two paths failed.
    return report(MfCopyKeepingTimes(source.GetString(), target.GetString(), failIfExists != 0), target,
                  throwError);
}

BOOL MfMoveFile(const CString& source, const CString& target, BOOL throwError)
{
    return report(MfMoveNoReplace(source.GetString(), target.GetString()), target, throwError);
}

BOOL MfDeleteFile(const CString& path, BOOL throwError)
{
    if (!MfIsExistFile(path)) {
        return 1;
    }
    // errno is read directly after the failed call, before another can overwrite it. unlink does
    // not remove folders, so an existing folder ends as a failure.
    return report(::unlink(path.GetString()) == 0 ? 0 : errno, path, throwError);
}
