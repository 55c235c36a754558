// A file written beside its target and renamed over it only when complete, so that no reader ever
// sees a half-written file and a failure leaves the old one as it was. Writers that go through a
// library by name (libtiff, QPDF) write to TempPath() and then Commit.
#pragma once

#include "platform/mfc/CFile.h"

#include <ctime>
#include <string_view>
#include <sys/types.h>

class ReplacingFile : public CFile
{
public:
    // Whether name (a last component) has the form of a temporary file of this class.
    static bool MfIsTemporaryName(std::string_view name);

    // Creates the temporary file ".~<name>.XXXXXX" (the name cut to fit) exclusively in target's
    // folder; raises CFileException.
    explicit ReplacingFile(const CString& target);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile() override;

    // Makes the content durable and puts it under the target's name: replacing what is there
    // (keeping its mode), or with replace false refusing an existing target (CFileException with
    // EEXIST). Raises CFileException on any failure; the temporary file is then removed. Without
    // syncFolder the new name is not yet durable: a writer of many files syncs their folder once
    // (SyncFolderOf) before it counts any of them done.
    void Commit(bool replace = true, bool syncFolder = true);
    // Makes the renames and links in the folder of target durable; 0 or the errno of the failure.
    static int SyncFolderOf(const CString& target);
    // The first half of Commit, for a writer that makes the content durable on one thread and puts
    // it in place on another: mode, times and sync now, so that Commit only renames and syncs the
    // folder. Raises CFileException on failure; the temporary file is then removed.
    void Sync();
    // Mode the file gets instead of the replaced target's (or, without a target, 0666 less the umask).
    void SetNewMode(mode_t mode)
    {
        m_newMode = mode;
        m_hasNewMode = true;
    }
    // Access and modification times the file gets on Commit (default: the time of writing).
    void SetTimes(const struct timespec& access, const struct timespec& modification)
    {
        m_times[0] = access;
        m_times[1] = modification;
        m_hasTimes = true;
    }

    // Whether name is one a ReplacingFile gives its temporary file: ".~" + target name + "." + six
    // letters or digits.
    static bool IsTemporaryName(std::string_view name);
    // Removes the temporary file at path when no writer holds it any more (its program was stopped
    // before it could commit or discard it) and it is a minute old; true when it went. A writer holds
    // its temporary from creation to commit or discard, so none that is still at work is touched.
    static bool RemoveIfAbandoned(const CString& path);

    const CString& TempPath() const { return m_strFileName; }
    const CString& TargetPath() const { return m_target; }

private:
    void discard();
    void releaseLock();
    // Removes the temporary file and raises the error.
    [[noreturn]] void fail(int error);

    CString m_target;
    mode_t m_newMode = 0;
    bool m_hasNewMode = false;
    struct timespec m_times[2]{};
    bool m_hasTimes = false;
    bool m_committed = false;
    bool m_synced = false;
    // Holds the lock on the temporary file that tells scans it is at work, also after Sync closed
    // the file itself.
    int m_lockFd = -1;
};
