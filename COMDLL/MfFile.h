// The file functions of the modules, over the platform's file layer: a move never replaces a
// target, copies keep mode and time and are published whole. With throwError set a failure raises
// CFileException (errno and the name the caller passed), else the result is 0.
#pragma once

#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>

// True when a file or folder is there, or a wildcard in the last component matches something.
BOOL MfIsExistFile(const CString& path);
// Size in bytes and last-write time (OLE date, local time) of the first match of path; both 0 and
// false when nothing matches. The last argument is not used.
BOOL MfGetFileAttr(const CString& path, double& size, COleDateTime& time, uint32_t unused = 0);
// Copies source to target; an existing target fails with failIfExists, else is replaced whole.
BOOL MfCopyFile(const CString& source, const CString& target, BOOL failIfExists, BOOL throwError);
// Moves or renames a file or folder; an existing target is a failure and both stay.
BOOL MfMoveFile(const CString& source, const CString& target, BOOL throwError);
// Deletes a file; nothing there counts as deleted.
BOOL MfDeleteFile(const CString& path, BOOL throwError);
