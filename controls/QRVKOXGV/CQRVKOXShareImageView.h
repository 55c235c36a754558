// The image display base of the picture view: one page of an image file, resampled once per zoom,
// page and file into a cached copy, centred on the back colour with a one-pixel black frame,
// scrolled, fitted to the window on request, and printed fitted to the paper in bands of 100 rows,
// turned by a quarter when page and paper differ in orientation.
//
// Page size means the size the image reports for a drawing context: a page whose X and Y
// resolutions differ (a fax page) is stretched to square pixels. Screen positions are
// page pixel × zoom + image origin − scroll position.
//
// Painting goes into the viewport's backing store, which is the off-screen bitmap here; a scroll
// moves its pixels and repaints only the band that comes into view. Scroll bars keep the Windows
// model: a range 0..max with a page, so the Qt maximum is max − page + 1 (the scroll limit).
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QAbstractScrollArea>

#include <memory>

class CDC;
class QRVKIMImage;

class CQRVKOXShareImageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CQRVKOXShareImageView(QWidget* parent = nullptr);
    ~CQRVKOXShareImageView() override;

    // Page count of the file; 0 without an image object.
    virtual int32_t mfGetMaxPage();
    // Maps the printer context for the page: the page fitted to the paper, centred, turned by a
    // quarter when the paper is portrait and the page landscape or the other way round.
    virtual void mfPreparePrintDC(CDC* pDC, int32_t page);
    // Prints one page through OnDraw in bands. Failures are swallowed; the current page is back
    // as it was however printing ends.
    virtual void mfPrintPage(CDC* pDC, int32_t page);
    // Prints one band (page pixels) of the full-size page with the overlay on it.
    virtual void mfPrintBand(CDC* pDC, const CRect& band, const CRect* bounds, QRVKIMImage* fullPage);
    virtual void mfDrawPage(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    virtual void mfPrintBands(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid);
    // Decodes every page of the file when that has not happened yet and, with a context, prepares
    // the scaled copy. A file that cannot be read is reported (warning box) and shows nothing.
    virtual void mfLoadImage(CDC* pDC);
    virtual void mfRealizePalette(CDC* pDC);
    // Shows another file (nothing happens for the same path); both image objects go.
    virtual void mfSetFileName(const CString& path);
    virtual CString mfGetFileName() const { return m_strFileName; }
    virtual void mfSetZoom(double zoom);
    virtual double mfGetZoom() const { return m_dZoom; }
    // Client and scaled sizes: fit mode 2 resets the scroll positions, the others set the ranges.
    virtual void mfSetScrollSizes(int32_t cw, int32_t ch, int32_t sw, int32_t sh);
    virtual void mfSetScrollRanges(int32_t cw, int32_t ch, int32_t sw, int32_t sh);
    virtual void mfResetScroll();
    // The client position of the unscrolled page's top-left: centred where the page is smaller.
    virtual CPoint mfGetImageOrigin();
    // The zoom the fit mode asks for, never above 1.0; the stored zoom in fit mode 0.
    virtual double mfCalcZoom();
    // Shows page n (from 1); an image library failure passes to the caller.
    virtual void mfSetPage(int32_t n);
    virtual int32_t mfGetPage();
    virtual void mfPrepareZoomImage(CDC* pDC);
    // Drawn over the page; nothing here.
    virtual void mfDrawOverlay(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid, BOOL bPrinting) {}
    // Whether anything is drawn over the page when printing (the band depth depends on it).
    virtual BOOL mfHasOverlay() { return true; }
    // Fills target with the current page at the zoom (1-bit pages go grey when the zoom is not 1).
    virtual void mfCreateZoomImage(CDC* pDC, QRVKIMImage* target, double zoom);

    // The paint of the control class; the base has none.
    virtual void OnDraw(CDC* pDC, const CRect& rcBounds, const CRect& rcInvalid) {}

    int32_t mfGetZoomFit() const { return m_nZoomFit; }
    // Stores the fit mode and sets the scroll bars it shows.
    void mfSetZoomFitMode(int32_t fit);
    // The stock BackColor (an OLE colour).
    COLORREF mfGetBackColor() const { return m_backColor; }
    void mfSetBackColor(COLORREF color);

    // The scroll positions (horizontal, vertical).
    CPoint mfGetScrollPosition() const;
    // The client rectangle (the viewport).
    CRect mfGetClientRect() const;
    // The page size for the context (stretched to square pixels); empty without a loaded page.
    CSize mfGetPageSize(CDC* pDC) const;
    bool mfHasLoadedPage() const;
    // The image objects, for the control class and its tests.
    QRVKIMImage* mfGetImageObject() const { return m_pImage.get(); }
    QRVKIMImage* mfGetZoomImageObject() const { return m_pZoomImage.get(); }
    CSize mfGetZoomImageSize() const { return CSize(m_nZoomWidth, m_nZoomHeight); }

    // (int)(length × zoom), saturated, 0 for a zoom that gives nothing.
    static int32_t MfScaledLength(int32_t length, double zoom);
    // The page value of a zoomed one, truncated toward zero and saturated.
    static int32_t MfUnzoom(int32_t value, double zoom);

protected:
    // Invalidates the whole control after the scroll bars follow the state.
    void mfInvalidateControl();
    // The ranges of the scroll bars for the state as the next paint will show it.
    void mfSyncScrollBars();

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

    // The viewport's paint: OnDraw with the client as bounds and the exposed rectangle as invalid.
    void mfPaintViewport(const QRect& exposed);

    std::unique_ptr<QRVKIMImage> m_pImage;
    CString m_strFileName;
    std::unique_ptr<QRVKIMImage> m_pZoomImage;
    int32_t m_nZoomWidth = 0;
    int32_t m_nZoomHeight = 0;
    double m_dZoom = 1.0;
    int32_t m_nZoomFit = 0;
    COLORREF m_backColor;

private:
    class Viewport;
    bool m_bInPaint = false;
    bool m_bRepaintAfterPaint = false;
};

// The display's drawing context, on the device name "DISPLAY": square pixels, for page sizes.
class CQRVKOXDisplayDC
{
public:
    CQRVKOXDisplayDC();
    ~CQRVKOXDisplayDC();
    CQRVKOXDisplayDC(const CQRVKOXDisplayDC&) = delete;
    CQRVKOXDisplayDC& operator=(const CQRVKOXDisplayDC&) = delete;
    CDC* get() { return m_dc.get(); }

private:
    struct Device;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<CDC> m_dc;
};
