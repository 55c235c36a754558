// The two items of a managed folder's control files that the settings store needs below the document
// store: the extension of the hidden control files, which the folder settings file carries, and the
// marking of a control file. The directory space takes both from here, so no link goes upwards.
#pragma once

#include "platform/mfc/MfcTypes.h"

class QRVKDIControlFile
{
public:
    // The extension of the control files of a managed folder (the folder settings file among them).
    static constexpr const char* MMINIFILE_EXT = ".8A7DC4DE-DBFA-4ef3-B6F6-FC8CE181CDE5";

    // Marks path as a control file. A file is hidden by its name here: control files start with "."
    // or carry the control-file extension, by which listings tell them, so nothing is left to change
    // on disk. TRUE when path names an existing file.
    static BOOL MfSetControlFileAttrib(const char* path);
};
