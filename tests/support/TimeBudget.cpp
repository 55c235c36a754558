/*
 * The constructor turns the budget into a limit in milliseconds and starts the clock; the other
 * methods only read these two.
 */
#include "tests/support/TimeBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

TimeBudget::TimeBudget(double seconds)
{
    double scale = 1;
    if (const char* setting = std::getenv("QRVK_TEST_BUDGET_SCALE"); setting && *setting) {
        // Text that is no number reads as 0 and so, like a negative value, lifts the limit.
        scale = std::max(0.0, std::atof(setting));
    }
    m_limitMs = scale > 0 ? static_cast<qint64>(seconds * scale * 1000) : -1;
    m_timer.start();
}

bool TimeBudget::Spent() const
{
    return m_limitMs >= 0 && m_timer.elapsed() >= m_limitMs;
}

qint64 TimeBudget::RemainingMs() const
{
    // Held at 0 once overrun, since 1 ms too late would otherwise give the -1 that means no limit.
    return m_limitMs < 0 ? -1 : std::max<qint64>(0, m_limitMs - m_timer.elapsed());
}

void TimeBudget::Report(const char* what, long long done, long long planned) const
{
    const double seconds = static_cast<double>(m_timer.elapsed()) / 1000;
    std::printf("%s: %lld of %lld in %.1f s%s\n", what, done, planned, seconds,
                done < planned ? " (time budget spent)" : "");
    std::fflush(stdout);
    ::testing::Test::RecordProperty(std::string(what) + " done", std::to_string(done));
    ::testing::Test::RecordProperty(std::string(what) + " planned", std::to_string(planned));
}
