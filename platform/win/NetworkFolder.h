// Whether a folder lies on a network file system, told by the file system's type: such folders may
// be shared with processes on other machines, whose locks and files this machine cannot see whole.
#pragma once

// True when path, or the nearest existing folder above it, is on NFS, SMB/CIFS, FUSE (sshfs and
// the like), 9P, AFS or Ceph. A path of which nothing exists is not on the network. Tests list local
// folders that stand in for shares in QRVK_NETWORK_FOLDERS (joined by ";").
bool MfIsNetworkFolder(const char* path);
