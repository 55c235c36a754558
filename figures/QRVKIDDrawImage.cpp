/*
 * Draws an image file fitted into the figure's rectangle. Two caches serve this: the decoded
 * image, valid for one name and line colour, and an image list made from it, valid for one pixel
 * size. mfDraw decodes when needed, fits the box, applies zoom and scroll, and asks imageList for
 * pixels of exactly that size. The outline used while dragging or tracking draws two rectangles
 * and never decodes.
 */
#include "figures/QRVKIDDrawImage.h"

#include "imaging/QRVKIMImage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/ColorRef.h"

#include <QRegion>

IMPLEMENT_SERIAL(QRVKIDDrawImage, QRVKIDDrawRect, 1)

namespace {

// 64 megapixels: far more than a zoomed stamp on a screen, far less than a hostile rectangle.
constexpr int64_t kMaxImageBoxPixels = int64_t{1} << 26;

} // namespace

QRVKIDDrawImage::QRVKIDDrawImage(int kind) : QRVKIDDrawRect(kind)
{
}

QRVKIDDrawImage::~QRVKIDDrawImage() = default;

void QRVKIDDrawImage::Serialize(CArchive& ar)
{
    // The base fields come first in both directions. Loading goes through mfSetFileName so that an
    // image cached for the previous name is dropped.
    QRVKIDDrawRect::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_fileName;
        return;
    }
    CString name;
    ar >> name;
    mfSetFileName(name);
}

// Both go together because the image list is made from the decoded image.
void QRVKIDDrawImage::dropImage()
{
    m_image.reset();
    m_imageList.reset();
}

void QRVKIDDrawImage::mfSetFileName(const char* fileName)
{
    dropImage();
    m_fileName = CString(fileName);
}

int QRVKIDDrawImage::mfDecompressImageFigure()
{
    // The base class changes the colour without knowing of this cache, so the change is noticed
    // here, before the cached image is accepted.
    if (m_decodedColor != m_lineColor) {
        dropImage();
        m_decodedColor = m_lineColor;
    }
    if (m_image) {
        return 1;
    }
    // A failed decode leaves an empty image, which draws nothing until the name or colour changes.
    m_image = std::make_unique<QRVKIMImage>(nullptr, 0.0);
    m_image->mfDecompress(m_fileName.GetString(), 0);
    return 1;
}

CRect QRVKIDDrawImage::mfCalcImageRect(CRect r)
{
    if (!m_image || !m_image->mfIsLoaded()) {
        return r;
    }
    CSize size;
    int bits = 0;
    m_image->mfGetInfo(&size, &bits, 0);
    if (size.cx <= 0 || size.cy <= 0) {
        return r;
    }
    const int32_t rw = r.Width();
    const int32_t rh = r.Height();
    // The smaller scale decides the fit, and a negative inflation shrinks the other direction
    // evenly on both sides. A 100 × 100 image in a 200 × 100 box gives sx = 2 and sy = 1, so (200
    // − 100) × −0.5 = −50 moves each side in by 50.
    const double sx = static_cast<double>(rw) / size.cx;
    const double sy = static_cast<double>(rh) / size.cy;
    if (sx >= sy) {
        r.InflateRect(MfScaleValue((rw - size.cx * sy) * -0.5), 0);
    } else {
        r.InflateRect(0, MfScaleValue((rh - size.cy * sx) * -0.5));
    }
    return r;
}

int QRVKIDDrawImage::mfResizeImageFigure(short cx, short cy)
{
    if (!m_image) {
        return 0;
    }
    // The list still holds pixels of the old size. The resize itself lasts until a new name or
    // colour makes the file decode again.
    m_imageList.reset();
    m_image->mfResize(CSize(cx, cy), 1);
    return 1;
}

void QRVKIDDrawImage::mfSetInitialRect(CPoint point, CPoint origin)
{
    mfDecompressImageFigure();
    if (!m_image->mfIsLoaded()) {
        return;
    }
    CSize size;
    int bits = 0;
    m_image->mfGetInfo(&size, &bits, 0);
    // A 120 × 40 image placed at point (150, 80) with origin (10, 20) gets the rectangle (140, 60,
    // 260, 100).
    m_rect = CRect(CPoint(point.x - origin.x, point.y - origin.y), size);
}

const CImageList* QRVKIDDrawImage::imageList(CSize size)
{
    // Repainting at an unchanged size reuses the list. The pointer stays owned by the figure and
    // ends with the next size, name or colour change.
    if (m_imageList && m_imageList->GetImageSize() == size) {
        return m_imageList.get();
    }
    m_imageList.reset();
    auto list = std::make_unique<CImageList>();
    if (!list->Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 1)) {
        return nullptr;
    }
    const QImage scaled = m_image->mfCreateDDB(nullptr, CSize())
                              .scaled(size.cx, size.cy, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // For a marker the scaled image is just the mask over a block of solid line colour, so its own
    // colours do not show.
    if (m_kind == QRVKID_KIND_IMAGEMARKER) {
        QImage ink(size.cx, size.cy, QImage::Format_RGB32);
        ink.fill(MfColorRefToQColor(m_lineColor));
        list->Add(ink, scaled);
    } else {
        list->Add(scaled, 0x00FFFFFFu);
    }
    m_imageList = std::move(list);
    return m_imageList.get();
}

void QRVKIDDrawImage::mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    if (m_image && !m_image->mfIsLoaded() && m_decodedColor == m_lineColor) {
        return;
    }
    mfDecompressImageFigure();
    if (!m_image->mfIsLoaded()) {
        return;
    }
    // The fit is made in page units and then zoomed. A box of 8192 × 8192 is exactly 2^26 pixels
    // and still passes the limit below.
    CRect box = mfScaleMultiple(mfCalcImageRect(m_rect), zoom);
    const CPoint shift = origin - MfGetScrollPosition(window);
    box.OffsetRect(shift.x, shift.y);
    box.NormalizeRect();
    // A box too large to hold as pixels is not drawn; the page view never zooms that far.
    if (box.IsRectEmpty() || static_cast<int64_t>(box.Width()) * box.Height() > kMaxImageBoxPixels) {
        return;
    }
    if (const CImageList* list = imageList(box.Size())) {
        list->Draw(dc, 0, box.TopLeft(), ILD_NORMAL | ILD_TRANSPARENT);
    }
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
    // Without a loaded image the box equals the frame. A side that matches is pulled in by one
    // pixel, because in the XOR mode of mfDrawTrackImage two outlines on the same pixels would
    // cancel. A 100 × 100 box in a 200 × 100 frame becomes 100 × 98.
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
    // The base class's hollow frame area is not used, so a click on a blank part of the image also
    // hits.
    CRect r = mfScaleMultiple(m_rect, zoom);
    r.NormalizeRect();
    *region = QRegion(r.ToQRect());
}
