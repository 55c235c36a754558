#include "store/QRVKDIThreadProgress.h"

#include "COMDLL/ProgressEventGate.h"
#include "imaging/QRVKIMDialogKit.h"
#include "platform/win/WindowHandles.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <mutex>

namespace {

// The progress lock and what it guards: the window the texts go to, and the text it shows.
struct ProgressState
{
    std::mutex m_lock;
    HWND m_hWnd = 0;
    CString m_strText;
    bool m_bPending = false;
    // When the user-interface thread last painted a text (a paint takes longer than a worker's
    // whole job over a small folder).
    std::chrono::steady_clock::time_point m_lastPaint;
};

// The least time between two paints of new texts: ten a second are as many as anyone reads.
constexpr auto kRepaintInterval = std::chrono::milliseconds(100);

ProgressState& state()
{
    static ProgressState* s = new ProgressState; // workers may still report while statics go
    return *s;
}

bool onUserInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QEvent::Type repaintEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// How long a new window may take to be shown before its first paint.
constexpr int kExposeWaitMs = 2000;

} // namespace

QRVKDIThreadProgress::QRVKDIThreadProgress(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QString::number(IDD));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(QFont("Arial", 9));
    // Two pixels of frame around the strip of the template.
    setFixedSize(MfDialogUnits(this, 0, 0, 279, 15).size() + QSize(4, 4));
    ProgressEventGate::Instance().mfEnter();
    OnInitDialog();
}

QRVKDIThreadProgress::~QRVKDIThreadProgress()
{
    ProgressEventGate::Instance().mfLeave();
}

void QRVKDIThreadProgress::OnInitDialog()
{
    // The template is disabled: the strip takes no input.
    setEnabled(false);
}

QRVKDIThreadProgress* QRVKDIThreadProgress::MfCreate(QWidget* parent)
{
    if (!onUserInterfaceThread()) {
        return nullptr;
    }
    ProgressState& s = state();
    HWND previous = 0;
    {
        const std::lock_guard lock(s.m_lock);
        previous = std::exchange(s.m_hWnd, 0);
        s.m_strText.Empty();
        s.m_bPending = false;
    }
    if (auto* old = dynamic_cast<QRVKDIThreadProgress*>(MfGetWindowFromHandle(previous))) {
        old->DestroyWindow();
    }
    auto* window = new QRVKDIThreadProgress(nullptr);
    const QRect area =
        parent ? parent->window()->geometry()
               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect(0, 0, 800, 600));
    window->move(area.center() - window->rect().center());
    {
        const std::lock_guard lock(s.m_lock);
        s.m_hWnd = MfGetWindowHandle(window);
    }
    window->show();
    // A window paints only once the window system has shown it: until then its own events are let
    // through (the system's posted messages wait); afterwards it is painted without them.
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < kExposeWaitMs) {
        ProgressEventGate::Instance().mfPoll(window);
        QThread::msleep(2);
    }
    window->repaint();
    return window;
}

void QRVKDIThreadProgress::MfNotifyMessage(const char* text)
{
    ProgressState& s = state();
    HWND window = 0;
    {
        const std::lock_guard lock(s.m_lock);
        if (!IsWindow(s.m_hWnd)) {
            return;
        }
        s.m_strText = text ? text : "";
        s.m_bPending = true;
        window = s.m_hWnd;
    }
    if (onUserInterfaceThread()) {
        MfRepaintPending();
        return;
    }
    // For a user-interface thread that is not polling: the next pass of its event loop paints.
    PostMessage(window, std::make_unique<QEvent>(repaintEventType()));
}

void QRVKDIThreadProgress::MfRepaintPending()
{
    if (!onUserInterfaceThread()) {
        return;
    }
    ProgressState& s = state();
    HWND window = 0;
    {
        const std::lock_guard lock(s.m_lock);
        const auto now = std::chrono::steady_clock::now();
        // A text that came too soon after the last paint waits for a later call.
        if (!s.m_bPending || now - s.m_lastPaint < kRepaintInterval) {
            return;
        }
        s.m_bPending = false;
        s.m_lastPaint = now;
        window = s.m_hWnd;
    }
    if (auto* progress = dynamic_cast<QRVKDIThreadProgress*>(MfGetWindowFromHandle(window))) {
        progress->repaint();
    }
}

CString QRVKDIThreadProgress::MfGetMessage()
{
    ProgressState& s = state();
    const std::lock_guard lock(s.m_lock);
    return IsWindow(s.m_hWnd) ? s.m_strText : CString();
}

bool QRVKDIThreadProgress::event(QEvent* event)
{
    if (event->type() == repaintEventType()) {
        MfRepaintPending();
        return true;
    }
    return QDialog::event(event);
}

void QRVKDIThreadProgress::DestroyWindow()
{
    hide();
    delete this;
}

void QRVKDIThreadProgress::mfUpdateMessage(const char*)
{
}

void QRVKDIThreadProgress::paintEvent(QPaintEvent*)
{
    CString text;
    {
        ProgressState& s = state();
        const std::lock_guard lock(s.m_lock);
        if (s.m_hWnd == MfGetWindowHandle(this)) {
            text = s.m_strText;
        }
    }
    QPainter painter(this);
    // The window is disabled; it still shows its text in the ordinary colours.
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Button));
    painter.setPen(colours.color(QPalette::Active, QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(colours.color(QPalette::Active, QPalette::Light));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    const QRect client = rect().adjusted(2, 2, -2, -2);
    painter.setClipRect(client);
    painter.setPen(colours.color(QPalette::Active, QPalette::ButtonText));
    const QFontMetrics metrics(font());
    int y = client.top();
    for (const QString& line : text.ToQString().split(QLatin1Char('\n'))) {
        if (y >= client.bottom()) {
            break;
        }
        QString shown = line;
        shown.remove(QLatin1Char('\r'));
        painter.drawText(QRect(client.left(), y, client.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(shown, Qt::ElideRight, client.width()));
        y += metrics.height();
    }
}
