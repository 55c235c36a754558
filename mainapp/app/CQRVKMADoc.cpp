/*
 * Opening succeeds without reading anything; closing proceeds only when mfPostponeCloseWhileBusy
 * returns false.
 */
#include "mainapp/app/CQRVKMADoc.h"

BOOL CQRVKMADoc::OnOpenDocument(const CString& path)
{
    return 1;
}

void CQRVKMADoc::OnCloseDocument()
{
    if (!mfPostponeCloseWhileBusy()) {
        QRVKMADocument::OnCloseDocument();
    }
}
