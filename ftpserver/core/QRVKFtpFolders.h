// The virtual folder tree a client sees: the root folder is "/", "/" and "\" both separate, and
// every client path is resolved here. This is the trust boundary for paths: a resolved path stays
// inside the root by its text, and mfIsInsideRoot checks it again after symbolic links are resolved.
#pragma once

#include "platform/mfc/CString.h"

class QRVKFtpFolders
{
public:
    // The absolute virtual path ("/" or "/a/b") of a client path, relative ones taken from the
    // virtual current folder: leading blanks dropped, "." dropped, ".." stops at the top, trailing
    // blanks and dots of the last name dropped.
    static CString mfNormalise(const CString& virtualCurrent, const CString& clientPath);
    // The real path of an absolute virtual path under the root folder (no trailing "/").
    static CString mfRealPath(const CString& rootFolder, const CString& virtualPath);
    // The virtual path of a real folder under the root; empty for an empty folder text.
    static CString mfVirtualPath(const CString& rootFolder, const CString& realFolder);
    // True when the real path, with every symbolic link resolved (its last name may be missing), lies
    // inside the canonical root folder. Else false with errno-style error: EACCES outside the root,
    // or the error of the resolution (ENOENT when a folder on the way is missing).
    static bool mfIsInsideRoot(const CString& rootFolder, const CString& realPath, int& error);
    // The folder text without trailing "/" (the root "/" stays itself).
    static CString mfWithoutTrailingSlash(const CString& folder);
};
