// A control's colour properties (OLE_COLOR): a COLORREF, or a system colour when the top bit is set.
#pragma once

#include "platform/mfc/MfcTypes.h"

// Stock colours that stand for system colours.
constexpr COLORREF QRVK_SYSCOLOR_WINDOW = 0x80000005;
constexpr COLORREF QRVK_SYSCOLOR_WINDOWTEXT = 0x80000008;
constexpr COLORREF QRVK_SYSCOLOR_BTNFACE = 0x8000000F;

// The colour to paint with: a system colour from the application's palette, any other as it is.
COLORREF MfTranslateColor(COLORREF color);
