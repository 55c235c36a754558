// A value bound in place of its literal must store what the literal stored: rows written before and
// after the store bound its values are compared and looked up alike.
#include "QRVKDB/QRVKDBValue.h"
#include "store/QRVKDIFieldFunc.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>

TEST(BoundField, ARealIsBoundAsItsLiteralRoundsIt)
{
    // Keys, dates with a time of day, a marker's fraction, halves at the sixth decimal, big and
    // negative values; under a comma-decimal locale too.
    const double values[] = {0.0,      1.0,         -3.0,         46007.4166666667, 0.1234565,
                             0.1234575, 2.5e-7,     -0.0000004,   1e15 + 0.25,      123456789.987654321,
                             -46007.75, 9.007199254740993e15};
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_NUMERIC, locale);
        for (const double value : values) {
            const QRVKDBValue bound = QRVKDIField::MfBound(value);
            ASSERT_EQ(bound.mfKind(), QRVKDBValue::Kind::Real);
            std::setlocale(LC_NUMERIC, "C");
            const double literal = std::strtod(QRVKDIField::MfLiteral(value).GetString(), nullptr);
            std::setlocale(LC_NUMERIC, locale);
            EXPECT_EQ(bound.mfReal(), literal) << value << " under " << locale;
        }
    }
    std::setlocale(LC_NUMERIC, "C");
}

TEST(BoundField, AnEmptyTextIsBoundAsNullAsItsLiteralIsNull)
{
    EXPECT_EQ(QRVKDIField::MfLiteral(CString("")), "null");
    const CString empty("");
    EXPECT_EQ(QRVKDIField::MfBound(empty).mfKind(), QRVKDBValue::Kind::Null);
    const CString text("it's");
    const QRVKDBValue bound = QRVKDIField::MfBound(text);
    EXPECT_EQ(bound.mfKind(), QRVKDBValue::Kind::Text);
    EXPECT_EQ(bound.mfBytes(), "it's");
    EXPECT_EQ(QRVKDIField::MfBound(int32_t{-5}).mfInteger(), -5);
    EXPECT_EQ(QRVKDIField::MfBound(BYTE{200}).mfInteger(), 200);
    EXPECT_EQ(QRVKDIField::MfBound(uint32_t{0xFFFFFFFFu}).mfInteger(), -1) << "a colour is stored as its long";
}
