// The two kinds of MDI window of the program.
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/app/CQRVKMADoc.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/views/QRVKMAThumbnailView.h"

void MfRegisterDocTemplates(CQRVKMAApp& app)
{
    app.mfAddDocTemplate(std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_FOLDERDOC, [] { return std::make_unique<CQRVKMADoc>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return QRVKMAThumbnailView::MfCreate(&document, parent);
        }));
    // Search-result windows: their document and view come with the search.
    app.mfAddDocTemplate(std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_SEARCHDOC, [] { return std::make_unique<QRVKMADocument>(); },
        [](QRVKMADocument& document, QWidget* parent) { return new QRVKMAView(&document, parent); }));
}
