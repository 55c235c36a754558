/*
 * Exercises the link table, whose rows tie a left record to a right one by kind and key, together
 * with the comment, text and block records that hang on files. The fixture first stores two files,
 * a keyword, a comment and a recognised text in one folder. The tests then change links under a
 * LockedWrite, commit, and compare the rows read back by raw SQL with what the commit's buckets
 * list: inserts in 0, updates in 1, deletes in 2. Keys repeat from table to table, so a row makes
 * sense only with its kinds: 1 for keywords, 2 for comments, 5 for files and 6 for texts.
 */
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/RecordFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// What a record of the collection is, as "<class> <key>".
std::vector<std::string> linkedNames(const MCObCollection& records)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < records.mfGetEntry(); ++i) {
        // The cast is unchecked, so the collection may hold only records that have a single
        // primary key.
        const auto* record = static_cast<const QRVKDIContentsBaseOnDBSimplePrime*>(records[i]);
        names.push_back(std::string(record->GetRuntimeClass()->m_lpszClassName) + " " +
                        CString::Formatted("%.f", record->mfGetPrimaryKey()).str());
    }
    return names;
}

// Writes each row as left kind and key, a dash, then right kind and key: comment 1 on file 1 reads
// "2:1-5:1". The rows are sorted by these four columns, so the order of insertion does not show,
// and an empty table gives an empty string.
std::string linksIn(const CString& database)
{
    std::string all;
    for (const std::string& row :
         SqlTexts(database,
                  "SELECT NUM_LKIND || ':' || CAST(DBL_LID AS integer) || '-' || NUM_RKIND || ':' || "
                  "CAST(DBL_RID AS integer) FROM T_LINK ORDER BY NUM_LKIND, DBL_LID, NUM_RKIND, DBL_RID",
                  0)) {
        all += (all.empty() ? "" : " ") + row;
    }
    return all;
}

// Holds the records that the tests link to each other. After SetUp the files have keys 1 and 2,
// while the keyword, the comment and the text each have key 1 in their own table.
class LinkTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // inserts would run on a folder that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        // The members are built without a folder, so each must be given one before it can be
        // inserted.
        for (QRVKDIContentsBase* record :
             std::vector<QRVKDIContentsBase*>{&m_file1, &m_file2, &m_keyword, &m_tag, &m_text}) {
            record->mfSetDirSpace(m_id);
        }
        LockedWrite write(Connection());
        for (StandInFile* file : {&m_file1, &m_file2}) {
            Insert(*file);
        }
        m_keyword.m_strViewName = "Contracts";
        Insert(m_keyword);
        // The apostrophe has to come through the insert and the later loads unchanged.
        m_tag.m_strTag = "Invoice from O'Brien";
        Insert(m_tag);
        m_text.m_strSrchTxt = "recognised words";
        Insert(m_text);
        write.Commit();
    }

    StandInFile m_file1;
    StandInFile m_file2;
    StandInKeyword m_keyword;
    QRVKDI_T_Tag m_tag;
    QRVKDI_T_SearchText m_text;
};

} // namespace

TEST_F(LinkTest, ALinkIsInsertedOnceAndDeletedWhetherOrNotItIsThere)
{
    LockedWrite write(Connection());
    EXPECT_EQ(QRVKDI_T_Link::MfDoInsertLinkSQL(&m_tag, &m_file1), 1);
    // The same pair again answers 0 and writes nothing, which is why bucket 0 holds a single link
    // below.
    EXPECT_EQ(QRVKDI_T_Link::MfDoInsertLinkSQL(&m_tag, &m_file1), 0);
    QRVKDI_T_Link::MfDoDeleteLinkSQL(&m_keyword, &m_file1);
    auto buckets = write.Commit();
    EXPECT_EQ(linksIn(Database()), "2:1-5:1");
    ASSERT_EQ(Bucket(buckets, 0).mfGetEntry(), 1);
    const auto* inserted = static_cast<const QRVKDI_T_Link*>(Bucket(buckets, 0)[0]);
    EXPECT_EQ(inserted->m_numLKind, 2);
    EXPECT_EQ(inserted->m_dblLId, m_tag.m_dblId);
    EXPECT_EQ(inserted->m_numRKind, 5);
    EXPECT_EQ(inserted->m_dblRId, m_file1.m_dblId);
    EXPECT_EQ(Bucket(buckets, 2).mfGetEntry(), 1) << "a delete is listed even when nothing was there";

    // The first lock object is still in scope, but its commit has ended the transaction, so a
    // second one can be opened on the same connection.
    LockedWrite again(Connection());
    QRVKDI_T_Link::MfDoDeleteLinkSQL(&m_tag, &m_file1);
    again.Commit();
    EXPECT_EQ(linksIn(Database()), "");

    QRVKDI_T_Link link(m_id);
    link.m_numLKind = 2;
    link.m_numRKind = 5;
    link.m_dblLId = m_tag.m_dblId;
    link.m_dblRId = m_file1.m_dblId;
    // A link has no key of its own: it is looked up by both kinds and both keys together, and 0
    // means that no such row exists.
    EXPECT_EQ(link.mfLoad(), 0);
    EXPECT_THROW(QRVKDI_T_Link::MfDoInsertLinkSQL(nullptr, &m_file1), CInvalidArgException);
}

