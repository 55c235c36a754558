// Saved search conditions: one file per name in the saved-condition folder, "<name>.<extension>",
// holding the condition as one archive object (WriteObject of the QRVKDISearch, buffer 4096). The
// name comes from the user and the file from the disk, so this is where both are checked: a name
// must be one plain file name, and a file is read with the condition's own classes only.
#pragma once

#include "platform/mfc/CString.h"

#include <memory>
#include <vector>

class QRVKDISearch;

constexpr const char* kQRVKMASRConditionExt = "E2BC9180-9027-11d4-8935-00C04F167AB9";

// Whether a typed (trimmed) name may become a saved condition's file name: not empty, no leading
// ".", no "/", no control character, and short enough for a file name with the extension.
bool MfIsValidConditionName(const CString& name);
// The file of a saved condition; a name that is not valid raises CFileException (badPath).
CString MfGetConditionPath(const CString& folder, const CString& name);
// The names of the saved conditions of the folder, in listing order; none for a missing folder.
std::vector<CString> MfListSearchConditions(const CString& folder);
// Writes the condition under path: a new file put into place only when whole, so a failure leaves
// an earlier condition of the name as it was. Raises CFileException or CArchiveException.
void MfSaveSearchConditionFile(const CString& path, const QRVKDISearch& search);
// Reads the condition of path. A missing, damaged, truncated or foreign file raises CFileException
// or CArchiveException.
std::unique_ptr<QRVKDISearch> MfLoadSearchConditionFile(const CString& path);
