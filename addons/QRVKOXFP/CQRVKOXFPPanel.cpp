/*
 * Keeps three lines of text and a frame size, and paints them. The constructor fills a dispatch
 * table whose handlers end in the same getters and setters that direct calls use, so both routes
 * share the range check and the clamping. A setter stores its value and schedules a repaint; all
 * drawing happens in paintEvent from the stored values.
 */
#include "addons/QRVKOXFP/CQRVKOXFPPanel.h"

#include "platform/mfc/CException.h"

#include <QPainter>

#include <algorithm>
#include <string>

CQRVKOXFPPanel::CQRVKOXFPPanel(QWidget* parent) : QWidget(parent)
{
    for (int32_t line = 1; line <= 3; ++line) {
        const std::string name = "Text" + std::to_string(line);
        m_dispatch.mfAddProperty(
            name.c_str(), DISPID_QRVKOXFP_Text1 + line - 1, 0,
            [this, line](std::vector<Variant>&) { return Variant::FromBstr(GetText(line)); },
            [this, line](std::vector<Variant>&, const Variant& value) { SetText(line, MfArgText(value)); });
    }
    m_dispatch.mfAddLongProperty("FrameWidth", DISPID_QRVKOXFP_FrameWidth, this,
                                 &CQRVKOXFPPanel::GetFrameWidth, &CQRVKOXFPPanel::SetFrameWidth);
    m_dispatch.mfAddLongProperty("FrameHeight", DISPID_QRVKOXFP_FrameHeight, this,
                                 &CQRVKOXFPPanel::GetFrameHeight, &CQRVKOXFPPanel::SetFrameHeight);
}

CQRVKOXFPPanel::~CQRVKOXFPPanel() = default;

size_t CQRVKOXFPPanel::mfLineIndex(int32_t line)
{
    if (line < 1 || line > 3) {
        throw CInvalidArgException();
    }
    return static_cast<size_t>(line - 1);
}

CString CQRVKOXFPPanel::GetText(int32_t line) const
{
    return m_texts[mfLineIndex(line)];
}

void CQRVKOXFPPanel::SetText(int32_t line, const CString& text)
{
    m_texts[mfLineIndex(line)] = text;
    update();
}

void CQRVKOXFPPanel::SetFrameWidth(int32_t pixels)
{
    // A negative width becomes 0, which leaves neither frame nor text to paint.
    m_frameWidth = std::max<int32_t>(pixels, 0);
    update();
}

void CQRVKOXFPPanel::SetFrameHeight(int32_t pixels)
{
    m_frameHeight = std::max<int32_t>(pixels, 0);
    update();
}

void CQRVKOXFPPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect frame(0, 0, std::min<int>(width(), m_frameWidth), std::min<int>(height(), m_frameHeight));
    // Below two pixels the opposite edges would fall on the same row or column.
    if (frame.width() >= 2 && frame.height() >= 2) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        // Drawn after the dark edges, so the light colour takes the two corners they share.
        painter.setPen(palette().color(QPalette::Midlight));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font());
    int top = kTextMargin;
    const int textWidth = frame.width() - 2 * kTextMargin;
    for (const CString& text : m_texts) {
        if (!text.IsEmpty() && textWidth > 0) {
            // Cutting the middle keeps both the start and the ending of a long file name visible.
            const QString shown = metrics.elidedText(text.ToQString(), Qt::ElideMiddle, textWidth);
            painter.drawText(QRect(kTextMargin, top, textWidth, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        // Advances for an empty text too, so the other lines keep their rows. With a font 15
        // pixels high the rows start at 6, 24 and 42.
        top += metrics.height() + kTextMargin / 2;
    }
}
