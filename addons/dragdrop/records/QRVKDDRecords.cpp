#include "addons/dragdrop/records/QRVKDDRecords.h"

#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"

namespace {

CString folderOf(const CObject& object)
{
    const auto& record = static_cast<const QRVKDIContentsBase&>(object);
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(record.mfGetDirSpace());
    CString folder;
    space->mfGetDir(folder);
    return folder.IsEmpty() ? folder : MfPathAddBackSlash(folder);
}

// The receiver's space of the folder: its master space for its master folder, else the space of
// a folder that exists here.
bool bindToFolder(CObject& object, const CString& folder)
{
    if (folder.IsEmpty() || !MfPathIsDirectory(folder)) {
        return false;
    }
    auto& record = static_cast<QRVKDIContentsBase&>(object);
    const CString master = QRVKDIDirSpace::MfGetMasterPath();
    if (!master.IsEmpty() && MfPathIsEqual(MfPathRemoveBackSlash(folder), MfPathRemoveBackSlash(master))) {
        record.mfSetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        return true;
    }
    record.mfSetDirSpace(QRVKDIDirSpace::MfGetDirSpaceId(folder.GetString()));
    return true;
}

} // namespace

void MfRegisterRecordDragClasses()
{
    QRVKDDClassBinding file;
    file.cls = RUNTIME_CLASS(QRVKDI_T_File);
    file.kinds = {QRVKDD_KIND_RECORDS};
    file.folderOf = folderOf;
    file.fileOf = [](const CObject& object) {
        // The record is the sender's own; its path is asked of its space on the sender's thread.
        return const_cast<QRVKDI_T_File&>(static_cast<const QRVKDI_T_File&>(object)).mfGetFullPath();
    };
    file.bind = [](CObject& object, const CString& folder) {
        if (!bindToFolder(object, folder)) {
            return false;
        }
        // The cached records belong to the same folder.
        auto& record = static_cast<QRVKDI_T_File&>(object);
        MCObCollection* const cache = record.mfGetLinkDatas();
        for (int32_t i = 0; cache && i < cache->mfGetEntry(); ++i) {
            if (auto* linked = dynamic_cast<QRVKDIContentsBase*>((*cache)[i])) {
                linked->mfSetDirSpace(record.mfGetDirSpace());
            }
        }
        return true;
    };
    file.innerClasses = {RUNTIME_CLASS(MCObCollection),     RUNTIME_CLASS(CObList),
                         RUNTIME_CLASS(QRVKDI_T_Keyword),   RUNTIME_CLASS(QRVKDI_T_Tag),
                         RUNTIME_CLASS(QRVKDI_T_Marker),    RUNTIME_CLASS(QRVKDI_T_Blob),
                         RUNTIME_CLASS(QRVKDI_T_SearchText)};
    MfRegisterDragClass(file);

    QRVKDDClassBinding keyword;
    keyword.cls = RUNTIME_CLASS(QRVKDI_T_Keyword);
    keyword.kinds = {QRVKDD_KIND_KEYWORDS};
    keyword.folderOf = folderOf;
    keyword.bind = bindToFolder;
    MfRegisterDragClass(keyword);
}
