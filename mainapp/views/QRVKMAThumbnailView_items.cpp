// The view's item commands, data transfer and their control events. Until each is built, it answers
// as a view that cannot do it: nothing is pasted, dropped, dragged, renamed or sorted.
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "COMDLL/mc/MCObCollection.h"

int QRVKMAThumbnailView::mfPasteSpecial(MCObCollection*, const QMimeData*, int32_t)
{
    return 0;
}

BOOL QRVKMAThumbnailView::mfIsPasteData(const QMimeData*, int32_t& effect, BOOL, BOOL)
{
    effect = 0;
    return 0;
}

BOOL QRVKMAThumbnailView::mfCollectSelection(MCObCollection& out, IQRVKSFFolderContents*, BOOL expand, BOOL,
                                             BOOL, BOOL, BOOL)
{
    return mfGetSelectedT_FileCollection(out, expand);
}

void QRVKMAThumbnailView::mfSortItems(int, BOOL)
{
}

void QRVKMAThumbnailView::mfExecuteShellVerb(const char*)
{
}

BOOL QRVKMAThumbnailView::mfImportFiles(MCObCollection*, const QMimeData*, int, int32_t& effect)
{
    effect = 0;
    return 0;
}

void QRVKMAThumbnailView::OnChangeSelected()
{
    mfUpdateStatusLine();
}

void QRVKMAThumbnailView::OnDrawItemPrint(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t id1, double id2, int32_t showImage)
{
    OnDrawItem(dc, left, top, right, bottom, id1, id2, showImage);
}

void QRVKMAThumbnailView::OnDrawItemIconPrint(CDC* dc, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t id1, double id2, int32_t showImage)
{
    OnDrawItemIcon(dc, left, top, right, bottom, id1, id2, showImage);
}

void QRVKMAThumbnailView::OnColumnClick(int32_t, const Variant&)
{
}

void QRVKMAThumbnailView::OnShowContextMenu(QRVKMAILVControlBase&, int32_t, int32_t)
{
}

void QRVKMAThumbnailView::OnDblClick(QRVKMAILVControlBase&)
{
}

void QRVKMAThumbnailView::OnBeginDrag(QRVKMAILVControlBase&, int32_t)
{
}

void QRVKMAThumbnailView::OnIsCopyData(QRVKMAILVControlBase&, VARIANT_BOOL&)
{
}

void QRVKMAThumbnailView::OnIsDeleteData(QRVKMAILVControlBase&, VARIANT_BOOL&)
{
}

void QRVKMAThumbnailView::OnIsPasteData(QRVKMAILVControlBase&, const QMimeData*, int32_t, int32_t&, int32_t,
                                        int32_t, VARIANT_BOOL&)
{
}

void QRVKMAThumbnailView::OnDrop(QRVKMAILVControlBase&, const QMimeData*, int32_t, int32_t, int32_t,
                                 VARIANT_BOOL&)
{
}

void QRVKMAThumbnailView::OnEndOfLabelEdit(QRVKMAILVControlBase&, int32_t, double, int32_t, const CString&,
                                           VARIANT_BOOL&)
{
}
