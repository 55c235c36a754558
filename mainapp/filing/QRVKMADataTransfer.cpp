/*
 * Decides what may be pasted and carries out copying, importing, renaming and deleting, keeping
 * the files on disk and the folder databases in step. Callers ask MfIsPasteData first and may then
 * adjust its effect with MfApplyDropKeys. Database changes made here run inside lockedWrite, which
 * collects them in Buckets, and the broadcast follows after the write has returned. A record that
 * stands for a combination is worked on through its current member or through all its members,
 * depending on the operation. Directory spaces are released again once a record has been used.
 */
#include "mainapp/filing/QRVKMADataTransfer.h"

#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/QRVKMAFilingSupport.h"

#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObIterator.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/ShellFileDrop.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QMimeData>

#include <cstdio>
#include <sys/stat.h>

using namespace qrvkma_filing;

namespace {

// Data kinds of the system's format.
constexpr int32_t kDocuments = 1;
constexpr int32_t kKeywords = 3;

// A path that cannot be examined counts as being elsewhere, so the caller falls back to copying.
bool onFileSystemOf(const CString& path, dev_t device)
{
    struct stat info;
    return ::stat(path.GetString(), &info) == 0 && info.st_dev == device;
}

void broadcast(QRVKDINotify* notifier, Buckets& buckets)
{
    buckets.mfBroadcast(notifier);
}

// The plain documents of records: a combination by its members.
std::vector<QRVKDI_T_File*> documentsOf(MCObCollection* records)
{
    // The pointers are borrowed from records and its combinations, which must outlive the list. A
    // combination adds its members but not itself, and objects that are no documents are left out.
    std::vector<QRVKDI_T_File*> documents;
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject())) {
            for (MCObIterator m(combination->mfGetT_Files()); combination->mfGetT_Files() && !m.mfIsOver();
                 m.mfNext()) {
                documents.push_back(static_cast<QRVKDI_T_File*>(m.mfGetObject()));
            }
        } else if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            documents.push_back(file);
        }
    }
    return documents;
}

} // namespace

// The effect is 0 for refused, 1 for copy and 2 for move. The system's own format is looked at
// first. Documents in an ordinary paste fall through to the file list, so it is their files that
// decide.
BOOL MfIsPasteData(const QMimeData* data, int32_t& effect, bool fromDrop, bool forPasteSpecial,
                   bool hasSelection, const CString& folder)
{
    effect = 0;
    if (!data) {
        return false;
    }
    QRVKDDDataObject offered;
    offered.mfAttachDataObject(data);
    if (offered.mfHasFormat()) {
        const int32_t header = offered.mfGetHeader();
        if (header == kDocuments && forPasteSpecial) {
            MCObCollection records;
            try {
                // The records must be decoded to be counted, since paste special takes its
                // keywords and comment from exactly one document. Data that cannot be decoded is
                // refused and the exception goes no further.
                offered.mfGetData(records);
            } catch (const CException&) {
                return false;
            }
            if (hasSelection && records.mfGetEntry() == 1) {
                effect = 1;
                return true;
            }
            return false;
        }
        if (header == kKeywords) {
            // A drop brings its own target, so it needs no selection, while a paste from the
            // clipboard does.
            if (!forPasteSpecial && (fromDrop || hasSelection)) {
                effect = 1;
                return true;
            }
            return false;
        }
    }
    // Paste special takes a document's keywords and comment only: plain files have none to give.
    if (forPasteSpecial) {
        return false;
    }
    const std::vector<CString> paths = MfGetFileDropPaths(*data);
    if (paths.empty() || folder.IsEmpty()) {
        return false;
    }
    struct stat own;
    if (::stat(folder.GetString(), &own) != 0) {
        return false;
    }
    // Files on the folder's own file system are moved. One file from another device turns the
    // whole paste into a copy: with two local files and one from a USB stick the effect is 1 for
    // all three.
    effect = 2;
    for (const CString& path : paths) {
        struct stat info;
        // One directory or one unreadable path refuses the whole list. The loop therefore runs to
        // the end even after the effect has dropped to copy. stat follows links, so a link to a
        // directory counts as a directory.
        if (::stat(path.GetString(), &info) != 0 || S_ISDIR(info.st_mode)) {
            effect = 0;
            return false;
        }
        if (!onFileSystemOf(path, own.st_dev)) {
            effect = 1;
        }
    }
    return true;
}

int32_t MfApplyDropKeys(int32_t effect, int32_t keyState)
{
    // Control is tested first and wins when both keys are held. With either key the incoming
    // effect is not looked at, so whether pasting is allowed at all must be settled before.
    if (keyState & QRVKMA_KEY_CONTROL) {
        return 1;
    }
    if (keyState & QRVKMA_KEY_SHIFT) {
        return 2;
    }
    return effect;
}

