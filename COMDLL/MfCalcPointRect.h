// The cascade of paste positions inside a rectangle: each position steps 6 pixels right and down;
// a step out of the rectangle starts the next diagonal 6 pixels above the previous one's start,
// and when that is out too, the cascade starts again. A position (x, y) is stored as the id
// (y << 16) | x of an MCIdObject, both taken as unsigned 16-bit values.
#pragma once

#include "platform/mfc/CRect.h"

#include <cstdint>

class MCObCollection;

// Appends count positions from start to collection (nothing for a count below 1). A start in the
// 6 x 6 square at the top-right corner first moves 18 pixels left and 18 down.
void MfCalcPointRect(const CRect& rect, CPoint start, int32_t count, MCObCollection* collection);
// The id of a position.
double MfPointToCascadeId(CPoint point);
