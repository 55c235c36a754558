// The view's recognition operations. Until each is built, it changes nothing and says so by its
// answer.
#include "mainapp/views/QRVKMAThumbnailView.h"

BOOL QRVKMAThumbnailView::mfIsRecognizableFile(QRVKDI_T_File*)
{
    return 0;
}

void QRVKMAThumbnailView::mfGetImageDataFiles(MCObCollection&, MCObCollection&)
{
}
