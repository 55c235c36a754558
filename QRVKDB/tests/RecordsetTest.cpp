/*
 * Runs QRVKDBRecordset against a small SQLite database that the fixture sets up for each test from
 * one schema. A recordset opened with 0 as its last argument is read-only; with 1 it also takes
 * edits, which stay pending until mfUpdate or a move to the next row writes them. Results are then
 * checked with TestDatabase::Scalar, which reads by file path and sees only what the connection
 * has committed. The tests also cover refused statements, key drawing, the transaction an open
 * uses, and the conversion of fields to and from plain types, memory blocks and variants.
 */
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKDB/tests/TestDatabase.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The rows differ on purpose: the first is filled throughout, the second sets only DBL_ID and so
// has nulls beside the default flag 7, and the third has a negative number, leading zeros, a
// zero-length blob and a flag too large for a byte. Several tests count on exactly these three
// rows.
constexpr const char* kRecordsetSchema =
    "CREATE TABLE T_PMASTER (STR_TBLNAME text, DBL_SEED double);"
    "CREATE TABLE T_BLOB (DBL_ID double PRIMARY KEY, NUM_KIND integer, STR_ATTR text, BLOB blob,"
    " BYTE_FLAG tinyint DEFAULT 7);"
    "INSERT INTO T_BLOB VALUES (1.0, 2, 'attr', x'00FF10', 3);"
    "INSERT INTO T_BLOB (DBL_ID) VALUES (2.0);"
    "INSERT INTO T_BLOB VALUES (3.0, -70000, '00123', x'', 300)";

class RecordsetTest : public DatabaseTest
{
protected:
    void SetUp() override { Open(kRecordsetSchema); }
};

MCSmallMemory blockOf(const char* bytes, int length)
{
    MCSmallMemory block;
    block.mfAlloc(length);
    // An empty block skips the copy, since memcpy needs valid pointers even for zero bytes.
    if (length > 0) {
        std::memcpy(block.mfGetPtr(), bytes, static_cast<size_t>(length));
    }
    return block;
}

} // namespace

TEST_F(RecordsetTest, FieldsByNameAndByNumberWithNullsAsZeroAndEmpty)
{
    QRVKDBRecordset rs(m_connection);
    rs.mfOpenRecordset("SELECT DBL_ID, NUM_KIND, STR_ATTR, BLOB, BYTE_FLAG FROM T_BLOB ORDER BY DBL_ID", 0);
    ASSERT_EQ(rs.mfFieldCount(), 5);
    EXPECT_EQ(rs.mfFieldName(2), CString("STR_ATTR"));

    struct Expected
    {
        double id;
        int32_t kind;
        const char* attr;
        int blobLength;
        unsigned char flag;
        bool attrNull;
    };
    // Nulls in the second row read as 0, an empty text and a zero-length block; mfIsNull still
    // tells them from real values. The third row's flag keeps only its low byte: 300 & 0xFF is 44.
    const Expected rows[] = {
        {1.0, 2, "attr", 3, 3, false},
        {2.0, 0, "", 0, 7, true},
        {3.0, -70000, "00123", 0, 300 & 0xFF, false},
    };
    for (const auto& expected : rows) {
        ASSERT_FALSE(rs.mfEOF());
        // The outputs start with values that no row holds, so a call that leaves its argument
        // untouched fails the comparison.
        double byName = -1;
        double byNumber = -1;
        rs.mfGetValue("DBL_ID", byName);
        rs.mfGetValue(0, byNumber);
        EXPECT_EQ(byName, expected.id);
        EXPECT_EQ(byNumber, expected.id);

        int32_t kind = -1;
        // The lower-case name must find the column NUM_KIND.
        rs.mfGetValue("num_kind", kind);
        EXPECT_EQ(kind, expected.kind) << expected.id;
        CString attr("stale");
        rs.mfGetValue("STR_ATTR", attr);
        EXPECT_EQ(attr, CString(expected.attr)) << expected.id;
        EXPECT_EQ(rs.mfIsNull(2), expected.attrNull);
        // Starts with five bytes so that a null or empty blob has to shrink the block to length 0,
        // not just leave it alone.
        MCSmallMemory blob = blockOf("stale", 5);
        rs.mfGetValue(3, blob);
        EXPECT_EQ(blob.mfGetLength(), expected.blobLength) << expected.id;
        unsigned char flag = 99;
        rs.mfGetValue("BYTE_FLAG", flag);
        EXPECT_EQ(flag, expected.flag) << expected.id;
        rs.mfMoveNext();
    }
    EXPECT_TRUE(rs.mfEOF());

    double value = 0;
    // Past the last row there is nothing to read or to move on from, so both calls throw.
    EXPECT_THROW(rs.mfGetValue(0, value), COleDispatchException);
    EXPECT_THROW(rs.mfMoveNext(), COleDispatchException);
    // Opened again to stand on a row, so the throws below come from the field and not from the end
    // of the rows. With one column, 0 is the only valid number.
    rs.mfOpenRecordset("SELECT DBL_ID FROM T_BLOB", 0);
    EXPECT_THROW(rs.mfGetValue("NO_SUCH", value), COleDispatchException);
    EXPECT_THROW(rs.mfGetValue(1, value), COleDispatchException);
    EXPECT_THROW(rs.mfGetValue(-1, value), COleDispatchException);

    // Two columns of one name but for case: the name is the first, whichever field was read before.
    rs.mfOpenRecordset("SELECT DBL_ID, NUM_KIND, DBL_ID * 10 AS dbl_id FROM T_BLOB ORDER BY DBL_ID", 0);
    // On this row the first column holds 1.0 and the third 10.0, so picking the wrong one of the
    // two shows in the value.
    for (const char* before : {"NUM_KIND", "dbl_id", "DBL_ID"}) {
        int32_t kind = 0;
        rs.mfGetValue(before, kind);
        double id = 0;
        rs.mfGetValue("Dbl_Id", id);
        EXPECT_EQ(id, 1.0) << "after " << before;
    }
}

