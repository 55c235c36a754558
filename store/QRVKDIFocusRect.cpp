/*
 * Inverts the pixels under a dotted outline, so drawing the same rectangle again restores them.
 */
#include "store/QRVKDIFocusRect.h"

#include "platform/mfc/CDC.h"

#include <QPainter>

void MfDrawFocusRect(CDC* dc, const CRect& rect)
{
    if (rect.IsRectEmpty()) {
        return;
    }
    QPainter* painter = dc->GetPainter();
    painter->save();
    painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::black);
    pen.setWidth(0);
    pen.setDashPattern({1, 1});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The outline covers one pixel more than the width given: 10 wide passes 9.
    painter->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    painter->restore();
}