TEST_F(LinkTest, LinkedRecordsComeInLinkOrderAndMissingOnesAreSkipped)
{
    StandInMarker marker(m_id);
    {
        LockedWrite write(Connection());
        Insert(marker);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_tag, &m_file1);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&marker, &m_file1);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_keyword, &m_file1);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_keyword, &m_file2);
        // Deleting the marker leaves its link row behind, which gives the loads below a link whose
        // record is missing.
        marker.mfDoDeleteSQL();
        write.Commit();
    }
    // A row of a kind that names no record class is no record.
    SqlExec(Database(), "INSERT INTO T_LINK VALUES (9, 5, 1.0, 1.0)");

    MCObCollection records;
    QRVKDI_T_Link::MfLoadLeftRecords(records, &m_file1, 0, 0);
    // Four links point at file 1, but only two become records: the marker's row is gone and kind 9
    // has no class. The comment comes first because it has been linked first.
    EXPECT_EQ(linkedNames(records), (std::vector<std::string>{"QRVKDI_T_Tag 1", "StandInKeyword 1"}));
    const auto* tag = static_cast<const QRVKDI_T_Tag*>(records[0]);
    EXPECT_EQ(tag->m_strTag, m_tag.m_strTag);
    EXPECT_EQ(tag->mfGetDirSpace(), m_id);

    // The last argument narrows the load to one left kind, where 0 takes them all. The 0 before it
    // makes the call replace what the collection held.
    QRVKDI_T_Link::MfLoadLeftRecords(records, &m_file1, 0, QRVKDI_T_Tag::kLinkKind);
    EXPECT_EQ(linkedNames(records), (std::vector<std::string>{"QRVKDI_T_Tag 1"}));
    // With 1 the records are appended. File 2 has only the keyword, so the comment in the result
    // is left over from the call before.
    QRVKDI_T_Link::MfLoadLeftRecords(records, &m_file2, 1, 0);
    EXPECT_EQ(linkedNames(records), (std::vector<std::string>{"QRVKDI_T_Tag 1", "StandInKeyword 1"}));
    QRVKDI_T_Link::MfLoadRightRecords(records, &m_keyword, 0, 0);
    EXPECT_EQ(linkedNames(records), (std::vector<std::string>{"StandInFile 1", "StandInFile 2"}));
    // A record without links still empties the collection when the call is not appending.
    QRVKDI_T_Link::MfLoadRightRecords(records, &m_text, 0, 0);
    EXPECT_EQ(records.mfGetEntry(), 0);

    // Keys are not checked against their tables.
    std::unique_ptr<MCArrayDOUBLE> keys = NewKeys();
    QRVKDI_T_Link::MfLoadLeftRecordKeys(*keys, &m_file1, 0, 0);
    // Four keys come back where the record load gave two, since the deleted marker and the row of
    // kind 9 count here.
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{m_tag.m_dblId, marker.m_dblId, m_keyword.m_dblId, 1.0}));
    QRVKDI_T_Link::MfLoadLeftRecordKeys(*keys, &m_file1, 0, 3);
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{marker.m_dblId}));
    QRVKDI_T_Link::MfLoadRightRecordKeys(*keys, &m_keyword, 1, 5);
    // The marker's key stays from the call before, and the keyword's two files are appended after
    // it.
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{marker.m_dblId, 1.0, 2.0}));
}

