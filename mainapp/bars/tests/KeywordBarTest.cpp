// The keyword bar: new keywords, renames that merge, deletions, in every managed folder's database
// and the master, checked in the database files themselves.
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFile>

namespace {

// The bar lists the master's records, so its items are addressed by this space id together with
// the record's key there.
constexpr WORD kMaster = QRVKDIDirSpace::kMasterDirSpaceId;

// Compares three database files, two folders' and the master's, with what the bar lists, so that a
// change which reaches just some of them shows up.
class KeywordBarTest : public BarsTest
{
protected:
    // Two managed folders whose databases hold these keywords, taken into management so the master
    // holds them too.
    void MakeFoldersWith(std::initializer_list<const char*> names)
    {
        // Runs on across both folders: with "Invoice" and "Bill" the first gets keys 1 and 2, the
        // second 3 and 4. One keyword thus has different keys in the two databases, and a change
        // can match them by name but not by key.
        int key = 1;
        for (const char* relative : {"One", "Two"}) {
            const CString folder = MakeFolder(relative);
            {
                // Connecting brings the folder's database into being, which SqlRun needs because
                // it does not create files. The block lets go of the space before the raw writes
                // begin.
                QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
                space->mfGetConnection();
            }
            for (const char* name : names) {
                // The names go into the SQL text as they are, so they must not contain an
                // apostrophe.
                SqlRun(Database(folder),
                       "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (" +
                           std::to_string(key++) + ", '" + name + "', '" +
                           QRVKDI_T_Keyword::MfMakeInnerName(name).GetString() + "')");
            }
            m_folders.push_back(folder);
        }
        MakeFrame();
        for (const CString& folder : m_folders) {
            ASSERT_TRUE(Managed()->mfAddControlFolder(folder, 0, false));
        }
    }
    static CString Database(const CString& folder)
    {
        return folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    }
    // Joined without a slash, unlike a folder's database: a location of the program tree already
    // ends with its separator.
    CString Master() const { return m_tree.Location("Env") + QRVKDIDirSpace::kMasterDatabaseFileName; }
    static std::vector<std::string> NamesIn(const CString& database)
    {
        // Ordered by the query, so the expected lists do not depend on the order in which rows
        // were written.
        return SqlColumn(database, "SELECT STR_VIEWNAME FROM T_KEYWORD ORDER BY STR_INNERNAME, STR_VIEWNAME");
    }
    // Every database's keyword names: the two folders', then the master's.
    std::vector<std::vector<std::string>> AllNames() const
    {
        // Needs MakeFoldersWith to have run, since it reads both entries of m_folders.
        return {NamesIn(Database(m_folders[0])), NamesIn(Database(m_folders[1])), NamesIn(Master())};
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        MCObCollection& keywords = Keywords()->mfGetKeywords();
        for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
            names.push_back(static_cast<QRVKDI_T_Keyword*>(keywords[i])->m_strViewName.GetString());
        }
        // Sorted here to be free of the bar's current order; the sorting test reads the collection
        // directly instead.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The master's key of the keyword with exactly this spelling. Ask again after a rename or
    // merge, as the old name may be gone; an unknown name records a failure and gives 0.
    double KeyOf(const char* name)
    {
        MCObCollection& keywords = Keywords()->mfGetKeywords();
        for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
            auto* keyword = static_cast<QRVKDI_T_Keyword*>(keywords[i]);
            if (keyword->m_strViewName == name) {
                return keyword->m_dblId;
            }
        }
        ADD_FAILURE() << "no keyword " << name;
        return 0;
    }
    // The user ends an edit of the keyword's name with text.
    VARIANT_BOOL EditName(const char* name, const char* text)
    {
        // Starts as accepted, so a 0 returned can only come from the bar refusing the edit.
        VARIANT_BOOL ok = 1;
        Keywords()->EndOfLabelEdit(kMaster, KeyOf(name), CString(text), ok);
        return ok;
    }

    std::vector<CString> m_folders;
};

using Names = std::vector<std::string>;

} // namespace

// The first command takes number 1, the second finds that name in use and takes 2. A selected
// count of 1 shows that each new keyword replaces the selection and does not add to it.
TEST_F(KeywordBarTest, NewKeywordTwiceCountsOnAndSelectsEach)
{
    MakeFrame();
    IQRVKOXIL* list = Keywords()->mfGetIconList();
    Run(Keywords(), QRVKMACmd::kNewKeyword);
    Run(Keywords(), QRVKMACmd::kNewKeyword);
    EXPECT_EQ(NamesIn(Master()), (Names{"New Keyword 1", "New Keyword 2"}));
    EXPECT_EQ(Shown(), (Names{"New Keyword 1", "New Keyword 2"}));
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->GetIsSelected(kMaster, KeyOf("New Keyword 2")));
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
}

