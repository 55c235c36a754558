// What Windows ran as a modal mouse loop with the capture held: a state machine fed by the
// window's own events, which it filters while it runs, so the window's event loop keeps going.
// Its feedback is state, not pixels: it is painted over the window's own painting, last, each
// time the window paints, and it is gone with the first paint after the loop ends.
//
// While a button is held the window receives every mouse event anyway (Qt's implicit grab), which
// stands for the capture.
#pragma once

#include "platform/mfc/CRect.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class CDC;

class QRVKIDMouseLoop : public QObject
{
    Q_OBJECT
public:
    // Starts filtering the window's events; without a window the loop only takes calls.
    explicit QRVKIDMouseLoop(QWidget* window);
    ~QRVKIDMouseLoop() override;
    QRVKIDMouseLoop(const QRVKIDMouseLoop&) = delete;
    QRVKIDMouseLoop& operator=(const QRVKIDMouseLoop&) = delete;

    bool mfIsTracking() const { return m_tracking; }
    int mfGetResult() const { return m_result; }
    // For callers that wait for the result: runs a nested event loop until this loop ends or its
    // window is destroyed. False when the window went first.
    bool mfRunModal();

signals:
    void finished(int result);

protected:
    virtual void mfOnMouseMove(CPoint point) = 0;
    virtual void mfOnLeftButtonUp(CPoint point) = 0;
    virtual void mfOnKey(int key, bool pressed) {}
    virtual void mfPaintFeedback(CDC* dc) = 0;

    // Ends the loop with the result: no more filtering, the feedback repainted away.
    void mfEnd(int result);
    void mfRepaint();
    QWidget* mfGetWindow() const { return m_window; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_tracking = true;
    int m_result = 0;
};
