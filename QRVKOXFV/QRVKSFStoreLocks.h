// What the document store says about taking files away: a managed folder that a directory space
// holds (in this process or another) keeps its lock files locked, and must not be deleted, moved or
// renamed under it.
#pragma once

#include "platform/mfc/CString.h"

#include <sys/stat.h>

// Whether path may go: a folder whose tree no living directory space holds, or a file that is not a
// held control file of the store. Stale lock files of ended processes are cleared on the way.
bool MfIsFreeOfLiveStore(const CString& path);
// The same for a path whose lstat the caller has just read into st.
bool MfIsFreeOfLiveStore(const CString& path, const struct stat& st);