TEST_F(RecordsetTest, BlobRoundTripKeepsEveryByteAndEmptyIsAZeroLengthBlob)
{
    std::string big(300000, '\0');
    // 131 is odd, so each run of 256 bytes holds all 256 values once, zero included; for example i
    // = 2 gives 262 & 0xFF = 6. A blob cut at a zero byte or altered in between would differ.
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 131) & 0xFF);
    }
    struct Case
    {
        double id;
        std::string bytes;
    };
    // The length 4 is given because a std::string made from the bare literal would end at its
    // leading zero byte.
    const Case cases[] = {{10, std::string("\0\1\2\0", 4)}, {11, ""}, {12, big}};
    {
        QRVKDBTrans scope(m_connection);
        ASSERT_TRUE(scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
        QRVKDBRecordset rs(m_connection);
        // No row has a negative key, so the recordset opens empty and serves only to take new
        // rows.
        rs.mfOpenRecordset("SELECT DBL_ID, BLOB FROM T_BLOB WHERE DBL_ID < 0", 1);
        for (const auto& c : cases) {
            rs.mfAddNew();
            rs.mfSetValue("DBL_ID", c.id);
            rs.mfSetValue("BLOB", blockOf(c.bytes.data(), static_cast<int>(c.bytes.size())));
            rs.mfUpdate();
        }
        // Has to come before the checks below, because Scalar does not see uncommitted rows.
        scope.mfCommitTrans();
    }
    for (const auto& c : cases) {
        const CString where = CString::Formatted(" FROM T_BLOB WHERE DBL_ID = %f", c.id);
        // Tells a zero-length blob from a null, whose typeof would be "null".
        EXPECT_EQ(TestDatabase::Scalar(m_path, ("SELECT typeof(BLOB)" + where).GetString()), "blob") << c.id;
        EXPECT_EQ(TestDatabase::Scalar(m_path, ("SELECT length(BLOB)" + where).GetString()),
                  std::to_string(c.bytes.size()));
        QRVKDBRecordset rs(m_connection);
        rs.mfOpenRecordset(("SELECT BLOB" + where).GetString(), 0);
        ASSERT_FALSE(rs.mfEOF());
        MCBigMemory block(2);
        rs.mfGetValue("BLOB", block);
        ASSERT_EQ(block.mfGetLength(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_TRUE(c.bytes.empty() || std::memcmp(block.mfGetPtr(), c.bytes.data(), c.bytes.size()) == 0);
    }
}

TEST_F(RecordsetTest, SeedPatternDrawsOneTwoThree)
{
    // Each draw has a transaction of its own, so the second and third must start from the seed the
    // one before committed. T_PMASTER begins empty: the first draw adds the row, and the later
    // ones change it, which is why one row is left.
    for (double expected : {1.0, 2.0, 3.0}) {
        QRVKDBTrans scope(m_connection);
        ASSERT_TRUE(scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
        EXPECT_EQ(DrawKey(m_connection, "T_FILE"), expected);
        scope.mfCommitTrans();
    }
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_PMASTER"), "1");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_FILE'"),
              "3.0");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT typeof(DBL_SEED) FROM T_PMASTER"), "real");
    // A name with a quote reaches SQL only as a literal.
    QRVKDBTrans scope(m_connection);
    ASSERT_TRUE(scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
    // A new name starts again at 1 whatever T_FILE has reached, and the second draw must find the
    // row the first one added.
    EXPECT_EQ(DrawKey(m_connection, "T_'x"), 1.0);
    EXPECT_EQ(DrawKey(m_connection, "T_'x"), 2.0);
    scope.mfCommitTrans();
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_''x'"),
              "2.0");
}

TEST_F(RecordsetTest, UpdatableEditsAreWrittenToTheirRowOnly)
{
    QRVKDBRecordset rs(m_connection);
    // Selects rows 2 and 3 only; row 1 stays outside and is checked at the end for being
    // unchanged.
    rs.mfOpenRecordset("SELECT NUM_KIND, STR_ATTR FROM T_BLOB WHERE DBL_ID >= 2 ORDER BY DBL_ID", 1);
    rs.mfSetValue("STR_ATTR", "it's new");
    rs.mfSetValue(0, int32_t{41});
    // Moving on writes the pending edit, as the cursor always did.
    rs.mfMoveNext();
    // Deletes row 3. The recordset still stands on the deleted row, so setting a field throws
    // until mfMoveNext leaves it, here for the end of the rows.
    rs.mfDelete();
    EXPECT_THROW(rs.mfSetValue(0, int32_t{1}), COleDispatchException);
    rs.mfMoveNext();
    EXPECT_TRUE(rs.mfEOF());
    // A new row can be added although the recordset is past its last one. The null text pointer
    // set below is stored as an empty text, not as null.
    rs.mfAddNew();
    rs.mfSetValue("NUM_KIND", static_cast<unsigned char>(9));
    rs.mfSetValue("STR_ATTR", static_cast<const char*>(nullptr));
    rs.mfUpdate();
    rs.mfClose();

    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_ATTR || NUM_KIND FROM T_BLOB WHERE DBL_ID = 2"),
              "it's new41");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_BLOB WHERE DBL_ID = 3"), "0");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = 1"), "attr");
    // The new row got its defaults, and an empty text rather than null.
    EXPECT_EQ(
        TestDatabase::Scalar(m_path, "SELECT quote(STR_ATTR) || BYTE_FLAG FROM T_BLOB WHERE NUM_KIND = 9"),
        "''7");
    // Three rows at the start, less the deleted one, plus the new one.
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_BLOB"), "3");
}

