/*
 * Runs the slide show's bar: its buttons, its interval and the countdown that moves the slides on.
 * mfCreate has to come first; it builds the controls, sets the interval from the settings and
 * starts playing, and the destructor writes the interval back. The slider's value is the interval
 * negated, so each read and write of it changes the sign. Buttons and countdown both move through
 * the main frame, and mfUpdateState then brings the controls in line with m_bPlaying and the moves
 * the frame still allows.
 */
#include "slideshow/QRVKSWSlideShowDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/QRVKSWModule.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QTimerEvent>
#include <QToolButton>

#include <cstdlib>

namespace {

// The id becomes the object name, by which the button can be found among the bar's children.
// Without a focus policy a click leaves the keyboard focus where it was.
QToolButton* makeButton(QWidget* parent, int id, const char* tip, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::number(id));
    button->setToolTip(QString::fromUtf8(tip));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* makeLabel(QWidget* parent, int id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setStyleSheet("color: white; background: black;");
    return label;
}

// Only blank text takes the fallback. Other text goes through atol, so "12s" gives 12 and text
// that does not start with a number gives 0.
int readNumber(const CString& text, int fallback)
{
    CString trimmed = text;
    trimmed.Trim();
    return trimmed.IsEmpty() ? fallback : int(std::atol(trimmed));
}

} // namespace

QRVKSWSlideShowDlg::QRVKSWSlideShowDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("131");
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    // The buttons' dark pictures need a lighter face to be seen on the black bar.
    setStyleSheet("QToolButton { background: #5a5a5a; border: 1px solid #808080; border-radius: 3px; }"
                  "QToolButton:disabled { background: #2a2a2a; }");
}

QRVKSWSlideShowDlg::~QRVKSWSlideShowDlg()
{
    m_timer.stop();
    // No slider means mfCreate never ran, so there is no interval to store. Otherwise the slider
    // is still alive here, as Qt deletes the children only after this body.
    if (!m_pSlider) {
        return;
    }
    // An exception leaving a destructor would end the process, so a failed write only loses the
    // new interval. A slider at -8 is stored as "8".
    MfCatchLadder([&] {
        QRVKEVIF settings;
        if (settings.mfSet(QRVKEVKey::SlideShowInterval,
                           QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV))) {
            settings.mfWrite(QRVKEVKey::SlideShowInterval, CString::Formatted("%d", -m_pSlider->value()));
        }
    });
}

