// Where the endpoints of the running programs live: a folder that only this user can enter, so no
// other account can reach an endpoint or plant a file in its place.
#pragma once

#include "platform/mfc/CString.h"

// The per-user runtime folder with a trailing "/": "dossivar/" in $XDG_RUNTIME_DIR, else
// "dossivar-<uid>/" in the temporary folder. Created with mode 0700; raises CFileException
// (accessDenied) when it exists but is not a directory of this user closed to everyone else.
CString MfGetRuntimeFolder();

// The longest path a local socket can listen at: the socket address's path field (108 bytes) less
// its NUL and the byte Qt keeps for a name in the abstract namespace.
inline constexpr int kMaxEndpointPath = 106;
// The longest folder the endpoints live in, so that a hashed stem and the longest file name after it
// still fit.
inline constexpr int kMaxEndpointFolder = 60;

// The folder of the endpoints (and their locks), with a trailing "/": the runtime folder when it is
// at most kMaxEndpointFolder bytes long, else "/tmp/dossivar-<uid>-<hash of the runtime folder>/",
// private in the same way, so that every program of the user that sees the same runtime folder
// meets the others there, however long that folder is.
CString MfGetEndpointFolder();

// A file-name stem for an instance or broadcast name, at most room bytes long: the name itself when
// it fits and is made of letters, digits, "_", "-" and "." only, else "~" and a hash of it (a path,
// a long name, a runtime folder so long that the name would not fit). Raises CFileException
// (badPath) when room is too small for a hash that tells names apart.
CString MfEndpointStem(const CString& name, int room = 64);

// Creates folder (mode 0700) unless it exists, then checks it as MfGetRuntimeFolder does.
void MfEnsurePrivateFolder(const CString& folder);
