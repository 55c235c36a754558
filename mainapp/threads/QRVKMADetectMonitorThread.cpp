/*
 * Walks directory trees depth first for folders holding a settings file and posts the unknown ones
 * to the owner's window. The monitor loop starts a search, which takes the roots one after another
 * and recurses through each with a Walk that carries the device and the folders already visited. A
 * stop request is checked at each root and folder and passed up as a result code through the
 * recursion. The known-folder list is shared with the owner's thread, so it is held under a lock
 * and handed over only as copies.
 */
#include "mainapp/threads/QRVKMADetectMonitorThread.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/services/QRVKMASettings.h"
#include "platform/win/PosixFile.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIThreadProgress.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <vector>

IMPLEMENT_DYNAMIC(QRVKMADetectMonitorThread, QRVKMAMonitorThread)

namespace {

// The kernel's own trees: no documents, and some of their files block or never end when read.
constexpr const char* kSystemTrees[] = {"/proc", "/sys", "/dev"};

// Asked for roots as well as sub-folders: the device check of the walk cannot keep out a root that
// itself lies in one of these trees.
bool isSystemTree(const CString& folder)
{
    for (const char* tree : kSystemTrees) {
        if (MfPathIsSubFolder(tree, folder, true)) {
            return true;
        }
    }
    return false;
}

// Compares one by one with MfPathIsEqual; an item that is not an MCStringObject is passed over.
bool isKnown(const MCObCollection& known, const CString& folder)
{
    for (MCObIterator it(const_cast<MCObCollection*>(&known)); !it.mfIsOver(); it.mfNext()) {
        const auto* path = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        if (path && MfPathIsEqual(path->m_str, folder)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Lives for one root; the recursion shares it by reference, so a folder visited in one branch is
// also skipped in another.
struct QRVKMADetectMonitorThread::Walk
{
    MCObCollection& found;
    dev_t device;
    std::set<FolderId> visited;
};

QRVKMADetectMonitorThread::QRVKMADetectMonitorThread(const MCObCollection* knownFolders, HWND owner,
                                                     int priority)
    : QRVKMAMonitorThread(priority), m_owner(owner)
{
    mfSetKnownFolders(knownFolders);
}

// The stop and the wait must happen here, not in the base class: the running loop uses this
// class's members, which are gone by the time a base destructor runs.
QRVKMADetectMonitorThread::~QRVKMADetectMonitorThread()
{
    mfStop();
    WaitForEnd();
}

void QRVKMADetectMonitorThread::mfSetKnownFolders(const MCObCollection* knownFolders)
{
    // The copy is made before the lock is taken, so a search asking for the list does not wait for
    // the cloning.
    std::unique_ptr<MCObCollection> copy = knownFolders ? knownFolders->mfClone() : nullptr;
    const std::lock_guard lock(m_known);
    m_pKnownFolders = std::move(copy);
}

std::unique_ptr<MCObCollection> QRVKMADetectMonitorThread::mfGetKnownFolders()
{
    const std::lock_guard lock(m_known);
    if (!m_pKnownFolders) {
        m_pKnownFolders = std::make_unique<MCObCollection>();
    }
    return m_pKnownFolders->mfClone();
}

int QRVKMADetectMonitorThread::mfMonitorLoop()
{
    try {
        for (;;) {
            if (MfReadSeconds(QRVKEVKey::ManageFolderAutoDetect) > 0) {
                MCObCollection found;
                if (mfSearchDrives(found) == kSearchStopped) {
                    return kSearchStopped;
                }
            }
            // The setting is read again after each slice, so a change takes effect without a
            // restart: lowered from 300 to 60 after 100 slices, it ends the wait at the next
            // check. At 0 the wait goes on until a stop or a positive value.
            for (long slices = 0;;) {
                const long interval = MfReadSeconds(QRVKEVKey::ManageFolderAutoDetect);
                if (interval > 0 && slices >= interval) {
                    break;
                }
                if (mfWaitSlice() == SliceEnd::Stop) {
                    return 0;
                }
                ++slices;
            }
        }
    } catch (...) {
        // Errors of a search are caught in mfSearchDrives and the loop goes on; one that arrives
        // here, such as from reading the setting, ends it.
        MfPostErrorBox(MfCurrentExceptionMsg());
        return 0;
    }
}

int QRVKMADetectMonitorThread::mfSearchDrives(MCObCollection& found)
{
    try {
        MCSubString roots(";", MfReadEnvSetting(QRVKEVKey::SearchDrive, ""));
        std::vector<CString> searched;
        for (int i = 1; i <= roots.mfGetItemNum(); ++i) {
            if (mfIsStopRequested()) {
                return kSearchStopped;
            }
            CString root;
            roots.mfGetItem(root, i);
            // Only absolute paths count: "data" is skipped, "/data" is searched.
            if (root.IsEmpty() || root.GetAt(0) != '/') {
                continue;
            }
            root = MfPathNormalize(root);
            // A root named twice is searched once; a root's own links are not followed either.
            struct stat info = {};
            // lstat has to run before S_ISDIR, which reads what it fills in. A root that does not
            // exist is skipped without an error.
            if (std::find_if(searched.begin(), searched.end(),
                             [&](const CString& done) { return MfPathIsEqual(done, root); }) !=
                    searched.end() ||
                ::lstat(root, &info) != 0 || !S_ISDIR(info.st_mode) || isSystemTree(root)) {
                continue;
            }
            searched.push_back(root);
            // The root's own id is entered at once, so a bind mount of the root further down is
            // not walked again.
            Walk walk{found, info.st_dev, {{info.st_dev, info.st_ino}}};
            if (const int result = mfSearchFolder(root, walk); result != kSearchDone) {
                return result;
            }
        }
        // Reached only when all roots were gone through; a stopped search keeps the last error.
        m_strSearchError.Empty();
        return kSearchDone;
    } catch (...) {
        MfPostErrorBoxOnce(m_strSearchError, MfCurrentExceptionMsg());
        return kSearchFailed;
    }
}

int QRVKMADetectMonitorThread::mfSearchFolder(const CString& folder, Walk& walk)
{
    QRVKDIThreadProgress::MfNotifyMessage(folder);
    if (mfIsStopRequested()) {
        return kSearchStopped;
    }
    const std::vector<FindFileEntry> markers =
        MfFindFiles(MfPathAdd(folder, CString("*") + QRVKDIDirSpace::MMINIFILE_EXT));
    // A link, or an entry without the archive attribute, does not make its folder a managed one.
    if (std::any_of(markers.begin(), markers.end(), [](const FindFileEntry& entry) {
            return !entry.symlink && (entry.attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
        })) {
        // A managed folder's sub-folders belong to it: they are not searched.
        if (isKnown(*mfGetKnownFolders(), folder)) {
            return kSearchDone;
        }
        auto* path = new MCStringObject;
        path->m_str = folder;
        walk.found.mfAdd(path);
        return mfReport(folder);
    }
    for (const FindFileEntry& entry : MfFindFolders(folder)) {
        if (mfIsStopRequested()) {
            return kSearchStopped;
        }
        const CString sub = MfPathAdd(folder, entry.name);
        // The insert both tests and records, and stands last so that only folders about to be
        // entered are recorded.
        if (entry.symlink || entry.device != walk.device || isSystemTree(sub) ||
            !walk.visited.insert({entry.device, entry.inode}).second) {
            continue;
        }
        if (const int result = mfSearchFolder(sub, walk); result != kSearchDone) {
            return result;
        }
    }
    return kSearchDone;
}

int QRVKMADetectMonitorThread::mfReport(const CString& path)
{
    // Without an owner nothing is posted, but the caller has already put the path in found.
    if (!m_owner) {
        return kSearchDone;
    }
    if (mfIsStopRequested()) {
        return kSearchStopped;
    }
    if (path.IsEmpty()) {
        return kSearchDone;
    }
    // A window that has gone drops the message with its path.
    MfPostMessage(m_owner, WM_DETECTFOLDER, QRVKMADetectedFolder{path});
    return kSearchDone;
}