TEST_F(RecordsetTest, ManyRowsKeepEveryValueThroughEditsAndNewRows)
{
    // Texts and blocks of many lengths, from empty to far longer than a string keeps inline, held for
    // hundreds of rows while edits and a new row add values of their own.
    const auto textOf = [](int i) {
        // The length runs from 0 to 299 and the letter changes with i: 10 gives 70 times 'k',
        // while 300 gives an empty text because 2100 is a multiple of 300.
        return std::string(static_cast<size_t>(i * 7 % 300), static_cast<char>('a' + i % 26));
    };
    // Puts up to four zero bytes in front of the text, so a block handled as a C string would come
    // out empty. For 12 it is two zero bytes and 84 letters.
    const auto blockText = [&](int i) { return std::string(static_cast<size_t>(i % 5), '\0') + textOf(i); };
    {
        // One transaction around all 390 inserts spares SQLite a commit for each row.
        QRVKDBTrans trans(m_connection);
        trans.mfBeginTrans();
        for (int i = 10; i < 400; ++i) {
            const std::string text = textOf(i);
            const std::string bytes = blockText(i);
            const QRVKDBValue values[] = {QRVKDBValue::MfReal(i), QRVKDBValue::MfText(text),
                                          QRVKDBValue::MfBytes(bytes)};
            m_connection->mfExecute("INSERT INTO T_BLOB (DBL_ID, STR_ATTR, BLOB) VALUES (?, ?, ?)", values);
        }
        trans.mfCommitTrans();
    }
    QRVKDBRecordset rs(m_connection);
    // The condition leaves out the schema's own rows, and the order lets i count along with
    // DBL_ID.
    rs.mfOpenRecordset("SELECT DBL_ID, STR_ATTR, BLOB FROM T_BLOB WHERE DBL_ID >= 10 ORDER BY DBL_ID", 1);
    int i = 10;
    for (; !rs.mfEOF(); ++i) {
        double id = 0;
        CString text;
        MCSmallMemory block;
        rs.mfGetValue("DBL_ID", id);
        rs.mfGetValue("STR_ATTR", text);
        rs.mfGetValue("BLOB", block);
        ASSERT_EQ(id, i);
        ASSERT_EQ(text.str(), textOf(i)) << i;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(block.mfGetPtr()), static_cast<size_t>(block.mfGetLength())),
                  blockText(i))
            << i;
        // Every third row is edited and read back while the edit is still pending. No mfUpdate
        // follows; the mfMoveNext at the end of the loop writes it.
        if (i % 3 == 0) {
            const std::string edited = textOf(i) + "|edited";
            rs.mfSetValue("STR_ATTR", edited.c_str());
            rs.mfGetValue("STR_ATTR", text);
            EXPECT_EQ(text.str(), edited);
            // The new text is seven characters longer than the old one; the blob of the same row
            // must not change with it.
            rs.mfGetValue("BLOB", block);
            EXPECT_EQ(block.mfGetLength(), static_cast<int32_t>(blockText(i).size())) << "the row's other value";
        }
        rs.mfMoveNext();
    }
    // Shows that all 390 rows were visited; a loop that ended early would otherwise pass
    // unnoticed.
    EXPECT_EQ(i, 400);
    rs.mfAddNew();
    rs.mfSetValue("DBL_ID", 1000.0);
    rs.mfSetValue("STR_ATTR", "new");
    rs.mfUpdate();
    rs.mfClose();

    const char* const number = "CAST(DBL_ID AS integer)";
    // Works out in SQL what each row should hold and counts those that agree. Row 12 was edited,
    // so its text has 84 + 7 = 91 characters and ends in "|edited", and its blob has 2 + 84 = 86
    // bytes. Comparing the two conditions with = also catches an edit on a row that should have
    // none. The doubled percent signs are for the formatter, which leaves one of each.
    EXPECT_EQ(TestDatabase::Scalar(m_path, CString::Formatted("SELECT count(*) FROM T_BLOB WHERE DBL_ID BETWEEN 10 "
                                                              "AND 399 AND length(STR_ATTR) = %s * 7 %% 300 + "
                                                              "(CASE WHEN %s %% 3 = 0 THEN 7 ELSE 0 END) AND "
                                                              "(%s %% 3 = 0) = (STR_ATTR LIKE '%%|edited') AND "
                                                              "length(BLOB) = %s %% 5 + %s * 7 %% 300",
                                                              number, number, number, number, number)),
              "390");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = 1000"), "new");
}

