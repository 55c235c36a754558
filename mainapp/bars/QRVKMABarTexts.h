// The texts of the folder, managed-folder and keyword bars, as the users know them.
#pragma once

namespace QRVKMABarText {

// String 61450: the template folder every new folder is copied from, in the Template folder.
inline constexpr const char* kNewFolderTemplate = "NewFolder";
// String 61453: the base of a new keyword's name.
inline constexpr const char* kNewKeyword = "New Keyword";
inline constexpr const char* kInvalidPath = "Invalid path";
inline constexpr const char* kSystemFolder = "%s is the system folder.";
inline constexpr const char* kAskManage = "Do you want to make %s into the management object?";
inline constexpr const char* kAlreadyExists = "%s is already exists.";
inline constexpr const char* kDefaultNotRemovable =
    "%s is the default folder for management object.It cannot be removed.";
inline constexpr const char* kCannotRemove = "Cannot remove %s: Access is denied.";
inline constexpr const char* kAskRemove = "Are you sure you want to remove %s from the management object?";
inline constexpr const char* kNoUsableDefault =
    "The default folder for management object cannot be used.  The program cannot run without it.";
inline constexpr const char* kAskMerge = "The same keyword exists.  Do you want to merge them?";
inline constexpr const char* kAskDeleteKeyword = "Are you sure you want to delete the keyword?";
inline constexpr const char* kEmptyKeyword = "A keyword needs a name.";

} // namespace QRVKMABarText