TEST_F(LinkTest, DeletingTheLinksOfOneSideKeepsEveryOtherLink)
{
    // Links each of the three left records to both files, which makes six rows.
    const auto linkAll = [&] {
        for (QRVKDIContentsBaseOnDBSimplePrime* left :
             std::vector<QRVKDIContentsBaseOnDBSimplePrime*>{&m_keyword, &m_tag, &m_text}) {
            QRVKDI_T_Link::MfDoInsertLinkSQL(left, &m_file1);
            QRVKDI_T_Link::MfDoInsertLinkSQL(left, &m_file2);
        }
    };
    LockedWrite write(Connection());
    linkAll();
    write.Commit();
    EXPECT_EQ(linksIn(Database()), "1:1-5:1 1:1-5:2 2:1-5:1 2:1-5:2 6:1-5:1 6:1-5:2");

    // The keys of the two sides are alike (all 1); only the kind tells the keyword from the file.
    LockedWrite byRight(Connection());
    QRVKDI_T_Link::MfDoDeleteLinkByRightSQL(&m_file1);
    auto buckets = byRight.Commit();
    // File 1 loses its three links while the keyword's link to file 2 stays, although the
    // keyword's key is 1 as well. A delete by key without the kind would be able to hit the wrong
    // rows.
    EXPECT_EQ(linksIn(Database()), "1:1-5:2 2:1-5:2 6:1-5:2");
    EXPECT_EQ(Bucket(buckets, 2).mfGetEntry(), 0) << "deleting by side is not listed";

    LockedWrite byLeft(Connection());
    QRVKDI_T_Link::MfDoDeleteLinkByLeftSQL(&m_tag);
    byLeft.Commit();
    EXPECT_EQ(linksIn(Database()), "1:1-5:2 6:1-5:2");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "1") << "the records stay";
}

TEST_F(LinkTest, DeletingAFilesLinksWithItsRecordsKeepsItsKeywords)
{
    QRVKDI_T_Blob thumbnail(m_id);
    {
        LockedWrite write(Connection());
        Insert(thumbnail);
        for (QRVKDIContentsBaseOnDBSimplePrime* left :
             std::vector<QRVKDIContentsBaseOnDBSimplePrime*>{&m_keyword, &m_tag, &m_text, &thumbnail}) {
            QRVKDI_T_Link::MfDoInsertLinkSQL(left, &m_file1);
        }
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_keyword, &m_file2);
        write.Commit();
    }
    LockedWrite write(Connection());
    // Removes every link on the right side of file 1, but deletes the linked records only where
    // their class is in the list. Classes left out, such as keywords that other files share, lose
    // the link and keep their row.
    QRVKDI_T_Link::MfDoDeleteLinkByRight_RDSQL(
        &m_file1, {RUNTIME_CLASS(QRVKDI_T_Tag), RUNTIME_CLASS(QRVKDI_T_SearchText)});
    const auto buckets = write.Commit();
    // The thumbnail's link is gone too, although its record stays; just the keyword's link to file
    // 2 is left.
    EXPECT_EQ(linksIn(Database()), "1:1-5:2");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "0");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_SRCHTXT"), "0");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_KEYWORD"), "1");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_BLOB"), "1") << "not a listed class";
    // The deleted records are listed in the order of their links, and neither the keyword nor the
    // thumbnail is among them.
    EXPECT_EQ(linkedNames(Bucket(buckets, 2)),
              (std::vector<std::string>{"QRVKDI_T_Tag 1", "QRVKDI_T_SearchText 1"}));

    // The mirror image: a keyword's links and the files linked to it.
    LockedWrite left(Connection());
    // File 2 is the only file still linked to the keyword, so it is the one deleted. File 1 lost
    // its link above and stays.
    QRVKDI_T_Link::MfDoDeleteLinkByLeft_RDSQL(&m_keyword, {RUNTIME_CLASS(StandInFile)});
    left.Commit();
    EXPECT_EQ(linksIn(Database()), "");
    EXPECT_EQ(SqlTexts(Database(), "SELECT CAST(DBL_ID AS integer) FROM T_FILE", 0),
              std::vector<std::string>{"1"});
}

