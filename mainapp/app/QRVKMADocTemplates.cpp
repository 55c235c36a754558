// The two kinds of MDI window of the program. The folder window's view is made here, in one place:
// the plain folder view until the folder view proper replaces it.
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/app/CQRVKMADoc.h"
#include "mainapp/app/QRVKMAPlainFolderView.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"

void MfRegisterDocTemplates(CQRVKMAApp& app)
{
    app.mfAddDocTemplate(std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_FOLDERDOC, [] { return std::make_unique<CQRVKMADoc>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return new QRVKMAPlainFolderView(&document, parent);
        }));
    // Search-result windows: their document and view come with the search.
    app.mfAddDocTemplate(std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_SEARCHDOC, [] { return std::make_unique<QRVKMADocument>(); },
        [](QRVKMADocument& document, QWidget* parent) { return new QRVKMAView(&document, parent); }));
}
