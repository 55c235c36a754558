// A PDF document in a viewer window: its pages one below the other, fitted to the window's width,
// scrolled with the bar, the wheel and the keys. Pages are rendered by Poppler when they come into
// sight, and only the few around the shown ones are kept.
#pragma once

#include "platform/mfc/CString.h"

#include <QImage>
#include <QScrollArea>

#include <map>
#include <memory>

namespace Poppler {
class Document;
}

class QRVKDWPdfView : public QScrollArea
{
public:
    // Pages of each rendered with a gap between them, on a grey ground.
    static constexpr int kPageGap = 8;

    explicit QRVKDWPdfView(QWidget* parent = nullptr);
    ~QRVKDWPdfView() override;

    // Whole pages fitted into the window (a slide) rather than fitted to its width (reading).
    void mfSetFitWholePage(bool whole);
    // Opens the document; false (and nothing shown) when Poppler cannot read it or it is locked.
    bool mfOpen(const CString& path);
    int mfGetPageCount() const;
    // The resolution pages are rendered at for the present width.
    double mfGetDpi() const { return m_dpi; }
    // Page index (from 0) as it is painted, rendered now when it is not at hand; a null image for
    // a page that is not there.
    QImage mfGetPageImage(int index);
    // Where page index lies in the scrolled contents.
    QRect mfGetPageRect(int index) const;

    // Page index rendered at dpi with the hints every view of the system uses; null when it fails.
    static QImage MfRenderPage(Poppler::Document& document, int index, double dpi);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Pages;
    void mfLayout();

    std::unique_ptr<Poppler::Document> m_pDocument;
    Pages* m_pPages = nullptr;
    double m_dpi = 72;
    bool m_bWholePage = false;
    // Page top edges at the present dpi, one more entry for the end.
    std::vector<int> m_tops;
    std::vector<QSize> m_sizes;
    std::map<int, QImage> m_cache;
};
