// Time for the controls' repeating actions (the scroll while a drag rests at an edge, the page
// arrows that repeat while held): real timers by default, a manual clock that tests advance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A running repetition; destroying it stops it.
class QRVKOXTicker
{
public:
    virtual ~QRVKOXTicker() = default;
};

class QRVKOXClock
{
public:
    virtual ~QRVKOXClock() = default;
    // Milliseconds on a steady clock.
    virtual int64_t mfNow() const = 0;
    // Calls tick every interval milliseconds (the first time one interval from now) until the
    // returned ticker is destroyed.
    virtual std::unique_ptr<QRVKOXTicker> mfStartTicker(int intervalMs, std::function<void()> tick) = 0;
    // Calls fire once, delayMs milliseconds from now (0: as soon as the caller returns to the event
    // loop), unless the returned ticker is destroyed first. fire may destroy it.
    virtual std::unique_ptr<QRVKOXTicker> mfStartTimer(int delayMs, std::function<void()> fire) = 0;
};

// The clock of the event loop (QTimer).
QRVKOXClock& MfSystemClock();

// A clock that moves only when told: each mfAdvance fires the ticks that fall due, in time order
// (a timer due now fires at the next mfAdvance, also mfAdvance(0)).
class QRVKOXManualClock : public QRVKOXClock
{
public:
    int64_t mfNow() const override { return m_now; }
    std::unique_ptr<QRVKOXTicker> mfStartTicker(int intervalMs, std::function<void()> tick) override;
    std::unique_ptr<QRVKOXTicker> mfStartTimer(int delayMs, std::function<void()> fire) override;
    void mfAdvance(int64_t ms);
    int mfRunningTickers() const;

private:
    struct Entry
    {
        int id;
        int interval; // 0 for a timer that fires once
        int64_t due;
        std::function<void()> tick;
    };
    class Ticker;
    int64_t m_now = 0;
    int m_nextId = 1;
    std::vector<Entry> m_entries;
};
