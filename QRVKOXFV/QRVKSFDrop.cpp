/*
 * Carries out a drop of files by turning it into one QRVKSFFileOperation. MfDropOnFolder reads the
 * paths from the data, picks an effect from the keys or the file systems, fits it to the allowed
 * effects and runs the operation to its end before it returns. The effect variable is read first
 * and written last, so it serves as both input and result.
 */
#include "QRVKOXFV/QRVKSFDrop.h"

#include "QRVKOXFV/QRVKSFFileOperation.h"

#include "platform/com/IDataObject.h"
#include "platform/win/ShellFileDrop.h"

#include <QMimeData>

#include <sys/stat.h>

namespace {

bool allOnDevice(const std::vector<CString>& paths, dev_t device)
{
    for (const CString& path : paths) {
        struct stat st
        {
        };
        // lstat looks at a link itself, not at what it points to. One path that cannot be examined
        // is enough for false, which makes a drop without keys a copy.
        if (::lstat(path.GetString(), &st) != 0 || st.st_dev != device) {
            return false;
        }
    }
    return true;
}

} // namespace

bool MfIsDropTarget(const QRVKSFLocation& place)
{
    return place.kind == QRVKSFLocation::Kind::FileSystem &&
           (QRVKSFNamespace::MfGetAttributes(place, SFATTR_DROPTARGET) & SFATTR_DROPTARGET) != 0;
}

void MfDropOnFolder(const QRVKSFLocation& folder, IUnknown* data, int32_t keyState, int32_t* pdwEffect,
                    OLE_HANDLE window)
{
    // Without an effect variable only copy and move are allowed, so a link asked for by the keys
    // becomes a copy.
    const auto allowed = static_cast<DWORD>(pdwEffect ? *pdwEffect : DROPEFFECT_COPY | DROPEFFECT_MOVE);
    auto setEffect = [pdwEffect](DWORD effect) {
        if (pdwEffect) {
            *pdwEffect = static_cast<int32_t>(effect);
        }
    };
    auto* object = dynamic_cast<IDataObject*>(data);
    const QMimeData* mime = object ? object->GetMimeData() : nullptr;
    const std::vector<CString> paths = mime ? MfGetFileDropPaths(*mime) : std::vector<CString>();
    if (paths.empty()) {
        setEffect(DROPEFFECT_NONE);
        return;
    }
    DWORD wanted = 0;
    if ((keyState & MK_ALT) || ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))) {
        wanted = DROPEFFECT_LINK;
    } else if (keyState & MK_CONTROL) {
        wanted = DROPEFFECT_COPY;
    } else if (keyState & MK_SHIFT) {
        wanted = DROPEFFECT_MOVE;
    } else {
        struct stat st
        {
        };
        const bool sameDevice = ::stat(folder.path.GetString(), &st) == 0 && allOnDevice(paths, st.st_dev);
        wanted = sameDevice ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }
    if (!(allowed & wanted)) {
        // An effect that is not allowed gives way to the first allowed one in this order: Shift
        // with only copy allowed copies.
        wanted = (allowed & DROPEFFECT_COPY)   ? DROPEFFECT_COPY
                 : (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE
                 : (allowed & DROPEFFECT_LINK) ? DROPEFFECT_LINK
                                               : DROPEFFECT_NONE;
    }
    if (wanted == DROPEFFECT_NONE) {
        setEffect(DROPEFFECT_NONE);
        return;
    }
    const auto kind = wanted == DROPEFFECT_LINK   ? QRVKSFFileOperation::Kind::Link
                      : wanted == DROPEFFECT_MOVE ? QRVKSFFileOperation::Kind::Move
                                                  : QRVKSFFileOperation::Kind::Copy;
    QRVKSFFileOperation operation(kind, paths, folder.path, 0, window);
    const QRVKSFFileOperation::Outcome outcome = operation.mfRun();
    setEffect(outcome.aborted ? DROPEFFECT_NONE : wanted);
}
