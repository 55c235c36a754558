// Small helpers of the picture view over its figure collections.
#pragma once

#include "platform/mfc/CRect.h"

#include <cstdint>
#include <vector>

class MCObCollection;
class QRVKIDDrawfigure;

// The figures of the collection in drawing order (first at the bottom); other objects are left out.
std::vector<QRVKIDDrawfigure*> MfFiguresOf(MCObCollection* figures);
int32_t MfCountSelected(MCObCollection* figures);
// Moves the figure's rectangle, start and end point by offset.
void MfMoveFigure(QRVKIDDrawfigure& figure, CSize offset);

// The rectangle, start and end point of a figure, to put it back exactly after drawing it moved.
class MfFigurePlace
{
public:
    explicit MfFigurePlace(QRVKIDDrawfigure& figure);
    void mfPutBack(QRVKIDDrawfigure& figure) const;

private:
    CRect m_rect;
    CPoint m_start;
    CPoint m_end;
};
