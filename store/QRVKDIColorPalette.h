// The small pop-up of sixteen colour swatches that a dialog opens below a drop-down button. One
// click, any key or the loss of the focus closes it; it tells its parent by a posted message and
// deletes itself when its window is gone, so the parent never owns or deletes it.
//
// Notices to the parent (PostedMessage<QRVKDIColorPaletteNotice> of the message number given):
//   (index 0-15, 1)  a swatch was clicked; sent before the palette closes;
//   (0, 0)           the palette closed; follows every closing, a choice included.
// Nothing is posted to a parent that has gone.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/WindowHandles.h"

#include <QWidget>

struct QRVKDIColorPaletteNotice
{
    UINT wParam = 0;
    int32_t lParam = 0;
};

class QRVKDIColorPalette : public QWidget
{
public:
    static constexpr int kSwatchCount = 16;
    static constexpr int kSide = 70;
    // Cells are 17 pixels apart: a 15-pixel swatch and a 2-pixel gap.
    static constexpr int kCell = 17;

    // The colour of swatch index (column index / 4, row index % 4); black outside 0-15.
    static COLORREF MfGetPaletteColor(int index);

    // An object without a window, never shown.
    QRVKDIColorPalette();
    // A palette whose top left corner is the parent's client point (x, y), posting message to
    // parent. The parent is required.
    QRVKDIColorPalette(QWidget* parent, int x, int y, UINT message);

    // Shows the palette over its rectangle and gives it the keyboard focus.
    void mfPaletCreate();

    // The window rectangle, in screen coordinates.
    CRect mfGetWindowRect() const { return m_rect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The client area lies inside the one-pixel sunken edge.
    static constexpr int kEdge = 1;

    void mfPostToParent(UINT index, int32_t chosen);
    // Ends the palette: the closing notice once, then the window goes and the object with it.
    void mfDestroyWindow();

    CRect m_rect;
    UINT m_nMessage = 0;
    HWND m_hParent = 0;
    bool m_bClosing = false;
};
