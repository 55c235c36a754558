/*
 * Converts between calendar fields, time_t and the OLE date number. SetDateTime is the way in from
 * fields and encodes them into m_dt; parts is the way back, and the getters, ToTime and Format all
 * rest on it. Invalid input is recorded in the status and not thrown, so each reader reports it
 * through its own result: -1 or an empty text.
 */
#include "platform/mfc/COleDateTime.h"

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono;


// Counts days from 1970-01-01, negative before it. The date must already be a valid one, which
// SetDateTime checks before calling.
long long daysFromCivil(int y, unsigned m, unsigned d)
{
    return sys_days(year_month_day(year(y), month(m), day(d))).time_since_epoch().count();
}

long long oleEpochDays()
{
    static const long long epoch = daysFromCivil(1899, 12, 30);
    return epoch;
}

} // namespace

COleDateTime COleDateTime::GetCurrentTime()
{
    return FromTime(std::time(nullptr));
}

COleDateTime COleDateTime::FromTime(time_t time)
{
    struct tm local {};
    COleDateTime result;
    if (!localtime_r(&time, &local)) {
        result.m_status = invalid;
        return result;
    }
    // struct tm counts years from 1900 and months from 0, while SetDateTime expects the full year
    // and months from 1.
    result.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
    return result;
}

int COleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s)
{
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() checks the day against the month and leap years, so 29 February 1900 is refused. A
    // refused date also loses its former value.
    if (y < 100 || y > 9999 || !ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    // Noon on 1900-01-01 is 2 days after the epoch and gives 2.5. Six o'clock on 1899-12-29 is day
    // -1 with fraction 0.25 and gives -1.25.
    const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - oleEpochDays();
    const double fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before the epoch the whole days count down while the time of day still counts up.
    m_dt = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    m_status = valid;
    return 0;
}

bool COleDateTime::parts(Parts& out) const
{
    // The bound lies beyond the year 9999 and keeps the later conversion to whole days within
    // range; NaN and infinity are refused as well.
    if (m_status != valid || !std::isfinite(m_dt) || std::fabs(m_dt) > 3000000.0) {
        return false;
    }
    double whole = std::trunc(m_dt);
    // The absolute value undoes the sign used before the epoch: -1.25 splits into day -1 and 0.25,
    // which is 06:00.
    double fraction = std::fabs(m_dt - whole);
    long long seconds = std::llround(fraction * 86400.0);
    // Rounding can reach a full day, which would read as hour 24. For 2.999999 the 86399.9 seconds
    // round to 86400, so the result is day 3 at 00:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += m_dt >= 0 ? 1 : -1;
    }
    const sys_days day_point{days(static_cast<long long>(whole) + oleEpochDays())};
    const year_month_day ymd{day_point};
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    // c_encoding counts from Sunday as 0. The epoch day was a Saturday, so it gives 6 and is
    // reported as 7.
    out.dayOfWeek = static_cast<int>(weekday(day_point).c_encoding()) + 1;
    return true;
}

int COleDateTime::part(int Parts::*field) const
{
    Parts p{};
    // The member pointer selects one field, so every getter decodes the whole date again and
    // shares the -1 for failure.
    return parts(p) ? p.*field : -1;
}

int COleDateTime::GetYear() const { return part(&Parts::year); }
int COleDateTime::GetMonth() const { return part(&Parts::month); }
int COleDateTime::GetDay() const { return part(&Parts::day); }
int COleDateTime::GetHour() const { return part(&Parts::hour); }
int COleDateTime::GetMinute() const { return part(&Parts::minute); }
int COleDateTime::GetSecond() const { return part(&Parts::second); }
int COleDateTime::GetDayOfWeek() const { return part(&Parts::dayOfWeek); }

bool COleDateTime::toTm(struct tm& local) const
{
    Parts p{};
    if (!parts(p)) {
        return false;
    }
    local = {};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    local.tm_wday = p.dayOfWeek - 1;
    // A negative value makes mktime work out for itself whether daylight saving time applies on
    // that date.
    local.tm_isdst = -1;
    return true;
}

time_t COleDateTime::ToTime() const
{
    struct tm local {};
    return toTm(local) ? std::mktime(&local) : -1;
}

CString COleDateTime::Format(const char* format) const
{
    struct tm local {};
    if (!toTm(local)) {
        return CString();
    }
    char buffer[256];
    // strftime returns 0 when the text and its terminator do not fit in the buffer, and the result
    // is then empty, as for an invalid date.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return CString(buffer, static_cast<int>(n));
}
