#include "mainapp/frame/QRVKMAResizeFrameBar.h"

#include <QCloseEvent>
#include <QTimer>

void QRVKMAResizeFrameBar::mfSetHostedDialog(QWidget* pane)
{
    m_pPane = pane;
    setWidget(pane);
    setFocusProxy(pane);
}

void QRVKMAResizeFrameBar::closeEvent(QCloseEvent* event)
{
    // The bar stays; what goes is decided by the command, after the close button's click has ended.
    event->ignore();
    if (m_nCloseCommand != 0 && m_sink) {
        QTimer::singleShot(0, this, [this] {
            if (m_sink) {
                m_sink(m_nCloseCommand);
            }
        });
    }
}

void QRVKMAResizeFrameBar::focusInEvent(QFocusEvent* event)
{
    QRVKMAResizeBar::focusInEvent(event);
    if (m_pPane) {
        m_pPane->setFocus();
    }
}
