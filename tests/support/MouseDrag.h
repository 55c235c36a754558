// A drag with the left mouse button as the window system delivers it to one widget: a press, one
// move with the button held, and a release, each sent straight to the widget (also offscreen).
#pragma once

#include <QPointF>

class QWidget;

// Points are in the widget's coordinates.
void MfDragMouse(QWidget* widget, QPointF from, QPointF to);
