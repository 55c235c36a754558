#include "platform/mfc/MfUnknownText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(UnknownText, Utf8WhenValidElseShiftJisElseNone)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"empty", "", std::string()},
        {"ASCII", "STOR a~1\\b.tif", std::string("STOR a~1\\b.tif")},
        {"UTF-8", "\xe6\x9b\xb8\xe9\xa1\x9e.pdf", std::string("\xe6\x9b\xb8\xe9\xa1\x9e.pdf")},
        // "書類" in Shift_JIS; ASCII beside it keeps its "~" and "\" (no overline, no yen sign).
        {"Shift_JIS", "\x8f\x91\x97\xde~\\.pdf", std::string("\xe6\x9b\xb8\xe9\xa1\x9e~\\.pdf")},
        // A circled one, one of the characters Windows adds to Shift_JIS.
        {"Windows addition", "\x87\x40", std::string("\xe2\x91\xa0")},
        // An overlong "/" is no UTF-8: read as the two half-width katakana it is in Shift_JIS.
        {"overlong slash", "\xc0\xaf", std::string("\xef\xbe\x80\xef\xbd\xaf")},
        {"a lead byte without its trail", "ab\x82", std::nullopt},
        {"neither", "\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<CString> text = MfDecodeUnknownText(c.bytes);
        ASSERT_EQ(text.has_value(), c.text.has_value()) << c.name;
        if (text) {
            EXPECT_EQ(text->str(), *c.text) << c.name;
        }
    }
}
