// The data transfer of the folder windows apart from their controls: what a paste or drop may do
// (the drop-effect table), keywords and comments pasted onto documents, shell files filed into a
// folder, renaming and deleting documents. The windows' commands and events call these.
//
// Where the care belongs: a rename and a delete must never leave a document's information behind or
// take it from a file that is still there; each writes the database under the folder's writer lock
// and changes the disk so that a failure in between leaves file and row matching.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>

class COleDataObject;
class IDispatch;
class IQRVKSFFolderContents;
class MCObCollection;
class QMimeData;
class QWidget;
class QRVKDINotify;
class QRVKDI_T_File;
class QRVKDI_T_FileVC;

// Key-state bits of a drag.
enum : int32_t
{
    QRVKMA_KEY_SHIFT = 0x4,
    QRVKMA_KEY_CONTROL = 0x8,
};

// Whether data may be pasted (or, fromDrop, dropped) into the managed folder (empty: the window has
// none), and with which effect (0 none, 1 copy, 2 move):
// - the system's keywords: a copy onto the document under a drop, or onto the selection of a paste;
// - the system's documents for paste special: a copy when exactly one is offered onto a selection;
// - shell files (the system's documents carry theirs): a move when every file lies on the folder's
//   file system, else a copy; refused when one is a folder or cannot be read.
BOOL MfIsPasteData(const QMimeData* data, int32_t& effect, bool fromDrop, bool forPasteSpecial,
                   bool hasSelection, const CString& folder);
// A drop's effect as the keys held change it: Shift moves, Control copies; Control wins.
int32_t MfApplyDropKeys(int32_t effect, int32_t keyState);

// Copy: clones of the documents with their information loaded, in the system's format, and the files
// of contents in the shell's, onto the clipboard. A progress window (owned by owner) counts them;
// when the user cancels it nothing reaches the clipboard and the result is false.
BOOL MfCopyDocuments(MCObCollection* records, IQRVKSFFolderContents* contents, QWidget* owner);

// Links keywords to each of the documents (combinations: their current members), one writer-locked
// transaction per document, each broadcast.
void MfAddKeywordsTo(MCObCollection* targets, MCObCollection* keywords, QRVKDINotify* notifier);
// Paste special, once the user has chosen: every target (combinations: their current members) takes
// the source's keywords (keywords) and its comment (tag), in one writer-locked transaction of the
// folder space, broadcast once.
void MfPasteSpecialOnto(MCObCollection* targets, QRVKDI_T_File& source, bool keywords, bool tag, WORD space,
                        QRVKDINotify* notifier);

// Files the shell files of data into the managed folder space (destination its folder object,
// contents made with it as owner): the folder model copies or moves them, and each gets its record,
// with its thumbnail made at once when makeThumbnails is set. One broadcast. False when refused or
// failed (what was filed keeps its records).
BOOL MfImportShellFiles(IDispatch* destination, IQRVKSFFolderContents* contents, COleDataObject* data,
                        int32_t effect, WORD space, bool makeThumbnails, QRVKDINotify* notifier);

// Renames the document of record to newName in its folder: the row first, then the file, which
// never replaces another; a failure of either puts both back and raises CFileException naming
// newName (a name taken, a name that is no plain file name, a failed move). A member of
// combination gets its new name in the combination's list too. Broadcast once.
void MfRenameDocument(QRVKDI_T_File& record, const CString& newName, QRVKDI_T_FileVC* combination,
                      QRVKDINotify* notifier);

// Deletes the files of contents (the folder model asks nothing more) and then drops the information
// of every document of records whose file is gone, also when the delete failed part-way. True when the
// folder model reports the whole delete done.
BOOL MfDeleteDocuments(IQRVKSFFolderContents* contents, MCObCollection* records, QRVKDINotify* notifier);

// Drops the information of the documents (combinations: each member) whose files have certainly gone
// (a file that merely cannot be read keeps it). One broadcast when any went.
void MfForgetGoneDocuments(MCObCollection* records, QRVKDINotify* notifier);
