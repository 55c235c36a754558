// The focus rectangle of the store's owner-drawn widgets: every other pixel of a one-pixel outline
// inverted, as the desktop draws it, so it shows on any colour.
#pragma once

#include "platform/mfc/CRect.h"

class CDC;

void MfDrawFocusRect(CDC* dc, const CRect& rect);