TEST_F(LinkTest, RelinkingMovesEveryLinkAndDoublesNone)
{
    StandInKeyword other(m_id);
    other.m_strViewName = "Invoices";
    {
        LockedWrite write(Connection());
        Insert(other);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_keyword, &m_file1);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_keyword, &m_file2);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&other, &m_file1);
        QRVKDI_T_Link::MfDoInsertLinkSQL(&m_tag, &m_file1);
        write.Commit();
    }
    LockedWrite write(Connection());
    // The old keyword has files 1 and 2, and the new one already has file 1. The link to file 2 is
    // made anew for key 2, while the one to file 1 would be a double and just goes.
    QRVKDI_T_Link::MfDoReLinkLeft(&m_keyword, &other);
    auto buckets = write.Commit();
    EXPECT_EQ(linksIn(Database()), "1:2-5:1 1:2-5:2 2:1-5:1");
    EXPECT_EQ(Bucket(buckets, 0).mfGetEntry(), 1) << "only the link that was new";

    // The other side: everything of file 1 goes to file 2.
    LockedWrite right(Connection());
    QRVKDI_T_Link::MfDoReLinkRight(&m_file1, &m_file2);
    right.Commit();
    // The same on the other side: the keyword was linked to file 2 already, so only the comment's
    // link is new there.
    EXPECT_EQ(linksIn(Database()), "1:2-5:2 2:1-5:2");
}

TEST_F(LinkTest, TextCriteriaFindTheFilesWhoseTextsHoldThem)
{
    // Comments of three files and texts of two; a criterion and the files it finds.
    StandInFile file3(m_id);
    const char* comments[] = {"Invoices 2023", "O'Brien: INVOICE", "paid in full"};
    const char* texts[] = {"Quarterly report", "invoice total 100%"};
    {
        LockedWrite write(Connection());
        Insert(file3);
        StandInFile* files[] = {&m_file1, &m_file2, &file3};
        for (int i = 0; i < 3; ++i) {
            QRVKDI_T_Tag tag(m_id);
            tag.m_strTag = comments[i];
            // The record is inserted before its key goes into the link; Insert hands back the
            // record, so both fit in one call.
            QRVKDI_T_Link::MfDoInsertLinkSQL(&Insert(tag), files[i]);
        }
        for (int i = 0; i < 2; ++i) {
            QRVKDI_T_SearchText text(m_id);
            text.m_strSrchTxt = texts[i];
            // The texts go to files 2 and 3, shifted by one from the comments. File 1 has no text,
            // so a mix-up of the two searches would show.
            QRVKDI_T_Link::MfDoInsertLinkSQL(&Insert(text), files[i + 1]);
        }
        write.Commit();
    }
    struct Case
    {
        const char* criterion;
        std::vector<double> byComment;
        std::vector<double> byText;
    };
    // Letter case does not count, % stands for any run of characters and _ for a single one. So
    // "in%0" finds "Invoices 2023" and "p_id" finds "paid in full". In "100%" the sign matches the
    // text's own percent sign. The empty criterion finds every file that has a comment or a text,
    // which leaves file 1 out of the second list.
    const Case cases[] = {
        {"voic", {1, 2}, {3}},
        {"INVOICE", {1, 2}, {3}},
        {"o'brien", {2}, {}},
        {"in%0", {1}, {3}},
        {"p_id", {3}, {}},
        {"100%", {}, {3}},
        {"'); DROP TABLE T_TAG; --", {}, {}},
        {"report", {}, {2}},
        {"", {1, 2, 3}, {2, 3}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MCArrayDOUBLE> keys = NewKeys();
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = c.criterion;
        // The 0 makes the search start from an empty array, so the same array can serve the text
        // search below.
        tag.mfSearchT_FILE_Prime(*keys, 0);
        std::vector<double> found = KeysOf(*keys);
        // Sorted before comparing, so the order in which files are found is left open.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.byComment) << "comment " << c.criterion;

        QRVKDI_T_SearchText text(m_id);
        text.m_strSrchTxt = c.criterion;
        text.mfSearchT_FILE_Prime(*keys, 0);
        found = KeysOf(*keys);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.byText) << "text " << c.criterion;
    }
    // Three comments from this test and one from the fixture are still there, so the criterion
    // with the quote was searched as text and not run. The fixture's comment also holds "voic",
    // but it is linked to no file and so was never found.
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "4");

    // Appending keeps what was found before.
    std::unique_ptr<MCArrayDOUBLE> keys = NewKeys();
    keys->mfAdd(99.0);
    QRVKDI_T_Tag tag(m_id);
    tag.m_strTag = "paid";
    tag.mfSearchT_FILE_Prime(*keys, 1);
    EXPECT_EQ(KeysOf(*keys), (std::vector<double>{99, 3}));
}

