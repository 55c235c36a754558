/*
 * Turns a vertical mouse drag into a move of the bar and a resize of the windows above and below
 * it. A left press stores where the bar was gripped, each mouse move hands the wanted top to
 * mfMoveTo, and the sink hears of it only if the bar really moved. The windows are kept as handles
 * and looked up again on each move, so one that has gone counts as none.
 */
#include "addons/QRVKOXRF/CQRVKOXRFBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CQRVKOXRFBar::CQRVKOXRFBar(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitVCursor);
    // Window handles travel through dispatch as 32-bit integers, so one pair of handlers, given a
    // member pointer, serves both properties.
    const auto handleProperty = [this](const char* name, DISPID id, HWND CQRVKOXRFBar::*member) {
        m_dispatch.mfAddProperty(
            name, id, 0,
            [this, member](std::vector<Variant>&) { return Variant::FromI4(int32_t(this->*member)); },
            [this, member](std::vector<Variant>&, const Variant& value) {
                this->*member = static_cast<HWND>(MfArgI4(value));
            });
    };
    handleProperty("UpperWindow", DISPID_QRVKOXRF_UpperWindow, &CQRVKOXRFBar::m_upper);
    handleProperty("LowerWindow", DISPID_QRVKOXRF_LowerWindow, &CQRVKOXRFBar::m_lower);
    m_dispatch.mfAddLongProperty("MinSpace", DISPID_QRVKOXRF_MinSpace, this, &CQRVKOXRFBar::GetMinSpace,
                                 &CQRVKOXRFBar::SetMinSpace);
}

CQRVKOXRFBar::~CQRVKOXRFBar() = default;

QWidget* CQRVKOXRFBar::mfWindow(HWND handle) const
{
    auto* window = qobject_cast<QWidget*>(MfGetWindowFromHandle(handle));
    // Only a sibling shares the bar's coordinates.
    return window && window->parentWidget() == parentWidget() ? window : nullptr;
}

bool CQRVKOXRFBar::mfMoveTo(int top)
{
    QWidget* const upper = mfWindow(m_upper);
    QWidget* const lower = mfWindow(m_lower);
    const int lowest = upper ? upper->y() + m_minSpace : 0;
    // QRect's bottom is one less than top plus height: a window at 104 with height 186 has bottom
    // 289, and adding 1 gives 290. Without a lower window the parent's height is the limit.
    const int lowerBottom =
        lower ? lower->geometry().bottom() + 1 : (parentWidget() ? parentWidget()->height() : 0);
    const int highest = lowerBottom - (lower ? m_minSpace : 0) - height();
    // std::clamp needs ordered limits. With windows spanning 10 to 290, a 4-pixel bar and a least
    // height of 150, lowest is 160 and highest 136, so nothing moves.
    if (highest < lowest) {
        return false;
    }
    top = std::clamp(top, lowest, highest);
    // Dragging on past a limit ends here, so OnMove is not repeated while the bar stands still.
    if (top == y()) {
        return false;
    }
    move(x(), top);
    if (upper) {
        upper->setGeometry(upper->x(), upper->y(), upper->width(), top - upper->y());
    }
    if (lower) {
        // lowerBottom was taken before any resizing, so the lower window keeps its bottom edge
        // while its top follows the bar.
        const int start = top + height();
        lower->setGeometry(lower->x(), start, lower->width(), lowerBottom - start);
    }
    return true;
}

void CQRVKOXRFBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Button));
    if (height() >= 2) {
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
}

void CQRVKOXRFBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_grip = qRound(event->position().y());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CQRVKOXRFBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grip || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The event's position is relative to the bar, which itself moves during the drag, so y()
    // turns it into parent coordinates. Gripped at 2 with the bar at 100, a pointer at 42 gives
    // 100 + 42 - 2 = 140.
    const int top = y() + qRound(event->position().y()) - *m_grip;
    if (mfMoveTo(top) && m_pSink) {
        m_pSink->OnMove();
    }
}

void CQRVKOXRFBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_grip.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

void CQRVKOXRFBar::changeEvent(QEvent* event)
{
    // A disabled widget gets no mouse release, so a drag in progress has to be ended here.
    if (event->type() == QEvent::EnabledChange) {
        m_grip.reset();
        setCursor(isEnabled() ? Qt::SplitVCursor : Qt::ArrowCursor);
    }
    QWidget::changeEvent(event);
}
