/*
 * Collects objects and pictures, turns them into MIME data and runs the drag that carries it.
 * Objects gather through mfAdd, and mfCacheData then serialises those held at that moment, so an
 * object added later is not offered until it is called again. Both mfCacheData and CacheImage feed
 * m_files, which offerFiles hands to the shell's lists. The drag owner, the start point, the
 * delete flag and the running detector are static or global, so the whole process shares them and
 * handles one drag at a time.
 */
#include "addons/dragdrop/QRVKDDDataSource.h"

#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDragDetector.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "addons/dragdrop/QRVKDDTempFiles.h"
#include "platform/win/ShellFileDrop.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>

QPointer<QWidget> QRVKDDDataSource::mm_NowDragOwner;
CPoint QRVKDDDataSource::mm_DragStartPoint(-1, -1);

namespace {

std::atomic<int32_t> g_deleteFlag{0};
// Clears itself when the detector is deleted, so a finished watch leaves no dangling pointer here.
QPointer<QRVKDDDragDetector> g_detector;

// Relies on Qt's action values being the effect bits (copy 1, move 2, link 4): 3 gives copy and
// move, and other bits are dropped.
Qt::DropActions actionsOf(int32_t effects)
{
    Qt::DropActions actions;
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
        if (effects & action) {
            actions |= action;
        }
    }
    return actions;
}

} // namespace

IMPLEMENT_DYNAMIC(QRVKDDDataSource, COleDataSource)

QRVKDDDataSource::QRVKDDDataSource(int32_t purpose) : m_purpose(purpose)
{
}

QRVKDDDataSource::~QRVKDDDataSource() = default;

void QRVKDDDataSource::mfAdd(CObject* object)
{
    if (!m_objects) {
        m_objects = std::make_unique<MCObCollection>();
    }
    m_objects->mfAdd(object);
}

void QRVKDDDataSource::mfCacheData(int32_t kind)
{
    std::vector<const CObject*> objects;
    std::vector<CString> files;
    for (int32_t i = 0; m_objects && i < m_objects->mfGetEntry(); ++i) {
        const CObject* object = (*m_objects)[i];
        objects.push_back(object);
        const std::optional<QRVKDDClassBinding> binding = MfFindDragClass(object->GetRuntimeClass());
        if (binding && binding->fileOf) {
            const CString file = binding->fileOf(*object);
            if (!file.IsEmpty()) {
                files.push_back(file);
            }
        }
    }
    // Serialising comes before m_files is replaced, so an exception leaves the file list as it
    // was. The replacement also drops a picture file added before, so CacheImage has to follow
    // this call if both are to be listed.
    GetMimeData().setData(MfGetFormat(), MfWriteDragData(kind, objects));
    m_files = std::move(files);
    offerFiles();
}

void QRVKDDDataSource::CacheImage(const QImage& image)
{
    GetMimeData().setImageData(image);
    const CString file = MfWriteDragTempImage(image);
    if (!file.IsEmpty()) {
        m_files.push_back(file);
        offerFiles();
    }
}

void QRVKDDDataSource::offerFiles()
{
    if (!m_files.empty()) {
        // A drag says nothing of copy or cut: the effect the user drops with decides, and a mark
        // here would turn a move into a copy at targets that honour the mark.
        MfSetFileDropData(GetMimeData(), m_files, m_purpose == 1 ? DROPEFFECT_NONE : DROPEFFECT_COPY);
    }
}

QMimeData* QRVKDDDataSource::mfCreateMimeData() const
{
    return CloneMimeData().release();
}

int32_t QRVKDDDataSource::mfDoDragDrop(QWidget* window, int32_t allowedEffects, const CRect*)
{
    // QDrag takes the data and deletes itself when the drag ends.
    auto* drag = new QDrag(window);
    drag->setMimeData(mfCreateMimeData());
    mm_NowDragOwner = window;
    g_deleteFlag = 0;
    const Qt::DropActions allowed = actionsOf(allowedEffects);
    // Move is preferred only when copy is not allowed: 2 gives move, 3 gives copy.
    const Qt::DropAction preferred =
        allowed & Qt::MoveAction && !(allowed & Qt::CopyAction) ? Qt::MoveAction : Qt::CopyAction;
    const Qt::DropAction done = drag->exec(allowed, preferred);
    mm_NowDragOwner = nullptr;
    // The mask keeps the result within the caller's effects; Qt's TargetMoveAction (0x8002) with 3
    // allowed comes back as 2.
    return done == Qt::IgnoreAction ? 0 : static_cast<int32_t>(done) & allowedEffects;
}

QString QRVKDDDataSource::MfGetFormat()
{
    return QStringLiteral("application/x-dossivar-items");
}

void QRVKDDDataSource::MfIsBeginDragDrop(QWidget* window, CPoint point, std::function<void(bool)> done)
{
    // The old watch answers false inside this call, before the new start point is recorded.
    if (g_detector) {
        g_detector->mfCancel();
    }
    mm_DragStartPoint = point;
    g_detector = new QRVKDDDragDetector(window, point, std::move(done));
}

void QRVKDDDataSource::MfSetDeleteFlag(int32_t value)
{
    g_deleteFlag = value;
}

int32_t QRVKDDDataSource::MfGetDeleteFlag()
{
    return g_deleteFlag;
}

void QRVKDDDataSource::MfDeleteFile_AppExit()
{
    MfDeleteDragTempFiles();
}
