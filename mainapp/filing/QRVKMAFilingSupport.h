// What the filing operations share: folder-object paths and junctions, the test that a file is gone,
// and the writer-locked writes whose buckets one broadcast carries.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "platform/com/CComPtr.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"
#include "platform/win/PosixFile.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIKeyedRecords.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"

#include <cerrno>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qrvkma_filing {

inline CString pathOf(IDispatch* object, int32_t form)
{
    CString path;
    if (auto* folder = dynamic_cast<IQRVKSFFolder*>(object)) {
        folder->get_Path(form, &path);
    }
    return path;
}

inline CComPtr<IQRVKSFFolder> lastJunctionOf(IDispatch* item)
{
    auto* folder = dynamic_cast<IQRVKSFFolder*>(item);
    IDispatch* junction = nullptr;
    if (!folder || folder->get_Junction(-1, &junction) != S_OK || !junction) {
        return {};
    }
    const CComPtr<IDispatch> held = CComPtr<IDispatch>::Adopt(junction);
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(held.get()));
}

// Runs visit on each item of a collection of folder objects, in order, holding it meanwhile.
template <class Visit> void forEachItem(IQRVKSFFolderContents* contents, Visit&& visit)
{
    int32_t count = 0;
    if (contents) {
        contents->get_Count(&count);
    }
    for (int32_t i = 1; i <= count; ++i) {
        IDispatch* raw = nullptr;
        if (contents->get_Item(i, &raw) == S_OK && raw) {
            const CComPtr<IDispatch> item = CComPtr<IDispatch>::Adopt(raw);
            visit(item.get());
        }
    }
}

// A copy of a file record (a combination with copies of its members).
inline std::unique_ptr<QRVKDI_T_File> cloneOf(QRVKDI_T_File& record)
{
    std::unique_ptr<QRVKDIContentsBase> copy = record.mfClone();
    auto* file = dynamic_cast<QRVKDI_T_File*>(copy.get());
    if (!file) {
        throw CMemoryException();
    }
    copy.release();
    return std::unique_ptr<QRVKDI_T_File>(file);
}

// Only a file that is certainly not there: a file whose attributes merely cannot be read (a folder
// that may not be searched, a share that went away) keeps its information.
inline bool isGone(const CString& path)
{
    struct stat info;
    return ::lstat(path.GetString(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// isGone of each of paths, the paths of each folder asked together: one listing answers for many
// files of a folder where it costs less than a look at each (MfAreNotThere).
inline std::vector<bool> areGone(const std::vector<CString>& paths)
{
    std::vector<bool> gone(paths.size(), false);
    std::map<CString, std::pair<std::vector<CString>, std::vector<std::size_t>>> byFolder;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CString& path = paths[i];
        const int slash = path.ReverseFind('/');
        if (slash < 0 || slash + 1 == path.GetLength()) {
            gone[i] = isGone(path);
            continue;
        }
        auto& [names, at] = byFolder[slash == 0 ? CString("/") : path.Left(slash)];
        names.push_back(path.Mid(slash + 1));
        at.push_back(i);
    }
    for (const auto& [folder, asked] : byFolder) {
        const std::vector<bool> notThere = MfAreNotThere(folder, asked.first);
        for (std::size_t n = 0; n < notThere.size(); ++n) {
            gone[asked.second[n]] = notThere[n];
        }
    }
    return gone;
}

// The items whose paths (pathOf(item)) isGone holds, in their order, asked as areGone asks.
template <class Item, class PathOf> std::vector<Item> goneOf(const std::vector<Item>& items, PathOf&& pathOf)
{
    std::vector<CString> paths;
    paths.reserve(items.size());
    for (const Item& item : items) {
        paths.push_back(pathOf(item));
    }
    const std::vector<bool> gone = areGone(paths);
    std::vector<Item> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (gone[i]) {
            found.push_back(items[i]);
        }
    }
    return found;
}

// The buckets of every commit of one operation, for its one broadcast.
class Buckets
{
public:
    Buckets() : m_all(fresh()) {}
    void mfAppend(MCObCollection* committed)
    {
        for (int i = 0; committed && i < 3; ++i) {
            MfBucketOf(m_all.get(), i)->mfMoveAdd(MfBucketOf(committed, i));
        }
    }
    MCObCollection* mfGet() { return m_all.get(); }
    // Hands what was gathered to the notifier's broadcast as it is (nobody else holds it, so no copy
    // is made of it) and starts gathering anew.
    void mfBroadcast(QRVKDINotify* notifier)
    {
        if (notifier) {
            notifier->mfDoDBUpdate(std::exchange(m_all, fresh()));
        }
    }

private:
    static std::unique_ptr<MCObCollection> fresh()
    {
        auto all = std::make_unique<MCObCollection>();
        for (int i = 0; i < 3; ++i) {
            all->mfAdd(new MCObCollection());
        }
        return all;
    }

    std::unique_ptr<MCObCollection> m_all;
};

// One write of a folder's database under its writer lock, committed, its buckets kept.
template <class Write> void lockedWrite(WORD space, Buckets& buckets, Write&& write)
{
    QRVKDIDirSpacePtr held = QRVKDIDirSpace::MfGetDirSpace(space);
    QRVKDBTrans trans(held->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
    write();
    const std::shared_ptr<MCObCollection> committed = trans.mfCommitTrans();
    buckets.mfAppend(committed.get());
}

} // namespace qrvkma_filing
