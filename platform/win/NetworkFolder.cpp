#include "platform/win/NetworkFolder.h"

#include <linux/magic.h>
#include <string>
#include <sys/vfs.h>

namespace {

bool isNetworkType(unsigned long type)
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

} // namespace

bool MfIsNetworkFolder(const char* path)
{
    std::string probe(path ? path : "");
    while (!probe.empty()) {
        struct statfs info = {};
        if (::statfs(probe.c_str(), &info) == 0) {
            // f_type is signed on some ABIs; the magic numbers are 32-bit patterns.
            return isNetworkType(static_cast<unsigned long>(static_cast<unsigned int>(info.f_type)));
        }
        const size_t slash = probe.find_last_of('/', probe.size() > 1 ? probe.size() - 2 : 0);
        if (slash == std::string::npos) {
            return false;
        }
        probe.resize(slash == 0 ? 1 : slash);
    }
    return false;
}
