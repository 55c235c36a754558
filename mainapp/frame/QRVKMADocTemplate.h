// A kind of MDI window: which document and which view a window of it is made of, and the menu the
// main frame shows while one is active. Windows are opened through it.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CChildFrame;
class QMdiArea;
class QRVKMADocument;
class QRVKMAView;
class QWidget;

class QRVKMADocTemplate : public QObject
{
    Q_OBJECT
public:
    using DocumentFactory = std::function<std::unique_ptr<QRVKMADocument>()>;
    using ViewFactory = std::function<QRVKMAView*(QRVKMADocument& document, QWidget* parent)>;

    // resourceId: the window kind's id, also the id of its menu.
    QRVKMADocTemplate(UINT resourceId, DocumentFactory makeDocument, ViewFactory makeView);
    ~QRVKMADocTemplate() override;

    UINT mfGetResourceId() const { return m_nResourceId; }
    // A new window on path in the MDI area: document, view and frame, the view's initial update
    // run, the frame shown and active. Null when the document refuses the path.
    CChildFrame* OpenDocumentFile(const CString& path, QMdiArea& area);
    // The open documents of this kind.
    std::vector<QRVKMADocument*> mfGetDocuments() const;

private:
    friend class QRVKMADocument;
    void RemoveDocument(QRVKMADocument* document);

    UINT m_nResourceId;
    DocumentFactory m_makeDocument;
    ViewFactory m_makeView;
};
