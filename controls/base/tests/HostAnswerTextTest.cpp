// The text the item views take from a host's answer in a variant (names, tags, keywords).
#include "controls/base/QRVKOXVariantText.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDateTime.h"

#include <gtest/gtest.h>

// Every row pairs a value with the exact text expected. A true boolean gives "-1", the variant's
// own number for true, the unsigned 0xFFFFFFFF stays positive, and a date at midnight drops its
// time, while 9:05:07 is padded to 09:05:07.
TEST(HostAnswerText, StringsStayAsTheyAreAndOtherValuesTakeTheirPlainText)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {Variant::FromBstr("Receipt 2026.pdf"), "Receipt 2026.pdf"},
        {Variant(), ""},
        {Variant::FromI2(-12), "-12"},
        {Variant::FromI4(70000), "70000"},
        {Variant::FromUI4(0xFFFFFFFFu), "4294967295"},
        {Variant::FromR8(0.1), "0.1"},
        {Variant::FromR8(1234567.5), "1234567.5"},
        {Variant::FromBool(true), "-1"},
        {Variant::FromBool(false), "0"},
        {Variant::FromDate(COleDateTime(2026, 3, 14, 0, 0, 0)), "2026/03/14"},
        {Variant::FromDate(COleDateTime(2026, 3, 14, 9, 5, 7)), "2026/03/14 09:05:07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfVariantToText(c.value), c.text) << c.text;
    }
    // An empty variant gives an empty text, but these three have no text to give and must raise
    // CComError.
    for (const Variant& none : {Variant::Null(), Variant::FromByRef(nullptr), Variant::FromBytes({1, 2})}) {
        EXPECT_THROW(MfVariantToText(none), CComError);
    }
}
