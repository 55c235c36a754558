/*
 * Checks which variant types MfFromOleVariant accepts for each target type and what value comes
 * out. sources() supplies one variant per type, convertAll runs them all through the overload
 * picked by T, and the test compares the whole result list at once. Results are matched by
 * position, so a new source needs a new column in every expected list. EMPTY and NULL are accepted
 * by every target tested and give its zero or empty value.
 */
#include "COMDLL/MfFromOleVariant.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One source variant per type the system passes.
struct Source
{
    const char* name;
    Variant value;
};

std::vector<Source> sources()
{
    // 40000 exceeds the signed 16-bit range and 4000000000 the signed 32-bit range, so a wrong
    // sign or width shows in the result.
    return {
        {"EMPTY", Variant()},
        {"NULL", Variant::Null()},
        {"I2 -2", Variant::FromI2(-2)},
        {"UI2 40000", Variant::FromUI2(40000)},
        {"I4 -70000", Variant::FromI4(-70000)},
        {"UI4 4000000000", Variant::FromUI4(4000000000u)},
        {"UI1 200", Variant::FromUI1(200)},
        {"R8 2.5", Variant::FromR8(2.5)},
        {"DATE", Variant::FromDate(COleDateTime(43831.25))},
        {"BSTR", Variant::FromBstr("日本")},
        {"BOOL", Variant::FromBool(true)},
    };
}

// Runs every source through one overload: the value it set, or nullopt when it refused and left
// the target as it was.
template <class T> std::vector<std::optional<T>> convertAll(const T& untouched)
{
    std::vector<std::optional<T>> got;
    for (const Source& s : sources()) {
        // A fresh copy for each source, so a value set by one cannot hide a write made while
        // refusing the next.
        T target = untouched;
        const int set = MfFromOleVariant(s.value, target);
        if (set == 1) {
            got.emplace_back(target);
        } else {
            EXPECT_EQ(set, 0) << s.name;
            EXPECT_TRUE(target == untouched) << s.name;
            got.emplace_back(std::nullopt);
        }
    }
    return got;
}

} // namespace

TEST(VariantValues, EachTargetAcceptsExactlyItsSourceTypes)
{
    using std::nullopt;
    //                                   EMPTY NULL  I2     UI2    I4      UI4     UI1  R8   DATE BSTR BOOL
    EXPECT_EQ(convertAll<int32_t>(7),
              (std::vector<std::optional<int32_t>>{0, 0, -2, 40000, -70000, static_cast<int32_t>(4000000000u),
                                                   nullopt, nullopt, nullopt, nullopt, nullopt}));
    // Of the integers only I4 is taken, not even UI4; -70000 keeps its bits and reads as
    // 4294897296.
    EXPECT_EQ(convertAll<uint32_t>(7),
              (std::vector<std::optional<uint32_t>>{0, 0, nullopt, nullopt, static_cast<uint32_t>(-70000),
                                                    nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}));
    EXPECT_EQ(convertAll<uint16_t>(7),
              (std::vector<std::optional<uint16_t>>{0, 0, 0xFFFE, 40000, nullopt, nullopt, nullopt, nullopt,
                                                    nullopt, nullopt, nullopt}));
    // Wider values keep their low byte: -2 becomes 254, and 40000 (0x9C40) becomes 64.
    EXPECT_EQ(convertAll<uint8_t>(7),
              (std::vector<std::optional<uint8_t>>{0, 0, 0xFE, 40000 & 0xFF, nullopt, nullopt, 200, nullopt,
                                                   nullopt, nullopt, nullopt}));
    EXPECT_EQ(convertAll<double>(7.0),
              (std::vector<std::optional<double>>{0.0, 0.0, nullopt, nullopt, nullopt, nullopt, nullopt, 2.5,
                                                  nullopt, nullopt, nullopt}));
    // Numbers and dates are refused, not formatted as text.
    EXPECT_EQ(convertAll<CString>(CString("untouched")),
              (std::vector<std::optional<CString>>{CString(), CString(), nullopt, nullopt, nullopt, nullopt,
                                                   nullopt, nullopt, nullopt, CString("日本"), nullopt}));
    // Day 1.0 differs from the day 0.0 that EMPTY and NULL give, so a refusal cannot pass for a
    // conversion.
    COleDateTime invalid(1.0);
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_EQ(convertAll<COleDateTime>(invalid),
              (std::vector<std::optional<COleDateTime>>{COleDateTime(0.0), COleDateTime(0.0), nullopt,
                                                        nullopt, nullopt, nullopt, nullopt, nullopt,
                                                        COleDateTime(43831.25), nullopt, nullopt}));
}
