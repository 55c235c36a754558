/*
 * Resolves a control's colour value to a paintable colour, reading the application palette on each
 * call, so a palette change shows at the next one.
 */
#include "platform/com/OleColor.h"

#include "platform/mfc/ColorRef.h"

#include <QGuiApplication>
#include <QPalette>

COLORREF MfTranslateColor(COLORREF color)
{
    if ((color & 0x80000000u) == 0) {
        // Drops the top byte: 0x02FF8040 becomes 0x00FF8040.
        return color & 0x00FFFFFF;
    }
    const QPalette palette = QGuiApplication::palette();
    // Only the low byte selects: 0x8000000F gives 15, the button colour. An index without a case
    // still yields the window text colour.
    switch (color & 0xFF) {
    case 5:
        return MfQColorToColorRef(palette.color(QPalette::Base));
    case 8:
        return MfQColorToColorRef(palette.color(QPalette::Text));
    case 15:
        return MfQColorToColorRef(palette.color(QPalette::Button));
    case 13:
        return MfQColorToColorRef(palette.color(QPalette::Highlight));
    case 14:
        return MfQColorToColorRef(palette.color(QPalette::HighlightedText));
    case 16:
        return MfQColorToColorRef(palette.color(QPalette::Dark));
    case 20:
        return MfQColorToColorRef(palette.color(QPalette::Light));
    default:
        return MfQColorToColorRef(palette.color(QPalette::WindowText));
    }
}
