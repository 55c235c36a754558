// Keywords: new names, rename, merge and delete in one folder and over many, the master merge, the
// upkeep of a shown list and the keyword criterion.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The master's file goes by its own constant, while ordinary folders use kDatabaseFileName, so the
// two kinds of database need different paths in the checks.
CString masterDatabase(const TempProgramTree& tree)
{
    return tree.Location("Env") + "/" + QRVKDIDirSpace::kMasterDatabaseFileName;
}

// Adds the ids in the order given. TheErrorsOfTwoFoldersComeBackJoinedInTheOrderOfTheFolders
// depends on that, since it passes the same folders forwards and backwards.
std::unique_ptr<MCArrayDWORD> idsOf(std::initializer_list<WORD> ids)
{
    auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const WORD id : ids) {
        array->mfAdd(id);
    }
    return array;
}

// Inserts straight through mfDoInsertSQL, without the look-up for an existing inner name that
// mfDoCheckAndInsertKeywordSQL makes. All names of one call share one commit.
void storeKeywords(WORD space, std::initializer_list<const char*> names)
{
    QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(space);
    LockedWrite write(dir->mfGetConnection());
    for (const char* name : names) {
        QRVKDI_T_Keyword keyword(space);
        keyword.m_strViewName = name;
        // The key is drawn under the write lock, before the row is written. In a fresh table the
        // names get 1, 2, 3 in list order, and later tests count on those numbers.
        keyword.mfSetAutoPrimaryKey();
        keyword.mfDoInsertSQL();
    }
    write.Commit();
}

// Keeps the order of the collection, so comparing the result checks the sequence as well as the
// content. The cast is unchecked: the collection may hold keywords only.
std::vector<std::string> viewNames(const MCObCollection& keywords)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
        names.push_back(static_cast<const QRVKDI_T_Keyword*>(keywords[i])->m_strViewName.str());
    }
    return names;
}

using KeywordTest = StoreRecordTest;

} // namespace

TEST_F(KeywordTest, NewNamesCountOnFromTheLargestPlainNumber)
{
    struct Case
    {
        std::vector<const char*> stored;
        const char* base;
        const char* expected;
    };
    // Stored names match the base whatever their letter case, while the answer keeps the base as
    // typed. "memo 7" and "Memo 10" give "MEMO 11", so numbers are compared by value; as text, 7
    // would beat 10. A fraction counts too, and 2.5 leads to 4, not 3. The apostrophe in O'Brien
    // would end an SQL literal if it were pasted in bare.
    const Case cases[] = {
        {{}, "Memo", "Memo 1"},
        {{"MEMO", "MEMO 2", "MEMO X"}, "Memo", "Memo 3"},
        {{"memo 7", "Memo 10"}, "MEMO", "MEMO 11"},
        // Only plain decimal numbers count: infinity and hexadecimal are no numbers.
        {{"MEMO INF", "MEMO 0x10", "MEMO nan", "MEMO 1e3"}, "Memo", "Memo 1"},
        {{"Memo 2.5"}, "Memo", "Memo 4"},
        {{"Other 9"}, "Memo", "Memo 1"},
        {{"O'Brien 4"}, "O'Brien", "O'Brien 5"},
    };
    for (const Case& c : cases) {
        // Each case needs an empty table, or a number left by the case before would raise the
        // expected one.
        SqlExec(Database(), "DELETE FROM T_KEYWORD");
        for (const char* name : c.stored) {
            storeKeywords(m_id, {name});
        }
        EXPECT_EQ(QRVKDI_T_Keyword::MfCreateNewKeywordName(m_id, c.base), CString(c.expected)) << c.base;
    }
}

