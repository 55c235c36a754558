// The OLE date: days since 1899-12-30 as a double, in local time, with a status.
#pragma once

#include "platform/mfc/CString.h"

#include <ctime>

class COleDateTime
{
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    explicit COleDateTime(double date) : m_dt(date) {}
    explicit COleDateTime(time_t time) { *this = FromTime(time); }
    COleDateTime(int year, int month, int day, int hour, int minute, int second)
    {
        SetDateTime(year, month, day, hour, minute, second);
    }

    static COleDateTime GetCurrentTime();
    // From a time_t, in local time.
    static COleDateTime FromTime(time_t time);

    // Invalid (and returns 1) when a field is out of range, as the class library refuses them.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    DateTimeStatus GetStatus() const { return m_status; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday, as the class library counts.
    int GetDayOfWeek() const;
    // Local time as time_t; -1 when invalid.
    time_t ToTime() const;
    // strftime-style format of the local time; empty when not valid.
    CString Format(const char* format) const;

    double m_dt = 0;
    DateTimeStatus m_status = valid;

    friend bool operator==(const COleDateTime& a, const COleDateTime& b)
    {
        return a.m_status == b.m_status && a.m_dt == b.m_dt;
    }

private:
    struct Parts
    {
        int year, month, day, hour, minute, second, dayOfWeek;
    };
    bool parts(Parts& out) const;
    int part(int Parts::*field) const;
    bool toTm(struct tm& local) const;
};
