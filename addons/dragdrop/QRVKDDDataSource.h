// The source side of a drag or a clipboard copy of the system's objects: the objects it holds, the
// data it offers (the system's own format, the shell's file lists, a picture) and the drag itself.
// It is the class library's data source, so a host can hand it to a folder tree or a folder
// collection, which add the folders' file lists beside the objects; the clipboard and the drag then
// take both.
//
// What a source offers, as MIME data:
//   application/x-dossivar-items     the objects with their data kind (QRVKDDFormat.h)
//   text/uri-list                    the files the objects stand for
//   x-special/gnome-copied-files     "copy" and the same files, for GNOME file managers
//   application/x-kde-cutselection   "0" (a copy), for KDE file managers
//   image data                       a picture given with CacheImage, also as a temporary PNG file
#pragma once

#include "platform/mfc/COleDataSource.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CObject;
class MCObCollection;
class QMimeData;
class QWidget;

class QRVKDDDataSource : public COleDataSource
{
    DECLARE_DYNAMIC(QRVKDDDataSource)
public:
    // purpose: 1 for a drag, 0 for the clipboard.
    explicit QRVKDDDataSource(int32_t purpose);
    ~QRVKDDDataSource() override;
    QRVKDDDataSource(const QRVKDDDataSource&) = delete;
    QRVKDDDataSource& operator=(const QRVKDDDataSource&) = delete;

    // Takes ownership of the object.
    virtual void mfAdd(CObject* object);
    // Offers the objects held now under the system's format with the data kind, and the files they
    // stand for in the shell's lists (replacing the lists offered before). Raises CArchiveException
    // when an object's class does not travel in that kind.
    virtual void mfCacheData(int32_t kind);
    // Offers a picture (what the class library cached as a device-independent bitmap).
    void CacheImage(const QImage& image);

    // Runs the drag from window with the allowed effects (1 copy, 2 move, 4 link, or'ed); the effect
    // the target performed, 0 when none. While it runs, mm_NowDragOwner is window. The drag carries
    // every format the source offers, also those others added (SetClipboard of the base likewise).
    int32_t mfDoDragDrop(QWidget* window, int32_t allowedEffects, const CRect* startRect = nullptr);
    // A new copy of what the source offers, owned by the caller.
    QMimeData* mfCreateMimeData() const;

    int32_t mfGetPurpose() const { return m_purpose; }
    // The objects held, none before the first mfAdd.
    MCObCollection* mfGetObjects() const { return m_objects.get(); }

    // The MIME type of the system's format.
    static QString MfGetFormat();
    // Watches the mouse pressed at point (client coordinates of window) without blocking: done(true)
    // once it moves beyond the drag distance with the button held (that move is not delivered),
    // done(false) when a button is released first (the release still reaches the window), the
    // window loses the focus or another watch begins. Nothing is called when the window goes.
    // Records point as mm_DragStartPoint.
    static void MfIsBeginDragDrop(QWidget* window, CPoint point, std::function<void(bool)> done);
    // How the drop target took the drop (the effect, or 1 when it moved the objects itself); reset
    // to 0 when a drag starts.
    static void MfSetDeleteFlag(int32_t value);
    static int32_t MfGetDeleteFlag();
    // Deletes every temporary file that data sources of this process made; called once at exit.
    static void MfDeleteFile_AppExit();

    // The window that began the current drag; none outside a drag.
    static QPointer<QWidget> mm_NowDragOwner;
    // The point where the watched press began, in the client coordinates of its window.
    static CPoint mm_DragStartPoint;

private:
    // Offers the files of the objects and of the picture in the shell's lists.
    void offerFiles();

    int32_t m_purpose;
    std::unique_ptr<MCObCollection> m_objects;
    std::vector<CString> m_files;
};
