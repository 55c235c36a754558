// The folder document: only the carrier of the managed folder's path for its view; it reads and
// writes no file. Its close waits, like its frames', until every view is idle.
#pragma once

#include "mainapp/frame/QRVKMADocument.h"

class CQRVKMADoc : public QRVKMADocument
{
    Q_OBJECT
public:
    BOOL OnOpenDocument(const CString& path) override;
    // When a view's frame is busy, that frame's close is put off by a second and the document stays.
    void OnCloseDocument() override;
};
