// The file property library as a module: its strings, with the resource file "QRVKFPLC.rcc" in the
// program folder looked up first.
#pragma once

#include "platform/mfc/CString.h"

// String ids of the library.
enum : int
{
    IDS_QRVKMAFP_NEWKEYWORD = 1,
    IDS_QRVKMAFP_MERGEKEYWORD = 62021,
    IDS_QRVKMAFP_LCFILENAME = 62023,
};

// The string from the resource file when one is installed and holds it, else the built-in one.
CString MfQRVKMAFPLoadString(int id);

// Joins the library to the class library's chain once more; nothing in the system calls it.
void MfInitQRVKMAFP();