// "invoice" differs from the existing "Invoice" in letter case alone and still counts as the same
// keyword. No refuses the edit and leaves all three databases as they were; Yes removes "Bill"
// everywhere and keeps the spelling "Invoice", not the one typed.
TEST_F(KeywordBarTest, RenameOntoAnotherNameAsksAndMergesEverywhere)
{
    MakeFoldersWith({"Invoice", "Bill"});
    ASSERT_EQ(Shown(), (Names{"Bill", "Invoice"}));
    const auto before = AllNames();

    TestPrompter().PlanAnswers({IDNO});
    EXPECT_EQ(EditName("Bill", "invoice"), 0);
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{"The same keyword exists.  Do you want to merge them?"});
    EXPECT_EQ(AllNames(), before);
    EXPECT_EQ(Shown(), (Names{"Bill", "Invoice"}));

    // Forgets the first question, so the count of 1 below belongs to the second edit alone.
    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDYES});
    EditName("Bill", "invoice");
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_EQ(AllNames(), (std::vector<Names>{{"Invoice"}, {"Invoice"}, {"Invoice"}}));
    EXPECT_EQ(Shown(), (Names{"Invoice"}));
}

// The cases build on each other and cannot be reordered: "Bill" becomes "BILL", that becomes
// "Receipt", and the blank name is then tried on "Receipt", which has to stay.
TEST_F(KeywordBarTest, RenamesThatAskNothing)
{
    MakeFoldersWith({"Invoice", "Bill"});
    struct Case
    {
        const char* from;
        const char* to;
        VARIANT_BOOL ok;
        // In the order of AllNames: first folder, second folder, master.
        std::vector<Names> expected;
    };
    const Case cases[] = {
        // Letter case alone: the same keyword, renamed.
        {"Bill", "BILL", 1, {{"BILL", "Invoice"}, {"BILL", "Invoice"}, {"BILL", "Invoice"}}},
        {"BILL", "Receipt", 1, {{"Invoice", "Receipt"}, {"Invoice", "Receipt"}, {"Invoice", "Receipt"}}},
        // No name at all is refused.
        {"Receipt", "   ", 0, {{"Invoice", "Receipt"}, {"Invoice", "Receipt"}, {"Invoice", "Receipt"}}},
    };
    for (const Case& c : cases) {
        TestPrompter().Clear();
        EXPECT_EQ(EditName(c.from, c.to), c.ok) << c.to;
        EXPECT_TRUE(TestPrompter().Shown().empty()) << c.to;
        EXPECT_EQ(AllNames(), c.expected) << c.to;
    }
}

// Two of three keywords are selected, and one question covers both. After No the selection is not
// made again, so the second run also relies on a refused deletion leaving it in place.
TEST_F(KeywordBarTest, DeleteRemovesTheSelectedKeywordsEverywhere)
{
    MakeFoldersWith({"Invoice", "Bill", "Receipt"});
    IQRVKOXIL* list = Keywords()->mfGetIconList();
    list->SelectAll(false);
    list->SelectItem(kMaster, KeyOf("Bill"), true);
    list->SelectItem(kMaster, KeyOf("Receipt"), true);

    TestPrompter().PlanAnswers({IDNO});
    Run(Keywords(), QRVKMACmd::kEditDelete);
    EXPECT_EQ(NamesIn(Master()), (Names{"Bill", "Invoice", "Receipt"}));

    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDYES});
    Run(Keywords(), QRVKMACmd::kEditDelete);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Are you sure you want to delete the keyword?"});
    EXPECT_EQ(AllNames(), (std::vector<Names>{{"Invoice"}, {"Invoice"}, {"Invoice"}}));
    EXPECT_EQ(Shown(), (Names{"Invoice"}));
}

// The names are stored as beta, Alpha, gamma, which is neither of the sorted orders. Descending
// runs first, so the ascending check cannot pass on a list that merely started out that way.
TEST_F(KeywordBarTest, SortOrdersTheListBothWays)
{
    MakeFoldersWith({"beta", "Alpha", "gamma"});
    // Reads the collection as it stands, without the sort that Shown applies, because the order is
    // what is tested.
    auto order = [&] {
        Names names;
        MCObCollection& keywords = Keywords()->mfGetKeywords();
        for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
            names.push_back(static_cast<QRVKDI_T_Keyword*>(keywords[i])->m_strViewName.GetString());
        }
        return names;
    };
    Run(Keywords(), QRVKMACmd::kSortNameDesc);
    EXPECT_EQ(order(), (Names{"gamma", "beta", "Alpha"}));
    Run(Keywords(), QRVKMACmd::kSortNameAsc);
    EXPECT_EQ(order(), (Names{"Alpha", "beta", "gamma"}));
}
