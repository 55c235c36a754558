// Loading, zoom, fit, scrolling and the screen paint of the image display base; printing is in
// CQRVKOXShareImageView_print.cpp.
#include "controls/QRVKOXGV/CQRVKOXShareImageView.h"

#include "COMDLL/MfCatchLadder.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

// Pixels of one line scroll.
constexpr int kLineStep = 10;
// Wheel delta of one notch.
constexpr int kWheelNotch = 120;
// Coordinates are kept within ±2^29 so that sums and differences of two never overflow.
constexpr double kMaxCoordinate = 1 << 29;

// A line scroll the wheel posts to the control itself, as the Windows control posted WM_VSCROLL.
class LineScrollEvent : public QEvent
{
public:
    explicit LineScrollEvent(bool down) : QEvent(type()), m_down(down) {}
    static QEvent::Type type()
    {
        static const QEvent::Type registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    bool down() const { return m_down; }

private:
    bool m_down;
};

int32_t saturate(double value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value > kMaxCoordinate) {
        return static_cast<int32_t>(kMaxCoordinate);
    }
    if (value < -kMaxCoordinate) {
        return -static_cast<int32_t>(kMaxCoordinate);
    }
    return static_cast<int32_t>(value);
}

} // namespace

// The viewport paints itself, so that the figure library's mouse loops, which filter the
// viewport's events and paint their feedback after the viewport's own paint, see the page under it.
class CQRVKOXShareImageView::Viewport : public QWidget
{
public:
    explicit Viewport(CQRVKOXShareImageView* view) : QWidget(view), m_view(view)
    {
        // Every pixel is painted: Qt may then move pixels on a scroll instead of repainting them.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override { m_view->mfPaintViewport(event->rect()); }

private:
    CQRVKOXShareImageView* m_view;
};

struct CQRVKOXDisplayDC::Device
{
    QImage image{1, 1, QImage::Format_RGB32};
    QPainter painter{&image};
};

CQRVKOXDisplayDC::CQRVKOXDisplayDC()
    : m_device(std::make_unique<Device>()),
      m_dc(std::make_unique<CDC>(&m_device->painter, false, CRect(0, 0, 1, 1)))
{
}

CQRVKOXDisplayDC::~CQRVKOXDisplayDC()
{
    m_dc.reset();
}

CQRVKOXShareImageView::CQRVKOXShareImageView(QWidget* parent)
    : QAbstractScrollArea(parent), m_backColor(QRVK_SYSCOLOR_WINDOW)
{
    setViewport(new Viewport(this));
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
    setFrameShape(QFrame::NoFrame);
    mfSetZoomFitMode(0);
}

CQRVKOXShareImageView::~CQRVKOXShareImageView() = default;

int32_t CQRVKOXShareImageView::MfScaledLength(int32_t length, double zoom)
{
    const double value = static_cast<double>(length) * zoom;
    return value > 0 ? saturate(value) : 0;
}

int32_t CQRVKOXShareImageView::MfUnzoom(int32_t value, double zoom)
{
    return saturate(static_cast<double>(value) / zoom);
}

bool CQRVKOXShareImageView::mfHasLoadedPage() const
{
    return m_pImage && m_pImage->mfIsLoaded();
}

CSize CQRVKOXShareImageView::mfGetPageSize(CDC* pDC) const
{
    CSize size;
    if (mfHasLoadedPage()) {
        m_pImage->mfGetInfo(&size, nullptr, pDC, 0);
    }
    return size;
}

CPoint CQRVKOXShareImageView::mfGetScrollPosition() const
{
    return CPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

CRect CQRVKOXShareImageView::mfGetClientRect() const
{
    return CRect(0, 0, viewport()->width(), viewport()->height());
}

int32_t CQRVKOXShareImageView::mfGetMaxPage()
{
    return m_pImage ? m_pImage->mfGetNumOfPage() : 0;
}

int32_t CQRVKOXShareImageView::mfGetPage()
{
    return m_pImage ? m_pImage->mfGetNowPage() : 0;
}

void CQRVKOXShareImageView::mfRealizePalette(CDC* pDC)
{
    QRVKIMImage::MfRealizePalette(pDC);
}

void CQRVKOXShareImageView::mfSetFileName(const CString& path)
{
    if (path == m_strFileName) {
        return;
    }
    m_pImage.reset();
    m_pZoomImage.reset();
    m_nZoomWidth = 0;
    m_nZoomHeight = 0;
    m_strFileName = path;
    mfLoadImage(nullptr);
    mfInvalidateControl();
}

void CQRVKOXShareImageView::mfLoadImage(CDC* pDC)
{
    if (m_strFileName.IsEmpty() || m_pZoomImage) {
        return;
    }
    MfCatchLadder([&] {
        const QRVKIMWaitCursor wait;
        if (!m_pImage) {
            m_pImage = std::make_unique<QRVKIMImage>(nullptr, 0.0);
            m_pImage->mfDecompressMultiPage(m_strFileName.GetString(), 0, true);
        }
        if (pDC) {
            mfPrepareZoomImage(pDC);
        }
    });
}

void CQRVKOXShareImageView::mfSetZoom(double zoom)
{
    if (zoom == m_dZoom) {
        return;
    }
    m_pZoomImage.reset();
    m_dZoom = zoom;
    mfInvalidateControl();
}

double CQRVKOXShareImageView::mfCalcZoom()
{
    if (m_nZoomFit == 0 || !mfHasLoadedPage()) {
        return m_dZoom;
    }
    CQRVKOXDisplayDC display;
    const CSize page = mfGetPageSize(display.get());
    if (page.cx <= 0 || page.cy <= 0) {
        return m_dZoom;
    }
    const CRect client = mfGetClientRect();
    double zoom = 0.0;
    if (m_nZoomFit == 1) {
        zoom = static_cast<double>(client.Width()) / page.cx;
    } else if (m_nZoomFit == 2) {
        mfResetScroll();
        zoom = std::min(static_cast<double>(client.Width()) / page.cx,
                        static_cast<double>(client.Height()) / page.cy);
    }
    return zoom > 1.0 ? 1.0 : zoom;
}

void CQRVKOXShareImageView::mfSetZoomFitMode(int32_t fit)
{
    m_nZoomFit = fit;
    // Fit to width keeps the vertical bar, so that showing it does not change the width fitted to.
    switch (fit) {
    case 1:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        break;
    case 2:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    default:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        break;
    }
}

void CQRVKOXShareImageView::mfSetBackColor(COLORREF color)
{
    m_backColor = color;
    viewport()->update();
}

void CQRVKOXShareImageView::mfPrepareZoomImage(CDC* pDC)
{
    if (!mfHasLoadedPage()) {
        return;
    }
    const CSize page = mfGetPageSize(pDC);
    const int32_t width = MfScaledLength(page.cx, m_dZoom);
    const int32_t height = MfScaledLength(page.cy, m_dZoom);
    if (m_pZoomImage && width == m_nZoomWidth && height == m_nZoomHeight) {
        return;
    }
    m_nZoomWidth = width;
    m_nZoomHeight = height;
    m_pZoomImage.reset();
    if (width > 0 && height > 0) {
        m_pZoomImage = std::make_unique<QRVKIMImage>(nullptr, 0.0);
        mfCreateZoomImage(pDC, m_pZoomImage.get(), m_dZoom);
    }
}

void CQRVKOXShareImageView::mfCreateZoomImage(CDC* pDC, QRVKIMImage* target, double zoom)
{
    if (!mfHasLoadedPage() || target == nullptr) {
        return;
    }
    const CSize page = mfGetPageSize(pDC);
    const CSize size(MfScaledLength(page.cx, zoom), MfScaledLength(page.cy, zoom));
    if (size.cx <= 0 || size.cy <= 0) {
        return;
    }
    target->mfDecompress(*m_pImage, true);
    const bool resample = size.cx != target->m_Bitmap.Width() || size.cy != target->m_Bitmap.Height();
    if (target->m_Bitmap.BitsPerPixel == 1 && zoom != 1.0) {
        const QRVKIMWaitCursor wait;
        // The resample turns a 1-bit page grey itself, shrinking it straight from its bits to the
        // pixels its grey copy would give: a grey copy of the whole page first costs more than the
        // decode.
        if (resample) {
            target->mfResize(size, true);
        } else {
            target->mfGrayScale();
        }
        return;
    }
    // At the page's own size there is nothing to resample (and a 1-bit page stays 1-bit).
    if (resample) {
        target->mfResize(size, true);
    }
}

void CQRVKOXShareImageView::mfSetScrollSizes(int32_t cw, int32_t ch, int32_t sw, int32_t sh)
{
    if (m_nZoomFit == 2) {
        mfResetScroll();
    } else {
        mfSetScrollRanges(cw, ch, sw, sh);
    }
}

void CQRVKOXShareImageView::mfSetScrollRanges(int32_t cw, int32_t ch, int32_t sw, int32_t sh)
{
    // The Windows range 0..max with a page of the client's size; its scroll limit is Qt's maximum.
    QScrollBar* vertical = verticalScrollBar();
    int32_t maximum = sh;
    if (sh < ch) {
        maximum = ch - 1;
    }
    vertical->setPageStep(std::max(ch, 1));
    vertical->setRange(0, std::max(0, maximum - ch + 1));
    if (sh < ch) {
        vertical->setValue(0);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    if (m_nZoomFit == 1) {
        horizontal->setValue(0);
        return;
    }
    horizontal->setPageStep(std::max(cw, 1));
    horizontal->setRange(0, std::max(0, sw - cw + 1));
}

void CQRVKOXShareImageView::mfResetScroll()
{
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

CPoint CQRVKOXShareImageView::mfGetImageOrigin()
{
    if (!m_pImage) {
        return CPoint();
    }
    const CRect client = mfGetClientRect();
    const int32_t x = (client.Width() - m_nZoomWidth) / 2;
    const int32_t y = (client.Height() - m_nZoomHeight) / 2;
    return CPoint(x > 0 ? x : 0, y > 0 ? y : 0);
}

void CQRVKOXShareImageView::mfSetPage(int32_t n)
{
    if (!m_pImage || n == m_pImage->mfGetNowPage()) {
        return;
    }
    m_pImage->mfSetPage(n);
    CQRVKOXDisplayDC display;
    m_dZoom = mfCalcZoom();
    m_pZoomImage.reset();
    mfPrepareZoomImage(display.get());
    mfInvalidateControl();
}

void CQRVKOXShareImageView::mfSyncScrollBars()
{
    const CRect client = mfGetClientRect();
    CQRVKOXDisplayDC display;
    const CSize page = mfGetPageSize(display.get());
    const double zoom = mfCalcZoom();
    mfSetScrollSizes(client.Width(), client.Height(), MfScaledLength(page.cx, zoom),
                     MfScaledLength(page.cy, zoom));
}

void CQRVKOXShareImageView::mfInvalidateControl()
{
    mfSyncScrollBars();
    viewport()->update();
}

void CQRVKOXShareImageView::mfDrawPage(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid)
{
    if (pDC->IsPrinting()) {
        mfPrintBands(pDC, rcBounds, rcInvalid);
        return;
    }
    // The bars each fit mode shows are set with the mode; here only the positions it fixes.
    if (m_nZoomFit == 1 || m_nZoomFit == 2) {
        horizontalScrollBar()->setValue(0);
    }
    if (m_nZoomFit == 2) {
        verticalScrollBar()->setValue(0);
    }
    m_dZoom = mfCalcZoom();
    mfLoadImage(pDC);

    // Qt's backing store is the off-screen bitmap: the exposed part is composed in it and shown
    // in one go, so the page never flickers through its background.
    pDC->FillSolidRect(rcBounds, MfTranslateColor(m_backColor));
    if (!mfHasLoadedPage() || !m_pZoomImage) {
        return;
    }
    mfSetScrollSizes(rcBounds.Width(), rcBounds.Height(), m_nZoomWidth, m_nZoomHeight);
    const CPoint scroll = mfGetScrollPosition();
    const CPoint origin = mfGetImageOrigin();
    const CRect dest(CPoint(origin.x - scroll.x, origin.y - scroll.y), CSize(m_nZoomWidth, m_nZoomHeight));
    ImageKit::Paint(pDC, m_pZoomImage->m_Bitmap, dest, rcBounds);

    const CPen oldPen = pDC->SelectPen(CPen(PS_SOLID, 1, 0));
    const CBrush oldBrush = pDC->SelectBrush(CBrush::Null());
    pDC->Rectangle(dest);
    pDC->SelectPen(oldPen);
    pDC->SelectBrush(oldBrush);

    mfDrawOverlay(pDC, rcBounds, rcInvalid, false);
}

void CQRVKOXShareImageView::mfPaintViewport(const QRect& exposed)
{
    QPainter painter(viewport());
    const CRect client = mfGetClientRect();
    CDC dc(&painter, false, client);
    m_bInPaint = true;
    OnDraw(&dc, client, CRect::FromQRect(exposed));
    m_bInPaint = false;
    if (m_bRepaintAfterPaint) {
        m_bRepaintAfterPaint = false;
        viewport()->update();
    }
}

void CQRVKOXShareImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    MfCatchLadder([this] {
        mfSetZoom(mfCalcZoom());
        mfSyncScrollBars();
    });
}

void CQRVKOXShareImageView::scrollContentsBy(int dx, int dy)
{
    if (m_bInPaint) {
        // A position set while painting: the paint in progress already draws at the new one, the
        // rest of the window follows with one more paint.
        m_bRepaintAfterPaint = true;
        return;
    }
    viewport()->scroll(dx, dy);
}

bool CQRVKOXShareImageView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // Left to the viewport's own paint (see Viewport).
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CQRVKOXShareImageView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int notches = std::max(1, std::abs(delta) / kWheelNotch);
    for (int i = 0; i < notches; ++i) {
        QCoreApplication::postEvent(this, new LineScrollEvent(delta < 0));
    }
    event->accept();
}

bool CQRVKOXShareImageView::event(QEvent* event)
{
    if (event->type() == LineScrollEvent::type()) {
        verticalScrollBar()->triggerAction(static_cast<LineScrollEvent*>(event)->down()
                                               ? QAbstractSlider::SliderSingleStepAdd
                                               : QAbstractSlider::SliderSingleStepSub);
        return true;
    }
    return QAbstractScrollArea::event(event);
}
