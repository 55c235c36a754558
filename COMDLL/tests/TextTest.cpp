/*
 * Exercises the text helpers on UTF-8 input: trimming, cutting, bounded formatting, the star-hex
 * code for names, ASCII-only case folding, number text and separator-split lists. Many tests walk
 * a table of input and expected output, while the cutting and code tests also feed in random
 * strings from randomUtf8 and check properties that hold for every string. Random runs use fixed
 * seeds, so a failure can be repeated. The number checks run twice, the second time under a
 * comma-decimal locale, to show that the output does not depend on it.
 */
#include "COMDLL/MCString.h"
#include "COMDLL/MCSubString.h"
#include "COMDLL/MfSetComboValue.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/MfUtf8Cut.h"
#include "tests/support/CommaDecimalLocale.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

constexpr const char* kSpace = "\xE3\x80\x80"; // U+3000

// The second separator goes in only when c is not empty, so sp("a", "b") is a, U+3000, b with
// nothing trailing.
std::string sp(const char* a, const char* b = "", const char* c = "")
{
    return std::string(a) + kSpace + b + (*c ? kSpace : "") + c;
}

bool isValidUtf8(const std::string& bytes)
{
    // Decoding replaces malformed bytes with U+FFFD, so a string with a split character does not
    // come back byte for byte.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString() == bytes;
}

// Random valid UTF-8 of 0-20 characters drawn from every encoded length.
std::string randomUtf8(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 20);
    // The ranges leave out the surrogates D800-DFFF, which have no valid UTF-8 form, and start at
    // 0x20, so no NUL can cut the text short when it is passed through c_str().
    std::uniform_int_distribution<int> kind(0, 4);
    std::string text;
    for (int i = count(random); i > 0; --i) {
        char32_t c = 0;
        switch (kind(random)) {
        case 0:
            c = std::uniform_int_distribution<char32_t>(0x20, 0x7E)(random);
            break;
        case 1:
            c = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(random);
            break;
        case 2:
            c = std::uniform_int_distribution<char32_t>(0x800, 0xD7FF)(random);
            break;
        case 3:
            c = std::uniform_int_distribution<char32_t>(0xE000, 0xFFFD)(random);
            break;
        default:
            c = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(random);
            break;
        }
        text += QString::fromUcs4(&c, 1).toStdString();
    }
    return text;
}

} // namespace

TEST(TextTrim, AsciiBlanksThenIdeographicSpacesAtTheEndsOnly)
{
    struct Case
    {
        std::string text;
        std::string trimmed;
    };
    // ASCII blanks go first and U+3000 second, so blanks uncovered by the second step stay around
    // "abc", yet a blank alone between two U+3000 still gives an empty string. The calls with
    // substr(0, 0) add nothing to their text. The last row ends in U+3001, whose first two bytes
    // equal those of U+3000: trimming byte by byte would damage it.
    const Case cases[] = {
        {"  abc \t", "abc"},
        {sp("", "abc", "x").substr(0, 0) + kSpace + "abc" + kSpace, "abc"},
        {sp("", " abc ", "x").substr(0, 0) + kSpace + " abc " + kSpace, " abc "},
        {sp("a", "b"), sp("a", "b")},
        {std::string(" ") + kSpace + kSpace + "name" + kSpace + " ", "name"},
        {std::string(kSpace) + kSpace, ""},
        {std::string(kSpace) + " " + kSpace, ""},
        {"   ", ""},
        {"", ""},
        {std::string(kSpace) + "\xE3\x80\x81", "\xE3\x80\x81"},
    };
    for (const Case& c : cases) {
        MCString s(c.text.c_str());
        EXPECT_EQ(s.mfTrim().str(), c.trimmed) << c.text;
    }
    EXPECT_TRUE(MCString(sp("a", "b").c_str()).mfIncludeSpace());
    EXPECT_TRUE(MCString("a b").mfIncludeSpace());
    // The literal is split because "\x81b" would be read as one hex escape.
    EXPECT_FALSE(MCString("a\xE3\x80\x81"
                          "b")
                     .mfIncludeSpace());
    // Counts characters: the text is 1 + 3 + 3 + 4 = 11 bytes and 5 UTF-16 units, but 4 code
    // points.
    EXPECT_EQ(MCString("a日本🙂").mfGetDrawTextCount(), 4);
}

