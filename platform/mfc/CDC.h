// The drawing context every Windows "DC" becomes: a painter on a screen widget, a QImage or a
// printer, whether it prints, and the device rectangle. It keeps the pen, brush, raster operation and
// background mode that the Windows drawing calls select, and draws with Windows geometry (a line
// leaves out its end pixel, a rectangle's right and bottom edges are exclusive).
//
// The painter is borrowed: it must outlive the context and stay active while the context draws.
#pragma once

#include "platform/mfc/CBrush.h"
#include "platform/mfc/CPen.h"
#include "platform/mfc/CRect.h"

#include <vector>

class QImage;
class QPainter;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_PALETTE = 0x0100;
// Raster operations of SetROP2.
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

class CDC
{
public:
    CDC(QPainter* painter, bool printing, CRect deviceRect);
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    ~CDC();

    QPainter* GetPainter() const { return m_painter; }
    bool IsPrinting() const { return m_printing; }
    CRect GetDeviceRect() const { return m_deviceRect; }

    // LOGPIXELSX/Y: the device's dots per inch; HORZRES/VERTRES: the device rectangle's size;
    // RASTERCAPS: no palette device exists here, so 0. Any other index gives 0.
    int GetDeviceCaps(int index) const;

    // Saves pen, brush, raster operation, background mode, clip and painter state; RestoreDC(-1)
    // goes back one level, RestoreDC(n) to the level SaveDC returned as n.
    int SaveDC();
    bool RestoreDC(int saved);

    CPen SelectPen(const CPen& pen);
    CBrush SelectBrush(const CBrush& brush);
    const CPen& GetCurrentPen() const { return m_state.pen; }
    const CBrush& GetCurrentBrush() const { return m_state.brush; }
    // Returns the previous mode; an unknown mode is refused with 0.
    int SetROP2(int mode);
    int GetROP2() const { return m_state.rop; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bkMode; }
    COLORREF SetBkColor(COLORREF color);

    // Further drawing stays inside r (in the painter's coordinates) until the level is restored.
    void IntersectClipRect(const CRect& r);

    CPoint MoveTo(CPoint p);
    // From the current position to p, p itself not drawn; p becomes the current position.
    bool LineTo(CPoint p);
    // Frame with the pen, inside with the brush; right and bottom are exclusive.
    bool Rectangle(const CRect& r);
    void FillSolidRect(const CRect& r, COLORREF color);
    // Inverts every pixel of r, whatever pen and brush are selected.
    void InvertRect(const CRect& r);
    // The image stretched into dest, clipped to dest.
    void DrawImage(const CRect& dest, const QImage& image);

private:
    struct State
    {
        CPen pen;
        CBrush brush;
        int rop = R2_COPYPEN;
        int bkMode = OPAQUE;
        COLORREF bkColor = 0x00FFFFFF;
    };
    void applyState();

    QPainter* m_painter;
    bool m_printing;
    CRect m_deviceRect;
    State m_state;
    std::vector<State> m_saved;
    CPoint m_current;
};
