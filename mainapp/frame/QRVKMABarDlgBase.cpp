#include "mainapp/frame/QRVKMABarDlgBase.h"

#include <QKeyEvent>

QRVKMABarDlgBase::QRVKMABarDlgBase(int templateId, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId)
{
    setObjectName(QString::number(templateId));
    setFocusPolicy(Qt::StrongFocus);
}

void QRVKMABarDlgBase::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Cancel:
        // What a control of the pane left of these keys ends here: a window around the pane (a
        // dialog the bar floats in) would take them as its own OK or Cancel.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
