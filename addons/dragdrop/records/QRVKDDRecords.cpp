/*
 * Registers how file records, multi-file documents and keywords travel in drag data. On the
 * sending side a record's directory space id is turned into a folder path, and on the receiving
 * side that path is turned into the id this process uses. Cached records inside a file record get
 * the same id, so the order matters: the record is bound first, its cache afterwards.
 */
#include "addons/dragdrop/records/QRVKDDRecords.h"

#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "platform/mfc/CObList.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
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
    // An empty folder stays empty without a separator added, so the receiver can still tell that
    // there was none.
    return folder.IsEmpty() ? folder : MfPathAddBackSlash(folder);
}

// The receiver's space of the folder: its master space for its master folder, else the space of
// a folder that exists here.
bool bindToFolder(CObject& object, const CString& folder)
{
    // Tested before any id is looked up, so a folder that does not exist here never gets as far as
    // the request for a space.
    if (folder.IsEmpty() || !MfPathIsDirectory(folder)) {
        return false;
    }
    auto& record = static_cast<QRVKDIContentsBase&>(object);
    const CString master = QRVKDIDirSpace::MfGetMasterPath();
    // Both sides lose their trailing separator before the comparison, because folderOf adds one:
    // "/data/Env/" and "/data/Env" count as the same folder.
    if (!master.IsEmpty() && MfPathIsEqual(MfPathRemoveBackSlash(folder), MfPathRemoveBackSlash(master))) {
        record.mfSetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        return true;
    }
    record.mfSetDirSpace(QRVKDIDirSpace::MfGetDirSpaceId(folder.GetString()));
    return true;
}

// The cached records of a file record belong to its folder.
void bindLinkCache(QRVKDI_T_File& record)
{
    // Copies the id from the record, so the record must already be bound. A record without a cache
    // is left alone, and entries of other types are skipped.
    MCObCollection* const cache = record.mfGetLinkDatas();
    for (int32_t i = 0; cache && i < cache->mfGetEntry(); ++i) {
        if (auto* linked = dynamic_cast<QRVKDIContentsBase*>((*cache)[i])) {
            linked->mfSetDirSpace(record.mfGetDirSpace());
        }
    }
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
        bindLinkCache(static_cast<QRVKDI_T_File&>(object));
        return true;
    };
    // The containers and records that may occur inside a file record's stored form. Being listed
    // here does not let a tag or a keyword travel as a kind 1 item.
    file.innerClasses = {RUNTIME_CLASS(MCObCollection),     RUNTIME_CLASS(CObList),
                         RUNTIME_CLASS(QRVKDI_T_Keyword),   RUNTIME_CLASS(QRVKDI_T_Tag),
                         RUNTIME_CLASS(QRVKDI_T_Marker),    RUNTIME_CLASS(QRVKDI_T_Blob),
                         RUNTIME_CLASS(QRVKDI_T_SearchText)};
    // Passed as a copy, since the binding is used again below as the pattern for the multi-file
    // document.
    MfRegisterDragClass(file);

    // A multi-file document travels with its members; the shell gets its current member's file.
    QRVKDDClassBinding combination = file;
    combination.cls = RUNTIME_CLASS(QRVKDI_T_FileVC);
    combination.fileOf = [](const CObject& object) {
        QRVKDI_T_File* member = const_cast<QRVKDI_T_FileVC&>(static_cast<const QRVKDI_T_FileVC&>(object)).mfGetT_File();
        // With no current member the path is empty, and mfCacheData then leaves the document out
        // of the file lists.
        return member ? member->mfGetFullPath() : CString();
    };
    combination.bind = [](CObject& object, const CString& folder) {
        // Binding the document binds its members.
        if (!bindToFolder(object, folder)) {
            return false;
        }
        // Runs after the document is bound, because bindLinkCache takes each member's id from the
        // member itself.
        MCObCollection* const members = static_cast<QRVKDI_T_FileVC&>(object).mfGetT_Files();
        for (int32_t i = 0; members && i < members->mfGetEntry(); ++i) {
            if (auto* member = dynamic_cast<QRVKDI_T_File*>((*members)[i])) {
                bindLinkCache(*member);
            }
        }
        return true;
    };
    // Added to the seven classes copied from the file record, whose caches the members bring
    // along.
    combination.innerClasses.push_back(RUNTIME_CLASS(QRVKDI_T_File));
    MfRegisterDragClass(combination);

    QRVKDDClassBinding keyword;
    keyword.cls = RUNTIME_CLASS(QRVKDI_T_Keyword);
    // There is no fileOf, so a keyword adds nothing to the shell's file lists, and no inner
    // classes, so its stored form may not contain other objects.
    keyword.kinds = {QRVKDD_KIND_KEYWORDS};
    keyword.folderOf = folderOf;
    keyword.bind = bindToFolder;
    MfRegisterDragClass(keyword);
}