TEST_F(KeywordTest, AKeywordIsStoredOncePerInnerName)
{
    QRVKDI_T_Keyword first(m_id);
    first.m_strViewName = "Contract";
    QRVKDI_T_Keyword second(m_id);
    second.m_strViewName = "CONTRACT";
    {
        LockedWrite write(Connection());
        first.mfDoCheckAndInsertKeywordSQL();
        // Runs in the same transaction as the first insert, so the check has to see a row that is
        // not committed yet. It finds the inner name CONTRACT and fills the second record from
        // that row instead of adding another.
        second.mfDoCheckAndInsertKeywordSQL();
        write.Commit();
    }
    EXPECT_EQ(second.m_dblId, first.m_dblId);
    EXPECT_EQ(second.m_strViewName, CString("Contract")) << "the stored view name";
    EXPECT_EQ(KeywordsIn(Database()), "Contract:1");
    EXPECT_EQ(SqlScalar(Database(), "SELECT STR_INNERNAME FROM T_KEYWORD"), "CONTRACT");

    // Letters beyond ASCII are upper-cased too, so "ä" and "Ä" are one keyword.
    QRVKDI_T_Keyword umlaut(m_id);
    umlaut.m_strViewName = "Bäume";
    QRVKDI_T_Keyword upper(m_id);
    upper.m_strViewName = "BÄUME";
    {
        LockedWrite write(Connection());
        umlaut.mfDoCheckAndInsertKeywordSQL();
        write.Commit();
    }
    // This record was never inserted. The look-up alone finds the row by inner name, answers 1 and
    // fills in the stored key.
    EXPECT_EQ(upper.mfIsIncludesInnerName(), 1);
    EXPECT_EQ(upper.m_dblId, umlaut.m_dblId);
}

// The literals are split after each hexadecimal escape because b and e are hexadecimal digits
// themselves: joined to the escape, they would be read as part of it.
TEST_F(KeywordTest, NamesOfEveryLengthAreStoredWhole)
{
    // Names past the small-string size sit on the heap, where a rewritten inner name would leave the
    // insert reading freed bytes; "ß" grows when upper-cased.
    const std::string names[] = {"K",
                                 std::string(15, 'a'),
                                 std::string(16, 'b'),
                                 std::string(17, 'c'),
                                 "Rechnung \xC3\x9C"
                                 "berweisung",
                                 "stra\xC3\x9F"
                                 "e " +
                                     std::string(20, 'x'),
                                 std::string(255, 'd'),
                                 std::string(4100, 'e')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        QRVKDI_T_Keyword keyword(m_id);
        keyword.m_strViewName = name.c_str();
        {
            LockedWrite write(Connection());
            keyword.mfDoCheckAndInsertKeywordSQL();
            write.Commit();
        }
        // The key is a double; going through long long writes it into the SQL as a plain integer.
        const std::string where =
            " FROM T_KEYWORD WHERE DBL_ID = " + std::to_string(static_cast<long long>(keyword.m_dblId));
        EXPECT_EQ(SqlScalar(Database(), "SELECT STR_VIEWNAME" + where), name);
        // The expected value comes from MfMakeInnerName itself, so this checks that its result is
        // stored whole, not how it upper-cases.
        EXPECT_EQ(SqlScalar(Database(), "SELECT STR_INNERNAME" + where),
                  QRVKDI_T_Keyword::MfMakeInnerName(name.c_str()).str());
    }
}

