/*
 * Stores images of one common size as ARGB32 and turns a mask colour or mask image into alpha when
 * they are added, so drawing needs no mask. Create must come before Add; DeleteImageList returns
 * to the state where Add refuses. An image is named by its position in m_images, and new ones go
 * at the end, so earlier indexes stay valid until the list is cleared.
 */
#include "platform/mfc/CImageList.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"

#include <QPainter>

bool CImageList::Create(int cx, int cy, UINT, int, int)
{
    // A bad size is refused before anything changes, so an existing list survives the failed call.
    if (cx <= 0 || cy <= 0) {
        return false;
    }
    m_images.clear();
    m_size = CSize(cx, cy);
    m_created = true;
    return true;
}

void CImageList::DeleteImageList()
{
    m_images.clear();
    m_size = CSize();
    m_created = false;
}

// Both Add methods rely on the result having four bytes per pixel and exactly the list's size,
// which lets them treat each row as an array of QRgb.
QImage CImageList::fitted(const QImage& image) const
{
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() != m_size.cx || argb.height() != m_size.cy) {
        argb = argb.scaled(m_size.cx, m_size.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return argb;
}

int CImageList::Add(const QImage& image, COLORREF maskColor)
{
    if (!m_created || image.isNull()) {
        return -1;
    }
    QImage argb = fitted(image);
    // Alpha is masked off here and in the comparison, so only the colour decides.
    const QRgb key = MfColorRefToQColor(maskColor).rgb() & 0x00FFFFFFu;
    for (int y = 0; y < argb.height(); ++y) {
        // scanLine detaches the image from shared data, so the caller's own image is not altered.
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == key) {
                line[x] = 0;
            }
        }
    }
    m_images.push_back(std::move(argb));
    return GetImageCount() - 1;
}

int CImageList::Add(const QImage& image, const QImage& mask)
{
    if (!m_created || image.isNull() || mask.isNull()) {
        return -1;
    }
    QImage argb = fitted(image);
    const QImage m = fitted(mask);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        const auto* maskLine = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Only pure white counts as transparent; a grey mask pixel such as 0x808080 leaves the
            // image pixel fully opaque.
            if ((maskLine[x] & 0x00FFFFFFu) == 0x00FFFFFFu) {
                line[x] = 0;
            } else {
                line[x] |= 0xFF000000u;
            }
        }
    }
    m_images.push_back(std::move(argb));
    return GetImageCount() - 1;
}

QImage CImageList::GetImage(int index) const
{
    if (index < 0 || index >= GetImageCount()) {
        return QImage();
    }
    return m_images[index];
}

bool CImageList::Draw(CDC* dc, int index, CPoint p, UINT) const
{
    if (dc == nullptr || index < 0 || index >= GetImageCount()) {
        return false;
    }
    dc->DrawImage(CRect(p, m_size), m_images[index]);
    return true;
}
