/*
 * Checks the SQL literals, wildcard patterns and connect strings that QRVKDBConnection makes, and
 * how it reads a data source back. No test here opens a database or shares state with another;
 * each walks inputs beside the text expected for them. The literal checks run with a decimal comma
 * in force, so a number formatted through the C locale would fail.
 */
#include "QRVKDB/QRVKDBConnection.h"

#include "tests/support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

TEST(SQLLiterals, TableUnderACommaDecimalLocale)
{
    const CommaDecimalLocale locale;
    ASSERT_TRUE(locale.Active());
    char probe[32];
    // Proves the comma is in force first; under a point locale the number checks below could pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%f", 0.1);
    ASSERT_STREQ(probe, "0,100000") << "the locale does not use a decimal comma";

    struct TextCase
    {
        const char* text;
        const char* literal;
    };
    // Quotes are doubled and the whole enclosed: two quotes become four, plus the outer pair, six
    // in all. An empty text and a null pointer both give a bare null.
    const TextCase texts[] = {
        {"O'Neil", "'O''Neil'"},
        {"it's", "'it''s'"},
        {"", "null"},
        {nullptr, "null"},
        {"''", "''''''"},
        {"50% \"off\" a_b", "'50% \"off\" a_b'"},
        {"x'); DROP TABLE t; --", "'x''); DROP TABLE t; --'"},
        {"日本語", "'日本語'"},
    };
    for (const auto& c : texts) {
        CString out;
        EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(c.text, out), CString(c.literal))
            << (c.text ? c.text : "none");
    }

    CString out;
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(0.1, out), CString("0.100000"));
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(1.5, out), CString("1.500000"));
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(-1234567.25, out), CString("-1234567.250000"));
    // 2147483648 does not fit an int32_t, so the smallest value is written as a subtraction.
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(int32_t{-2147483647 - 1}, out), CString("-2147483648"));
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(int32_t{42}, out), CString("42"));
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(static_cast<unsigned char>(255), out), CString("255"));
    EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(static_cast<unsigned char>(0), out), CString("0"));

    // Whatever the double, its literal is what printf's "%f" writes with a point: the largest, the
    // smallest, halves that round, a negative zero, infinities.
    const double doubles[] = {1.7976931348623157e308, -1.7976931348623157e308, 4.9e-324, 5e-7, 0.0000015,
                              2.0000005, 0.1234565, -0.0, 9007199254740993.0, 1e22, HUGE_VAL, -HUGE_VAL};
    for (const double value : doubles) {
        // The largest double has 309 digits before the point; with sign, point, six decimals and
        // terminator that is 318 characters.
        char printed[400];
        std::snprintf(printed, sizeof printed, "%f", value);
        std::string expected(printed);
        std::replace(expected.begin(), expected.end(), ',', '.');
        EXPECT_EQ(QRVKDBConnection::mfGetSQLStrVal(value, out).str(), expected) << printed;
    }
}

TEST(SQLLiterals, WildcardForms)
{
    struct Case
    {
        int leading;
        int trailing;
        const char* result;
    };
    const Case cases[] = {{1, 1, "%AB%"}, {0, 1, "AB%"}, {1, 0, "%AB"}, {0, 0, "AB"}};
    for (const auto& c : cases) {
        // Built afresh for each case, because the call changes its argument as well as returning
        // the result.
        CString text("AB");
        EXPECT_EQ(QRVKDBConnection::mfCreateWildcardString(text, c.leading, c.trailing), CString(c.result));
        EXPECT_EQ(text, CString(c.result));
    }
    // Wildcards the user typed stay wildcards.
    CString typed("5_%");
    EXPECT_EQ(QRVKDBConnection::mfCreateWildcardString(typed, 1, 1), CString("%5_%%"));
}

TEST(ConnectStrings, DataSourceItem)
{
    struct Case
    {
        const char* connectString;
        const char* dataSource;
    };
    // Case and blanks around the name do not matter. Quotes keep a semicolon inside the value, a
    // doubled quote within them stands for one, and a missing item gives an empty text.
    const Case cases[] = {
        {"data source=/a/b.db", "/a/b.db"},
        {"provider=Microsoft.Jet.OLEDB.4.0;data source=/a/b.db", "/a/b.db"},
        {"Data Source = /a/b c.db ;user id=Admin", "/a/b c.db"},
        {"data source=\"/a/x;y.db\";mode=1", "/a/x;y.db"},
        {"data source=\"/a/say \"\"hi\"\".db\"", "/a/say \"hi\".db"},
        {"provider=x", ""},
        {"", ""},
        {";;data source=/z.db;", "/z.db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QRVKDBConnection::MfGetDataSource(c.connectString), CString(c.dataSource))
            << c.connectString;
    }
    // Semicolons, quotes and a leading blank must survive being written into a connect string and
    // read back.
    for (const char* path : {"/a/b.db", "/a/x;y.db", "\"/quoted\".db", " /lead", "/a/\"q\";.db"}) {
        EXPECT_EQ(QRVKDBConnection::MfGetDataSource(QRVKDBConnection::MfMakeConnectString(path)),
                  CString(path))
            << path;
    }
}
