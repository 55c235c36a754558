#include "mainapp/frame/QRVKMADocTemplate.h"

#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"

#include <QMdiArea>

QRVKMADocTemplate::QRVKMADocTemplate(UINT resourceId, DocumentFactory makeDocument, ViewFactory makeView)
    : m_nResourceId(resourceId), m_makeDocument(std::move(makeDocument)), m_makeView(std::move(makeView))
{
}

QRVKMADocTemplate::~QRVKMADocTemplate() = default;

CChildFrame* QRVKMADocTemplate::OpenDocumentFile(const CString& path, QMdiArea& area)
{
    std::unique_ptr<QRVKMADocument> made = m_makeDocument();
    made->SetPathName(path);
    if (!made->OnOpenDocument(path)) {
        return nullptr;
    }
    QRVKMADocument* document = made.release();
    document->setParent(this);
    document->m_pDocTemplate = this;
    auto* frame = new CChildFrame;
    try {
        QRVKMAView* view = m_makeView(*document, frame);
        frame->SetView(view);
        area.addSubWindow(frame);
        view->OnInitialUpdate();
    } catch (...) {
        frame->mfDestroyFrame();
        RemoveDocument(document);
        throw;
    }
    frame->setWindowTitle(document->GetTitle().ToQString());
    frame->show();
    area.setActiveSubWindow(frame);
    if (QRVKMAView* view = frame->GetActiveView()) {
        view->setFocus(Qt::OtherFocusReason);
    }
    return frame;
}

std::vector<QRVKMADocument*> QRVKMADocTemplate::mfGetDocuments() const
{
    std::vector<QRVKMADocument*> documents;
    for (QObject* child : children()) {
        if (auto* document = qobject_cast<QRVKMADocument*>(child)) {
            documents.push_back(document);
        }
    }
    return documents;
}

void QRVKMADocTemplate::RemoveDocument(QRVKMADocument* document)
{
    document->m_pDocTemplate = nullptr;
    document->setParent(nullptr);
    document->deleteLater();
}
