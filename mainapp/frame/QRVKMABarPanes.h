// The panes of the main frame's sizing bars are built by the parts that own them (the folder trees,
// the launcher, the keywords); the program installs one factory per bar before it makes the frame.
// A bar without a factory, or whose factory gives none, holds an empty pane.
#pragma once

#include <functional>

class CMainFrame;
class QWidget;

// Makes the pane of one bar for frame; the bar takes it.
using QRVKMABarPaneFactory = std::function<QWidget*(CMainFrame& frame)>;
// bar: QRVKMAFrameBars::Bar. An empty factory takes the bar's off.
void MfSetBarPaneFactory(int bar, QRVKMABarPaneFactory factory);
QWidget* MfMakeBarPane(int bar, CMainFrame& frame);
