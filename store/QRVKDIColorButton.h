// A push button that shows one colour and nothing else; the dialogs put one beside each marker
// row and set its colour from the palette. Disabled, it shows the plain button face.
#pragma once

#include "platform/mfc/MfcTypes.h"
#include "platform/mfc/OwnerDraw.h"

#include <QPushButton>

class QRVKDIColorButton : public QPushButton
{
public:
    // Silver (0xC0C0C0).
    explicit QRVKDIColorButton(QWidget* parent = nullptr);
    QRVKDIColorButton(unsigned char red, unsigned char green, unsigned char blue, QWidget* parent = nullptr);

    // Store the colour and repaint the whole button.
    void mfSetColor(unsigned char red, unsigned char green, unsigned char blue);
    void mfSetColor(COLORREF color);
    COLORREF mfGetColor() const { return m_color; }

protected:
    // The button face over the item; an enabled button then is the colour all over, with the focus
    // rectangle one pixel inside when it has the focus. Pressed looks like released.
    virtual void DrawItem(DRAWITEMSTRUCT* item);

    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_color;
};
