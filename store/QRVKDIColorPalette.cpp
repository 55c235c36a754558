/*
 * Draws a pop-up grid of swatches, turns a click into a swatch index and reports to the parent
 * through posted notices. The handlers for a press, a key and the loss of focus end the palette
 * through mfDestroyWindow, whose close() leads to closeEvent; hideEvent takes over when the window
 * vanishes without a close. Both share m_bClosing, which keeps the closing notice to a single one.
 */
#include "store/QRVKDIColorPalette.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "platform/win/PostedMessage.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// COLORREF order is 0x00BBGGRR, so 0x000080 is dark red and 0x800000 dark blue. The grid fills
// column by column, four entries each.
constexpr COLORREF kPaletteColors[QRVKDIColorPalette::kSwatchCount] = {
    0xFFFFFF, 0x000000, 0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000,
    0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
};

} // namespace

COLORREF QRVKDIColorPalette::MfGetPaletteColor(int index)
{
    return index >= 0 && index < kSwatchCount ? kPaletteColors[index] : 0;
}

QRVKDIColorPalette::QRVKDIColorPalette() = default;

QRVKDIColorPalette::QRVKDIColorPalette(QWidget* parent, int x, int y, UINT message)
    : QWidget(parent, Qt::Popup), m_nMessage(message), m_hParent(MfGetWindowHandle(parent))
{
    const QPoint corner = parent->mapToGlobal(QPoint(x, y));
    m_rect = CRect(corner.x(), corner.y(), corner.x() + kSide, corner.y() + kSide);
    // Closing deletes the object, so a palette made with this constructor must be allocated with
    // new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("QRVKDIColorPalette"));
}

void QRVKDIColorPalette::mfPaletCreate()
{
    setGeometry(m_rect.ToQRect());
    show();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void QRVKDIColorPalette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The one-pixel sunken edge: shadow above and left, highlight below and right.
    painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
    painter.drawLine(0, 0, kSide - 1, 0);
    painter.drawLine(0, 0, 0, kSide - 1);
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawLine(kSide - 1, 1, kSide - 1, kSide - 1);
    painter.drawLine(1, kSide - 1, kSide - 1, kSide - 1);

    // Everything else is drawn in client coordinates and stays inside the client area.
    const CRect client(0, 0, kSide - 2 * kEdge, kSide - 2 * kEdge);
    painter.translate(kEdge, kEdge);
    painter.setClipRect(client.ToQRect());
    CDC dc(&painter, false, client);
    dc.FillSolidRect(client, MfQColorToColorRef(palette().color(QPalette::Active, QPalette::Button)));
    dc.FillSolidRect(CRect(0, 0, 110, 110), RGB(255, 255, 255));
    for (int index = 0; index < kSwatchCount; ++index) {
        const int column = index / 4;
        const int row = index % 4;
        // Index 6 is column 1, row 2, and fills (18, 35) to (33, 50), right and bottom excluded.
        dc.FillSolidRect(CRect(1 + kCell * column, 1 + kCell * row, 16 + kCell * column, 16 + kCell * row),
                         kPaletteColors[index]);
    }
    // White on white needs a frame to be seen.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen frame(Qt::black);
    frame.setWidth(0);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the given width and height, so 14 by 14 covers
    // exactly the 15-pixel swatch 0.
    painter.drawRect(QRect(1, 1, 14, 14));
}

void QRVKDIColorPalette::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A pop-up also receives presses made outside its rectangle. Any button closes it there, while
    // inside only the left one counts.
    if (!rect().contains(at)) {
        // A click elsewhere takes the focus from the palette.
        mfDestroyWindow();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int x = at.x() - kEdge;
    const int y = at.y() - kEdge;
    const int clientSide = kSide - 2 * kEdge;
    if (x < 0 || y < 0 || x >= clientSide || y >= clientSide) {
        // On the edge: no client click.
        return;
    }
    // The client point (40, 20) gives column 2, row 1 and so index 9. Coordinates end at 67, which
    // keeps the index within 15; a gap counts for the swatch left of or above it. The choice must
    // be posted before the close posts its own notice.
    mfPostToParent(static_cast<UINT>((x / kCell) * 4 + y / kCell), 1);
    mfDestroyWindow();
}

void QRVKDIColorPalette::mouseReleaseEvent(QMouseEvent*)
{
}

void QRVKDIColorPalette::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without double clicks in its window class, the second press of a left double click is a press.
    if (event->button() == Qt::LeftButton) {
        mousePressEvent(event);
    }
}

void QRVKDIColorPalette::keyPressEvent(QKeyEvent*)
{
    mfDestroyWindow();
}

void QRVKDIColorPalette::keyReleaseEvent(QKeyEvent*)
{
}

void QRVKDIColorPalette::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    mfDestroyWindow();
}

void QRVKDIColorPalette::closeEvent(QCloseEvent* event)
{
    if (!m_bClosing) {
        // Set before the window is hidden, so the hideEvent that follows a close does not post
        // again.
        m_bClosing = true;
        mfPostToParent(0, 0);
    }
    event->accept();
}

void QRVKDIColorPalette::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden without being closed: it is gone for its parent all the same.
    if (!m_bClosing) {
        m_bClosing = true;
        mfPostToParent(0, 0);
        // WA_DeleteOnClose does not act on a mere hide, so the deletion is requested here.
        deleteLater();
    }
}

void QRVKDIColorPalette::mfPostToParent(UINT index, int32_t chosen)
{
    if (IsWindow(m_hParent)) {
        MfPostMessage(m_hParent, m_nMessage, QRVKDIColorPaletteNotice{index, chosen});
    }
}

void QRVKDIColorPalette::mfDestroyWindow()
{
    // Leaves the flag for closeEvent to set: set here, it would suppress the closing notice.
    if (!m_bClosing) {
        close();
    }
}