TEST_F(KeywordTest, RenamingInOneFolderKeepsMergesOrDeletes)
{
    const auto report = NewFile("report.pdf");
    const auto scan = NewFile("scan.tif");
    // Keys are handed out in the order the keywords first appear: abc gets 1, A gets 2. The second
    // file finds A again and adds only B as 3, so four links lead to three keywords.
    AttachKeywords(*report, {"abc", "A"});
    AttachKeywords(*scan, {"A", "B"});
    const CString links = CString(SqlScalar(Database(), "SELECT count(*) FROM T_LINK").c_str());
    ASSERT_EQ(links, CString("4"));
    ASSERT_EQ(KeywordsIn(Database()), "abc:1 A:2 B:3");

    LockedWrite write(Connection());
    // Only the letter case changes: the same keyword, its key kept.
    EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "abc", "ABC"), 1);
    // A into the existing B: A's documents become B's, none linked twice, A goes.
    EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "a", "b"), 1);
    // What the folder does not have changes nothing.
    EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "Missing", "Other"), 0);
    // A null new name asks for a deletion. For a keyword the folder lacks, that answers 0 just as
    // a rename does.
    EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "Missing", nullptr), 0);
    // A new name of blanks is refused by exception, not taken as a deletion. The renames made
    // before it stay in the open transaction and are committed below.
    EXPECT_THROW(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "ABC", "  "), CInvalidArgException);
    write.Commit();

    // B keeps its key and its stored spelling although the rename asked for "b": in a merge the
    // existing keyword wins.
    EXPECT_EQ(KeywordsIn(Database()), "ABC:1 B:3");
    EXPECT_EQ(SqlScalar(Database(), "SELECT STR_INNERNAME FROM T_KEYWORD WHERE DBL_ID = 1"), "ABC");
    MCObCollection keywords;
    report->mfLoadLinkDatas(1);
    report->mfGetKeywords(keywords);
    EXPECT_EQ(viewNames(keywords), (std::vector<std::string>{"ABC", "B"}));
    scan->mfLoadLinkDatas(1);
    // The collection is refilled, not added to: it held ABC and B from the report, and now holds
    // the scan's keywords alone. The scan had both A and B, and after the merge it shows B once.
    scan->mfGetKeywords(keywords);
    EXPECT_EQ(viewNames(keywords), (std::vector<std::string>{"B"}));

    {
        LockedWrite remove(Connection());
        EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "b", nullptr), 1);
        remove.Commit();
    }
    EXPECT_EQ(KeywordsIn(Database()), "ABC:1");
    // Of the four links, the merge left three, because the scan's link to A fell together with its
    // link to B. Deleting B takes two more, and the report's link to ABC remains.
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK"), "1");
}

TEST_F(KeywordTest, InTheMasterRenamingTouchesNoLink)
{
    const WORD master = QRVKDIDirSpace::kMasterDirSpaceId;
    storeKeywords(master, {"A", "B"});
    const CString database = masterDatabase(m_tree);
    // A link row as a folder would have it: the master has no documents, so none may change.
    SqlExec(database, "INSERT INTO T_LINK VALUES (1, 5, 1.0, 9.0)");
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(master);
    {
        // The lock is taken on the master's own connection, not on the fixture's Connection(),
        // because the rename writes to the master database.
        LockedWrite write(space->mfGetConnection());
        EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(master, "A", "B"), 1);
        write.Commit();
    }
    EXPECT_EQ(KeywordsIn(database), "B:2");
    // A had key 1, so this row looks like one of A's links. In an ordinary folder the merge would
    // have moved it to B's key 2.
    EXPECT_EQ(SqlScalar(database, "SELECT count(*) FROM T_LINK WHERE DBL_LID = 1.0"), "1");
}

