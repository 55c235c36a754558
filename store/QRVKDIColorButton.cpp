/*
 * Paints a push button by hand in the owner-draw manner: paintEvent packs the widget's state and
 * rectangle into a DRAWITEMSTRUCT, and DrawItem turns that into fills on the device context.
 * Setting a colour stores it in m_color and schedules a repaint, which reads it back.
 */
#include "store/QRVKDIColorButton.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "store/QRVKDIFocusRect.h"

#include <QPainter>

QRVKDIColorButton::QRVKDIColorButton(QWidget* parent) : QRVKDIColorButton(192, 192, 192, parent)
{
}

QRVKDIColorButton::QRVKDIColorButton(unsigned char red, unsigned char green, unsigned char blue, QWidget* parent)
    : QPushButton(parent), m_color(RGB(red, green, blue))
{
}

void QRVKDIColorButton::mfSetColor(unsigned char red, unsigned char green, unsigned char blue)
{
    mfSetColor(RGB(red, green, blue));
}

void QRVKDIColorButton::mfSetColor(COLORREF color)
{
    // Drops the top byte, which holds no colour channel: 0xFF0000C0 is stored, and later returned
    // by mfGetColor, as 0x000000C0.
    m_color = color & 0x00FFFFFFu;
    update();
}

void QRVKDIColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(&painter, false, CRect::FromQRect(rect()));
    DRAWITEMSTRUCT item;
    item.itemID = 0;
    item.itemState = (isEnabled() ? 0 : ODS_DISABLED) | (hasFocus() ? ODS_FOCUS : 0) | (isDown() ? ODS_SELECTED : 0);
    item.hwndItem = this;
    // The item points at locals of this call, so DrawItem must not keep it.
    item.hDC = &dc;
    item.rcItem = CRect::FromQRect(rect());
    item.itemData = 0;
    DrawItem(&item);
}

void QRVKDIColorButton::DrawItem(DRAWITEMSTRUCT* item)
{
    CDC* dc = item->hDC;
    dc->FillSolidRect(item->rcItem, MfQColorToColorRef(palette().color(QPalette::Active, QPalette::Button)));
    if (item->itemState & ODS_DISABLED) {
        return;
    }
    CRect client = CRect::FromQRect(rect());
    dc->FillSolidRect(client, m_color);
    if (item->itemState & ODS_FOCUS) {
        client.DeflateRect(1, 1);
        MfDrawFocusRect(dc, client);
    }
}