TEST_F(LinkTest, BlobsWriteTheirBlockOnlyWhenItChanged)
{
    QRVKDI_T_Blob blob(m_id);
    blob.m_numKind = 1;
    blob.m_strAttr = "100x100";
    // That is 3,145,745 bytes, an odd size just past three whole mebibytes, so a block cut to a
    // round length would show.
    const std::string big(3 * 1024 * 1024 + 17, '\x5a');
    blob.m_memBlob.mfAlloc(static_cast<int32_t>(big.size()));
    std::memcpy(blob.m_memBlob.mfGetPtr(), big.data(), big.size());
    {
        LockedWrite write(Connection());
        // A new row gets the block even when a snapshot of the same block is held.
        blob.mfBeginFieldUpdate();
        Insert(blob);
        const auto buckets = write.Commit();
        ASSERT_EQ(Bucket(buckets, 0).mfGetEntry(), 1);
        EXPECT_EQ(static_cast<const QRVKDI_T_Blob*>(Bucket(buckets, 0)[0])->m_memBlob.mfGetLength(),
                  static_cast<int32_t>(big.size()))
            << "the listed copy carries the block";
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT length(BLOB) FROM T_BLOB"), std::to_string(big.size()));

    // Read back whole; then nothing changed: nothing written, nothing listed.
    QRVKDI_T_Blob loaded(m_id);
    loaded.m_dblId = blob.m_dblId;
    // The load goes by the primary key alone, so setting it on an otherwise empty record is
    // enough.
    ASSERT_EQ(loaded.mfLoad(), 1);
    ASSERT_EQ(loaded.m_memBlob.mfGetLength(), static_cast<int32_t>(big.size()));
    EXPECT_EQ(std::memcmp(loaded.m_memBlob.mfGetPtr(), big.data(), big.size()), 0);
    {
        LockedWrite write(Connection());
        // The snapshot is what the update compares against. Nothing has changed since it was
        // taken, so no statement is sent and bucket 1 stays empty.
        loaded.mfBeginFieldUpdate();
        StatementLog log(Connection());
        loaded.mfDoUpdateSQL();
        EXPECT_TRUE(log.Statements().empty());
        const auto buckets = write.Commit();
        EXPECT_EQ(Bucket(buckets, 1).mfGetEntry(), 0);
    }

    // Only the block changed: only the block is written, through a bound value.
    loaded.m_memBlob.mfGetPtr()[5] = 'x';
    {
        LockedWrite write(Connection());
        StatementLog log(Connection());
        // No new snapshot was taken: the one from above still serves, because an update with
        // nothing to write does not drop it. This update does write and ends it, as the check for
        // a snapshot shows.
        loaded.mfDoUpdateSQL();
        // The two patterns tell the statements apart: ordinary fields are updated with the bare
        // table name, the block with quoted names and a placeholder.
        EXPECT_TRUE(log.Statements("UPDATE T_BLOB").empty());
        EXPECT_EQ(log.Statements("UPDATE \"T_BLOB\" SET \"BLOB\"=?").size(), 1u);
        EXPECT_FALSE(loaded.mfHasSnapshot());
        const auto buckets = write.Commit();
        EXPECT_EQ(Bucket(buckets, 1).mfGetEntry(), 1);
    }
    // Index 5 counts from zero, so the changed byte is the sixth.
    EXPECT_EQ(SqlScalar(Database(), "SELECT substr(BLOB, 1, 8) FROM T_BLOB"), "ZZZZZxZZ");

    // The attributes without the block.
    QRVKDI_T_Blob look(m_id);
    look.m_dblId = blob.m_dblId;
    // The three bytes are a marker: if the load touched the block at all, its length would change.
    look.m_memBlob.mfAlloc(3);
    EXPECT_EQ(look.mfLoadNoBLOB(), 1);
    EXPECT_EQ(look.m_numKind, 1);
    EXPECT_EQ(look.m_strAttr, CString("100x100"));
    EXPECT_EQ(look.m_memBlob.mfGetLength(), 3) << "the block is left alone";
    look.m_dblId = 77;
    // A key without a row answers 0, as mfLoad does.
    EXPECT_EQ(look.mfLoadNoBLOB(), 0);

    // Clearing the attribute text of one kind.
    QRVKDI_T_Blob other(m_id);
    other.m_numKind = 2;
    other.m_strAttr = "kept";
    {
        LockedWrite write(Connection());
        Insert(other);
        // The kind passed in decides which rows are cleared, not the record the call is made on.
        // The row of kind 2 keeps its text.
        blob.mfDoClearAllAttrSQL(1);
        write.Commit();
    }
    // A cleared attribute is stored as NULL, not as an empty text.
    EXPECT_EQ(SqlTexts(Database(), "SELECT STR_ATTR FROM T_BLOB ORDER BY DBL_ID", 0),
              (std::vector<std::string>{"<null>", "kept"}));
}
