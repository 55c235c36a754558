/*
 * Holds the found records between the opener and the view, and leaves closing to the base unless
 * mfPostponeCloseWhileBusy has put it off.
 */
#include "mainapp/views/QRVKMASearchViewDoc.h"

#include "COMDLL/mc/MCObCollection.h"

QRVKMASearchViewDoc::QRVKMASearchViewDoc() = default;
QRVKMASearchViewDoc::~QRVKMASearchViewDoc() = default;

void QRVKMASearchViewDoc::mfSetResults(std::unique_ptr<MCObCollection> results)
{
    m_pResults = std::move(results);
}

std::unique_ptr<MCObCollection> QRVKMASearchViewDoc::mfTakeResults()
{
    return std::move(m_pResults);
}

void QRVKMASearchViewDoc::OnCloseDocument()
{
    if (!mfPostponeCloseWhileBusy()) {
        QRVKMADocument::OnCloseDocument();
    }
}
