/*
 * Registers a view with its document for as long as the view lives, and finds its frame by
 * climbing the parents.
 */
#include "mainapp/frame/QRVKMAView.h"

#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocument.h"

QRVKMAView::QRVKMAView(QRVKMADocument* document, QWidget* parent) : QWidget(parent), m_pDocument(document)
{
    setFocusPolicy(Qt::StrongFocus);
    if (document) {
        document->AddView(this);
    }
}

QRVKMAView::~QRVKMAView()
{
    // The QPointer is null when the document died first or was never given.
    if (m_pDocument) {
        m_pDocument->RemoveView(this);
    }
}

CChildFrame* QRVKMAView::GetParentFrame() const
{
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* frame = qobject_cast<CChildFrame*>(parent)) {
            return frame;
        }
    }
    return nullptr;
}
