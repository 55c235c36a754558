// A rectangle figure: a frame in the pen style, or a box filled with the fill colour. It is also
// the base of the image figures, which share its rectangle, handles and hit area.
#pragma once

#include "figures/QRVKIDDrawfigure.h"

class QRVKIDDrawRect : public QRVKIDDrawfigure
{
    DECLARE_SERIAL(QRVKIDDrawRect)
public:
    explicit QRVKIDDrawRect(int kind = 0) : QRVKIDDrawfigure(kind) {}
    ~QRVKIDDrawRect() override = default;

    void mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    void mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    void mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to) override;
    // Normalises the stored rectangle in place; 1 when it is not empty.
    int mfCheck() override;
    // A filled figure is hit inside its rectangle; a frame within 3 pixels outside its edge and
    // line width + 3 pixels inside it.
    void mfGetRgn(QRegion* region, double zoom) override;
    int mfIsText() override { return 0; }

protected:
    // Draws the figure's rectangle, zoomed and moved by shift, with its pen and brush.
    void drawFrame(CDC* dc, CRect rect, double zoom, CPoint shift);
};
