// The context menus of the bars and the folder windows: the commands of a pop-up, each enabled as
// its update handler says, run through the frame's router (a bar's) or the window's own handlers as
// a menu pick would.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QPoint>

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

class CMainFrame;
class QMenu;
class QWidget;

// ids: command ids, 0 a separator; defaultId (0: none) is shown as the default item.
void MfTrackBarMenu(CMainFrame& frame, std::initializer_list<UINT> ids, UINT defaultId, QPoint screen);

// The pop-up of ids (0 a separator) with the texts of the command table, each enabled as enabled
// answers; defaultId (0: none) is the default item. Every action's data is its command id.
std::unique_ptr<QMenu> MfMakeCommandMenu(QWidget* parent, std::span<const UINT> ids, UINT defaultId,
                                         const std::function<bool(UINT)>& enabled);
// Shows menu at screen and gives the id of the command chosen, 0 when none was.
UINT MfTrackCommandMenu(QMenu& menu, QPoint screen);
