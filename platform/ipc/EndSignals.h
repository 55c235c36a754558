// The system's request that a program end (SIGTERM at shut-down or log-out, SIGHUP when its terminal
// goes, SIGINT) reaches the event loop of the thread that made this object as one call, so the
// program ends as it would on its own Exit instead of dying where it stands. One object at a time.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class EndSignals : public QObject
{
    Q_OBJECT
public:
    // onEnd runs once for the first request; later ones are left to it. Raises std::runtime_error
    // when another object is alive or the signals cannot be taken.
    explicit EndSignals(std::function<void()> onEnd, QObject* parent = nullptr);
    // Gives the signals back to what handled them before.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    void mfOnRequest();

    std::function<void()> m_onEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ended = false;
};
