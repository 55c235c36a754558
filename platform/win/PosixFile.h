// The one file layer every module moves, copies, lists and dates files through. Its promises are what
// the users' documents depend on: a move never replaces anything, a copy or overwrite never leaves a
// half-written target, and no walk runs in circles. Results are errno values (0 = success).
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Windows file attributes, synthesised from the POSIX state.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// One entry of a listing. Size, time and attributes are those of what a symbolic link points to
// (of the link itself when it dangles); symlink tells walks not to descend.
struct FindFileEntry
{
    CString name;
    uint32_t attributes = 0;
    uint64_t size = 0;
    struct timespec mtime = {};
    bool symlink = false;
    dev_t device = 0;
    ino_t inode = 0;
    // MfFindFilesReporting only: the errno of an entry that is there but whose attributes could not
    // be read (nothing else is known of it then); 0 otherwise.
    int statError = 0;

    bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// The longest name a folder holds, in bytes (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;

// head followed by tail, the last component of head cut (on a character boundary) so that it fits
// kMaxNameBytes together with tail: the temporary and numbered names made beside a file fit whenever
// the file's own name does. head is left whole when the tail alone leaves no room.
CString MfFitNameTail(const CString& head, std::string_view tail);

// Renames within one file system without ever replacing to (EEXIST when it exists, EXDEV across
// file systems).
int MfRenameNoReplace(const char* from, const char* to);

// Moves or renames from onto to, which must not exist (EEXIST otherwise, and both stay as they
// were). Across file systems a file is copied with its mode and times, made durable, and the source
// is removed only after that succeeded and only when it is still the file that was copied (same
// inode, size and times): a source that changed meanwhile, because someone still writes it, gives
// EAGAIN, its copy is discarded and the source stays. A folder is not moved across file systems
// (EXDEV).
int MfMoveNoReplace(const char* from, const char* to);

// Copies the file from onto to, keeping its mode and modification time. The copy is written beside
// the target and published only when complete: with failIfExists an existing target gives EEXIST
// and is untouched, otherwise it is replaced in one step unless it is read-only (EACCES).
int MfCopyKeepingTimes(const char* from, const char* to, bool failIfExists);

// Writes data to a temporary file beside target and renames it over target, keeping an existing
// target's mode; a failure leaves the old target as it was and removes the temporary file.
int MfWriteFileReplacing(const char* target, std::string_view data);

// The case-insensitive wildcard test of names: "*" any run, "?" one character, ASCII case ignored,
// "[" literal; "*.*" matches every name, with or without a dot.
bool MfMatchWildcard(std::string_view pattern, std::string_view name);
// The order of listings: ASCII case ignored first, then exactly (bytes as unsigned); negative, 0 or
// positive.
int MfCompareListingNames(std::string_view a, std::string_view b);
// True when the text holds "*" or "?".
bool MfHasWildcard(std::string_view text);

// Lists the folder part of pattern, keeping the names that match its last part (no wildcard: that
// one name). "." and ".." are left out. Sorted by MfCompareListingNames. A missing or unreadable
// folder lists nothing.
std::vector<FindFileEntry> MfFindFiles(const CString& pattern);
// As MfFindFiles, for callers that drop what a listing does not show and so must tell "not there"
// from "cannot be read": a folder that is there but cannot be opened or read to its end raises
// CFileException (a missing folder, ENOENT or ENOTDIR, lists nothing). An entry whose attributes (or
// its link target's) cannot be read for any other reason than ENOENT or ENOTDIR is listed with its
// statError set; one that vanished since the folder was read is left out.
std::vector<FindFileEntry> MfFindFilesReporting(const CString& pattern);
// The entries of folder that are folders or symbolic links to folders, as MfFindFiles(folder + "/*")
// gives them, without asking the disk about the entries it already names as other files.
std::vector<FindFileEntry> MfFindFolders(const CString& folder);

// For each of names, whether nothing is at folder + "/" + name: what a failed lstat of that path with
// ENOENT or ENOTDIR says, and nothing else. Where many names of one folder are asked, one listing of
// the folder answers for them all instead of a look at each: only a listing read to its end, only
// when the folder's size says it is not much longer than the names asked, and only on a local file
// system that compares names byte for byte (ext4 and tmpfs outside case-folding folders, btrfs).
std::vector<bool> MfAreNotThere(const CString& folder, const std::vector<CString>& names);

// The attributes of what path names (following a symbolic link); INVALID_FILE_ATTRIBUTES when
// nothing is there.
uint32_t MfGetFileAttributes(const char* path);
// Fills entry from the path (its name is the last component); false when nothing is there.
bool MfStatEntry(const char* path, FindFileEntry& entry);

// A modification time as an OLE date in local time.
double MfFileTimeToOleDate(const struct timespec& time);

// Visits every entry under root depth first (a folder before its contents), descending only into
// real folders: symbolic links are reported but never followed, and a folder met twice (the same
// device and inode, e.g. through a bind mount) is not entered again. visit returns false to stop.
void MfWalkTree(const CString& root,
                const std::function<bool(const CString& path, const FindFileEntry&)>& visit);
