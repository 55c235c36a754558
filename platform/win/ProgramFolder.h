// The program folder: where the programs, libraries, plug-ins and resource files live, and whose
// parent holds the location folders. Tests point it at a temporary tree.
#pragma once

#include "platform/mfc/CString.h"

// The program folder with a trailing "/": the one set by MfSetProgramFolder, else $QRVK_PROGRAM_DIR,
// else the folder of the running executable.
CString MfGetProgramFolder();
// Points the lookup elsewhere for the rest of the process (an empty text restores the default).
void MfSetProgramFolder(const CString& folder);
