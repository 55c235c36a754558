/*
 * Lays the pages out in one tall child widget inside a scroll area and renders them on demand.
 * mfOpen records the page sizes, mfLayout turns them into a resolution and a list of top edges,
 * and painting asks mfGetPageRect where a page lies and mfGetPageImage for its picture. Cached
 * images belong to one document and one resolution, so the cache is emptied whenever either
 * changes.
 */
#include "viewer/common/QRVKDWPdfView.h"

#include <poppler-qt6.h>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Pages kept rendered: enough for a screen and its neighbours, never the whole of a long document.
constexpr size_t kCachedPages = 8;

} // namespace

class QRVKDWPdfView::Pages : public QWidget
{
public:
    // The opaque attribute stops Qt from erasing the background, so paintEvent has to cover the
    // whole exposed area itself; its grey fill does that before the pages.
    explicit Pages(QRVKDWPdfView& view) : m_view(view) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        for (int i = 0; i < m_view.mfGetPageCount(); ++i) {
            const QRect place = m_view.mfGetPageRect(i);
            // Tops grow with the index, so no later page can reach into the exposed area either.
            if (place.top() > event->rect().bottom()) {
                break;
            }
            if (place.intersects(event->rect())) {
                const QImage page = m_view.mfGetPageImage(i);
                if (page.isNull()) {
                    painter.fillRect(place, Qt::white);
                } else {
                    painter.drawImage(place.topLeft(), page);
                }
            }
        }
    }

private:
    QRVKDWPdfView& m_view;
};

QRVKDWPdfView::QRVKDWPdfView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("PDF");
    m_pPages = new Pages(*this);
    setWidget(m_pPages);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

QRVKDWPdfView::~QRVKDWPdfView() = default;

bool QRVKDWPdfView::mfOpen(const CString& path)
{
    // The cache is keyed by page index alone; without this, pages of the former document would be
    // shown for the new one.
    m_cache.clear();
    m_pDocument = Poppler::Document::load(path.ToQString());
    if (!m_pDocument || m_pDocument->isLocked()) {
        m_pDocument.reset();
        mfLayout();
        return false;
    }
    m_pDocument->setRenderHint(Poppler::Document::Antialiasing, true);
    m_pDocument->setRenderHint(Poppler::Document::TextAntialiasing, true);
    m_sizes.clear();
    for (int i = 0; i < m_pDocument->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = m_pDocument->page(i);
        // A page that Poppler does not give still gets an entry, so that positions in m_sizes
        // remain page indexes.
        m_sizes.push_back(page ? page->pageSize() : QSize(612, 792));
    }
    mfLayout();
    return true;
}

void QRVKDWPdfView::mfSetFitWholePage(bool whole)
{
    m_bWholePage = whole;
    mfLayout();
}

int QRVKDWPdfView::mfGetPageCount() const
{
    return m_pDocument ? int(m_sizes.size()) : 0;
}

QImage QRVKDWPdfView::MfRenderPage(Poppler::Document& document, int index, double dpi)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    if (!page) {
        return QImage();
    }
    return page->renderToImage(dpi, dpi);
}

QImage QRVKDWPdfView::mfGetPageImage(int index)
{
    if (!m_pDocument || index < 0 || index >= mfGetPageCount()) {
        return QImage();
    }
    if (const auto found = m_cache.find(index); found != m_cache.end()) {
        return found->second;
    }
    QImage image = MfRenderPage(*m_pDocument, index, m_dpi);
    if (m_cache.size() >= kCachedPages) {
        // The cached page farthest from this one goes.
        auto farthest =
            std::max_element(m_cache.begin(), m_cache.end(), [index](const auto& a, const auto& b) {
                // Distance is counted in pages from the requested one: with 0 to 7 cached and 8
                // asked for, page 0 goes.
                return std::abs(a.first - index) < std::abs(b.first - index);
            });
        m_cache.erase(farthest);
    }
    m_cache.emplace(index, image);
    return image;
}

QRect QRVKDWPdfView::mfGetPageRect(int index) const
{
    // m_tops holds one entry more than there are pages, and the height below needs the following
    // one: three pages give four tops, and index 2 is the last accepted.
    if (index < 0 || index + 1 >= int(m_tops.size())) {
        return QRect();
    }
    const QSize& size = m_sizes[size_t(index)];
    const int width = int(std::ceil(size.width() * m_dpi / 72.0 - 1e-6));
    // Taken back from the tops rather than computed anew, so it agrees with the rounding in
    // mfLayout: tops 8 and 808 give 808 - 8 - 8 = 792.
    const int height = m_tops[size_t(index) + 1] - m_tops[size_t(index)] - kPageGap;
    return QRect((m_pPages->width() - width) / 2, m_tops[size_t(index)], width, height);
}

void QRVKDWPdfView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    mfLayout();
}

void QRVKDWPdfView::mfLayout()
{
    m_tops.clear();
    const int available = std::max(1, viewport()->width() - 2 * kPageGap);
    const int availableHeight = std::max(1, viewport()->height() - 2 * kPageGap);
    int widest = 1;
    int tallest = 1;
    for (const QSize& size : m_sizes) {
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
    }
    // Page sizes are in points, 72 to the inch. A viewport 628 wide leaves 612, so a widest page
    // of 612 gives 72 dpi.
    double dpi = 72.0 * available / widest;
    if (m_bWholePage) {
        // The smaller resolution wins so that both directions fit: at a viewport height of 412,
        // 396 remain, and a page 792 tall brings 72 dpi down to 36.
        dpi = std::min(dpi, 72.0 * availableHeight / tallest);
    }
    // An unchanged resolution keeps the cache, as when only the window's height changes in width
    // mode.
    if (std::abs(dpi - m_dpi) > 1e-9) {
        m_cache.clear();
        m_dpi = dpi;
    }
    int top = kPageGap;
    int width = 1;
    for (const QSize& size : m_sizes) {
        m_tops.push_back(top);
        // Poppler renders a page at the size its resolution gives, rounded up.
        top += int(std::ceil(size.height() * m_dpi / 72.0 - 1e-6)) + kPageGap;
        // The small subtraction keeps floating-point noise from adding a pixel: 600.0000001 must
        // give 600, not 601.
        width = std::max(width, int(std::ceil(size.width() * m_dpi / 72.0 - 1e-6)));
    }
    m_tops.push_back(top);
    // Never smaller than the viewport, so the grey ground fills the view and mfGetPageRect can
    // centre narrow pages in it.
    m_pPages->resize(std::max(width + 2 * kPageGap, viewport()->width()),
                     std::max(top, viewport()->height()));
    m_pPages->update();
}