void QRVKSWSlideShowDlg::mfCreate()
{
    m_pFirst = makeButton(this, IDC_FIRST, "First slide", QStyle::SP_MediaSkipBackward);
    m_pPrev = makeButton(this, IDC_PREV, "Previous slide", QStyle::SP_MediaSeekBackward);
    m_pPlay = makeButton(this, IDC_PLAY, "Play", QStyle::SP_MediaPlay);
    m_pStop = makeButton(this, IDC_STOP, "Stop", QStyle::SP_MediaStop);
    m_pNext = makeButton(this, IDC_NEXT, "Next slide", QStyle::SP_MediaSeekForward);
    m_pLast = makeButton(this, IDC_LAST, "Last slide", QStyle::SP_MediaSkipForward);
    m_pClose = makeButton(this, IDC_CLOSE, "Close the slide show", QStyle::SP_DialogCloseButton);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setObjectName(QString::number(IDC_INTERVAL));
    m_pSlider->setFocusPolicy(Qt::NoFocus);
    m_pSeconds = makeLabel(this, IDC_SECONDS, QString());
    m_pSlow = makeLabel(this, IDC_SLOW, "Slow");
    m_pFast = makeLabel(this, IDC_FAST, "Fast");
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setTextVisible(false);
    m_pStatus = makeLabel(this, IDC_STATUS, QString());
    m_pStatus->setMinimumWidth(110);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {m_pFirst, m_pPrev, m_pPlay, m_pStop, m_pNext, m_pLast, m_pClose}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons, 0, 0, 1, 4);
    layout->addWidget(m_pStatus, 0, 4);
    layout->addWidget(m_pSlow, 1, 0);
    layout->addWidget(m_pSlider, 1, 1, 1, 2);
    layout->addWidget(m_pFast, 1, 3);
    layout->addWidget(m_pSeconds, 1, 4);
    // Where the slider stands: the countdown shows there while playing.
    layout->addWidget(m_pProgress, 1, 0, 1, 4);

    // 2. and 3. The interval: the user's, else the system's default, else 5; the slider runs over
    // the seconds negated, so that its right end is the fastest.
    const int longest = readNumber(MfSWLoadString(QRVKSW_IDS_LONGEST), 60);
    const int shortest = readNumber(MfSWLoadString(QRVKSW_IDS_SHORTEST), 1);
    QRVKEVIF settings;
    CString fallback;
    settings.mfRead(QRVKEVKey::SlideShowDefaultInterval, MfSWLoadString(QRVKSW_IDS_DEFAULTINTERVAL), fallback,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    CString interval;
    settings.mfRead(QRVKEVKey::SlideShowInterval, fallback, interval,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    // The range has to stand before the value: a new slider runs from 0 to 99 and would pull every
    // negative value up to 0. With the built-in limits the range is -60 to -1.
    m_pSlider->setRange(-longest, -shortest);
    m_pSlider->setPageStep(readNumber(MfSWLoadString(QRVKSW_IDS_PAGESIZE), 5));
    // A blank user interval falls back to the default read above, and a blank default to 5. The
    // slider clamps the rest: with the limits 1 and 60, "90" becomes -90 and then -60, and "0"
    // becomes -1.
    m_pSlider->setValue(-readNumber(interval, readNumber(fallback, 5)));
    // The slider's signal is connected only below, so the first value has to be put into the label
    // by hand.
    mfShowInterval();
    adjustSize();

    connect(m_pSlider, &QSlider::valueChanged, this, [this] { mfShowInterval(); });
    connect(m_pFirst, &QToolButton::clicked, this, [this] { mfMove(CMainFrame::VK_HOME); });
    connect(m_pPrev, &QToolButton::clicked, this, [this] { mfMove(CMainFrame::VK_LEFT); });
    connect(m_pNext, &QToolButton::clicked, this, [this] { mfMove(CMainFrame::VK_RIGHT); });
    connect(m_pLast, &QToolButton::clicked, this, [this] { mfMove(CMainFrame::VK_END); });
    connect(m_pPlay, &QToolButton::clicked, this, [this] { MfCatchLadder([&] { mfOnPlay(); }); });
    connect(m_pStop, &QToolButton::clicked, this, [this] { MfCatchLadder([&] { mfOnStop(); }); });
    connect(m_pClose, &QToolButton::clicked, this, [] {
        if (CMainFrame* frame = CMainFrame::MfGetMainFrame()) {
            // Queued, so that the button's click is fully handled before the window starts to
            // close.
            QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
        }
    });

    // 4. It plays from the start.
    mfOnPlay();
}

void QRVKSWSlideShowDlg::mfShowInterval()
{
    m_pSeconds->setText(QString::number(-m_pSlider->value()));
}

int QRVKSWSlideShowDlg::mfGetInterval() const
{
    return m_pSlider ? -m_pSlider->value() : 0;
}

// Needs mfCreate to have run. The slider clamps the value, so with the limits 1 and 60 a call with
// 100 gives 60 seconds; the label follows through valueChanged.
void QRVKSWSlideShowDlg::mfSetInterval(int seconds)
{
    m_pSlider->setValue(-seconds);
}

int QRVKSWSlideShowDlg::mfGetProgress() const
{
    return m_pProgress ? m_pProgress->value() : 0;
}

void QRVKSWSlideShowDlg::mfSetStatusText(const CString& text)
{
    if (m_pStatus) {
        m_pStatus->setText(text.ToQString());
        // Painted at once, because loading a slide keeps the event loop busy and a queued paint
        // would come only after it.
        m_pStatus->repaint();
    }
}

CString QRVKSWSlideShowDlg::mfGetStatusText() const
{
    return m_pStatus ? CString::FromQString(m_pStatus->text()) : CString();
}

// The way of the four move buttons to the frame. The state is refreshed even when the move was
// refused, as the position decides which buttons stay enabled.
void QRVKSWSlideShowDlg::mfMove(int virtualKey)
{
    MfCatchLadder([&] {
        CMainFrame* frame = CMainFrame::MfGetMainFrame();
        if (frame && frame->mfIsMoveAllowed(virtualKey)) {
            frame->mfMoveCurrent(virtualKey);
        }
        mfUpdateState();
    });
}

void QRVKSWSlideShowDlg::mfOnPlay()
{
    m_bPlaying = true;
    // The interval is taken over here, once per start of playing. A later mfSetInterval changes
    // the slider and the label but not the countdown that is running.
    m_pProgress->setRange(0, mfGetInterval());
    m_pProgress->setValue(0);
    m_timer.start(kTickMs, this);
    mfUpdateState();
}

void QRVKSWSlideShowDlg::mfOnStop()
{
    m_bPlaying = false;
    m_timer.stop();
    mfUpdateState();
    // The focus goes back to the slide's view, the bar's parent.
    if (parentWidget()) {
        parentWidget()->setFocus();
    }
}

void QRVKSWSlideShowDlg::timerEvent(QTimerEvent* event)
{
    // Qt chooses the real id of m_timer at each start, so it is compared here and translated to
    // the fixed kTimerId that mfOnTimer expects.
    if (event->timerId() == m_timer.timerId()) {
        mfOnTimer(kTimerId);
        return;
    }
    QWidget::timerEvent(event);
}

void QRVKSWSlideShowDlg::mfOnTimer(int id)
{
    if (id != kTimerId || !m_bPlaying) {
        return;
    }
    // Stopped during the work and started again at the end, so that no tick falls into a slow load
    // and the next slide's time counts from when it is shown.
    m_timer.stop();
    int p = m_pProgress->value();
    const int h = m_pProgress->maximum();
    // With an interval of 5, five ticks take p from 0 to 5; the sixth finds p equal to h and moves
    // on.
    if (p < h) {
        ++p;
    } else {
        // The bar was full at the last tick: on to the next slide, and on playing while one follows.
        CMainFrame* frame = CMainFrame::MfGetMainFrame();
        bool moved = false;
        if (frame && frame->mfIsMoveAllowed(CMainFrame::VK_RIGHT)) {
            MfCatchLadder([&] { frame->mfMoveCurrent(CMainFrame::VK_RIGHT); });
            // Set even when the ladder caught an error, so a slide that fails to show does not by
            // itself end the playing.
            moved = true;
        }
        if (moved && frame->mfIsMoveAllowed(CMainFrame::VK_RIGHT)) {
            p = 0;
        } else {
            // Reached when the move led to the last slide or none was possible. In a show of
            // three, the move from 2 to 3 ends the playing at once: the timer stays stopped and
            // slide 3 stays on view.
            m_bPlaying = false;
            mfUpdateState();
            return;
        }
    }
    m_pProgress->setValue(p);
    m_timer.start(kTickMs, this);
    mfUpdateState();
}

void QRVKSWSlideShowDlg::mfUpdateState()
{
    // The slider stands for all the controls: mfCreate makes the whole set before its first call
    // here. Earlier calls do nothing.
    if (!m_pSlider) {
        return;
    }
    if (const CMainFrame* frame = CMainFrame::MfGetMainFrame()) {
        m_pFirst->setEnabled(frame->mfIsMoveAllowed(CMainFrame::VK_HOME) && !m_bPlaying);
        m_pLast->setEnabled(frame->mfIsMoveAllowed(CMainFrame::VK_END) && !m_bPlaying);
        m_pPrev->setEnabled(frame->mfIsMoveAllowed(CMainFrame::VK_LEFT) && !m_bPlaying);
        m_pNext->setEnabled(frame->mfIsMoveAllowed(CMainFrame::VK_RIGHT) && !m_bPlaying);
        m_pPlay->setEnabled(frame->mfIsMoveAllowed(CMainFrame::VK_RIGHT) && !m_bPlaying);
        m_pStop->setEnabled(m_bPlaying);
    }
    // The progress bar shares its layout cells with the slider and its end labels, so just one of
    // the two sets may be visible. While playing, the moves and Play are disabled, and Stop and
    // Close are left.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pSlider, m_pSeconds, m_pSlow, m_pFast}) {
        w->setVisible(!m_bPlaying);
    }
    m_pProgress->setVisible(m_bPlaying);
}

void QRVKSWSlideShowDlg::closeEvent(QCloseEvent* event)
{
    // No tick may move the slides once the bar is closed.
    m_timer.stop();
    QWidget::closeEvent(event);
}
