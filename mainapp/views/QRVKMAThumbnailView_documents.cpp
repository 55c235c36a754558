// The view's document operations (rotation, stacking, recognition). Until each is built, it changes
// nothing and says so by its answer.
#include "mainapp/views/QRVKMAThumbnailView.h"

BOOL QRVKMAThumbnailView::mfRotateFile(QRVKDI_T_File*, int32_t)
{
    return 0;
}

BOOL QRVKMAThumbnailView::mfIsRecognizableFile(QRVKDI_T_File*)
{
    return 0;
}

void QRVKMAThumbnailView::mfGetImageDataFiles(MCObCollection&, MCObCollection&)
{
}

BOOL QRVKMAThumbnailView::mfStackFile(QRVKDI_T_File*, QRVKDI_T_File*)
{
    return 0;
}
