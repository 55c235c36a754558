// Printing of the image display base: the page fitted to the paper through the printer context's
// mapping, drawn in bands of 100 rows so that no bitmap of the whole page at the printer's depth is
// ever made, each band with the overlay on it and turned on its own; a bilevel page without figures
// in one piece at one bit.
#include "controls/QRVKOXGV/CQRVKOXShareImageView.h"

#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"

#include <QPainter>
#include <QTransform>

namespace {

constexpr int32_t kBandRows = 100;

// Puts the image object's current page back when printing leaves, by any path: markers edited
// after a failed print must stay on the page the user sees.
class CurrentPageKeeper
{
public:
    explicit CurrentPageKeeper(QRVKIMImage& image) : m_image(image), m_page(image.mfGetNowPage()) {}
    ~CurrentPageKeeper()
    {
        try {
            m_image.mfSetPage(m_page);
        } catch (...) {
            // The page was current before; a page that decoded once decodes again.
        }
    }
    CurrentPageKeeper(const CurrentPageKeeper&) = delete;
    CurrentPageKeeper& operator=(const CurrentPageKeeper&) = delete;

private:
    QRVKIMImage& m_image;
    int32_t m_page;
};

// Runs a print step; a class-library exception is dropped and anything else swallowed, silently.
template <class F> void swallowPrintFailure(F&& body)
{
    try {
        body();
    } catch (const CException&) {
    } catch (...) {
    }
}

// Makes a two-colour image black at index 0 and white at index 1, the form in which a printer
// takes a bilevel image; false, the image unchanged, when its colours are not black and white.
bool blackFirst(QImage& image)
{
    if (image.format() == QImage::Format_MonoLSB) {
        image = image.convertToFormat(QImage::Format_Mono);
    }
    const QList<QRgb> table = image.colorTable();
    if (image.format() != QImage::Format_Mono || table.size() != 2) {
        return false;
    }
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    if (table[0] == white && table[1] == black) {
        image.invertPixels();
    } else if (table[0] != black || table[1] != white) {
        return false;
    }
    image.setColorTable({black, white});
    return true;
}

} // namespace

void CQRVKOXShareImageView::mfPreparePrintDC(CDC* pDC, int32_t page)
{
    if (!m_pImage || pDC == nullptr) {
        return;
    }
    swallowPrintFailure([&] {
        const CurrentPageKeeper keeper(*m_pImage);
        m_pImage->mfSetPage(page);
        // The full-size copy has exactly the page size for the printer's context.
        const CSize size = mfGetPageSize(pDC);
        const int32_t w = size.cx;
        const int32_t h = size.cy;
        if (w <= 0 || h <= 0) {
            return;
        }
        const int32_t horz = pDC->GetDeviceCaps(HORZRES);
        const int32_t vert = pDC->GetDeviceCaps(VERTRES);
        const bool turned = (horz < vert && w > h) || (horz > vert && w < h);
        const double wTurned = turned ? h : w;
        const double hTurned = turned ? w : h;
        const double r = std::min(horz / wTurned, vert / hTurned);
        // MM_ANISOTROPIC: window extent (w, h), viewport extent (r·w, r·h), viewport origin centred.
        const int32_t viewportW = static_cast<int32_t>(r * w);
        const int32_t viewportH = static_cast<int32_t>(r * h);
        const int32_t originX = (horz - static_cast<int32_t>(r * wTurned)) / 2;
        const int32_t originY = (vert - static_cast<int32_t>(r * hTurned)) / 2;
        const QTransform mapping(static_cast<double>(viewportW) / w, 0, 0, static_cast<double>(viewportH) / h,
                                 originX, originY);
        pDC->GetPainter()->setWorldTransform(mapping, false);
    });
}

void CQRVKOXShareImageView::mfPrintPage(CDC* pDC, int32_t page)
{
    if (!m_pImage || pDC == nullptr) {
        return;
    }
    swallowPrintFailure([&] {
        const CurrentPageKeeper keeper(*m_pImage);
        m_pImage->mfSetPage(page);
        const CSize size = mfGetPageSize(pDC);
        const CRect bounds(0, 0, size.cx, size.cy);
        OnDraw(pDC, bounds, bounds);
    });
}

void CQRVKOXShareImageView::mfPrintBands(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    QRVKIMImage full(nullptr, 0.0);
    mfCreateZoomImage(pDC, &full, 1.0);
    const int32_t w = full.m_Bitmap.Width();
    const int32_t h = full.m_Bitmap.Height();
    const CRect page(0, 0, w, h);
    // A bilevel page without figures is whole in memory at one bit already: it prints in one piece
    // and stays bilevel, where bands would cut it into strips of grey.
    if (full.m_Bitmap.BitsPerPixel == 1 && mfHasOverlay() == false) {
        mfPrintBand(pDC, page, &rcBounds, &full);
        return;
    }
    for (int32_t top = 0; top < h; top += kBandRows) {
        CRect band;
        if (band.IntersectRect(CRect(0, top, w, top + kBandRows), page)) {
            mfPrintBand(pDC, band, &rcBounds, &full);
        }
    }
}

void CQRVKOXShareImageView::mfPrintBand(CDC* pDC, const CRect& band, const CRect* bounds,
                                        QRVKIMImage* fullPage)
{
    struct_LEAD_Bitmap bitmap;
    if (ImageKit::CopyRect(bitmap, fullPage->m_Bitmap, band.left, band.top, band.Width(), band.Height()) <
        1) {
        return;
    }
    const bool overlay = mfHasOverlay() != false;
    if (overlay && bitmap.BitsPerPixel != 24) {
        ImageKit::ChangeBits(bitmap, 24);
    } else if (bitmap.BitsPerPixel == 1 && blackFirst(bitmap.image)) {
        // Kept at one bit: the printer gets the page's own black and white.
    } else if (bitmap.BitsPerPixel == 1) {
        ImageKit::GrayScale(bitmap);
    } else {
        ImageKit::ChangeBits(bitmap, 24);
    }
    // A grey band carries no overlay, and Qt cannot paint on a grey image.
    if (overlay) {
        QPainter painter(&bitmap.image);
        CDC bandDC(&painter, true, CRect(0, 0, bitmap.Width(), bitmap.Height()));
        // The band's context shows page coordinates: the overlay lands on the band where it lies.
        painter.translate(0, -band.top);
        mfDrawOverlay(&bandDC, *bounds, *bounds, true);
    }

    const int32_t horz = pDC->GetDeviceCaps(HORZRES);
    const int32_t vert = pDC->GetDeviceCaps(VERTRES);
    const int32_t fullW = fullPage->m_Bitmap.Width();
    const int32_t fullH = fullPage->m_Bitmap.Height();
    CRect dest = band;
    if (horz > vert && fullW < fullH) {
        dest = CRect(bounds->Height() - band.bottom, band.left, bounds->Height() - band.top, band.right);
        dest.NormalizeRect();
        ImageKit::Rotate(bitmap, 9000);
    } else if (horz < vert && fullW > fullH) {
        dest = CRect(band.top, band.left, band.bottom, band.right);
        dest.NormalizeRect();
        ImageKit::Rotate(bitmap, 27000);
    }
    QPainter* painter = pDC->GetPainter();
    painter->save();
    // A printer draws a bilevel image in the pen's colour.
    painter->setPen(Qt::black);
    ImageKit::Paint(pDC, bitmap, dest, dest);
    painter->restore();
}