BOOL MfCopyDocuments(MCObCollection* records, IQRVKSFFolderContents* contents, QWidget* owner)
{
    if (!contents) {
        return false;
    }
    QRVKMADataSource source(0);
    MCProgressDlg* progress = MCProgressDlg::MfCreate(owner, true);
    struct CloseAtEnd
    {
        MCProgressDlg* dialog;
        // The destructor closes the dialog on every way out, including the returns after Cancel
        // and an exception from loading.
        ~CloseAtEnd() { dialog->DestroyWindow(); }
    } closeAtEnd{progress};
    progress->mfSetMinMax(0, records ? records->mfGetEntry() : 0);
    int32_t number = 0;
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (!record) {
            continue;
        }
        std::unique_ptr<QRVKDIContentsBase> copy = record->mfClone();
        auto* clone = dynamic_cast<QRVKDI_T_File*>(copy.get());
        if (!clone) {
            throw CMemoryException();
        }
        if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(clone)) {
            for (MCObIterator m(combination->mfGetT_Files()); combination->mfGetT_Files() && !m.mfIsOver();
                 m.mfNext()) {
                static_cast<QRVKDI_T_File*>(m.mfGetObject())->mfLoadLinkDatas(0);
                // Cancelling returns before the Copy action at the end, so a cancelled run hands
                // nothing to the folder contents.
                if (progress->mfIsCancel()) {
                    return false;
                }
            }
        }
        // The linked data is loaded while the directory space is still held; only then do clone
        // and record let go of it. The clone thus takes its data along.
        clone->mfLoadLinkDatas(0);
        record->mfLoadLinkDatas(0);
        clone->mfReleaseDirSpace();
        record->mfReleaseDirSpace();
        source.mfAdd(copy.release());
        progress->mfSetMessage(record->mfGetFileName().GetString(), ++number);
        if (progress->mfIsCancel()) {
            return false;
        }
    }
    // Without a single document there is nothing to cache, but the Copy action below still runs.
    if (source.mfGetObjects()) {
        source.mfCacheData(kDocuments);
    }
    contents->Action(SFCMDID_COPY, 0, Variant::FromByRef(static_cast<CObject*>(&source)));
    return true;
}

void MfAddKeywordsTo(MCObCollection* targets, MCObCollection* keywords, QRVKDINotify* notifier)
{
    for (MCObIterator it(targets); targets && !it.mfIsOver(); it.mfNext()) {
        auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
        QRVKDI_T_File* file = record ? record->mfGetT_File() : nullptr;
        if (!file) {
            continue;
        }
        Buckets buckets;
        // Each target is written in a lock of its own and broadcast at once, so the targets may
        // lie in different folders. An exception on a later one leaves the earlier ones stored and
        // announced.
        lockedWrite(file->mfGetDirSpace(), buckets, [&] { file->mfDoInsertKeywordsSQL(keywords); });
        file->mfReleaseDirSpace();
        broadcast(notifier, buckets);
    }
}

void MfPasteSpecialOnto(MCObCollection* targets, QRVKDI_T_File& source, bool keywords, bool tag, WORD space,
                        QRVKDINotify* notifier)
{
    if (!keywords && !tag) {
        return;
    }
    MCObCollection words;
    // Keywords and comment are read before the write starts, so the lock is not held while the
    // source is being read.
    source.mfGetKeywords(words);
    QRVKDI_T_Tag* comment = source.mfGetTag();
    Buckets buckets;
    // One lock covers all targets, unlike in MfAddKeywordsTo, so they are expected to belong to
    // the folder given by space.
    lockedWrite(space, buckets, [&] {
        // A combination takes them on its current member, as every record operation on it does.
        for (MCObIterator it(targets); targets && !it.mfIsOver(); it.mfNext()) {
            auto* record = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject());
            QRVKDI_T_File* target = record ? record->mfGetT_File() : nullptr;
            if (!target) {
                continue;
            }
            target->mfLoadLinkDatas(0);
            if (keywords) {
                target->mfDoInsertKeywordsSQL(&words);
            }
            if (tag) {
                target->mfDoSetTagSQL(comment);
            }
            target->mfReleaseDirSpace();
        }
    });
    source.mfReleaseDirSpace();
    broadcast(notifier, buckets);
}

BOOL MfImportShellFiles(IDispatch* destination, IQRVKSFFolderContents* contents, COleDataObject* data,
                        int32_t effect, WORD space, bool makeThumbnails, QRVKDINotify* notifier)
{
    // The result is kept and returned only after the records are made, so the caller still learns
    // of a failed paste.
    const BOOL pasted = MfPasteDropFiles(destination, contents, data, effect);
    // Whatever arrived gets its record, also after a paste that failed part-way.
    Buckets buckets;
    lockedWrite(space, buckets, [&] {
        // Goes through all the items of contents, not only those that just arrived. A document
        // that already has a record gets it loaded and not made twice. An item whose name cannot
        // be found is skipped.
        forEachItem(contents, [&](IDispatch* item) {
            const CComPtr<IQRVKSFFolder> junction = lastJunctionOf(item);
            const CString name = junction ? pathOf(junction, SFADDR_NAMEONLY) : CString();
            if (name.IsEmpty()) {
                return;
            }
            QRVKDI_T_File record(space);
            record.mfSetFileName(name.GetString());
            record.mfDoCreateOrLoadFileInfoSQL();
            if (makeThumbnails) {
                // The thumbnail is made inside the same locked write, so it follows the record it
                // belongs to.
                QRVKCTCreateThumbnailThread maker(space, 0, notifier, -15);
                CString errors;
                maker.mfDoCreateT_FileThumbnailSQL(&record, errors, 1);
            }
            record.mfReleaseDirSpace();
        });
    });
    broadcast(notifier, buckets);
    return pasted;
}

