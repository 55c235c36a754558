// A line figure: start and end point, a pen style and a width in page pixels. Wide lines are drawn
// as parallel one-pixel lines, so a dash pattern keeps its size at every width.
#pragma once

#include "figures/QRVKIDDrawfigure.h"

class QRVKIDDrawLine : public QRVKIDDrawfigure
{
    DECLARE_SERIAL(QRVKIDDrawLine)
public:
    explicit QRVKIDDrawLine(int kind = 0) : QRVKIDDrawfigure(kind) {}

    void mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    void mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin) override;
    void mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to) override;
    // The stored rectangle becomes (start x, start y, end x, end y), not normalised.
    CRect& mfGetRect() override;
    // 0 when start and end point are equal.
    int mfCheck() override;
    int mfRectCheck() override { return 0; }
    // A band of ±3 pixels along the zoomed line, whatever its width; none when the points coincide.
    void mfGetRgn(QRegion* region, double zoom) override;
    // 159 on the start point, else 160 on the end point, else 161.
    int mfHitHandle(CPoint point, CPoint offset, double zoom) override;
    int mfIsText() override { return 0; }

    // Draws from p to q (window points) with the selected pen, line width × zoom pixels across.
    void mfDrawWideLine(CDC* dc, CPoint from, CPoint to, double zoom);

private:
    // Draws the line whose ends are start and end moved by shift, in the line's pen.
    void drawShifted(CDC* dc, double zoom, CPoint shift);
};
