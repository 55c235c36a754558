/*
 * Hands out directory spaces, one per folder and thread, and lists them process-wide until their
 * last reference goes. A path is normalised and turned into an atom id; the id and the calling
 * thread's serial then select a listed space or make a new one. The constructor takes the folder's
 * lock files and lists the space, and the destructor undoes both. The list and the configured
 * folders share one mutex. The master folder must be set before the master space is first asked
 * for, as its lock files are placed at construction.
 */
#include "store/QRVKDIDirSpace.h"

#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CException.h"
#include "platform/win/AtomTable.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDIDirSpaceLockFile.h"

#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

IMPLEMENT_DYNAMIC(QRVKDIDirSpace, CObject)

struct QRVKDIDirSpace::Registry
{
    // Recursive because one thread locks it twice: MfGetDirSpace holds it while the constructor it
    // calls takes it again.
    std::recursive_mutex m_mutex;
    std::vector<QRVKDIDirSpace*> m_spaces;
    CString m_strMasterPath;
    CString m_strTemplatePath;

    // Spaces nobody released end with the process; their lock files go with them, so no stale
    // mark stays behind a clean exit.
    ~Registry()
    {
        std::vector<QRVKDIDirSpace*> left;
        {
            // The list is emptied first because each space's destructor erases it from m_spaces,
            // which would invalidate a loop over that vector.
            const std::lock_guard lock(m_mutex);
            left.swap(m_spaces);
        }
        for (QRVKDIDirSpace* space : left) {
            delete space;
        }
    }
};

QRVKDIDirSpace::Registry& QRVKDIDirSpace::MfRegistry()
{
    static Registry registry;
    return registry;
}

std::recursive_mutex& QRVKDIDirSpace::MfRegistryLock()
{
    return MfRegistry().m_mutex;
}

CString QRVKDIDirSpace::MfNormalizeDirPath(const char* path)
{
    CString text(path);
    text.Trim();
    if (text.IsEmpty()) {
        return text;
    }
    if (text.GetAt(0) != '/') {
        std::vector<char> cwd(4096);
        while (!::getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE) {
                CFileException::ThrowOsError(errno, text);
            }
            cwd.resize(cwd.size() * 2);
        }
        // In /home/a, "docs/../x/" is joined to /home/a/docs/../x/ and normalised to /home/a/x, so
        // it shares its id with the absolute spelling.
        text = MfPathAdd(CString(cwd.data()), text);
    }
    return MfPathNormalize(text);
}

WORD QRVKDIDirSpace::MfGetDirSpaceId(const char* path)
{
    const CString normalized = MfNormalizeDirPath(path);
    if (normalized.IsEmpty()) {
        throw CInvalidArgException("A directory space needs a folder path.");
    }
    return MfAddAtom(normalized.str());
}

QRVKDIDirSpace* QRVKDIDirSpace::MfGetDirSpace(const char* path)
{
    CString given(path);
    given.Trim();
    const WORD id = MfGetDirSpaceId(given);
    QRVKDIDirSpace* space = MfGetDirSpace(id);
    // Set on a found space too, so the latest spelling wins: after "/data/docs/", a call with
    // "/data/./docs" returns the same space with the new text. The lock files stay where the
    // normalised path put them.
    space->m_strDir = given;
    return space;
}

QRVKDIDirSpace* QRVKDIDirSpace::MfGetDirSpace(WORD id)
{
    const DWORD thread = MfCurrentThreadSerial();
    const std::lock_guard lock(MfRegistryLock());
    for (QRVKDIDirSpace* space : MfRegistry().m_spaces) {
        if (space->m_wId == id && space->m_dwThreadId == thread) {
            return space;
        }
    }
    CString folder;
    if (id != kMasterDirSpaceId && !MfGetAtomName(id, folder)) {
        throw CInvalidArgException(CString::Formatted("No folder has the directory-space id %u.", id));
    }
    // Starts with no references, but the constructor lists it, so a second call on this thread
    // finds it.
    return new QRVKDIDirSpace(id, folder);
}

