// The system's own drag-and-drop and clipboard format: a data kind and the carried objects, each with
// the folder its record belongs to. It crosses processes (another program's drop, the clipboard), so
// reading it is a trust boundary: everything is checked here before any object leaves this file.
//
// Stored form (MIME type "application/x-dossivar-items"), in the class library's archive format:
//   bytes 0-3   "QRDD"
//   WORD        version, 1
//   DWORD       data kind: 1 document records, 2 drawn figures, 3 keywords, 4 disk folders,
//               5 managed folders
//   count       number of items (the archive's count form)
//   per item    the folder of its record as an archive string (empty when it has none), then the
//               object as an archive object (new class + object, or known class + object)
// Nothing may follow the last item.
//
// Reading creates only the classes registered for the kind (QRVKDDClassBinding), refuses null
// objects and back references (every item is an object of its own), and binds each record to its
// folder in this process, so that ids only valid in the sending process never reach a caller.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The data kinds.
enum : int32_t
{
    QRVKDD_KIND_RECORDS = 1,
    QRVKDD_KIND_FIGURES = 2,
    QRVKDD_KIND_KEYWORDS = 3,
    QRVKDD_KIND_FOLDERS = 4,
    QRVKDD_KIND_MANAGEDFOLDERS = 5,
};

constexpr uint16_t kQRVKDDFormatVersion = 1;

// How the objects of one class travel: the kinds it may be carried in, and for records how their
// folder is named and found again. A class without folderOf carries no folder; one without bind
// needs none to be used.
struct QRVKDDClassBinding
{
    const CRuntimeClass* cls = nullptr;
    std::vector<int32_t> kinds;
    // The folder of the record's directory space ("/" separated, ending in "/"); empty when none.
    std::function<CString(const CObject&)> folderOf;
    // The file the object stands for, for the shell's file lists; empty when none.
    std::function<CString(const CObject&)> fileOf;
    // Attaches a record read from the data to this process's directory space of the folder; false
    // when the folder cannot be resolved here (the whole data is then refused).
    std::function<bool(CObject&, const CString& folder)> bind;
    // The classes an object of this class carries inside its own stored form (a record's cached
    // records, say); they may be read there, never as items of their own.
    std::vector<const CRuntimeClass*> innerClasses;
};

// Registers (or replaces) how objects of a class travel; the library registers the figures and the
// folder texts itself, the document store its records.
void MfRegisterDragClass(QRVKDDClassBinding binding);
// The binding of exactly that class; none when none is registered.
std::optional<QRVKDDClassBinding> MfFindDragClass(const CRuntimeClass* cls);

// The data of kind with the objects (not taken over). Raises CArchiveException when an object's
// class is not registered for the kind.
QByteArray MfWriteDragData(int32_t kind, const std::vector<const CObject*>& objects);

// The kind of data, or 0 when it does not start with a valid header.
int32_t MfPeekDragKind(const QByteArray& data);

// The objects of data, new and owned by the caller, bound to their folders. Raises
// CArchiveException for damaged or foreign data and MCException_UserError naming the folder when a
// record's folder cannot be resolved; nothing is returned then.
std::vector<std::unique_ptr<CObject>> MfReadDragData(const QByteArray& data, int32_t* kind = nullptr);
