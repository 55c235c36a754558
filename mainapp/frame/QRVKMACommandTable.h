// The main program's commands as its menus, tool bars and accelerator table show them: one entry
// per command id with its menu text, its tool tip and fly-by help, and its tool-bar picture.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QKeySequence>

#include <span>
#include <vector>

struct QRVKMACommandInfo
{
    UINT id;
    const char* text; // the menu text with its "&" mnemonic
    const char* tip;  // tool tip and status-bar help
    const char* icon; // the freedesktop icon name of its tool button (null: none)
    bool checkable;   // its update handlers set a check mark
};

// Every command of the program, each id once.
std::span<const QRVKMACommandInfo> MfGetCommandTable();
// The entry of id, null when it has none.
const QRVKMACommandInfo* MfFindCommandInfo(UINT id);

// Tool bars 105 and 106: command ids, 0 = separator.
std::span<const UINT> MfGetToolBar105();
std::span<const UINT> MfGetToolBar106();

// The context menu of a folder window's items: command ids, 0 = separator.
std::span<const UINT> MfGetThumbnailContextMenu();

// Accelerator table 105.
struct QRVKMAAccelerator
{
    QKeySequence keys;
    UINT id;
};
const std::vector<QRVKMAAccelerator>& MfGetAcceleratorTable105();

// A menu of the menu bar: pop-ups of items; an item is a command, a separator (id 0, no text) or a
// pop-up of its own (id 0 with text and items).
struct QRVKMAMenuItem
{
    UINT id;
    const char* popupText;
    std::vector<QRVKMAMenuItem> items;
};
// Menu 105 (no window open), 106 (a folder window active) and 115 (a search-result window active).
const std::vector<QRVKMAMenuItem>& MfGetMenu(UINT menuId);
