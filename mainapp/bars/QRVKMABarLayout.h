// The one layout of the bars' panes: a group box drawn just past the top edge and the pane's control
// inside it.
#pragma once

#include <QSize>
#include <QWidget>

inline void MfLayoutBarPane(QWidget* group, QWidget* control, const QSize& size)
{
    const int cx = size.width();
    const int cy = size.height();
    group->setGeometry(0, -8, cx, cy + 8);
    control->setGeometry(1, 2, cx - 4, cy - 4);
}
