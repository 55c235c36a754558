// The base of the panes in the main frame's sizing bars (folder tree, managed folders, launcher,
// keywords): a plain widget, not a dialog, that receives the change notifications and the commands its
// pane overrides (the frame asks the pane first while it has the focus, so Del, Copy and Paste act on
// the pane's own control). Enter and Esc never end or hide a pane.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "store/QRVKDINotify.h"

#include <QWidget>

class QRVKMABarDlgBase : public QWidget, public QRVKDINotify, public QRVKMACmdTarget
{
    Q_OBJECT
public:
    // templateId: the id the pane's layout was known by; it becomes the widget's object name.
    explicit QRVKMABarDlgBase(int templateId, QWidget* parent = nullptr);

    int mfGetTemplateId() const { return m_nTemplateId; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nTemplateId;
};