TEST(TextCut, EveryCutOfValidUtf8StaysValid)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = randomUtf8(random);
        ASSERT_TRUE(isValidUtf8(text));
        // Runs one past the size, so limits at and beyond the end are covered too.
        for (size_t n = 0; n <= text.size() + 1; ++n) {
            const size_t length = MfUtf8CutLength(text, n);
            const std::string cut = text.substr(0, length);
            ASSERT_TRUE(isValidUtf8(cut)) << "cut " << n << " of " << text;
            // Must come before the next check: both values are unsigned, and n - length would wrap
            // if the cut were longer than the limit.
            ASSERT_LE(length, n);
            // The longest such prefix: only the character across the limit is left out.
            ASSERT_TRUE(length == std::min(n, text.size()) || n - length < 4) << n << " of " << text;
            ASSERT_EQ(MCString(text.c_str()).mfCutText(static_cast<int>(n)).str(), cut);
        }
    }
    // Two bytes would take "a" and one byte of the three-byte U+3000, so the whole character is
    // dropped.
    EXPECT_EQ(MCString("a\xE3\x80\x80").mfCutText(2), CString("a"));
    EXPECT_EQ(MCString("ab\xC3\xA9").mfCutText(3), CString("ab"));
    EXPECT_EQ(MCString("ab\xC3\xA9").mfCutText(4), CString("ab\xC3\xA9"));
    // A negative limit gives an empty text; converted to size_t it would be a huge limit and keep
    // everything.
    EXPECT_EQ(MCString("abc").mfCutText(-1), CString());
}

TEST(TextFormat, BoundedFormattingNeverSplitsACharacter)
{
    MCString s;
    EXPECT_EQ(s.mfSprintf("%s(%d/%d)", "Converting", 3, 10), CString("Converting(3/10)"));
    // The size counts the terminator. "ab日c" has 6 bytes: size 5 leaves room for 4, which would
    // split 日, so "ab" remains; size 6 fits "ab日" exactly, and size 7 fits it all.
    EXPECT_EQ(s.mfSprintf(5, "%s", "ab日c"), CString("ab"));
    EXPECT_EQ(s.mfSprintf(6, "%s", "ab日c"), CString("ab日"));
    EXPECT_EQ(s.mfSprintf(7, "%s", "ab日c"), CString("ab日c"));
    // Size 0 selects a default bound, 511 characters here, instead of an empty result.
    EXPECT_EQ(s.mfSprintf(0, "%s", std::string(600, 'x')).GetLength(), 511);
    EXPECT_EQ(s.mfSprintf("%s", std::string(70000, 'y')).GetLength(), MCString::kScratchSize - 1);
    // Arguments are checked against the format, so text for %d throws.
    EXPECT_THROW(s.mfSprintf("%d", "text"), CInvalidArgException);
}

