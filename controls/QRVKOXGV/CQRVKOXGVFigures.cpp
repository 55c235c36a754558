/*
 * Picks the drawn figures out of a mixed collection as plain pointers that stay owned by the
 * collection, counts the selected ones, and shifts or restores a figure's geometry. The list is a
 * copy, so a caller may remove figures from the collection while walking it. A null collection
 * gives an empty list and a count of zero.
 */
#include "controls/QRVKOXGV/CQRVKOXGVFigures.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "figures/QRVKIDDrawfigure.h"

std::vector<QRVKIDDrawfigure*> MfFiguresOf(MCObCollection* figures)
{
    std::vector<QRVKIDDrawfigure*> found;
    if (figures == nullptr) {
        return found;
    }
    MCObIterator it(figures);
    for (it.mfTop(); !it.mfIsOver(); it.mfNext()) {
        if (CObject* object = it.mfGetObject(); object && object->IsKindOf(RUNTIME_CLASS(QRVKIDDrawfigure))) {
            found.push_back(static_cast<QRVKIDDrawfigure*>(object));
        }
    }
    return found;
}

int32_t MfCountSelected(MCObCollection* figures)
{
    int32_t count = 0;
    for (QRVKIDDrawfigure* figure : MfFiguresOf(figures)) {
        if (figure->mfGetSelectcon()) {
            ++count;
        }
    }
    return count;
}

void MfMoveFigure(QRVKIDDrawfigure& figure, CSize offset)
{
    // All three values are read before a setter runs, so the offset is added once to the old
    // geometry.
    const CPoint start = figure.mfGetStartPoint();
    const CPoint end = figure.mfGetEndPoint();
    // A line's rectangle follows its points; a rectangle's is its own.
    CRect rect = figure.mfGetRect();
    rect.OffsetRect(offset.cx, offset.cy);
    figure.mfSetStartPoint(CPoint(start.x + offset.cx, start.y + offset.cy));
    figure.mfSetEndPoint(CPoint(end.x + offset.cx, end.y + offset.cy));
    figure.mfSetRect(rect);
}

MfFigurePlace::MfFigurePlace(QRVKIDDrawfigure& figure)
    : m_rect(figure.mfGetRect()), m_start(figure.mfGetStartPoint()), m_end(figure.mfGetEndPoint())
{
}

// Sets the rectangle last, as MfMoveFigure does.
void MfFigurePlace::mfPutBack(QRVKIDDrawfigure& figure) const
{
    figure.mfSetStartPoint(m_start);
    figure.mfSetEndPoint(m_end);
    figure.mfSetRect(m_rect);
}
