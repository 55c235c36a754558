/*
 * Checks how names are cut to a byte limit, compared and sorted. Comparison, equality and sort key
 * are run against each other over one list of awkward names, since a sorted collection needs them
 * to agree. The locale test sorts the same words under two default locales, which a guard object
 * sets and puts back.
 */
#include "COMDLL/mc/MCIdNamedObject.h"
#include "COMDLL/mc/MCObSortedCollection.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/MfUtf8Cut.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Restores the default locale a test changed.
class DefaultLocale
{
public:
    // m_saved is initialised before this body runs, and a default-made QLocale is a copy of the
    // current default, so it holds the old locale by the time the new one is set.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_saved;
};

std::vector<std::string> sortedNames(const std::vector<const char*>& given)
{
    MCObSortedCollection sorted(std::make_unique<CObList>(10), 0);
    for (const char* name : given) {
        sorted.mfAdd(new MCIdNamedObject(name, 0));
    }
    std::vector<std::string> out;
    for (int32_t i = 0; i < sorted.mfGetEntry(); ++i) {
        // The name is copied into a std::string because the collection is gone once the function
        // returns.
        out.push_back(static_cast<MCIdNamedObject*>(sorted[i])->mfGetName());
    }
    return out;
}

} // namespace

TEST(CollectionNames, CutsNeverSplitACharacter)
{
    // max is the limit in bytes and length the number of bytes that may be kept. With "ab\xC3\xA9"
    // and a limit of 3, the third byte would be a lead byte alone, so only 2 are kept.
    const struct
    {
        std::string text;
        size_t max;
        size_t length;
    } cases[] = {
        {"abc", 5, 3},
        {"abcdef", 3, 3},
        {"ab\xC3\xA9", 3, 2}, // é split after its lead byte
        {"ab\xC3\xA9", 4, 4},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 5, 3}, // 日本 cut inside 本
        {"\xE6\x97\xA5\xE6\x9C\xAC", 4, 3},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2, 0},
        {"a\xF0\x9F\x93\x84", 4, 1}, // a 4-byte character
        {"a\xF0\x9F\x93\x84"
         "b",
         5, 5},
        {"a\x80\x80\x80\x80", 3, 3}, // stray continuation bytes count one by one
        {"\xC3"
         "abc",
         2, 2}, // a lead byte without its continuation
        {"", 0, 0},
        {"abc", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MfUtf8CutLength(c.text, c.max), c.length) << c.text << " / " << c.max;
    }
}

TEST(CollectionNames, OrderIsAStrictWeakOrderWhoseTiesAreTheCaseFoldedEquals)
{
    const std::vector<const char*> names = {
        "",
        "a",
        "A",
        "b",
        "B",
        "ab",
        "Ab",
        "aB",
        "\xC3\xA4",
        "\xC3\x84",
        "\xC3\xA9",
        "e",
        "E",
        "z",
        "\xEF\xBC\xA1", // full-width A: a different name from A
        "\xE6\x97\xA5", // 日
        "\xFF",
        "\xFE",
        "a\xFF", // damaged bytes stay distinct
        "10",
        "9",
        " a",
        "a ",
    };
    // Only the sign of a comparison is checked, so results are reduced to -1, 0 or 1 first.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const char* a : names) {
        EXPECT_EQ(MfCompareNames(a, a), 0) << a;
        for (const char* b : names) {
            const int ab = MfCompareNames(a, b);
            EXPECT_EQ(sign(ab), -sign(MfCompareNames(b, a))) << a << " / " << b;
            EXPECT_EQ(ab == 0, MfIsSameName(a, b)) << a << " / " << b;
            EXPECT_EQ(sign(MfNameSortKey(a).compare(MfNameSortKey(b))), sign(ab)) << "sort keys: " << a << " / " << b;
            for (const char* c : names) {
                // Order and ties must both carry over a third name; otherwise the place of a name
                // in a sorted collection would depend on the order of the adds.
                if (ab < 0 && MfCompareNames(b, c) < 0) {
                    EXPECT_LT(MfCompareNames(a, c), 0) << a << " < " << b << " < " << c;
                }
                if (ab == 0 && MfCompareNames(b, c) == 0) {
                    EXPECT_EQ(MfCompareNames(a, c), 0) << a << " = " << b << " = " << c;
                }
            }
        }
    }
    EXPECT_TRUE(MfIsSameName("\xC3\x84RGER", "\xC3\xA4rger"));
    EXPECT_FALSE(MfIsSameName("\xEF\xBC\xA1", "a"));
    // Two different invalid bytes must not count as one name, as they would if both were turned
    // into the same replacement character.
    EXPECT_FALSE(MfIsSameName("\xFF", "\xFE"));
    EXPECT_TRUE(MfIsSameName(nullptr, ""));
    EXPECT_LT(MfCompareNames(nullptr, "a"), 0);
}

TEST(CollectionNames, SortedNamesFollowTheLocale)
{
    {
        const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(sortedNames({"b", "\xC3\xA4pfel", "z", "apfel"}),
                  (std::vector<std::string>{"apfel", "\xC3\xA4pfel", "b", "z"}));
    }
    {
        const DefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        // In Swedish ä is a letter after z.
        EXPECT_EQ(sortedNames({"b", "\xC3\xA4pfel", "z", "apfel"}),
                  (std::vector<std::string>{"apfel", "b", "z", "\xC3\xA4pfel"}));
        // The key is made under the locale in force at the time, so keys made under different
        // default locales must not be compared.
        EXPECT_LT(MfNameSortKey("z").compare(MfNameSortKey("\xC3\xA4pfel")), 0) << "sort keys follow the locale";
    }
}