void QRVKDIDirSpace::MfCreateDirSpaceArray(MCArrayDWORD& ids, MCObCollection* paths, int addMaster)
{
    ids.mfEmpty();
    if (addMaster) {
        ids.mfAdd(kMasterDirSpaceId);
    }
    if (paths) {
        for (MCObIterator it(paths); !it.mfIsOver(); it.mfNext()) {
            if (const auto* text = dynamic_cast<const MCStringObject*>(it.mfGetObject())) {
                ids.mfAdd(MfGetDirSpaceId(text->m_str));
            }
        }
    }
    // Paths /b, /a, /b with addMaster give four ids before this step and three after.
    ids.mfCompressSame();
}

void QRVKDIDirSpace::MfSetMasterPath(const char* folder)
{
    const std::lock_guard lock(MfRegistryLock());
    MfRegistry().m_strMasterPath = CString(folder);
}

void QRVKDIDirSpace::MfSetTemplatePath(const char* folder)
{
    const std::lock_guard lock(MfRegistryLock());
    MfRegistry().m_strTemplatePath = CString(folder);
}

CString QRVKDIDirSpace::MfGetMasterPath()
{
    const std::lock_guard lock(MfRegistryLock());
    return MfRegistry().m_strMasterPath;
}

CString QRVKDIDirSpace::MfGetTemplatePath()
{
    const std::lock_guard lock(MfRegistryLock());
    return MfRegistry().m_strTemplatePath;
}

void QRVKDIDirSpace::MfSetControlFileAttrib(const char* file)
{
    QRVKDIControlFile::MfSetControlFileAttrib(file);
}

QRVKDIDirSpace::QRVKDIDirSpace(WORD id, const char* folder)
    : m_dwThreadId(MfCurrentThreadSerial()), m_wId(id), m_strDir(folder)
{
    const std::lock_guard lock(MfRegistryLock());
    // The master space keeps its marks in the master folder; without one it keeps none, rather
    // than put them into whatever the current folder is.
    const CString lockFolder = id == kMasterDirSpaceId ? MfRegistry().m_strMasterPath : m_strDir;
    if (!lockFolder.IsEmpty()) {
        m_pLockFile = std::make_unique<QRVKDIDirSpaceLockFile>(lockFolder);
    }
    // Listed last, so a failure while making the lock files leaves no dangling pointer in the
    // registry.
    MfRegistry().m_spaces.push_back(this);
}

QRVKDIDirSpace::~QRVKDIDirSpace()
{
    {
        const std::lock_guard lock(MfRegistryLock());
        auto& spaces = MfRegistry().m_spaces;
        spaces.erase(std::remove(spaces.begin(), spaces.end(), this), spaces.end());
        // Reset by hand: left to member destruction, the files would be removed only after the
        // mutex was released.
        m_pLockFile.reset();
    }
    // Gives back the reference mfGetConnection took; null when no connection was ever opened.
    if (m_pConnection) {
        m_pConnection->mfRelease();
    }
}

void QRVKDIDirSpace::mfRelease()
{
    if (--m_nRef <= 0) {
        delete this;
    }
}

CString& QRVKDIDirSpace::mfGetDir(CString& out) const
{
    out = mfIsMasterDirSpace() ? MfGetMasterPath() : m_strDir;
    return out;
}

CString& QRVKDIDirSpace::mfGetFullPathName(const char* name, CString& out) const
{
    CString folder;
    // Only the last path component counts, so "../x/a.doc" still lands in this folder as a.doc.
    out = MfPathAdd(mfGetDir(folder), MfPathGetFileName(CString(name)));
    return out;
}

CString QRVKDIDirSpace::mfGetOwnerFile() const
{
    return m_pLockFile ? m_pLockFile->mfGetOwnerFile() : CString();
}
