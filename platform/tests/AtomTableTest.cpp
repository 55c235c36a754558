/*
 * Checks the table that gives each text a 16-bit number: equal text gets the same number, and an
 * unknown text or number is answered without changing anything. The table is shared by the whole
 * process, so atoms from one test are still there in the next and the order of the tests matters.
 */
#include "platform/win/AtomTable.h"

#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(AtomTable, OneAtomPerExactTextAndNeverZeroOrTheTopValue)
{
    const uint16_t docs = MfAddAtom("/home/u/Docs");
    EXPECT_GE(docs, kFirstAtom);
    EXPECT_LE(docs, kLastAtom);
    EXPECT_EQ(MfAddAtom("/home/u/Docs"), docs);
    EXPECT_EQ(MfFindAtom("/home/u/Docs"), docs);
    EXPECT_NE(MfAddAtom("/home/u/docs"), docs) << "case counts";
    const std::string longText(4000, 'x');
    CString name;
    ASSERT_TRUE(MfGetAtomName(MfAddAtom(longText), name));
    EXPECT_EQ(name.str(), longText) << "no length limit";
    EXPECT_EQ(MfFindAtom("/never/added"), 0);
    // kLastAtom is still unused here. Once the filling test has run it names a text, and this
    // check would fail.
    for (const uint16_t none : {uint16_t{0}, uint16_t{1}, uint16_t{0xFFFF}, kLastAtom}) {
        CString untouched("kept");
        EXPECT_FALSE(MfGetAtomName(none, untouched)) << none;
        EXPECT_EQ(untouched, "kept");
    }
    EXPECT_THROW(MfAddAtom(""), CInvalidArgException);
}

// Fills the process's table: the last test of this program to touch atoms.
TEST(AtomTable, AFullTableRaisesAndKeepsEveryAtomItGave)
{
    std::set<uint16_t> given;
    for (int i = 0;; ++i) {
        try {
            given.insert(MfAddAtom(CString::Formatted("filler %d", i).str()));
        } catch (const CInvalidArgException&) {
            break;
        }
        // A 16-bit atom has at most 65536 values, so a table that never reports being full ends
        // the test here instead of looping forever.
        ASSERT_LT(i, 0x10000) << "the table never filled";
    }
    EXPECT_EQ(*given.rbegin(), kLastAtom);
    EXPECT_EQ(given.count(0xFFFF), 0u);
    EXPECT_THROW(MfAddAtom("one more"), CInvalidArgException);
    EXPECT_NE(MfFindAtom("filler 0"), 0) << "known texts still answer";
}

} // namespace
