/*
 * Maps the names of search conditions to files in a folder, and writes and reads those files as
 * archives. Path building repeats the name check and adds the extension, which listing strips off
 * again.
 */
#include "dialogs/QRVKMASR/QRVKMASRSavedConditions.h"

#include "COMDLL/MfPath.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "platform/win/PosixFile.h"
#include "platform/win/ReplacingFile.h"
#include "store/QRVKDISearch.h"

#include <cstring>

namespace {

constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kMaxListedNameBytes = 259;

size_t extensionBytes()
{
    return std::strlen(kQRVKMASRConditionExt) + 1;
}

} // namespace

bool MfIsValidConditionName(const CString& name)
{
    if (name.IsEmpty() || name.str().front() == '.') {
        return false;
    }
    // The limit counts bytes, not characters: the extension takes 36 and its dot 1, so a name of
    // 218 bytes just fits into 255 and one of 219 is refused.
    if (name.str().size() + extensionBytes() > kMaxFileNameBytes) {
        return false;
    }
    return MfIsPlainName(name.str());
}

CString MfGetConditionPath(const CString& folder, const CString& name)
{
    if (!MfIsValidConditionName(name)) {
        throw CFileException(CFileException::badPath, 0, name);
    }
    return MfPathAddName(folder, (name + "." + kQRVKMASRConditionExt).str());
}

std::vector<CString> MfListSearchConditions(const CString& folder)
{
    std::vector<CString> names;
    if (folder.IsEmpty()) {
        return names;
    }
    for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(folder, CString("*.") + kQRVKMASRConditionExt))) {
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        const std::string& file = entry.name.str();
        // A match ends in the dot and the extension, so a file name of 43 bytes leaves a name of
        // 6; one made of these 37 bytes alone leaves nothing and is skipped.
        const std::string base = file.substr(0, file.size() - extensionBytes());
        if (base.empty()) {
            continue;
        }
        names.emplace_back(base.substr(0, MfUtf8CutLength(base, kMaxListedNameBytes)));
    }
    return names;
}

void MfSaveSearchConditionFile(const CString& path, const QRVKDISearch& search)
{
    ReplacingFile file(path);
    CArchive ar(&file, CArchive::store, 4096);
    ar.WriteObject(&search);
    // Close flushes the archive's buffer into the new file, so it must come before Commit; an
    // exception before Commit leaves the old file in place.
    ar.Close();
    file.Commit();
}

std::unique_ptr<QRVKDISearch> MfLoadSearchConditionFile(const CString& path)
{
    CFile file(path.GetString(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 4096);
    return QRVKDISearch::MfReadSearch(ar);
}
