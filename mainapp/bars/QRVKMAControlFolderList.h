// The managed-folder list file ("_QRVKCFL.ini" in the Env folder) and the containment of managed
// folders. The file is text: the line "[Control Folder Lists]", then one absolute folder path a
// line, each ended by a line feed. It is read as a list file of unknown origin (UTF-8 or Shift_JIS,
// CRLF or LF) and written whole beside itself, then renamed over, so a failed save leaves the old
// list.
#pragma once

#include "platform/mfc/CString.h"

#include <vector>

class QRVKMAControlFolderList
{
public:
    static constexpr const char* kHeader = "[Control Folder Lists]";
    static constexpr const char* kBackupExt = ".tmp";

    // The list file's path in the Env folder.
    static CString MfGetListPath();
    // The folders the file names, ascending by name with letter case ignored (exact as tie); none
    // when the file is missing or does not begin with the header (letter case ignored). Empty
    // lines are no folders.
    static std::vector<CString> MfRead(const CString& path);
    // The header and the folders in order; raises CFileException and leaves the old file then.
    static void MfWrite(const CString& path, const std::vector<CString>& folders);

    // How a folder lies to a managed folder, by whole components of their real paths (symbolic
    // links resolved where the folders exist): the same folder, inside it, around it, or apart.
    enum class Relation
    {
        Apart,
        Same,
        Inside,
        Encloses,
    };
    static Relation MfRelation(const CString& managed, const CString& folder);
};
