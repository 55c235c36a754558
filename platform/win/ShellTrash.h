// The desktop's trash (the freedesktop.org trash that file managers share): a deleted item that may
// be restored is moved there, with a note of where it came from, instead of being destroyed.
#pragma once

#include "platform/mfc/CString.h"

// Moves path (a file, a symbolic link as itself, or a folder with everything in it) into the
// trash of its file system: the user's own trash when path lies on the same file system as the
// user's data folder, else the trash folder at the top of path's file system. Nothing is copied,
// so nothing is lost on the way. 0, or the errno of the failure with path left where it was.
// trashedAs receives the item's path inside the trash.
int MfMoveToTrash(const CString& path, CString* trashedAs = nullptr);
