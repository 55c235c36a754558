#include "figures/QRVKIDDrawImage.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"

#include <QRegion>

IMPLEMENT_SERIAL(QRVKIDDrawImage, QRVKIDDrawRect, 1)

QRVKIDDrawImage::QRVKIDDrawImage(int kind) : QRVKIDDrawRect(kind)
{
}

QRVKIDDrawImage::~QRVKIDDrawImage() = default;

void QRVKIDDrawImage::Serialize(CArchive& ar)
{
    QRVKIDDrawRect::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_fileName;
        return;
    }
    CString name;
    ar >> name;
    mfSetFileName(name);
}

void QRVKIDDrawImage::mfSetFileName(const char* fileName)
{
    m_fileName = CString(fileName);
}

int QRVKIDDrawImage::mfDecompressImageFigure()
{
    if (m_decodedColor != m_lineColor) {
        m_decodedColor = m_lineColor;
    }
    return 1;
}

CRect QRVKIDDrawImage::mfCalcImageRect(CRect r)
{
    return r;
}

int QRVKIDDrawImage::mfResizeImageFigure(short, short)
{
    return 0;
}

void QRVKIDDrawImage::mfSetInitialRect(CPoint, CPoint)
{
    mfDecompressImageFigure();
}

void QRVKIDDrawImage::mfDraw(CDC*, QWidget*, double, CPoint)
{
    mfDecompressImageFigure();
}

void QRVKIDDrawImage::drawOutline(CDC* dc, double zoom, CPoint shift)
{
    CRect n = m_rect;
    n.NormalizeRect();
    CRect r = mfScaleMultiple(n, zoom);
    r.OffsetRect(shift.x, shift.y);
    if (!mfCheck()) {
        return;
    }
    const CPen pen = dc->SelectPen(CPen(PS_SOLID, m_lineWidth, m_lineColor));
    const CBrush brush = dc->SelectBrush(CBrush::Null());
    dc->Rectangle(r);
    CRect box = mfCalcImageRect(r);
    if (box.Width() == r.Width()) {
        box.DeflateRect(1, 0);
    }
    if (box.Height() == r.Height()) {
        box.DeflateRect(0, 1);
    }
    dc->SelectBrush(CBrush::Solid(m_fillColor));
    dc->Rectangle(box);
    dc->SelectBrush(brush);
    dc->SelectPen(pen);
}

void QRVKIDDrawImage::mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    drawOutline(dc, zoom, origin - MfGetScrollPosition(window));
}

void QRVKIDDrawImage::mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to)
{
    drawOutline(dc, zoom, to - from);
}

void QRVKIDDrawImage::mfGetRgn(QRegion* region, double zoom)
{
    CRect r = mfScaleMultiple(m_rect, zoom);
    r.NormalizeRect();
    *region = QRegion(r.ToQRect());
}
