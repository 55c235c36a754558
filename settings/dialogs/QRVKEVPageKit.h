// What the pages share: a setting is written back only when its text differs from the one stored,
// so that OK on an unchanged page leaves the settings files as they were, and the folder browser.
#pragma once

#include "platform/mfc/CString.h"

class QRVKEVIF;

// Binds the accessor to the key path's file in folder; when it cannot be, shows the module's string
// messageId with the file's path and gives false.
bool MfQRVKEVBind(QRVKEVIF& settings, const char* keyPath, const CString& folder, int messageId);
// The path of the key path's settings file in folder.
CString MfQRVKEVFileOf(const char* keyPath, const CString& folder);

// The stored text of the key in the bound file: "UnKnown" when it is missing.
CString MfQRVKEVReadStored(QRVKEVIF& settings, const char* keyPath);
// Writes value when it differs from stored (exactly); on success stored becomes value. True when
// written or nothing was to be written.
bool MfQRVKEVWriteChanged(QRVKEVIF& settings, const char* keyPath, const CString& value, CString& stored);
// A folder the user chose with the folder browser titled "Select a Starting Directory", starting in
// start; "" when cancelled.
CString MfQRVKEVBrowseFolder(const CString& start);
// The path edits' texts are trimmed like the stored paths.
CString MfQRVKEVTrimmed(const CString& text);
// Whether path names a file or folder that exists. A folder written with a trailing "/", as the
// location folders and the stored roots are, names that folder.
bool MfQRVKEVPathExists(const CString& path);
