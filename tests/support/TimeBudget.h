// A time budget for a long loop of a test: the loop keeps its fixed inputs in their fixed order and
// stops early only when the budget is spent, so a slow machine runs fewer of the same cases instead
// of running long. QRVK_TEST_BUDGET_SCALE multiplies every budget (0: no limit), for a full run.
#pragma once

#include <QElapsedTimer>

class TimeBudget
{
public:
    explicit TimeBudget(double seconds);

    bool Spent() const;
    // The budget's end in milliseconds from now, for a helper process that keeps it too; -1 when
    // there is no limit.
    qint64 RemainingMs() const;
    // Prints and records in the test's results how much of the planned work was done, and in how
    // long: "<what>: <done> of <planned> in <seconds> s".
    void Report(const char* what, long long done, long long planned) const;

private:
    QElapsedTimer m_timer;
    qint64 m_limitMs;
};