// Rows are written back by rowid, so an updatable recordset must return each row of its table as
// itself: a DISTINCT, a group, a compound, a join or a subquery column would let an edit land on
// another row, or break the statement.
TEST_F(RecordsetTest, UpdatableOnlyForAPlainSelectOfOneTableAndEditsReachTheirOwnRow)
{
    // Gives the joins with T_PMASTER a row to return; without it their read-only opens below would
    // be at the end at once.
    TestDatabase::Exec(m_path, "INSERT INTO T_PMASTER VALUES ('T_BLOB', 4.0)");
    struct Case
    {
        const char* sql;
        const char* after; // the table after editing the first row's STR_ATTR; null: refused
    };
    // In the accepted statements, words such as UNION or GROUP BY stand only in a text or a
    // comment, and a subquery only in the condition, so none of them may cause a refusal. Which
    // row is edited depends on the order: "order by 1" sorts by STR_ATTR, and SQLite puts nulls
    // first, so of rows 2 and 3 it is row 2.
    const Case cases[] = {
        {"SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = 3", "1.0='attr' 2.0=NULL 3.0='edited'"},
        {"SELECT * FROM T_BLOB ORDER BY DBL_ID DESC", "1.0='attr' 2.0=NULL 3.0='edited'"},
        {"/* newest */ select all b.STR_ATTR from main.T_BLOB as b where b.DBL_ID > 1 order by 1;",
         "1.0='attr' 2.0='edited' 3.0='00123'"},
        {"SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = (SELECT min(DBL_ID) FROM T_BLOB)",
         "1.0='edited' 2.0=NULL 3.0='00123'"},
        {"SELECT \"STR_ATTR\" FROM [T_BLOB] WHERE STR_ATTR <> 'x UNION SELECT 1' -- GROUP BY\n",
         "1.0='edited' 2.0=NULL 3.0='00123'"},
        {"SELECT DISTINCT STR_ATTR FROM T_BLOB", nullptr},
        {"SELECT NUM_KIND, STR_ATTR FROM T_BLOB GROUP BY NUM_KIND", nullptr},
        {"SELECT NUM_KIND FROM T_BLOB GROUP BY NUM_KIND HAVING count(*) > 0", nullptr},
        {"SELECT count(*) FROM T_BLOB", nullptr},
        {"SELECT STR_ATTR, max(DBL_ID) FROM T_BLOB", nullptr},
        {"SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = 1 UNION ALL SELECT STR_ATTR FROM T_BLOB", nullptr},
        {"SELECT T_BLOB.STR_ATTR FROM T_BLOB JOIN T_PMASTER ON STR_TBLNAME = 'T_BLOB'", nullptr},
        {"SELECT T_BLOB.STR_ATTR FROM T_PMASTER, T_BLOB", nullptr},
        {"SELECT (SELECT STR_ATTR FROM T_BLOB WHERE DBL_ID = 3) AS STR_ATTR FROM T_BLOB", nullptr},
        {"SELECT STR_ATTR FROM (SELECT * FROM T_BLOB ORDER BY DBL_ID DESC)", nullptr},
        {"WITH b AS (SELECT * FROM T_BLOB) SELECT STR_ATTR FROM b", nullptr},
    };
    const char* const unchanged = "1.0='attr' 2.0=NULL 3.0='00123'";
    // Puts the whole table into one text, so an edit that landed on a second row shows as well.
    // quote() is needed because joining a null with || would make the entire entry null.
    const char* const table = "SELECT group_concat(DBL_ID || '=' || quote(STR_ATTR), ' ') FROM (SELECT * "
                              "FROM T_BLOB ORDER BY DBL_ID)";
    for (const Case& c : cases) {
        QRVKDBRecordset rs(m_connection);
        if (!c.after) {
            // A refused open must leave nothing behind: the recordset stays closed and no
            // transaction is left running on the connection.
            EXPECT_THROW(rs.mfOpenRecordset(c.sql, 1), COleDispatchException) << c.sql;
            EXPECT_FALSE(rs.mfIsOpen()) << c.sql;
            EXPECT_FALSE(m_connection->mfInTrans()) << c.sql;
            // Read-only, the same statement reads as before.
            EXPECT_NO_THROW(rs.mfOpenRecordset(c.sql, 0)) << c.sql;
            EXPECT_FALSE(rs.mfEOF()) << c.sql;
            continue;
        }
        // An exception here would end the whole test; caught, it fails only this statement and the
        // loop goes on to the next.
        try {
            rs.mfOpenRecordset(c.sql, 1);
        } catch (...) {
            ADD_FAILURE() << "refused: " << c.sql;
            continue;
        }
        rs.mfSetValue("STR_ATTR", "edited");
        rs.mfUpdate();
        rs.mfClose();
        EXPECT_EQ(TestDatabase::Scalar(m_path, table), c.after) << c.sql;
        // Restores the starting texts for the next case. The CASE has no ELSE, so row 2 becomes
        // null again.
        TestDatabase::Exec(m_path, "UPDATE T_BLOB SET STR_ATTR = CASE DBL_ID WHEN 1 THEN 'attr' "
                                   "WHEN 3 THEN '00123' END");
        // Fatal, because the expected text of each later case assumes this starting state.
        ASSERT_EQ(TestDatabase::Scalar(m_path, table), unchanged);
    }
}

