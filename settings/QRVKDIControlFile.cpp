/*
 * Reports whether a path names an existing item other than a folder.
 */
#include "settings/QRVKDIControlFile.h"

#include "platform/win/PosixFile.h"

BOOL QRVKDIControlFile::MfSetControlFileAttrib(const char* path)
{
    const uint32_t attributes = MfGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
