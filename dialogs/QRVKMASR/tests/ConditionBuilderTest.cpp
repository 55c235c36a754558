// The condition the dialogs build from their controls: how tag and text edits become words, how
// the pattern edit becomes patterns cut to a record's size, and how the two dates are checked.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASRConditionBuilder.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the results into standard strings, so that gtest can compare whole lists and print them
// when they differ.
std::vector<std::string> texts(const std::vector<CString>& items)
{
    std::vector<std::string> out;
    for (const CString& item : items) {
        out.push_back(item.str());
    }
    return out;
}

} // namespace

TEST(ConditionBuilder, EditTextsBecomeWordsAtBlanksAndLineBreaks)
{
    // Empty and blank-only texts must give no words at all, and runs of separators no empty ones.
    // The last literal is split before "b" because b is a hex digit and would otherwise be read as
    // part of the \x80 escape.
    const struct
    {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \r\n  ", {}},
        {"paid  urgent\r\nlate", {"paid", "urgent", "late"}},
        // The line breaks of a Linux edit are LF alone.
        {"paid\nurgent\n\nlate\r", {"paid", "urgent", "late"}},
        {" \xE8\xAB\x8B\xE6\xB1\x82  tax ", {"\xE8\xAB\x8B\xE6\xB1\x82", "tax"}},
        // Only ASCII blanks separate: an ideographic space is part of a word.
        {"a\xE3\x80\x80"
         "b",
         {"a\xE3\x80\x80"
          "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(MfSplitSearchWords(c.text)), c.words) << c.text;
    }
}

TEST(ConditionBuilder, PatternsAreSplitAtSemicolonsAndCutOnACharacterBoundary)
{
    // Patterns are limited to 259 bytes, so the last 41 of these 300 are cut off. The two strings
    // below test the same limit with multi-byte characters, where a cut in the middle would leave
    // broken UTF-8.
    const std::string long300(300, 'a');
    // 258 ASCII bytes, then a two-byte character across the 259-byte limit.
    const std::string straddling = std::string(258, 'b') + "\xC3\xA9"
                                                           "x";
    // A three-byte character that ends exactly at byte 259 stays whole.
    const std::string fitting = std::string(256, 'c') + "\xE6\x9B\xB8"
                                                        "y";
    // Blanks around a pattern are trimmed and empty pieces dropped: the second case has four
    // semicolon-separated pieces, of which only two are patterns. In the straddling case the
    // two-byte character would end at byte 260, so it goes as a whole, together with the x behind
    // it.
    const struct
    {
        std::string text;
        std::vector<std::string> patterns;
    } cases[] = {
        {"", {}},
        {" *.tif ; ;*.pdf;", {"*.tif", "*.pdf"}},
        {long300, {std::string(259, 'a')}},
        {straddling, {std::string(258, 'b')}},
        {fitting, {std::string(256, 'c') + "\xE6\x9B\xB8"}},
    };
    for (const auto& c : cases) {
        // Only the first 20 bytes are printed on a failure, as some inputs are about 300 bytes
        // long.
        EXPECT_EQ(texts(MfSplitFilePatterns(c.text)), c.patterns) << c.text.substr(0, 20);
    }

    // The same cut is checked through the built condition: the stored file records hold the
    // shortened pattern, while m_strFileText keeps the full text.
    QRVKMASRConditionInput input;
    input.fileText = CString(straddling + ";*.jpg");
    const auto search = MfBuildSearchCondition(input);
    ASSERT_TRUE(search);
    MCArrayTCHARPATH files(std::make_unique<MCBigMemory>(0), 0, 10);
    search->mfGetFiles(files);
    ASSERT_EQ(files.mfGetEntry(), 2);
    EXPECT_EQ(std::string(files[0].szPath), std::string(258, 'b'));
    EXPECT_EQ(std::string(files[1].szPath), "*.jpg");
    EXPECT_EQ(search->m_strFileText, input.fileText) << "the raw text is kept to fill the edit again";
}

TEST(ConditionBuilder, ReversedDatesStopOnlyWhenTheDatesAreUsed)
{
    // Two dates eight days apart; swapping them gives the reversed cases, and using the earlier
    // one twice gives a range of a single day, which counts as in order.
    const COleDateTime early(2026, 3, 1, 0, 0, 0);
    const COleDateTime late(2026, 3, 9, 0, 0, 0);
    const struct
    {
        const char* name;
        COleDateTime from, to;
        bool useDates;
        bool built;
        bool datesStored;
    } cases[] = {
        {"in order, used", early, late, true, true, true},
        {"one day, used", early, early, true, true, true},
        {"reversed, used", late, early, true, false, false},
        {"reversed, not used", late, early, false, true, false},
        {"in order, not used", early, late, false, true, true},
    };
    // A null result is expected only for reversed dates that are in use. Reversed dates that are
    // not in use still give a condition, but both are stored as 0, which the dialog treats as no
    // date when it fills its edits. Dates in order are stored even when unused.
    for (const auto& c : cases) {
        QRVKMASRConditionInput input;
        input.useDates = c.useDates;
        input.from = c.from;
        input.to = c.to;
        const auto search = MfBuildSearchCondition(input);
        ASSERT_EQ(search != nullptr, c.built) << c.name;
        if (!search) {
            continue;
        }
        EXPECT_EQ(search->m_bDatesEnable, c.useDates ? 1 : 0) << c.name;
        EXPECT_EQ(search->m_dtFrom.m_dt, c.datesStored ? c.from.m_dt : 0.0) << c.name;
        EXPECT_EQ(search->m_dtTo.m_dt, c.datesStored ? c.to.m_dt : 0.0) << c.name;
    }
}

// Checks the words and the all/any flags together, as both end up in the same condition.
TEST(ConditionBuilder, TagAndTextWordsBecomeCriteriaWithTheFlagsOfTheLists)
{
    QRVKMASRConditionInput input;
    input.useTags = true;
    input.useTexts = true;
    // The two lists are set differently to tell the flag values apart: "any" is stored as 0, while
    // a list with nothing chosen is stored as -1.
    input.tagsAll = QRVKMASR_ANY;
    input.textsAll = QRVKMASR_NONE_CHOSEN;
    input.tagText = "paid  urgent\r\nlate";
    input.searchText = "invoice";
    const auto search = MfBuildSearchCondition(input);
    ASSERT_TRUE(search);

    MCObCollection tags;
    search->mfGetTags(tags);
    std::vector<std::string> words;
    for (int32_t i = 0; i < tags.mfGetEntry(); ++i) {
        words.push_back(static_cast<QRVKDI_T_Tag*>(tags[i])->m_strTag.str());
    }
    // The criteria keep the order in which the words were typed.
    EXPECT_EQ(words, (std::vector<std::string>{"paid", "urgent", "late"}));
    MCObCollection found;
    search->mfGetSearchTexts(found);
    ASSERT_EQ(found.mfGetEntry(), 1);
    EXPECT_EQ(static_cast<QRVKDI_T_SearchText*>(found[0])->m_strSrchTxt, "invoice");
    // The raw text is stored beside the split words, so the edit can be refilled with its original
    // blanks and line breaks.
    EXPECT_EQ(search->m_strTagText, input.tagText);
    EXPECT_EQ(search->m_bTagsEnable, 1);
    EXPECT_EQ(search->m_bSearchTextsEnable, 1);
    // Keywords were not switched on in the input, so their flag must stay 0 while the other two
    // are 1.
    EXPECT_EQ(search->m_bKeywordsEnable, 0);
    EXPECT_EQ(search->m_bTagsAnd, 0);
    EXPECT_EQ(search->m_bSearchTextsAnd, -1);
}