TEST_F(RecordsetTest, WhatCannotBeOpenedOrChangedIsRefused)
{
    QRVKDBRecordset rs(m_connection);
    // The third statement reads a single table, yet its only column is an expression and not a
    // column of that table; the last one has no table at all.
    for (const char* notUpdatable :
         {"SELECT count(*) FROM T_BLOB", "SELECT a.DBL_ID, b.STR_TBLNAME FROM T_BLOB a, T_PMASTER b",
          "SELECT DBL_ID + 1 FROM T_BLOB", "SELECT 1"}) {
        EXPECT_THROW(rs.mfOpenRecordset(notUpdatable, 1), COleDispatchException) << notUpdatable;
        EXPECT_FALSE(rs.mfIsOpen());
    }
    // Refused even for reading. RETURNING does make the DELETE give rows, but it would still
    // change the table.
    for (const char* notAQuery : {"DELETE FROM T_BLOB", "DELETE FROM T_BLOB RETURNING DBL_ID"}) {
        EXPECT_THROW(rs.mfOpenRecordset(notAQuery, 0), COleDispatchException) << notAQuery;
    }
    // A second statement after the semicolon is refused with CComError, unlike the other refusals
    // here. The count below shows that none of the three DELETEs ran.
    EXPECT_THROW(rs.mfOpenRecordset("SELECT * FROM T_BLOB; DELETE FROM T_BLOB", 0), CComError);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_BLOB"), "3");

    // The open itself succeeds; only the calls that change rows throw, and none of them may leave
    // a transaction open.
    rs.mfOpenRecordset("SELECT * FROM T_BLOB", 0);
    EXPECT_THROW(rs.mfAddNew(), COleDispatchException);
    EXPECT_THROW(rs.mfSetValue(0, 1.0), COleDispatchException);
    EXPECT_THROW(rs.mfDelete(), COleDispatchException);
    EXPECT_FALSE(m_connection->mfInTrans());

    // Opening again holds only the second statement's rows.
    rs.mfOpenRecordset("SELECT STR_TBLNAME FROM T_PMASTER", 0);
    // T_PMASTER is empty, so a row or a field count above 1 could only be left over from the five
    // columns of T_BLOB.
    EXPECT_TRUE(rs.mfEOF());
    EXPECT_EQ(rs.mfFieldCount(), 1);
}

