#include "mainapp/frame/QRVKMADocTemplate.h"

#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"

#include <algorithm>

#include <QMdiArea>
#include <QStyle>

namespace {

// A document's title as its window shows it: a title made to follow another (" - Search Result...")
// without its leading separator, which the frame's title puts in itself.
QString frameTitleOf(const CString& title)
{
    QString shown = title.ToQString();
    if (shown.startsWith(QStringLiteral(" - "))) {
        shown.remove(0, 3);
    }
    return shown;
}

// Where a new window stands when it is not maximised: two thirds of the area, each window below
// and to the right of the one before. A window that opens maximised (the first one does) goes back
// to this size when it is restored, not to a strip of its title bar.
QRect cascadedGeometry(const QMdiArea& area, const QWidget& frame)
{
    const QSize room = area.viewport()->size();
    const QSize least = frame.minimumSizeHint().expandedTo(QSize(240, 160));
    const QSize size = QSize(room.width() * 2 / 3, room.height() * 2 / 3).expandedTo(least);
    const int step = frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame) + 4;
    const int index = static_cast<int>(area.subWindowList().size());
    const int reach =
        std::max(1, std::min((room.width() - size.width()) / step, (room.height() - size.height()) / step));
    const int offset = (std::max(index, 0) % (reach + 1)) * step;
    return QRect(QPoint(offset, offset), size);
}

} // namespace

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
        // Before the area takes it: a window that the area maximises keeps this size to go back to.
        frame->setGeometry(cascadedGeometry(area, *frame));
        area.addSubWindow(frame);
        view->OnInitialUpdate();
    } catch (...) {
        frame->mfDestroyFrame();
        RemoveDocument(document);
        throw;
    }
    frame->setWindowTitle(frameTitleOf(document->GetTitle()));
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
