// Filing documents by paste and drop: the folder model copies or moves the files, and the information
// the store keeps for each (keywords, comment, markers, search text, thumbnail, combination
// membership) follows it into the destination folder's database and, for a move, leaves the source's.
//
// What users' documents depend on, and so where the care belongs: at no moment may a document's
// information exist only in a database whose folder no longer holds the file. A move therefore copies
// the information of every document that keeps its name into the destination first (one committed
// transaction), then moves the files, then drops the rows the move left stale. A program killed at any
// point leaves each document in one folder with its information there; the rows left over in the
// other folder name no file there and go with that folder's next scan. A document that replaces
// another is no exception: the user is asked first, and its information goes ahead like the rest. A
// combination's list is written in the destination before its first member leaves and goes from the
// source with its last one, so that a scan of either folder finds its members together.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>

class COleDataObject;
class IDispatch;
class IQRVKSFFolderContents;
class MCObCollection;
class QRVKDINotify;

// Transfer kinds of MfApplyTransfer.
enum : int
{
    QRVKMA_TRANSFER_COPY = 1,
    QRVKMA_TRANSFER_DELETE = 2,
    QRVKMA_TRANSFER_MOVE = 4,
};

// The guarded file operation alone: the shell files of data are copied or moved (dropEffect: 1 copy,
// 2 move) into destination, a folder object bound to a managed folder, through contents (created with
// that folder as owner). Refuses (false, nothing changed) data without files, a folder in use, a move
// the user does not confirm, a folder that may not be moved. A copy into the files' own folder gives
// the copies free names. true when the folder model reports success.
BOOL MfPasteDropFiles(IDispatch* destination, IQRVKSFFolderContents* contents, COleDataObject* data,
                      int32_t dropEffect);

// The whole filing of dropped or pasted documents: records are the document records data carries
// (combinations among them), data their shell files. Files and information go to destination; one
// change broadcast through notifier covers it all. A failed file operation posts WM_FOLDERSIGNAL to
// the notifier's window, so that it rescans, and gives false. Store failures raise.
BOOL MfPasteFiles(IDispatch* destination, IQRVKSFFolderContents* contents, MCObCollection* records,
                  COleDataObject* data, QRVKDINotify* notifier, int32_t dropEffect);

// Matches records with the items of contents after a file operation of that kind and transfers their
// information: copy and move into the folder destSpace (destRecords: that folder's records, kept in
// line), delete (destSpace unused) drops the information of the files that are gone. Broadcasts the
// changes through notifier and gives true; false (no broadcast) when a combination has no members.
BOOL MfApplyTransfer(int kind, WORD destSpace, MCObCollection* records, IQRVKSFFolderContents* contents,
                     MCObCollection* destRecords, QRVKDINotify* notifier);