TEST_F(KeywordTest, RenamingOverManyFoldersGoesOnPastAFailedOneAndReportsIt)
{
    // Docs with a sub-folder, a second folder, and one whose database is damaged.
    const WORD sub = OtherSpace("Docs/Sub");
    const WORD second = OtherSpace("Second");
    const WORD broken = OtherSpace("Broken");
    for (const WORD id : {m_id, sub, second, broken}) {
        storeKeywords(id, {"Draft"});
    }
    const auto inSub = NewFile("in-sub.txt", sub);
    AttachKeywords(*inSub, {"Draft"});
    // Empty m_others before the database file is replaced from outside, and keep that order.
    m_others.clear();
    const CString brokenDatabase = m_tmp.Path("Broken") + "/" + QRVKDIDirSpace::kDatabaseFileName;
    // The file stays in place with 4096 bytes of x, so this folder fails by the content of its
    // database and not by its absence.
    WriteFile(brokenDatabase, std::string(4096, 'x'));

    // The sub-folder is not in the list. That it is renamed all the same shows that the call goes
    // down from Docs by itself.
    const auto ids = idsOf({m_id, second, broken});
    CString error;
    MCObCollection changes;
    int result = 0;
    try {
        result = QRVKDI_T_Keyword::MfDoRenameKeywordSQL(ids.get(), "Draft", "Final", error, changes, 1);
        ADD_FAILURE() << "no error raised";
    } catch (const MCException_UserError& e) {
        // The out parameter is filled before the exception leaves, so a caller can read the same
        // text from either.
        EXPECT_EQ(e.mfGetText(), error);
    }
    EXPECT_EQ(result, 0) << "the throw came before the result";
    EXPECT_FALSE(error.IsEmpty());
    // Errors of several folders are joined by line breaks, so a text without one stands for a
    // single failure.
    EXPECT_EQ(error.Find("\n"), -1) << "one folder failed: " << error.str();
    for (const char* folder : {"Docs", "Docs/Sub", "Second"}) {
        const CString database = m_tmp.Path(folder) + "/" + QRVKDIDirSpace::kDatabaseFileName;
        EXPECT_EQ(KeywordsIn(database), "Final:1") << folder;
    }
    // The three entries are the commit buckets: inserted, updated and deleted. Docs, its
    // sub-folder and Second each add one updated keyword, and the damaged folder adds none.
    ASSERT_EQ(changes.mfGetEntry(), 3);
    EXPECT_EQ(static_cast<MCObCollection*>(changes[1])->mfGetEntry(), 3)
        << "one updated keyword per folder that had it";

    // Without the throw flag the same run answers, the error in its text.
    CString again;
    // The answer is 1 although one folder failed again, so a caller that passes 0 as the last
    // argument must look at the error text to learn of a failure.
    EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(ids.get(), "Final", "Done", again, changes, 0), 1);
    EXPECT_FALSE(again.IsEmpty());
    EXPECT_EQ(KeywordsIn(m_tmp.Path("Docs/Sub") + "/" + QRVKDIDirSpace::kDatabaseFileName), "Done:1");
    MCObCollection keywords;
    inSub->mfLoadLinkDatas(1);
    inSub->mfGetKeywords(keywords);
    // The document still shows its keyword after two renames because a link refers to the
    // keyword's key, which a plain rename leaves alone.
    EXPECT_EQ(viewNames(keywords), (std::vector<std::string>{"Done"}));
}

