/*
 * Turns the kernel's mount table into a list of drives, reading the table afresh on every call.
 * Each line is split into fields, its mount point unescaped, then judged by place, by type and by
 * whether the folder exists. What passes goes into a map keyed by mount point, which gives both
 * the order and the single entry per point. The one thing kept between calls is the table's file
 * name, guarded by a mutex.
 */
#include "platform/win/MountedDrives.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

std::mutex g_mutex;
std::string g_tableFile;

constexpr std::array kLocalTypes = {"ext2", "ext3",     "ext4",    "xfs",      "btrfs",  "vfat", "exfat",
                                    "ntfs", "ntfs3",    "fuseblk", "iso9660",  "udf",    "f2fs", "zfs",
                                    "jfs",  "reiserfs", "hfsplus", "bcachefs", "nilfs2", "msdos"};
constexpr std::array kNetworkTypes = {"nfs",   "nfs4", "cifs", "smb",  "smb2", "smb3",
                                      "smbfs", "9p",   "afs",  "ceph", "fuse"};
constexpr std::array kSystemFolders = {"/proc", "/sys", "/dev", "/run", "/boot"};

bool isUnder(std::string_view path, std::string_view folder)
{
    // The byte after the prefix must be a slash: "/media/usb" lies under "/media", "/mediastore"
    // does not.
    return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                              path[folder.size()] == '/');
}

bool isNetworkType(std::string_view type)
{
    // The prefix alone makes "fuse.sshfs" a network type. "fuse.portal" is in neither list, so it
    // is no drive at all; "fuseblk" lacks the dot and stays local.
    if (type.substr(0, 5) == "fuse." && type != "fuse.portal") {
        return true;
    }
    return std::find(kNetworkTypes.begin(), kNetworkTypes.end(), type) != kNetworkTypes.end();
}

bool isDriveType(std::string_view type)
{
    return isNetworkType(type) ||
           std::find(kLocalTypes.begin(), kLocalTypes.end(), type) != kLocalTypes.end();
}

// Mount points escape blanks, tabs, new lines and backslashes as three octal digits.
std::string unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal digits
        // after it is kept as it stands.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void MfSetMountTableFile(const CString& path)
{
    const std::lock_guard lock(g_mutex);
    g_tableFile = path.str();
}

std::vector<MountedDrive> MfGetMountedDrives()
{
    std::string file;
    {
        // The lock covers only the copy of the name, so slow reads and folder checks below never
        // hold up MfSetMountTableFile.
        const std::lock_guard lock(g_mutex);
        file = g_tableFile.empty() ? "/proc/self/mountinfo" : g_tableFile;
    }
    std::ifstream in(file);
    std::map<std::string, MountedDrive> byPoint;
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional fields...] - type source options
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        if (!(fields >> id >> parent >> device >> root >> point >> options)) {
            continue;
        }
        // The optional fields vary in number, so the type is found by the lone "-" before it. On a
        // line that ends first, field holds something else and the next test drops the line.
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (field != "-" || !(fields >> type)) {
            continue;
        }
        point = unescape(point);
        if (point.empty() || point[0] != '/' || point == "/") {
            continue;
        }
        // Media is tested first because "/run/media" lies under "/run", which would otherwise rule
        // it out as a system folder.
        const bool media = isUnder(point, "/media") || isUnder(point, "/run/media");
        const bool system = !media && std::any_of(kSystemFolders.begin(), kSystemFolders.end(),
                                                  [&](const char* f) { return isUnder(point, f); });
        if (system || !isDriveType(type)) {
            byPoint.erase(point); // a later mount hides what was mounted there before
            continue;
        }
        if (!isFolder(point)) {
            continue;
        }
        MountedDrive drive;
        drive.mountPoint = CString(point);
        drive.fsType = CString(type);
        drive.network = isNetworkType(type);
        drive.removable = media;
        // Assigning, not inserting, lets a later mount on the same point replace the earlier one.
        byPoint[point] = drive;
    }
    std::vector<MountedDrive> drives;
    for (auto& [point, drive] : byPoint) {
        drives.push_back(drive);
    }
    return drives;
}
