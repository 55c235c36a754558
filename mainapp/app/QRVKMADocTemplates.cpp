// The two kinds of MDI window of the program.
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/app/CQRVKMADoc.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "mainapp/views/QRVKMAThumbnailView.h"

void MfRegisterDocTemplates(CQRVKMAApp& app)
{
    app.mfAddDocTemplate(std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_FOLDERDOC, [] { return std::make_unique<CQRVKMADoc>(); },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return QRVKMAThumbnailView::MfCreate(&document, parent);
        }));
    // Search-result windows open in the main frame's area, over the records every search hands over.
    app.mfAddDocTemplate(MfCreateSearchDocTemplate([&app]() -> QMdiArea* {
        return app.mfGetMainFrame() ? app.mfGetMainFrame()->mfGetMdiArea() : nullptr;
    }));
}
