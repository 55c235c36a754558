// The base of the panes in the main frame's sizing bars (folder tree, managed folders, launcher,
// keywords): a plain widget, not a dialog, that receives the change notifications its pane overrides.
// Enter and Esc never end or hide a pane; Del reaches the focused control through the frame's
// command routing (the pane is asked first while it has the focus).
#pragma once

#include "store/QRVKDINotify.h"

#include <QWidget>

class QRVKMABarDlgBase : public QWidget, public QRVKDINotify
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
