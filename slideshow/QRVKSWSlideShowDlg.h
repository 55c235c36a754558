// The slide-show bar: a small black bar at the bottom of the slide with the moves, play and stop, the
// interval slider (kept in the settings when the bar goes) and the countdown of the running slide.
// The countdown runs on timer 100, one tick a second; a slide of interval n stays n + 1 ticks: n fill
// the bar, the next moves on.
#pragma once

#include "platform/mfc/CString.h"

#include <QBasicTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;

class QRVKSWSlideShowDlg : public QWidget
{
public:
    enum : int
    {
        IDC_FIRST = 1000,
        IDC_PREV = 1001,
        IDC_PLAY = 1002,
        IDC_STOP = 1003,
        IDC_NEXT = 1004,
        IDC_LAST = 1005,
        IDC_CLOSE = 1006,
        IDC_INTERVAL = 1007,
        IDC_SECONDS = 1008,
        IDC_SLOW = 1009,
        IDC_FAST = 1010,
        IDC_PROGRESS = 1011,
        IDC_STATUS = 1012,
    };
    static constexpr int kTimerId = 100;
    static constexpr int kTickMs = 1000;

    explicit QRVKSWSlideShowDlg(QWidget* parent);
    // Stores the interval chosen.
    ~QRVKSWSlideShowDlg() override;

    // Builds the controls, reads the interval and starts playing.
    void mfCreate();
    void mfSetStatusText(const CString& text);
    CString mfGetStatusText() const;
    void mfUpdateState();

    void mfOnPlay();
    void mfOnStop();
    // One tick of timer id (the real timer calls it; tests call it as a clock of their own).
    void mfOnTimer(int id);

    bool mfIsPlaying() const { return m_bPlaying; }
    // The interval in seconds the slider shows.
    int mfGetInterval() const;
    void mfSetInterval(int seconds);
    int mfGetProgress() const;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void mfMove(int virtualKey);
    void mfShowInterval();

    bool m_bPlaying = false;
    QBasicTimer m_timer;
    QToolButton* m_pFirst = nullptr;
    QToolButton* m_pPrev = nullptr;
    QToolButton* m_pPlay = nullptr;
    QToolButton* m_pStop = nullptr;
    QToolButton* m_pNext = nullptr;
    QToolButton* m_pLast = nullptr;
    QToolButton* m_pClose = nullptr;
    QSlider* m_pSlider = nullptr;
    QLabel* m_pSeconds = nullptr;
    QLabel* m_pSlow = nullptr;
    QLabel* m_pFast = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
};
