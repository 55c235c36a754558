// The control files by which a process marks that it holds a managed folder: the lock file, which
// every directory space keeps open with a shared lock while it lives, and, on local disks, the owner
// file, held the same way. The locks are open-file-description locks: two spaces of one process
// conflict as two processes do, and the kernel drops the locks of a process that died.
//
// The care of this file: Linux deletes a file that is open, so "delete it to see whether it is in
// use" would destroy another holder's mark. A control file is removed only while this process holds
// an exclusive lock on it, and only when the name still names the locked file.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKDIDirSpaceLockFile
{
public:
    static constexpr const char* kLockFileName = ".qrvk.dirlock.F3781477-381D-4c63-996A-6879ABED947D";
    static constexpr const char* kOwnerFileName = ".qrvk.dirowner.F3781477-381D-4c63-996A-6879ABED947D";

    // Opens, creating when missing (readable and writable by every user of the folder), the
    // folder's lock file and, unless the folder is on the network, its owner file, each with a
    // shared lock. A file that cannot be made or locked (a read-only
    // folder) is not reported; its handle stays invalid.
    explicit QRVKDIDirSpaceLockFile(const char* folder);
    // Drops both locks, then removes each file unless another holder still has it.
    ~QRVKDIDirSpaceLockFile();
    // A copy would close the same descriptors twice and drop the locks early.
    QRVKDIDirSpaceLockFile(const QRVKDIDirSpaceLockFile&) = delete;
    QRVKDIDirSpaceLockFile& operator=(const QRVKDIDirSpaceLockFile&) = delete;

    CString mfGetLockFile() const { return m_strLockFile; }
    // The owner-file path, also for a network folder, where no owner file is made.
    CString mfGetOwnerFile() const { return m_strOwnerFile; }
    // Whether this object holds the shared lock of its lock file; when not, the system's error of
    // the attempt.
    BOOL mfIsLocked() const { return m_hLockFile >= 0; }
    int mfGetLockError() const { return m_nLockError; }
    BOOL mfHasOwnerFile() const { return m_hOwnerFile >= 0; }

    // True when the trimmed path lies on a network file system (by its file-system type).
    static BOOL mfIsNetworkPath(const char* path);

    // Lock probes, for any process and any path. A control file is held while some directory
    // space, of this process or another, has it locked. A file that is not there is not held; one
    // that exists but cannot be opened counts as held, as nothing shows it free.
    static BOOL MfIsControlFileHeld(const char* path);
    // Whether a directory space anywhere holds the folder (its lock file is held).
    static BOOL MfIsDirHeld(const char* folder);
    // Removes a control file that nobody holds: 0 when it is gone (or was never there), EBUSY when
    // it is held (it stays), else the errno of the failure. A symbolic link of that name is removed
    // as a link; what it points to is never touched.
    static int MfRemoveControlFile(const char* path);

private:
    CString m_strLockFile;
    int m_hLockFile = -1;
    int m_nLockError = 0;
    CString m_strOwnerFile;
    int m_hOwnerFile = -1;
};
