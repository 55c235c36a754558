/*
 * Looks in the environment's list first, then asks statfs for the file system's type, climbing
 * from the path towards the root until a folder answers. Nothing is cached: the list and the file
 * system are consulted anew on each call.
 */
#include "platform/win/NetworkFolder.h"

#include <cstdlib>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/vfs.h>

namespace {

bool isNetworkMagic(unsigned long type)
{
    switch (type) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CEPH_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Tests stand a local folder in for a share: QRVK_NETWORK_FOLDERS lists folders, joined by ";",
// that count as network folders with everything below them.
bool listedAsNetwork(std::string_view path)
{
    const char* listed = std::getenv("QRVK_NETWORK_FOLDERS");
    std::string_view rest = listed ? listed : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view folder = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Without this, "/srv/share/" would not match the path "/srv/share". A lone "/" is kept
        // and takes in every absolute path.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.remove_suffix(1);
        }
        if (!folder.empty() && path.starts_with(folder) &&
            (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/")) {
            return true;
        }
    }
    return false;
}

} // namespace

bool MfIsNetworkFolder(const char* path)
{
    if (listedAsNetwork(path ? path : "")) {
        return true;
    }
    std::string probe(path ? path : "");
    while (!probe.empty()) {
        struct statfs info = {};
        if (::statfs(probe.c_str(), &info) == 0) {
            // f_type is signed on some ABIs; the magic numbers are 32-bit patterns.
            return isNetworkMagic(static_cast<unsigned long>(static_cast<unsigned int>(info.f_type)));
        }
        // The search starts before the last byte, so a trailing slash is not taken for the
        // parent's: "/a/b/" goes to "/a", then to "/".
        const size_t slash = probe.find_last_of('/', probe.size() > 1 ? probe.size() - 2 : 0);
        if (slash == std::string::npos) {
            return false;
        }
        // A slash at 0 keeps one byte, the root itself; cutting to nothing would end the loop
        // without asking it.
        probe.resize(slash == 0 ? 1 : slash);
    }
    return false;
}