TEST_F(RecordsetTest, OpeningOutsideATransactionUsesOneOfItsOwn)
{
    QRVKDBTrans outer(m_connection);
    outer.mfBeginTrans();
    m_connection->mfExecute("INSERT INTO T_PMASTER VALUES ('T_TAG', 4.0)");
    // Kept to compare with later: the same collection must still be in place after the inner open
    // and must be the one the commit returns.
    const auto inside = m_connection->mfGetTransUserCollection();
    {
        QRVKDBRecordset rs(m_connection);
        rs.mfOpenRecordset("SELECT DBL_SEED FROM T_PMASTER", 0);
        // The recordset shares the connection, so it sees the row that is not committed yet, while
        // Scalar below still counts none.
        EXPECT_FALSE(rs.mfEOF());
    }
    // Inside a transaction the open neither commits it nor renews its buckets.
    EXPECT_TRUE(m_connection->mfInTrans());
    EXPECT_EQ(m_connection->mfGetTransUserCollection(), inside);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_PMASTER"), "0");
    const auto committed = outer.mfCommitTrans();
    EXPECT_EQ(committed, inside);

    QRVKDBRecordset rs(m_connection);
    // With no transaction running, the open uses its own and has ended it by the time it returns.
    // That also gives the connection a new collection, while the committed one stays usable
    // through the pointer held here.
    rs.mfOpenRecordset("SELECT DBL_SEED FROM T_PMASTER", 0);
    EXPECT_FALSE(m_connection->mfInTrans());
    EXPECT_NE(m_connection->mfGetTransUserCollection(), committed);
    EXPECT_EQ(committed->mfGetEntry(), 3);
}