TEST_F(KeywordTest, AShownListFollowsTheBucketsOfACommit)
{
    storeKeywords(m_id, {"Kept", "Renamed", "Gone"});
    MCObCollection shown;
    QRVKDI_T_Keyword loader(m_id);
    loader.mfLoadRecords(shown, nullptr, nullptr, 0);
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 10);

    // Null buckets and an empty collection both mean that nothing was committed: the answer is 0
    // and no change is reported.
    EXPECT_EQ(QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(m_id, &shown, nullptr, changes), 0);
    MCObCollection none;
    EXPECT_EQ(QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(m_id, &shown, &none, changes), 0);
    EXPECT_EQ(changes.mfGetEntry(), 0);

    std::shared_ptr<MCObCollection> buckets;
    {
        LockedWrite write(Connection());
        QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "Renamed", "Better");
        QRVKDI_T_Keyword::MfDoRenameKeywordSQL(m_id, "Gone", nullptr);
        QRVKDI_T_Keyword added(m_id);
        added.m_strViewName = "New";
        added.mfDoCheckAndInsertKeywordSQL();
        // One commit yields all three kinds of change: New in bucket 0, Renamed in bucket 1 and
        // Gone in bucket 2.
        buckets = write.Commit();
    }
    // Another folder's insert and a keyword the list already shows by name are not added.
    QRVKDI_T_Keyword foreign(OtherSpace("Elsewhere"));
    foreign.m_strViewName = "Foreign";
    // The clone is released into the bucket, which owns it from then on; a pointer to the local
    // record would be deleted wrongly.
    Bucket(buckets, 0).mfAdd(foreign.mfClone().release());
    QRVKDI_T_Keyword shownTwice(m_id);
    shownTwice.m_strViewName = "KEPT";
    // The key differs from that of Kept on purpose of the check: only the inner name KEPT can tell
    // that the list has this keyword already.
    shownTwice.m_dblId = 99;
    Bucket(buckets, 0).mfAdd(shownTwice.mfClone().release());

    EXPECT_EQ(QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(m_id, &shown, buckets.get(), changes), 1);
    // A renamed keyword keeps its place in the list, a deleted one drops out and a new one goes to
    // the end.
    EXPECT_EQ(viewNames(shown), (std::vector<std::string>{"Kept", "Better", "New"}));
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
        const TOBJECT change = changes[i];
        kinds.push_back(std::to_string(change.nKind) + ":" + std::to_string(static_cast<int>(change.dKey)));
        EXPECT_EQ(change.wSpaceId, m_id);
        EXPECT_EQ(change.runtimeClass(), RUNTIME_CLASS(QRVKDI_T_Keyword));
    }
    std::sort(kinds.begin(), kinds.end());
    // The kinds are numbered differently from the buckets: 1 is an update, 2 an insert and 3 a
    // delete. So Renamed with key 2 gives 1:2, New with key 4 gives 2:4 and Gone with key 3 gives
    // 3:3. They are sorted first, so the order of reporting is left open.
    EXPECT_EQ(kinds, (std::vector<std::string>{"1:2", "2:4", "3:3"}));
}

TEST_F(KeywordTest, MergingIntoTheMasterCopiesEachInnerNameOnce)
{
    const WORD sub = OtherSpace("Docs/Sub");
    storeKeywords(m_id, {"Invoice", "Contract"});
    storeKeywords(sub, {"INVOICE", "Tax"});
    storeKeywords(QRVKDIDirSpace::kMasterDirSpaceId, {"Contract"});
    // A folder without a database is skipped with its sub-folders.
    const WORD deeper = OtherSpace("Docs/Plain/Deeper");
    storeKeywords(deeper, {"Deep"});

    // Merging the master into itself is allowed and changes nothing.
    QRVKDI_T_Keyword::MfMargeKeyword(QRVKDIDirSpace::kMasterDirSpaceId);
    EXPECT_EQ(KeywordsIn(masterDatabase(m_tree)), "Contract:1");
    QRVKDI_T_Keyword::MfMargeKeyword(m_id);
    // Contract is there already, and the sub-folder's INVOICE falls together with Invoice, which
    // keeps the spelling of the parent folder. Deep is absent because Docs/Plain, on the way to
    // it, has no database.
    EXPECT_EQ(KeywordsIn(masterDatabase(m_tree)), "Contract:1 Invoice:2 Tax:3");
    QRVKDI_T_Keyword::MfMargeKeyword(m_id);
    EXPECT_EQ(KeywordsIn(masterDatabase(m_tree)), "Contract:1 Invoice:2 Tax:3") << "nothing twice";
    // Passing over a folder must not leave a new, empty database in it.
    EXPECT_FALSE(Exists(m_tmp.Path("Docs/Plain") + "/" + QRVKDIDirSpace::kDatabaseFileName));
}

