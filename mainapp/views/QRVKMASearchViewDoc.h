// The document of a search-result window: the records a search found, in any number of managed
// folders, handed over in memory when the window opens. The view takes them at its initial
// update; the document reads and writes no file.
#pragma once

#include "mainapp/frame/QRVKMADocument.h"

#include <memory>

class MCObCollection;

class QRVKMASearchViewDoc : public QRVKMADocument
{
    Q_OBJECT
public:
    QRVKMASearchViewDoc();
    ~QRVKMASearchViewDoc() override;

    // The records the window shows (none: it opens empty).
    void mfSetResults(std::unique_ptr<MCObCollection> results);
    // Gives the records up to the view; null once taken.
    std::unique_ptr<MCObCollection> mfTakeResults();

    BOOL OnOpenDocument(const CString& path) override { return 1; }
    // While a view's thumbnail thread still runs, that frame's close is put off by a second and the
    // document stays.
    void OnCloseDocument() override;

private:
    std::unique_ptr<MCObCollection> m_pResults;
};