TEST(StarHexCode, RoundTripsEveryName)
{
    struct Case
    {
        std::string name;
        const char* code;
    };
    // An escape is "*" and four uppercase hex digits of one UTF-16 unit, so a character above
    // U+FFFF takes two, as D83D and DE42. The star is escaped itself, or decoding would be
    // ambiguous. A stray byte becomes 0xDC00 plus the byte: E9 gives DCE9, a lone low surrogate
    // that valid text cannot produce.
    const Case cases[] = {
        {"Scan_0001.tif", "Scan_0001.tif"},
        {"a*b.pdf", "a*002Ab.pdf"},
        {"*", "*002A"},
        {"**", "*002A*002A"},
        {"日本.TIF", "*65E5*672C.TIF"},
        {std::string("ab") + kSpace, "ab*3000"},
        {"\xF0\x9F\x99\x82.jpg", "*D83D*DE42.jpg"},
        {"caf\xC3\xA9", "caf*00E9"},
        // Not UTF-8 (a Latin-1 name on disk): each stray byte keeps its own escape.
        {"\xE9t\xE9", "*DCE9t*DCE9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MfEncodeZenkakuToCode(CString(c.name)), CString(c.code)) << c.name;
        EXPECT_EQ(MfDecodeCodeToZenkaku(c.code).str(), c.name) << c.code;
    }
    std::mt19937 random(42);
    for (int round = 0; round < 500; ++round) {
        const CString name(randomUtf8(random));
        const CString code = MfEncodeZenkakuToCode(name);
        ASSERT_EQ(code.FindOneOf("\x80\xFF"), -1);
        ASSERT_EQ(MfDecodeCodeToZenkaku(code), name) << name.str();
    }
}

TEST(StarHexCode, MalformedCodeIsRefused)
{
    // Each name has one accepted code. Refused are short or lowercase escapes, "*0041" for an "A"
    // that needs none, unpaired surrogates and raw non-ASCII text. "*DCC3*DCA9" fails because
    // bytes C3 A9 together are valid UTF-8 for é, whose code is "*00E9".
    for (const char* code : {"*", "a*12", "*002a", "*0041", "*D83D", "*DE42", "*D83D*0041", "*DCC3*DCA9",
                             "日本", "*GGGG", "*00E"}) {
        EXPECT_THROW(MfDecodeCodeToZenkaku(code), CInvalidArgException) << code;
        // Filled beforehand to show that a refusal leaves the caller's string alone.
        CString out("untouched");
        EXPECT_FALSE(MfTryDecodeCodeToZenkaku(code, out)) << code;
        EXPECT_EQ(out, CString("untouched"));
    }
    CString out;
    EXPECT_TRUE(MfTryDecodeCodeToZenkaku("x*002A", out));
    EXPECT_EQ(out, CString("x*"));
}

TEST(TextCase, OnlyAsciiLettersFold)
{
    EXPECT_EQ(MfMakeUpperHankakuOnly("abc日本äz"), CString("ABC日本äZ"));
    EXPECT_EQ(MfCompareNoCaseHankakuOnly("scan.tif", "SCAN.TIF"), 0);
    // Folding decides the order here: the raw byte of "a" (0x61) is above that of "B" (0x42).
    EXPECT_EQ(MfCompareNoCaseHankakuOnly("a", "B"), -1);
    // Not folded, so the bytes decide: C3 A4 sorts after C3 84.
    EXPECT_EQ(MfCompareNoCaseHankakuOnly("ä", "Ä"), 1);
}

TEST(TextNumbers, FormatAndParseAlikeUnderACommaDecimalLocale)
{
    const auto check = [] {
        struct Case
        {
            double value;
            const char* text;
        };
        // Rounding comes before grouping, so 999.6 gains a comma; 4294967296 is 2^32, one more
        // than 32 bits hold.
        const Case cases[] = {
            {0, "0"},
            {999.6, "1,000"},
            {999.4, "999"},
            {1234567, "1,234,567"},
            {1048576, "1,048,576"},
            {4294967296.0, "4,294,967,296"},
            {-1234.0, "-1,234"},
            {12, "12"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(MfFormatSizeString(c.value), CString(c.text)) << c.value;
        }
        MCString s;
        EXPECT_EQ(s.mfSprintf("%.2f|%f", 2.5, 0.25), CString("2.50|0.250000"));

        // A widget, so a QApplication must exist before this test runs.
        QComboBox combo;
        MCObCollection lines;
        // Text before "=" becomes the label and the number after it the item data. A missing or
        // unreadable number gives 0, and one too large for 32 bits stops at INT32_MAX.
        for (const char* line : {" JPEG = 10 ", "TIFF G4=29", "Own format", "Bad=x12", "Big=99999999999"}) {
            auto* item = new MCStringObject;
            item->m_str = line;
            lines.mfAdd(item);
        }
        MfSetComboValue(&combo, &lines, 0);
        ASSERT_EQ(combo.count(), 5);
        const std::pair<const char*, int> expected[] = {
            {"JPEG", 10}, {"TIFF G4", 29}, {"Own format", 0}, {"Bad", 0}, {"Big", INT32_MAX}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(combo.itemText(i).toStdString(), expected[i].first);
            EXPECT_EQ(combo.itemData(i).toInt(), expected[i].second);
        }
        // Filling the combo also changes the list: the stored line has lost its outer blanks.
        EXPECT_EQ(dynamic_cast<MCStringObject*>(lines[0])->m_str, CString("JPEG = 10"));
    };
    check();
    CommaDecimalLocale locale;
    // Without the locale in force the second pass would only repeat the first.
    ASSERT_TRUE(locale.Active());
    check();
}

TEST(SubString, ItemsAreTrimmedAndCountedFromOne)
{
    struct Case
    {
        const char* separator;
        const char* text;
        std::vector<std::string> items;
    };
    // An empty text has no items, but a separator at either end adds an empty one: "a," gives two.
    const Case cases[] = {
        {",", "a , b", {"a", "b"}},
        {",", "a,,b", {"a", "", "b"}},
        {",", "a,", {"a", ""}},
        {",", ",a", {"", "a"}},
        {"=", " *.tif = /scans/in ", {"*.tif", "/scans/in"}},
        {",", "HP LaserJet,winspool,USB001", {"HP LaserJet", "winspool", "USB001"}},
        {",", "", {}},
    };
    for (const Case& c : cases) {
        const MCSubString split(c.separator, c.text);
        ASSERT_EQ(split.mfGetItemNum(), static_cast<int>(c.items.size())) << c.text;
        CString item;
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(split.mfGetItem(item, static_cast<int>(i) + 1).str(), c.items[i]) << c.text;
            EXPECT_TRUE(split.mfExistItem(c.items[i].c_str()));
        }
        // Positions outside 1 to the item count give an empty string, not an error.
        EXPECT_EQ(split.mfGetItem(item, 0), CString());
        EXPECT_EQ(split.mfGetItem(item, static_cast<int>(c.items.size()) + 1), CString());
    }
    MCSubString list;
    EXPECT_EQ(list.mfPutPhrase(",", ""), 0);
    // Returns 1 although two items were added, so the result is no item count. Later phrases
    // append, which makes three in the end.
    EXPECT_EQ(list.mfPutPhrase(",", "a,b"), 1);
    EXPECT_EQ(list.mfPutPhrase(",", "c"), 1);
    EXPECT_EQ(list.mfGetItemNum(), 3);
    EXPECT_FALSE(list.mfExistItem("A"));
}
