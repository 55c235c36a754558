// The disk pane of the main frame's status bar: the intake folder's disk as a green bar of its used
// share with the used and total amounts over it, red while the space left is below CautionDiskRest.
//
// The disk is asked on a thread of its own, never on the window's: a network mount that hangs holds
// up that thread alone. A timer takes the last answer and, when no question is still out, asks
// again; a question out longer than the stale limit shows as a failed query.
#pragma once

#include "mainapp/frame/QRVKMADiskSpace.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QRVKMADiskPane : public QWidget
{
    Q_OBJECT
public:
    using Query = std::function<QRVKMADiskUsage(const CString& folder)>;

    static constexpr int kPollMs = 1000;
    static constexpr std::chrono::milliseconds kStaleLimit{10000};

    explicit QRVKMADiskPane(QWidget* parent = nullptr);
    ~QRVKMADiskPane() override;

    // Takes a finished answer into the pane and asks again when no question is out. The timer calls
    // it; tests call it themselves.
    void mfPoll();
    // The state shown now.
    const QRVKMADiskPaneState& mfGetState() const { return m_state; }
    // The folder asked about last.
    CString mfGetFolder() const { return m_folder; }

    // For tests: another way to ask the disk, a stale limit, and the timer stopped.
    void mfSetQuery(Query query) { m_query = std::move(query); }
    void mfSetStaleLimit(std::chrono::milliseconds limit) { m_staleLimit = limit; }
    void mfStopTimer() { m_timer.stop(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Question;

    void mfAsk();
    void mfShow(const QRVKMADiskPaneState& state);

    QTimer m_timer;
    Query m_query;
    std::shared_ptr<Question> m_pending;
    std::chrono::steady_clock::time_point m_askedAt;
    std::chrono::milliseconds m_staleLimit = kStaleLimit;
    uint64_t m_caution = 0;
    CString m_folder;
    QRVKMADiskPaneState m_state;
};
