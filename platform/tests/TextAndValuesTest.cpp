/*
 * Pins down the value types that stand in for their Windows counterparts: strings, dates,
 * rectangles and colours. Most checks compare a result with a literal, and several convert there
 * and back to show that nothing is lost. The formatting test alone needs an order of steps,
 * because it changes the locale while the strings are made.
 */
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/ColorRef.h"
#include "platform/mfc/CException.h"
#include "tests/support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

TEST(CStringFormat, FormatsLikePrintfIndependentOfTheLocale)
{
    // All the strings below are formatted while a decimal comma is in force, so 0.1 would give
    // "0,100000" if the locale were obeyed. The pointer lets the locale end before the
    // comparisons.
    auto locale = std::make_unique<CommaDecimalLocale>();
    ASSERT_TRUE(locale->Active());
    struct Case
    {
        CString got;
        const char* expected;
    };
    const Case cases[] = {
        {CString::Formatted("%d|%5d|%-4d|%04d", 7, 42, 3, 9), "7|   42|3   |0009"},
        {CString::Formatted("%f %.2f %.f", 0.1, 2.345, 1048576.0), "0.100000 2.35 1048576"},
        {CString::Formatted("%s(%d/%d)", "Converting", 3, 10), "Converting(3/10)"},
        {CString::Formatted("%ld %hu %u", int32_t{-5}, 65535, -1), "-5 65535 4294967295"},
        {CString::Formatted("%02X%x", 0xAB, 255u), "ABff"},
        {CString::Formatted("%04.f", 12.0), "0012"},
        {CString::Formatted("%s and %s", CString("a"), std::string("b")), "a and b"},
        {CString::Formatted("100%% %c", 'x'), "100% x"},
        {CString::Formatted("%lld", int64_t{4294967296}), "4294967296"},
    };
    locale.reset();
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, CString(c.expected));
    }
}

TEST(CStringFormat, MismatchedArgumentsAreRefused)
{
    // Types are not converted to fit: an int for %f is refused just like a double for %d. Too few
    // and too many arguments both throw, and so does %n, which in printf writes to memory.
    EXPECT_THROW(CString::Formatted("%d", 1.5), CInvalidArgException);
    EXPECT_THROW(CString::Formatted("%s", 3), CInvalidArgException);
    EXPECT_THROW(CString::Formatted("%f", 3), CInvalidArgException);
    EXPECT_THROW(CString::Formatted("%d %d", 3), CInvalidArgException);
    EXPECT_THROW(CString::Formatted("%d", 3, 4), CInvalidArgException);
    EXPECT_THROW(CString::Formatted("%n", 3), CInvalidArgException);
    // Client text used as data, never as a format.
    EXPECT_EQ(CString::Formatted("%s", "%s%n"), CString("%s%n"));
}

TEST(CStringOps, ByteCutsAndAsciiCase)
{
    CString s("Ab日c");
    // Lengths and positions count UTF-8 bytes: 2 for "Ab", 3 for the kanji and 1 for "c" make 6,
    // so "c" starts at 5.
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(s.Left(2), CString("Ab"));
    EXPECT_EQ(s.Mid(5), CString("c"));
    EXPECT_EQ(s.Right(100), s);
    EXPECT_EQ(CString(s).MakeUpper(), CString("AB日C"));
    EXPECT_EQ(CString("  x \t").Trim(), CString("x"));
    EXPECT_EQ(CString("abc").CompareNoCase("ABD"), -1);
    CString r("a.b.c");
    EXPECT_EQ(r.Replace(".", "::"), 2);
    EXPECT_EQ(r, CString("a::b::c"));
    EXPECT_EQ(CString::FromQString(QStringLiteral("日本")).ToQString(), QStringLiteral("日本"));
}

TEST(OleDate, DaysSince18991230InLocalTime)
{
    struct Case
    {
        int y, mo, d, h, mi, s;
        double date;
    };
    // Before day 0 the time still counts as a positive fraction of its day, written away from
    // zero: 29 December 06:00 is day -1 with a quarter, hence -1.25 and not -0.75.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {2000, 1, 1, 12, 0, 0, 36526.5},
    };
    for (const Case& c : cases) {
        const COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_DOUBLE_EQ(t.m_dt, c.date);
        const COleDateTime back(c.date);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
    }
    EXPECT_EQ(COleDateTime(2024, 2, 30, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    const time_t now = 1765800000;
    EXPECT_EQ(COleDateTime(now).ToTime(), now);
}

TEST(Rect, WindowsSemantics)
{
    const CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    // Left and top belong to the rectangle, right and bottom do not: x = 10 is inside, x = 30
    // outside, and the width is 30 - 10 = 20.
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    EXPECT_EQ(r.ToQRect(), QRect(10, 20, 20, 40));
    EXPECT_EQ(CRect::FromQRect(r.ToQRect()), r);
    CRect flipped(30, 60, 10, 20);
    EXPECT_TRUE(flipped.IsRectEmpty());
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, r);
    CRect both;
    // The two rectangles meet only at x = 30, which the first excludes, so there is no overlap and
    // the result is set to null.
    EXPECT_FALSE(both.IntersectRect(r, CRect(30, 20, 40, 60)));
    EXPECT_TRUE(both.IsRectNull());
}

TEST(ColorRef, RedAndBlueStayApart)
{
    // A COLORREF keeps red in its lowest byte and blue in the third, the reverse of QRgb, so
    // copying the number across would swap them.
    const COLORREF red = RGB(255, 0, 0);
    EXPECT_EQ(red, 0x000000FFu);
    EXPECT_EQ(MfColorRefToQColor(red), QColor(255, 0, 0));
    EXPECT_EQ(MfQColorToColorRef(QColor(0, 0, 255)), 0x00FF0000u);
}
