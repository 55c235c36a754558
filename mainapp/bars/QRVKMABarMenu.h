// The context menus of the bars: the commands of a pop-up, each enabled as its update handler says,
// run through the frame's router as a menu pick would.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QPoint>

#include <initializer_list>

class CMainFrame;

// ids: command ids, 0 a separator; defaultId (0: none) is shown as the default item.
void MfTrackBarMenu(CMainFrame& frame, std::initializer_list<UINT> ids, UINT defaultId, QPoint screen);