TEST_F(KeywordTest, AKeywordCriterionFindsTheFilesOfItsInnerNameAndSortsByName)
{
    const auto a = NewFile("a.txt");
    const auto b = NewFile("b.txt");
    NewFile("c.txt");
    AttachKeywords(*a, {"Tax"});
    AttachKeywords(*b, {"tax", "Other"});
    QRVKDI_T_Keyword criterion(m_id);
    criterion.m_strViewName = "TAX";
    const auto keys = NewKeys();
    keys->mfAdd(42.0);
    // With 1 as the last argument the files found are added after the 42 already there; with 0, as
    // below, the array is emptied first.
    criterion.mfSearchT_FILE_Prime(*keys, 1);
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{42.0, a->m_dblId, b->m_dblId}));
    criterion.mfSearchT_FILE_Prime(*keys, 0);
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{a->m_dblId, b->m_dblId}));

    const auto list = KeywordsNamed(m_id, {"beta", "Alpha", "gamma", "ALPHA 2"});
    QRVKDI_T_Keyword::MfSortByName(list.get(), 0);
    // Letter case is ignored in sorting. By plain character codes, "ALPHA 2" would come before
    // "Alpha", since capitals have the lower codes.
    EXPECT_EQ(viewNames(*list), (std::vector<std::string>{"Alpha", "ALPHA 2", "beta", "gamma"}));
    QRVKDI_T_Keyword::MfSortByName(list.get(), 1);
    EXPECT_EQ(viewNames(*list), (std::vector<std::string>{"gamma", "beta", "ALPHA 2", "Alpha"}));
    // Key 0 returns the first item of the list as it is sorted now, which is gamma. A key that no
    // item has and a null list both give null.
    EXPECT_EQ(QRVKDI_T_Keyword::MfGetItem(list.get(), m_id, 0.0), (*list)[0]);
    EXPECT_EQ(QRVKDI_T_Keyword::MfGetItem(list.get(), m_id, 1.0), nullptr);
    EXPECT_EQ(QRVKDI_T_Keyword::MfGetItem(nullptr, m_id, 0.0), nullptr);
}

TEST_F(KeywordTest, TheErrorsOfTwoFoldersComeBackJoinedInTheOrderOfTheFolders)
{
    // One folder whose database is no database, one whose database lacks the keyword table.
    const WORD damaged = OtherSpace("Damaged");
    const WORD good = OtherSpace("Good");
    const WORD tableless = OtherSpace("Tableless");
    for (const WORD id : {damaged, good, tableless}) {
        storeKeywords(id, {"Draft"});
    }
    m_others.clear();
    WriteFile(m_tmp.Path("Damaged") + "/" + QRVKDIDirSpace::kDatabaseFileName, std::string(4096, 'x'));
    SqlExec(m_tmp.Path("Tableless") + "/" + QRVKDIDirSpace::kDatabaseFileName, "DROP TABLE T_KEYWORD");
    std::string first;
    std::string second;
    // The first pass learns the two error texts, and the second expects the same texts swapped.
    // Good is already renamed by then, and not finding Draft there adds no error.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        const auto ids = reversed ? idsOf({tableless, good, damaged}) : idsOf({damaged, good, tableless});
        CString error;
        MCObCollection changes;
        QRVKDI_T_Keyword::MfDoRenameKeywordSQL(ids.get(), "Draft", "Final", error, changes, 0);
        const std::string text = error.str();
        const size_t cut = text.find('\n');
        // Exactly one line break means exactly two errors, one for each bad folder.
        ASSERT_NE(cut, std::string::npos) << text;
        EXPECT_EQ(text.find('\n', cut + 1), std::string::npos) << text;
        if (!reversed) {
            first = text.substr(0, cut);
            second = text.substr(cut + 1);
            // If both folders gave the same text, the reversed pass could not tell one order from
            // the other.
            EXPECT_NE(first, second);
        } else {
            EXPECT_EQ(text, second + "\n" + first);
        }
    }
    // The good folder was renamed the first time round.
    EXPECT_EQ(KeywordsIn(m_tmp.Path("Good") + "/" + QRVKDIDirSpace::kDatabaseFileName), "Final:1");
}
