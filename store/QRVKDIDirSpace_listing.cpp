// The documents and sub-folders of a space's folder. Names are kept exactly as the disk has them,
// letter case and bytes that are no UTF-8 included, so every listed name opens the file it names.
#include "store/QRVKDIDirSpace.h"

#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ReplacingFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr DWORD kAttributeSystem = 0x04;
constexpr DWORD kAttributeTemporary = 0x100;

// The extensions of files that are never documents, in the order they are tested.
constexpr const char* kNoTargetExtensions[] = {
    ".mdb",
    ".ldb",
    ".tmp",
    QRVKDIDirSpace::MMVCFILE_EXT,
    QRVKDIDirSpace::MMDBFILE_EXT,
    QRVKDIDirSpace::MMMASTERDBFILE_EXT,
    QRVKDIDirSpace::MMINIFILE_EXT,
    QRVKDIDirSpace::MMDIRLOCK_EXT,
    QRVKDIDirSpace::kRetiredControlExt,
};

// The start of date's local day.
double dayStart(COleDateTime& date)
{
    date = COleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0);
    return date.m_dt;
}

} // namespace

int QRVKDIDirSpace::mfIsNoTargetExt(const char* file, DWORD attributes)
{
    const CString name = MfPathGetFileName(CString(file));
    const CString ext = MfPathGetExt(name);
    if (!ext.IsEmpty()) {
        for (const char* refused : kNoTargetExtensions) {
            if (ext.CompareNoCase(refused) == 0) {
                return 1;
            }
        }
    }
    if ((attributes & (FILE_ATTRIBUTE_HIDDEN | kAttributeSystem | kAttributeTemporary)) != 0) {
        return 1;
    }
    return !name.IsEmpty() && name.GetAt(0) == '.' ? 1 : 0;
}

namespace {

// The documents among a listing's entries, in its order, each given to take (name, size, OLE date,
// attributes) unless its day lies outside [low, high) where those bounds are set.
template <class Take>
void takeDocuments(std::vector<FindFileEntry>& entries, const double* low, const double* high,
                   std::vector<CString>* unreadable, Take&& take)
{
    for (FindFileEntry& entry : entries) {
        if (entry.statError != 0) {
            if (unreadable && !QRVKDIDirSpace::mfIsNoTargetExt(entry.name, 0)) {
                unreadable->push_back(entry.name);
            }
            continue;
        }
        // Only regular files (through a link too) are documents: no folders, sockets, devices or
        // links that lead nowhere.
        if ((entry.attributes & FILE_ATTRIBUTE_ARCHIVE) == 0 ||
            QRVKDIDirSpace::mfIsNoTargetExt(entry.name, entry.attributes)) {
            continue;
        }
        const double date = MfFileTimeToOleDate(entry.mtime);
        if ((low && date < *low) || (high && date >= *high)) {
            continue;
        }
        if (entry.name.str().size() >= TCHARPATH::kPathField) {
            continue;
        }
        take(entry, date);
    }
}

} // namespace

std::vector<QRVKDIDirSpace::ListedFile> QRVKDIDirSpace::mfListFiles(std::vector<CString>* unreadable)
{
    CString folder;
    const CString path = MfPathAdd(mfGetDir(folder), CString("*"));
    std::vector<FindFileEntry> entries = unreadable ? MfFindFilesReporting(path) : MfFindFiles(path);
    // What a write of a document in place left when its program was stopped goes with the scan.
    for (const FindFileEntry& entry : entries) {
        if (ReplacingFile::IsTemporaryName(entry.name.str())) {
            ReplacingFile::RemoveIfAbandoned(MfPathAdd(folder, entry.name));
        }
    }
    std::vector<ListedFile> listed;
    listed.reserve(entries.size());
    takeDocuments(entries, nullptr, nullptr, unreadable, [&](FindFileEntry& entry, double date) {
        listed.push_back({std::move(entry.name), static_cast<double>(entry.size), date, entry.attributes});
    });
    return listed;
}

std::optional<QRVKDIDirSpace::ListedFile> QRVKDIDirSpace::mfStatFile(const CString& name)
{
    const std::string& text = name.str();
    if (text.empty() || text == "." || text == ".." ||
        text.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    CString folder;
    std::vector<FindFileEntry> entries(1);
    if (!MfStatEntry(MfPathAdd(mfGetDir(folder), name).GetString(), entries.front())) {
        return std::nullopt;
    }
    std::optional<ListedFile> found;
    takeDocuments(entries, nullptr, nullptr, nullptr, [&](FindFileEntry& entry, double date) {
        found = ListedFile{name, static_cast<double>(entry.size), date, entry.attributes};
    });
    return found;
}

void QRVKDIDirSpace::mfFindFile(const char* pattern, MCArrayTCHARPATH& out, int append, COleDateTime* from,
                                COleDateTime* to, std::vector<CString>* unreadable)
{
    // Both bounds are whole local days. The end is the next day's start, exclusive, so the last
    // second of the day (23:59:59.5) is still in.
    const double low = from ? dayStart(*from) : 0.0;
    double high = 0.0;
    if (to) {
        high = dayStart(*to) + 1.0;
        *to = COleDateTime(to->GetYear(), to->GetMonth(), to->GetDay(), 23, 59, 59);
    }
    if (!append) {
        out.mfEmpty();
    }
    const std::string_view wanted(pattern ? pattern : "");
    // A pattern comes from the user; it names files of this folder only.
    if (wanted.empty() || wanted.find('/') != std::string_view::npos) {
        return;
    }
    CString folder;
    const CString path = MfPathAdd(mfGetDir(folder), CString(wanted));
    std::vector<FindFileEntry> entries = unreadable ? MfFindFilesReporting(path) : MfFindFiles(path);
    // Records go into out in small batches: a listing of a big folder then touches its memory once,
    // in out's own block, instead of once more in a buffer as big.
    constexpr size_t kBatch = 256;
    // One growth for the whole listing: growing a big block step by step costs more than listing it.
    out.mfReserve(out.mfGetEntry() + static_cast<int32_t>(std::min<size_t>(entries.size(), INT32_MAX / 2)));
    std::vector<TCHARPATH> batch;
    batch.reserve(kBatch);
    const auto flush = [&] {
        out.mfAdd(batch.data(), static_cast<int32_t>(batch.size()));
        batch.clear();
    };
    takeDocuments(entries, from ? &low : nullptr, to ? &high : nullptr, unreadable,
                  [&](const FindFileEntry& entry, double date) {
                      const std::string& name = entry.name.str();
                      TCHARPATH& record = batch.emplace_back();
                      std::memcpy(record.szPath, name.data(), name.size());
                      record.dSize = static_cast<double>(entry.size);
                      record.dTime = date;
                      record.dwAttributes = entry.attributes;
                      if (batch.size() == kBatch) {
                          flush();
                      }
                  });
    flush();
}

void QRVKDIDirSpace::mfFindDir(MCArrayDWORD& out)
{
    out.mfEmpty();
    if (mfIsMasterDirSpace()) {
        return;
    }
    CString folder;
    mfGetDir(folder);
    for (const FindFileEntry& entry : MfFindFolders(folder)) {
        // A link to a folder is not descended: searches and scans walk sub-folders by these ids,
        // and a link could lead them in circles or out of the tree.
        if (entry.IsDirectory() && !entry.symlink) {
            out.mfAdd(MfGetDirSpaceId(MfPathAdd(folder, entry.name)));
        }
    }
}
