// Where the endpoints of the running programs live: a folder that only this user can enter, so no
// other account can reach an endpoint or plant a file in its place.
#pragma once

#include "platform/mfc/CString.h"

// The per-user runtime folder with a trailing "/": "dossivar/" in $XDG_RUNTIME_DIR, else
// "dossivar-<uid>/" in the temporary folder. Created with mode 0700; raises CFileException
// (accessDenied) when it exists but is not a directory of this user closed to everyone else.
CString MfGetRuntimeFolder();

// A file-name stem for an instance or broadcast name: the name itself when it is short and made of
// letters, digits, "_", "-" and "." only, else "~" and a hash of it (a path, a long name).
CString MfEndpointStem(const CString& name);

// Creates folder (mode 0700) unless it exists, then checks it as MfGetRuntimeFolder does.
void MfEnsurePrivateFolder(const CString& folder);
