/*
 * Shows a picture window at most once per process and closes it on a timer or on the first input.
 * MfEnableSplash has to be called before MfShowSplash to have an effect. While the window exists
 * it filters the events of the whole application, and both the timer and the filter end in mfHide.
 */
#include "mainapp/app/QRVKMASplashWnd.h"

#include "mainapp/services/QRVKMAModule.h"
#include "platform/win/ResourceModule.h"

#include <QApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

bool g_bSplashEnabled = true;
// A QPointer turns null by itself when the window is deleted, so no code here resets it.
QPointer<QRVKMASplashWnd> g_pSplashWnd;
bool g_bSplashShown = false;

// The program's own picture: its name on a quiet band.
QImage drawnBitmap()
{
    QImage image(420, 220, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, image.height());
    band.setColorAt(0, QColor(38, 70, 110));
    band.setColorAt(1, QColor(18, 36, 60));
    painter.fillRect(image.rect(), band);
    painter.setPen(QColor(235, 240, 248));
    QFont title = painter.font();
    title.setPixelSize(44);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 50, image.width(), 70), Qt::AlignCenter, MfGetAppTitle().ToQString());
    QFont line = painter.font();
    line.setPixelSize(15);
    line.setBold(false);
    painter.setFont(line);
    painter.setPen(QColor(180, 196, 220));
    painter.drawText(QRect(0, 122, image.width(), 30), Qt::AlignCenter, QObject::tr("Document manager"));
    painter.setPen(QColor(120, 140, 170));
    // The outline drawn by drawRect extends one pixel past the rectangle's width and height, so
    // 420 by 220 is shrunk to 419 by 219 to keep the right and bottom edges inside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

} // namespace

void QRVKMASplashWnd::MfEnableSplash(bool enable)
{
    g_bSplashEnabled = enable;
}

QImage QRVKMASplashWnd::MfLoadBitmap()
{
    // Loading a string registers the resource file, if there is one.
    MfQRVKMAResources().LoadString(QRVKMA_IDS_APPTITLE);
    const QString fromResources = QStringLiteral(":/QRVKMALC/bitmaps/116.png");
    if (QFile::exists(fromResources)) {
        QImage image(fromResources);
        // A file that exists but can't be decoded also falls back to the drawn picture.
        if (!image.isNull()) {
            return image;
        }
    }
    return drawnBitmap();
}

void QRVKMASplashWnd::MfShowSplash(QWidget* parent)
{
    if (!g_bSplashEnabled || g_bSplashShown) {
        return;
    }
    // Set before the bitmap is loaded, so even an attempt that ends without a window uses up the
    // one showing.
    g_bSplashShown = true;
    QImage bitmap = MfLoadBitmap();
    if (bitmap.isNull()) {
        return;
    }
    g_pSplashWnd = new QRVKMASplashWnd(std::move(bitmap), parent);
    QRVKMASplashWnd* splash = g_pSplashWnd;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. For a 420 by 220 picture in a 1600 by
        // 860 area at the origin, the window's top left lands at (590, 320).
        QRect place(QPoint(), splash->size());
        place.moveCenter(screen->availableGeometry().center());
        splash->move(place.topLeft());
    }
    splash->show();
    // Paints at once; show() alone would leave the picture waiting for the event loop.
    splash->repaint();
    // The splash is the timer's context, so if input has already closed and deleted it, the call
    // is dropped.
    QTimer::singleShot(kShowMs, splash, [splash] { splash->mfHide(); });
}

bool QRVKMASplashWnd::MfHideSplashOnInput(const QEvent* event)
{
    if (!g_pSplashWnd) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        g_pSplashWnd->mfHide();
        return true;
    default:
        return false;
    }
}

QRVKMASplashWnd* QRVKMASplashWnd::MfGetSplash()
{
    return g_pSplashWnd;
}

QRVKMASplashWnd::QRVKMASplashWnd(QImage bitmap, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_bitmap(std::move(bitmap))
{
    setObjectName("QRVKMASplashWnd");
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.size());
    qApp->installEventFilter(this);
}

QRVKMASplashWnd::~QRVKMASplashWnd()
{
    qApp->removeEventFilter(this);
}

void QRVKMASplashWnd::mfHide()
{
    // WA_DeleteOnClose deletes the window later, from the event loop, so the members used after
    // close() are still valid.
    close();
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        main->update();
    }
}

void QRVKMASplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_bitmap);
}

bool QRVKMASplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The input still goes where it was going.
    MfHideSplashOnInput(event);
    return false;
}
