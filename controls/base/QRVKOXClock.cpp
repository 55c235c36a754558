/*
 * Runs callbacks repeatedly or once, either on Qt timers in real time or on a clock that moves
 * only when mfAdvance is called. The caller owns the returned ticker, and destroying it stops the
 * callback. Manual tickers are handles to entries in the clock's list, so the clock must outlive
 * them.
 */
#include "controls/base/QRVKOXClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

class TimerTicker : public QRVKOXTicker
{
public:
    TimerTicker(int intervalMs, std::function<void()> tick)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// A timer that fires once. Its QTimer is deleted later, so that fire may end its own ticker.
class OnceTicker : public QRVKOXTicker
{
public:
    OnceTicker(int delayMs, std::function<void()> fire) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        // A negative delay counts as 0: fire then runs from the event loop, not from within this
        // constructor.
        m_timer->setInterval(std::max(delayMs, 0));
        QObject::connect(m_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        m_timer->start();
    }
    ~OnceTicker() override
    {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class SystemClock : public QRVKOXClock
{
public:
    SystemClock() { m_elapsed.start(); }
    int64_t mfNow() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<QRVKOXTicker> mfStartTicker(int intervalMs, std::function<void()> tick) override
    {
        return std::make_unique<TimerTicker>(intervalMs, std::move(tick));
    }
    std::unique_ptr<QRVKOXTicker> mfStartTimer(int delayMs, std::function<void()> fire) override
    {
        return std::make_unique<OnceTicker>(delayMs, std::move(fire));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

QRVKOXClock& MfSystemClock()
{
    // Built on the first call, so mfNow counts milliseconds from then.
    static SystemClock clock;
    return clock;
}

class QRVKOXManualClock::Ticker : public QRVKOXTicker
{
public:
    Ticker(QRVKOXManualClock* clock, int id) : m_clock(clock), m_id(id) {}
    ~Ticker() override
    {
        // Finds nothing when a one-time entry has already fired; ids are not reused, so no other
        // entry is hit.
        std::erase_if(m_clock->m_entries, [this](const Entry& e) { return e.id == m_id; });
    }

private:
    QRVKOXManualClock* m_clock;
    int m_id;
};

std::unique_ptr<QRVKOXTicker> QRVKOXManualClock::mfStartTicker(int intervalMs, std::function<void()> tick)
{
    const int id = m_nextId++;
    // At least 1, since interval 0 marks a one-time entry.
    m_entries.push_back(Entry{id, std::max(intervalMs, 1), m_now + std::max(intervalMs, 1), std::move(tick)});
    return std::make_unique<Ticker>(this, id);
}

std::unique_ptr<QRVKOXTicker> QRVKOXManualClock::mfStartTimer(int delayMs, std::function<void()> fire)
{
    const int id = m_nextId++;
    // With delay 0 even mfAdvance(0) fires it.
    m_entries.push_back(Entry{id, 0, m_now + std::max(delayMs, 0), std::move(fire)});
    return std::make_unique<Ticker>(this, id);
}

// Runs due callbacks in time order, each seeing its own due time as now. An interval of 10 started
// at 0 ticks at 10 and 20 in mfAdvance(25), then waits for 30.
void QRVKOXManualClock::mfAdvance(int64_t ms)
{
    const int64_t end = m_now + ms;
    for (;;) {
        // The next tick due by the end; a tick may stop or start tickers, so look again each time.
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next == m_entries.end() || next->due > end) {
            break;
        }
        m_now = next->due;
        // A copy: the tick may stop its own ticker.
        const std::function<void()> tick = next->tick;
        if (next->interval == 0) {
            // Fired once: gone from the clock, its ticker only forgets it.
            m_entries.erase(next);
        } else {
            // Must precede the tick, which may change the list and invalidate next.
            next->due += next->interval;
        }
        tick();
    }
    m_now = end;
}

// Counts one-time timers still waiting, too.
int QRVKOXManualClock::mfRunningTickers() const
{
    return static_cast<int>(m_entries.size());
}