TEST_F(RecordsetTest, VariantsCarryTheTypeTheirColumnIsDeclaredWith)
{
    QRVKDBRecordset rs(m_connection);
    rs.mfOpenRecordset("SELECT DBL_ID, NUM_KIND, STR_ATTR, BLOB, BYTE_FLAG, DBL_ID * 2 AS twice, 7 AS seven,"
                       " 'x' AS letter FROM T_BLOB ORDER BY DBL_ID",
                       0);
    struct Case
    {
        const char* field;
        Variant expected;
    };
    // The first five take their type from the column's declaration, such as tinyint for the
    // one-byte variant. The last three are expressions without a declared type, so the value
    // decides: a real, an integer or a text.
    const Case first[] = {
        {"DBL_ID", Variant::FromR8(1.0)},        {"NUM_KIND", Variant::FromI4(2)},
        {"STR_ATTR", Variant::FromBstr("attr")}, {"BLOB", Variant::FromBytes({0x00, 0xFF, 0x10})},
        {"BYTE_FLAG", Variant::FromUI1(3)},      {"twice", Variant::FromR8(2.0)},
        {"seven", Variant::FromI4(7)},           {"letter", Variant::FromBstr("x")},
    };
    for (const auto& c : first) {
        Variant value;
        rs.mfGetValue(c.field, value);
        EXPECT_EQ(value, c.expected) << c.field;
    }
    rs.mfMoveNext();
    // A null is a null variant whatever type the column declares. BYTE_FLAG is left out because
    // its default gave this row a 7.
    for (const char* field : {"NUM_KIND", "STR_ATTR", "BLOB"}) {
        Variant value = Variant::FromI4(5);
        rs.mfGetValue(field, value);
        EXPECT_TRUE(value.IsNull()) << field;
    }
    rs.mfMoveNext();
    Variant text;
    rs.mfGetValue("STR_ATTR", text);
    // A text column keeps its leading zeros.
    EXPECT_EQ(text, Variant::FromBstr("00123"));
}

TEST_F(RecordsetTest, VariantsWrittenAsTheirType)
{
    // The length is passed so that the zero byte and the "b" after it are part of the text.
    const std::string withNul("a\0b", 3);
    {
        QRVKDBRecordset rs(m_connection);
        rs.mfOpenRecordset("SELECT DBL_ID, NUM_KIND, STR_ATTR, BLOB FROM T_BLOB WHERE DBL_ID = 2", 1);
        // 40000 is beyond a signed 16-bit number; taken as one, it would be stored as -25536.
        rs.mfSetValue("NUM_KIND", Variant::FromUI2(40000));
        rs.mfSetValue("STR_ATTR", Variant::FromBstr(CString(withNul)));
        rs.mfSetValue("BLOB", Variant::FromBytes({}));
        rs.mfUpdate();
        rs.mfAddNew();
        rs.mfSetValue(0, Variant::FromR8(9.5));
        rs.mfSetValue(1, Variant::Null());
        // True is written as -1, the value of VARIANT_TRUE, and not as 1.
        rs.mfSetValue(2, Variant::FromBool(true));
        // A reference cannot be stored, so this field is refused. The row itself is still written
        // by the mfUpdate below, with BLOB left null.
        EXPECT_THROW(rs.mfSetValue(3, Variant::FromByRef(this)), COleDispatchException);
        rs.mfUpdate();
    }
    // The three parts run together: 40000, then "blob" because empty bytes are not a null, then 61
    // 00 62 for "a", the zero byte and "b".
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT NUM_KIND || typeof(BLOB) || hex(STR_ATTR) FROM T_BLOB"
                                           " WHERE DBL_ID = 2"),
              "40000blob610062");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT quote(NUM_KIND) || STR_ATTR || quote(BLOB) FROM T_BLOB"
                                           " WHERE DBL_ID = 9.5"),
              "NULL-1NULL");
}