void MfRenameDocument(QRVKDI_T_File& record, const CString& newName, QRVKDI_T_FileVC* combination,
                      QRVKDINotify* notifier)
{
    QRVKDI_T_File* file = record.mfGetT_File();
    if (!file) {
        throw CInvalidArgException("no document to rename");
    }
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(file->mfGetDirSpace());
    CString folder;
    space->mfGetDir(folder);
    // Taken before the record gets its new name, because the full path depends on the name.
    const CString from = file->mfGetFullPath();
    // Raises for "", ".", "..", a "/", NUL and control characters.
    const CString to = MfPathAddName(folder, newName.str());
    const CString oldName = file->mfGetFileName();
    // The unchanged name is let through before the check for an existing file, or the document
    // would clash with itself.
    if (to == from) {
        return;
    }
    if (!isGone(to)) {
        throw CFileException(CFileException::fileExists, EEXIST, newName);
    }

    // moved is declared outside the try block so that the handler can tell whether the file has
    // already changed its name.
    Buckets buckets;
    bool moved = false;
    try {
        lockedWrite(file->mfGetDirSpace(), buckets, [&] {
            // A row the name kept from a file that has gone would be a second row of the name.
            QRVKDI_T_File stale(file->mfGetDirSpace());
            // Example: b.tif was deleted outside the program but its row remained. Renaming a.tif
            // to b.tif removes that row first and then updates the row of a.tif.
            stale.mfSetFileName(newName.GetString());
            stale.mfDoDeleteFileInfoIfExistSQL();
            stale.mfReleaseDirSpace();
            file->mfBeginFieldUpdate();
            file->mfSetFileName(newName.GetString());
            file->mfDoUpdateSQL();
            // The file moves inside the transaction: its failure rolls the row back.
            MfMoveFile(from, to, true);
            // Set only after the move has returned. If the move itself throws, the flag stays
            // false and the handler does not try to move back a file that never left.
            moved = true;
        });
    } catch (...) {
        if (moved) {
            // The commit failed: the file goes back to the name its row still has.
            MfMoveFile(to, from, false);
        }
        // The rollback restores the database but not the object in memory, so the old name is put
        // back by hand before the exception goes on.
        file->mfSetFileName(oldName.GetString());
        file->mfReleaseDirSpace();
        throw;
    }
    file->mfReleaseDirSpace();
    // The combination is saved only after the rename has been committed, so a failed rename leaves
    // its settings untouched.
    if (combination) {
        combination->mfSaveSetting();
        combination->mfReleaseDirSpace();
    }
    broadcast(notifier, buckets);
}

BOOL MfDeleteDocuments(IQRVKSFFolderContents* contents, MCObCollection* records, QRVKDINotify* notifier)
{
    if (!contents) {
        return false;
    }
    // The user is not asked here, so any confirmation has to come before this call.
    contents->Action(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER, Variant());
    int32_t status = 0;
    contents->get_Status(SFCMDID_DELETE, &status);
    // The clean-up runs whatever the delete reports: a part-way delete leaves no stale rows.
    MfApplyTransfer(QRVKMA_TRANSFER_DELETE, 0, records, contents, nullptr, notifier);
    // Only a complete success gives true. After a partial delete the caller gets false although
    // the clean-up has been done.
    return status == static_cast<int32_t>(SFRESULT_OK);
}

void MfForgetGoneDocuments(MCObCollection* records, QRVKDINotify* notifier)
{
    Buckets buckets;
    bool any = false;
    for (QRVKDI_T_File* file : documentsOf(records)) {
        const CString path = file->mfGetFullPath();
        // The space is released before the path is tested, so documents that still exist hold
        // nothing open when the loop passes on.
        file->mfReleaseDirSpace();
        if (!isGone(path)) {
            continue;
        }
        // Each missing document is removed in its own locked write, while the changes gather in
        // the same buckets. Ten missing files therefore cause one broadcast, and none at all is
        // sent when every file is still there.
        lockedWrite(file->mfGetDirSpace(), buckets, [&] { file->mfDoDeleteAllSQL(); });
        file->mfReleaseDirSpace();
        any = true;
    }
    if (any) {
        broadcast(notifier, buckets);
    }
}
