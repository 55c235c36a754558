// The drives of the machine: the mounted file systems that hold users' files (local disks, media
// and network shares), read from the kernel's mount table. Pseudo file systems (proc, sysfs,
// tmpfs, cgroups, overlays) and the system's own mounts under /proc, /sys, /dev, /run and /boot are
// not drives; the root "/" is not listed, as every path lies on it anyway.
#pragma once

#include "platform/mfc/CString.h"

#include <vector>

struct MountedDrive
{
    CString mountPoint; // absolute, without a trailing "/"
    CString fsType;
    bool network = false;   // NFS, SMB/CIFS, FUSE, 9P, AFS, Ceph
    bool removable = false; // mounted under /media or /run/media, as desktops mount media
};

// The drives, sorted by mount point; a mount point mounted twice is listed once. A table that
// cannot be read lists nothing.
std::vector<MountedDrive> MfGetMountedDrives();

// Reads the mount table from another file in the kernel's mountinfo format (tests); an empty text
// restores /proc/self/mountinfo.
void MfSetMountTableFile(const CString& path);
