// The MDI child frame that holds one view. Its close waits for the view to be idle: while the view
// is busy the close is retried every second by a timer, so the window stays responsive meanwhile.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "platform/mfc/MfcTypes.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

class QRVKMAView;

class CChildFrame : public QMdiSubWindow, public QRVKMACmdTarget
{
    Q_OBJECT
public:
    // How long a busy view puts off the close.
    static constexpr int kCloseRetryMs = 1000;

    explicit CChildFrame(QWidget* parent = nullptr);
    ~CChildFrame() override;

    void SetView(QRVKMAView* view);
    QRVKMAView* GetActiveView() const;
    // TRUE unless the view answers its busy test with FALSE.
    BOOL mfIsViewIdle();
    // Puts the close off by one retry interval; one retry is pending at a time.
    void mfPostponeClose();
    bool mfIsClosePending() const { return m_retry.isActive(); }
    // Closes the frame without asking its document (the document closes it).
    void mfDestroyFrame();

    // The view, its document, then the frame's own handlers (none yet).
    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QRVKMAView> m_pView;
    QTimer m_retry;
    bool m_bDestroying = false;
    bool m_bInClose = false;
};
