// The watch behind QRVKDDDataSource::MfIsBeginDragDrop: a filter on the window's events for as long
// as the press is undecided, in place of a loop that held the mouse until it knew.
#pragma once

#include "platform/mfc/CRect.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QRVKDDDragDetector : public QObject
{
    Q_OBJECT
public:
    QRVKDDDragDetector(QWidget* window, CPoint point, std::function<void(bool)> done);
    ~QRVKDDDragDetector() override;

    // Ends the watch undecided (a drag does not begin) when it still runs.
    void mfCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool drag);

    QPointer<QWidget> m_window;
    CPoint m_start;
    std::function<void(bool)> m_done;
    bool m_finished = false;
};
