/*
 * Draws a small fixed-size title window that places, shows and paints itself within its
 * constructor, so the caller only has to create it before the slow work and remove it afterwards.
 */
#include "viewer/common/QRVKDWSplashWnd.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

QRVKDWSplashWnd::QRVKDWSplashWnd(int templateId, QString title)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_strTitle(std::move(title))
{
    setObjectName(QString::number(templateId));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(360, 140);
    // Null when the pointer lies on no known screen; the primary one is used then, and without
    // that either the window stays unmoved.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    show();
    // show alone leaves the painting to the event loop, which may not run while the document
    // loads; repaint draws at once.
    repaint();
}

void QRVKDWSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(38, 70, 110));
    band.setColorAt(1, QColor(18, 36, 60));
    painter.fillRect(rect(), band);
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(235, 240, 248));
    painter.drawText(QRect(0, 30, width(), 50), Qt::AlignCenter, m_strTitle);
    font.setPixelSize(13);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(180, 196, 220));
    painter.drawText(QRect(0, 84, width(), 24), Qt::AlignCenter, QStringLiteral("Opening the document..."));
    painter.setPen(QColor(120, 140, 170));
    // An outline reaches one pixel past its rectangle's size, so 360 by 140 is drawn as 359 by 139
    // to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
