// Path tests of the main program: whether a path is a folder, the first free name for a new file,
// and whether a managed folder may be changed now.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKDIDirSpace;

// The system is none of the Windows versions the flags name: always FALSE.
BOOL MfIsOSVersion(DWORD flags);

// TRUE when path (a trailing "/" ignored) names a folder, following symbolic links. A path whose
// attributes cannot be read is no folder: FALSE, and osError (when given) receives the errno (ENOENT
// when nothing is there, EACCES when a folder on the way may not be searched, ...); 0 when the
// attributes were read.
BOOL MfIsDirectory(const CString& path, int* osError = nullptr);

// The first of path itself, then <folder>/<base>.1<ext>, .2, ... (ext: the file name's last
// extension, with its dot) that names nothing, not even a dangling symbolic link. Names are taken as
// they stand: "*" and "?" are ordinary characters here. A name whose test fails for another reason
// than its absence (a folder that may not be searched, a name too long) is returned as it is, so
// that the caller's creation reports the failure. Safe on any thread; keeps no state.
CString MfGetUniqueFileName(const CString& path);

// Whether the documents of the space's folder may be changed now: FALSE when the folder lies on the
// network and its owner file is held by a program on another machine (a lock probe, so a file left
// by one that ended does not count), with string 62501 shown (stop icon) when showMessage is set.
// Local folders and the master space are always usable.
BOOL MfCheckFolderUsable(QRVKDIDirSpace* space, BOOL showMessage);
