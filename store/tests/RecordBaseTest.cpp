#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CObList.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/RecordFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void fill(MCMemory& block, const std::string& bytes)
{
    block.mfAlloc(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(block.mfGetPtr(), bytes.data(), bytes.size());
    }
}

std::string bytesOf(const MCMemory& block)
{
    return std::string(reinterpret_cast<const char*>(block.mfGetPtr()),
                       static_cast<size_t>(block.mfGetLength()));
}

std::string allByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes + std::string("\0\0tail", 6);
}

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The bytes an archive writes.
std::string archived(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The tag an archive of bytes holds.
std::unique_ptr<QRVKDI_T_Tag> readTag(std::string bytes)
{
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return std::unique_ptr<QRVKDI_T_Tag>(ar.ReadObjectAs<QRVKDI_T_Tag>());
}

std::string sql(const char* format, double key)
{
    return CString::Formatted(format, key).str();
}

// Exposes the protected sort of the record base.
struct RecordSorter : QRVKDIContentsBase
{
    using QRVKDIContentsBase::MfSortDIDatas;
};

int byTag(QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b)
{
    return static_cast<const QRVKDI_T_Tag*>(*a)->m_strTag.Compare(
        static_cast<const QRVKDI_T_Tag*>(*b)->m_strTag);
}

std::vector<std::string> tagsOf(const MCObCollection& records)
{
    std::vector<std::string> tags;
    for (int32_t i = 0; i < records.mfGetEntry(); ++i) {
        tags.push_back(static_cast<const QRVKDI_T_Tag*>(records[i])->m_strTag.str());
    }
    return tags;
}

// Operations on one record (the text tells them apart) and the one copy left: its bucket and its
// text.
struct Transition
{
    const char* operations;
    int bucket;
    const char* text;
};
constexpr Transition kTransitions[] = {
    {"I", 0, "1"},   {"U", 1, "1"},   {"D", 2, "1"},   {"II", 0, "2"},   {"IU", 0, "2"}, {"ID", 2, "2"},
    {"IUD", 2, "3"}, {"UI", 1, "1"},  {"UU", 1, "2"},  {"UD", 2, "2"},   {"DI", 1, "2"}, {"DU", 2, "1"},
    {"DD", 2, "1"},  {"DIU", 1, "3"}, {"DID", 2, "3"}, {"IUUU", 0, "4"},
};

// Operations on change recorders, written as "I1 U2@ D3#": I records an insert, U an update, D a
// delete of the record of that key (strtod's spelling: "-0" and "nan" too), a tag of the test's
// folder, "@" a tag of the other folder, "#" a T_FILE record. Each record's text is the number of
// its operation, counted on from step.
void recordChanges(QRVKDIContentsBaseOnDB& recorder, const std::string& operations, WORD folder, WORD other,
                   int& step)
{
    std::istringstream words(operations);
    for (std::string word; words >> word;) {
        const std::string text = std::to_string(++step);
        std::unique_ptr<QRVKDIContentsBaseOnDB> record;
        const double key = std::strtod(word.c_str() + 1, nullptr);
        if (word.back() == '#') {
            auto file = std::make_unique<StandInFile>(folder);
            file->m_dblId = key;
            file->m_strFileName = text.c_str();
            record = std::move(file);
        } else {
            auto tag = std::make_unique<QRVKDI_T_Tag>(word.back() == '@' ? other : folder);
            tag->m_dblId = key;
            tag->m_strTag = text.c_str();
            record = std::move(tag);
        }
        if (word[0] == 'I') {
            recorder.mfAddInsertRecord(record.get());
        } else if (word[0] == 'U') {
            recorder.mfAddUpdateRecord(record.get());
        } else {
            recorder.mfAddDeleteRecord(record.get());
        }
    }
}

// A bucket's copies in order, as "key:text" with the marks of recordChanges.
std::string describe(const MCObCollection& bucket, WORD other)
{
    std::string out;
    for (int32_t i = 0; i < bucket.mfGetEntry(); ++i) {
        const auto* record = static_cast<const QRVKDIContentsBaseOnDBSimplePrime*>(bucket[i]);
        // + 0.0 prints -0 as 0.
        std::string item = CString::Formatted("%g", record->mfGetPrimaryKey() + 0.0).str();
        if (record->mfGetDirSpace() == other) {
            item += "@";
        }
        if (const auto* file = dynamic_cast<const StandInFile*>(record)) {
            item += "#:" + file->m_strFileName.str();
        } else {
            item += ":" + static_cast<const QRVKDI_T_Tag*>(record)->m_strTag.str();
        }
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// The three buckets, each described.
std::vector<std::string> describeAll(const std::shared_ptr<MCObCollection>& buckets, WORD other)
{
    return {describe(Bucket(buckets, 0), other), describe(Bucket(buckets, 1), other),
            describe(Bucket(buckets, 2), other)};
}

} // namespace

TEST_F(RecordTest, TextsAndBlocksReachTheirColumnsAndComeBackAsWritten)
{
    // Quotes, SQL in the text, wildcards and non-ASCII text are only ever literals; the empty text
    // is null in both columns.
    struct Case
    {
        const char* tag;
        const char* stored;
        const char* search;
    };
    const Case cases[] = {
        {"O'Brien's invoice", "O'Brien's invoice", "O'BRIEN'S INVOICE"},
        {"''", "''", "''"},
        {"x'); DROP TABLE T_TAG; --", "x'); DROP TABLE T_TAG; --", "X'); DROP TABLE T_TAG; --"},
        {"50% _off_", "50% _off_", "50% _OFF_"},
        {"Größe ärger", "Größe ärger", "GRößE äRGER"},
        {"", "<null>", "<null>"},
    };
    std::vector<double> keys;
    {
        LockedWrite write(Connection());
        for (const Case& c : cases) {
            QRVKDI_T_Tag tag(m_id);
            tag.m_strTag = c.tag;
            keys.push_back(Insert(tag).m_dblId);
        }
        write.Commit();
    }
    EXPECT_EQ(keys, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM sqlite_schema WHERE name = 'T_TAG'"), "1");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(SqlScalar(Database(), sql("SELECT STR_TAG FROM T_TAG WHERE DBL_ID = %.1f", keys[i])),
                  c.stored);
        EXPECT_EQ(SqlScalar(Database(), sql("SELECT STR_TAG_SEARCH FROM T_TAG WHERE DBL_ID = %.1f", keys[i])),
                  c.search);
        EXPECT_EQ(SqlScalar(Database(), sql("SELECT typeof(DBL_ID) FROM T_TAG WHERE DBL_ID = %.1f", keys[i])),
                  "real");

        QRVKDI_T_Tag read(m_id);
        read.m_dblId = keys[i];
        ASSERT_EQ(read.mfLoad(), 1) << c.tag;
        EXPECT_EQ(read.m_strTag, CString(c.tag));
    }

    // A block of every byte value, zeros inside, and a key that is no whole number.
    QRVKDI_T_Blob blob(m_id);
    blob.m_dblId = 7.25;
    blob.m_numKind = 255;
    blob.m_strAttr = "1024x768;2023-05-01 12:00:00;3.5";
    fill(blob.m_memBlob, allByteValues());
    {
        LockedWrite write(Connection());
        blob.mfDoInsertSQL();
        write.Commit();
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT hex(BLOB) FROM T_BLOB WHERE DBL_ID = 7.25"),
              hexOf(allByteValues()));
    EXPECT_EQ(SqlScalar(Database(), "SELECT NUM_KIND || '|' || STR_ATTR FROM T_BLOB"),
              "255|1024x768;2023-05-01 12:00:00;3.5");
    QRVKDI_T_Blob read(m_id);
    read.m_dblId = 7.25;
    ASSERT_EQ(read.mfLoad(), 1);
    EXPECT_EQ(read.m_numKind, 255);
    EXPECT_EQ(read.m_strAttr, blob.m_strAttr);
    EXPECT_EQ(bytesOf(read.m_memBlob), allByteValues());
    EXPECT_EQ(read.m_memBlob.mfGetHeapNumber(), QRVKDI_T_Blob::kBlobHeap);
}

TEST_F(RecordTest, LoadingByConditionAndByKeyKeepsRowOrderAndLeavesAMissingRecordAlone)
{
    // Written out of key order: rows come back in the order they were written unless asked.
    SqlExec(Database(), "INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (3.0, 'c');"
                        "INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (1.0, 'a');"
                        "INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (2.0, 'b')");
    QRVKDI_T_Tag probe(m_id);
    MCObCollection records;
    probe.mfLoadRecords(records, nullptr, nullptr, 0);
    EXPECT_EQ(tagsOf(records), (std::vector<std::string>{"c", "a", "b"}));
    probe.mfLoadRecords(records, "STR_TAG <> 'a'", "DBL_ID", 1);
    EXPECT_EQ(tagsOf(records), (std::vector<std::string>{"c", "a", "b", "b", "c"})) << "appended";
    probe.mfLoadRecords(records, "DBL_ID > 9", nullptr, 0);
    EXPECT_EQ(records.mfGetEntry(), 0) << "emptied first";
    EXPECT_THROW(probe.mfLoadRecords(records, "NO_SUCH_COLUMN = 1", nullptr, 0), CComError);

    QRVKDI_T_Tag tag(m_id);
    tag.m_dblId = 42;
    tag.m_strTag = "kept";
    EXPECT_EQ(tag.mfLoad(), 0);
    EXPECT_EQ(tag.m_strTag, CString("kept"));
    EXPECT_EQ(tag.m_dblId, 42);
    tag.m_dblId = 2;
    EXPECT_EQ(tag.mfLoad(), 1);
    EXPECT_EQ(tag.m_strTag, CString("b"));

    // A record of a folder that is not known here is an error, not the current folder.
    QRVKDI_T_Tag nowhere(0x1234);
    nowhere.m_dblId = 1;
    EXPECT_THROW(nowhere.mfLoad(), CInvalidArgException);
}

TEST_F(RecordTest, KeysByTheThousandLoadWithOneSelectPer2500)
{
    SqlExec(Database(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5001) "
                        "INSERT INTO T_TAG (DBL_ID, STR_TAG) SELECT i, 'tag ' || i FROM n");
    std::unique_ptr<MCArrayDOUBLE> keys = NewKeys();
    // Every key once, the last first, and one that has no row.
    for (int i = 5001; i >= 1; --i) {
        keys->mfAdd(static_cast<double>(i));
    }
    keys->mfAdd(99999.0);

    QRVKDI_T_Tag probe(m_id);
    MCObCollection records;
    StatementLog log(Connection());
    probe.mfLoadRecordsByKeys(records, *keys, 0);
    const std::vector<std::string> selects = log.Statements("SELECT");
    ASSERT_EQ(selects.size(), 3u);
    std::vector<size_t> listed;
    for (const std::string& select : selects) {
        listed.push_back(std::count(select.begin(), select.end(), ',') + 1);
        EXPECT_NE(select.find("DBL_ID in ("), std::string::npos) << select.substr(0, 80);
    }
    EXPECT_EQ(listed, (std::vector<size_t>{2500, 2500, 2}));
    ASSERT_EQ(records.mfGetEntry(), 5001);
    std::vector<double> loaded;
    for (int32_t i = 0; i < records.mfGetEntry(); ++i) {
        const auto* tag = static_cast<const QRVKDI_T_Tag*>(records[i]);
        loaded.push_back(tag->m_dblId);
        ASSERT_EQ(tag->m_strTag, CString::Formatted("tag %.f", tag->m_dblId));
        ASSERT_EQ(tag->mfGetDirSpace(), m_id);
    }
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(std::adjacent_find(loaded.begin(), loaded.end()), loaded.end());
    EXPECT_EQ(loaded.front(), 1);
    EXPECT_EQ(loaded.back(), 5001);

    // No keys: no SELECT; the collection is emptied unless asked to keep its records.
    log.Clear();
    keys->mfEmpty();
    probe.mfLoadRecordsByKeys(records, *keys, 1);
    EXPECT_EQ(records.mfGetEntry(), 5001);
    probe.mfLoadRecordsByKeys(records, *keys, 0);
    EXPECT_EQ(records.mfGetEntry(), 0);
    EXPECT_TRUE(log.Statements().empty());
}

TEST_F(RecordTest, AnUpdateWritesOnlyWhatDiffersFromItsSnapshot)
{
    QRVKDI_T_Tag tag(m_id);
    tag.m_strTag = "abc";
    {
        LockedWrite write(Connection());
        Insert(tag);
        write.Commit();
    }

    // Nothing changed: no SQL, 0, the snapshot kept, nothing recorded.
    {
        LockedWrite write(Connection());
        tag.mfBeginFieldUpdate();
        StatementLog log(Connection());
        EXPECT_EQ(tag.mfDoUpdateSQL(), 0);
        EXPECT_TRUE(log.Statements().empty());
        EXPECT_TRUE(tag.mfHasSnapshot());
        const auto buckets = write.Commit();
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(Bucket(buckets, n).mfGetEntry(), 0);
        }
    }

    // Letter case counts; the search copy follows its text.
    {
        LockedWrite write(Connection());
        tag.m_strTag = "ABC";
        StatementLog log(Connection());
        EXPECT_EQ(tag.mfDoUpdateSQL(), 1);
        EXPECT_EQ(log.Statements(),
                  (std::vector<std::string>{"UPDATE T_TAG SET STR_TAG = 'ABC' WHERE DBL_ID = 1.000000"}));
        EXPECT_FALSE(tag.mfHasSnapshot());
        write.Commit();
    }

    // Changed columns only: a column another program changed meanwhile keeps its value.
    QRVKDI_T_Blob blob(m_id);
    blob.m_numKind = 1;
    blob.m_strAttr = "mine";
    fill(blob.m_memBlob, "data");
    {
        LockedWrite write(Connection());
        Insert(blob);
        write.Commit();
    }
    SqlExec(Database(), "UPDATE T_BLOB SET STR_ATTR = 'theirs'");
    {
        LockedWrite write(Connection());
        blob.mfBeginFieldUpdate();
        blob.m_numKind = 2;
        StatementLog log(Connection());
        blob.mfDoUpdateSQL();
        EXPECT_EQ(log.Statements(),
                  (std::vector<std::string>{"UPDATE T_BLOB SET NUM_KIND = 2 WHERE DBL_ID = 1.000000"}))
            << "neither the attribute text nor the unchanged block is written";
        write.Commit();
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT NUM_KIND || '|' || STR_ATTR || '|' || BLOB FROM T_BLOB"),
              "2|theirs|data");

    // Without a snapshot every column but the block is written.
    {
        LockedWrite write(Connection());
        StatementLog log(Connection());
        EXPECT_EQ(tag.mfDoUpdateSQL(), 1);
        EXPECT_EQ(log.Statements(),
                  (std::vector<std::string>{"UPDATE T_TAG SET DBL_ID = 1.000000,STR_TAG = "
                                            "'ABC',STR_TAG_SEARCH = 'ABC' WHERE DBL_ID = 1.000000"}));
        write.Commit();
    }
}

TEST_F(RecordTest, AFailedUpdatePutsTheSnapshotsFieldsBack)
{
    QRVKDI_T_Tag tag(m_id);
    tag.m_strTag = "before";
    QRVKDI_T_Blob blob(m_id);
    fill(blob.m_memBlob, "old block");
    {
        LockedWrite write(Connection());
        Insert(tag);
        Insert(blob);
        write.Commit();
    }
    SqlExec(Database(),
            "CREATE TRIGGER refuse_tag BEFORE UPDATE ON T_TAG BEGIN SELECT RAISE(ABORT, 'refused'); END;"
            "CREATE TRIGGER refuse_blob BEFORE UPDATE ON T_BLOB BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Connection()->mfReOpen();

    LockedWrite write(Connection());
    tag.mfBeginFieldUpdate();
    tag.m_strTag = "after";
    EXPECT_THROW(tag.mfDoUpdateSQL(), CComError);
    EXPECT_EQ(tag.m_strTag, CString("before"));
    EXPECT_EQ(tag.m_strTagSearch, CString("BEFORE"));
    EXPECT_TRUE(tag.mfHasSnapshot());

    blob.mfBeginFieldUpdate();
    fill(blob.m_memBlob, "new block");
    blob.m_strAttr = "new";
    EXPECT_THROW(blob.mfDoUpdateSQL(), CComError);
    EXPECT_EQ(bytesOf(blob.m_memBlob), "old block");
    EXPECT_EQ(blob.m_strAttr, CString());

    const auto buckets = write.Commit();
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(Bucket(buckets, n).mfGetEntry(), 0) << "a failed update is not listed";
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT STR_TAG FROM T_TAG"), "before");
}

TEST_F(RecordTest, KeySeedsStartAtOneAndAreDrawnUnderTheUpdateLock)
{
    // No seed row: 1, then 2; the T_SRCHTXT row the template brings starts at 0.
    {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        EXPECT_EQ(tag.mfGetAutoPrimaryKey(), 1.0);
        EXPECT_EQ(tag.mfGetAutoPrimaryKey(), 2.0);
        QRVKDI_T_SearchText text(m_id);
        EXPECT_EQ(text.mfGetAutoPrimaryKey(), 1.0);
        write.Commit();
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_TAG'"), "2.0");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'"), "1");

    // A rolled back transaction takes its keys back with its rows.
    {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        EXPECT_EQ(Insert(tag).m_dblId, 3.0);
        write.Rollback();
    }
    QRVKDI_T_Tag tag(m_id);
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "0");

    // Inside a transaction begun without the lock the draw takes it; with none running the draw
    // runs in a locked transaction of its own.
    {
        QRVKDBTrans plain(Connection());
        plain.mfBeginTrans();
        EXPECT_FALSE(Connection()->mfHoldsUpdateLock());
        EXPECT_EQ(tag.mfGetAutoPrimaryKey(), 3.0);
        EXPECT_TRUE(Connection()->mfHoldsUpdateLock());
        plain.mfCommitTrans();
    }
    EXPECT_EQ(tag.mfGetAutoPrimaryKey(), 4.0);
    EXPECT_FALSE(Connection()->mfInTrans());
    EXPECT_EQ(SqlScalar(Database(), "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_TAG'"), "4.0");

    // A seed that cannot be written gives no key.
    SqlExec(Database(),
            "CREATE TRIGGER refuse_seed BEFORE UPDATE ON T_PMASTER BEGIN SELECT RAISE(ABORT, 'no'); END");
    Connection()->mfReOpen();
    LockedWrite write(Connection());
    EXPECT_THROW(tag.mfGetAutoPrimaryKey(), CComError);
}

// Keys drawn many at once for a batch of rows follow the seed rule exactly: the same keys and the same
// seed as draws one by one, for a table with a seed row, one without, and one at 0.
TEST_F(RecordTest, KeysDrawnAtOnceAreTheKeysDrawnOneByOne)
{
    SqlExec(Database(), "DELETE FROM T_PMASTER WHERE STR_TBLNAME = 'T_TAG'; "
                        "INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES ('T_MARKER', 41.0)");
    struct Case
    {
        const char* table;
        std::function<std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime>()> make;
        double firstKey;
    };
    const std::vector<Case> cases = {
        {"T_TAG", [&] { return std::make_unique<QRVKDI_T_Tag>(m_id); }, 1.0},
        {"T_SRCHTXT", [&] { return std::make_unique<QRVKDI_T_SearchText>(m_id); }, 1.0},
        {"T_MARKER", [&] { return std::make_unique<QRVKDI_T_Marker>(m_id); }, 42.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto record = c.make();
        {
            LockedWrite write(Connection());
            // 3 at once, then 1 one by one, then 2 at once: keys 1-3, 4, 5-6 past the seed.
            EXPECT_EQ(record->mfGetAutoPrimaryKeys(3), c.firstKey);
            EXPECT_EQ(record->mfGetAutoPrimaryKey(), c.firstKey + 3);
            EXPECT_EQ(record->mfGetAutoPrimaryKeys(2), c.firstKey + 4);
            EXPECT_THROW(record->mfGetAutoPrimaryKeys(0), CInvalidArgException);
            write.Commit();
        }
        const std::string seed = "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = '" + std::string(c.table) + "'";
        EXPECT_EQ(SqlScalar(Database(), seed), std::to_string(static_cast<int>(c.firstKey + 5)) + ".0");
        // A rolled back batch takes its keys back.
        {
            LockedWrite write(Connection());
            EXPECT_EQ(record->mfGetAutoPrimaryKeys(100), c.firstKey + 6);
            write.Rollback();
        }
        EXPECT_EQ(record->mfGetAutoPrimaryKey(), c.firstKey + 6);
        record->mfReleaseDirSpace();
    }
}

TEST_F(RecordTest, DrawingKeysPreparesNothingOnceItsStatementsAreKept)
{
    // A first scan draws a key for every new document: the seed's statements are the same texts each
    // time, whatever the table and the key.
    LockedWrite write(Connection());
    QRVKDI_T_Tag tag(m_id);
    QRVKDI_T_SearchText text(m_id);
    for (int i = 0; i < 3; ++i) {
        tag.mfGetAutoPrimaryKey();
        text.mfGetAutoPrimaryKey();
    }
    const uint64_t before = Connection()->mfGetPreparedCount();
    for (int i = 0; i < 100; ++i) {
        tag.mfGetAutoPrimaryKey();
        text.mfGetAutoPrimaryKey();
    }
    EXPECT_EQ(Connection()->mfGetPreparedCount(), before);
    EXPECT_EQ(tag.mfGetAutoPrimaryKey(), 104.0);
    EXPECT_EQ(text.mfGetAutoPrimaryKey(), 104.0);
    write.Commit();
    EXPECT_EQ(SqlScalar(Database(), "SELECT group_concat(STR_TBLNAME || '=' || DBL_SEED) FROM "
                                    "(SELECT * FROM T_PMASTER ORDER BY STR_TBLNAME)"),
              "T_SRCHTXT=104.0,T_TAG=104.0");
}

TEST_F(RecordTest, ChangeBucketsKeepOneCopyPerRecordThroughEveryTransition)
{
    for (const Transition& c : kTransitions) {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        tag.m_dblId = 7;
        int step = 0;
        for (const char* op = c.operations; *op; ++op) {
            tag.m_strTag = std::to_string(++step);
            if (*op == 'I') {
                tag.mfAddInsertRecord(&tag);
            } else if (*op == 'U') {
                tag.mfAddUpdateRecord(&tag);
            } else {
                tag.mfAddDeleteRecord(&tag);
            }
        }
        const auto buckets = write.Commit();
        for (int n = 0; n < 3; ++n) {
            const MCObCollection& bucket = Bucket(buckets, n);
            ASSERT_EQ(bucket.mfGetEntry(), n == c.bucket ? 1 : 0) << c.operations << " bucket " << n;
            if (n == c.bucket) {
                const auto* copy = static_cast<const QRVKDI_T_Tag*>(bucket[0]);
                EXPECT_NE(copy, &tag);
                EXPECT_EQ(copy->m_strTag, CString(c.text)) << c.operations;
                EXPECT_EQ(copy->m_dblId, 7);
                EXPECT_EQ(copy->mfGetDirSpace(), m_id);
            }
        }
    }

    // Different keys, tables or folders are different records; links are listed change by change.
    const WORD other = OtherSpace("Other");
    LockedWrite write(Connection());
    QRVKDI_T_Tag one(m_id);
    one.m_dblId = 1;
    QRVKDI_T_Tag two(m_id);
    two.m_dblId = 2;
    QRVKDI_T_Tag elsewhere(other);
    elsewhere.m_dblId = 1;
    QRVKDI_T_Blob blob(m_id);
    blob.m_dblId = 1;
    QRVKDI_T_Link link(m_id);
    for (QRVKDIContentsBaseOnDB* record :
         std::vector<QRVKDIContentsBaseOnDB*>{&one, &two, &elsewhere, &blob, &link, &link}) {
        one.mfAddInsertRecord(record);
    }
    link.mfAddDeleteRecord(&link);
    const auto buckets = write.Commit();
    EXPECT_EQ(Bucket(buckets, 0).mfGetEntry(), 6);
    EXPECT_EQ(Bucket(buckets, 2).mfGetEntry(), 1);
}

TEST_F(RecordTest, ChangeBucketsOfManyRecordsKeepTheOrderOfTheirLastChange)
{
    // Many records changed among each other: each keeps one copy, and a copy that moves (or is
    // replaced) goes to the end of its bucket, while a merged update leaves it where it was.
    struct Case
    {
        const char* operations;
        std::vector<std::string> buckets;
    };
    const Case cases[] = {
        {"I1 I2 I3 U2 D1 I4 U5 U5 D3 I1", {"2:4 4:6", "5:8 1:10", "3:9"}},
        {"U1 U2 U3 U1 U2", {"", "3:3 1:4 2:5"}},
        // 0 and -0 are one key; a key that is not a number is never the same record.
        {"I0 U-0 Inan Inan Dnan", {"0:2 nan:3 nan:4", "", "nan:5"}},
        // The folder and the table are part of the record's identity.
        {"I1 I1@ I1# U1 D1@ U1# I1@", {"1:4 1#:6", "1@:7", ""}},
    };
    const WORD other = OtherSpace("Other");
    for (const Case& c : cases) {
        LockedWrite write(Connection());
        QRVKDI_T_Tag recorder(m_id);
        int step = 0;
        recordChanges(recorder, c.operations, m_id, other, step);
        std::vector<std::string> expected = c.buckets;
        expected.resize(3);
        EXPECT_EQ(describeAll(write.Commit(), other), expected) << c.operations;
    }

    // Every single-record outcome holds with a thousand records changed in turn, a step of each.
    constexpr int kRecords = 1024;
    constexpr int kCases = static_cast<int>(std::size(kTransitions));
    LockedWrite write(Connection());
    QRVKDI_T_Tag recorder(m_id);
    for (size_t position = 0; position < 4; ++position) {
        for (int key = 1; key <= kRecords; ++key) {
            const std::string operations = kTransitions[key % kCases].operations;
            if (position < operations.size()) {
                int step = static_cast<int>(position);
                recordChanges(recorder, operations.substr(position, 1) + std::to_string(key), m_id, other,
                              step);
            }
        }
    }
    const auto buckets = write.Commit();
    std::vector<int> counts(3, 0);
    for (int n = 0; n < 3; ++n) {
        const MCObCollection& bucket = Bucket(buckets, n);
        for (int32_t i = 0; i < bucket.mfGetEntry(); ++i) {
            const auto* copy = static_cast<const QRVKDI_T_Tag*>(bucket[i]);
            const Transition& expected = kTransitions[static_cast<int>(copy->m_dblId) % kCases];
            EXPECT_EQ(n, expected.bucket) << expected.operations << " of " << copy->m_dblId;
            EXPECT_EQ(copy->m_strTag, CString(expected.text))
                << expected.operations << " of " << copy->m_dblId;
            ++counts[n];
        }
    }
    EXPECT_EQ(counts[0] + counts[1] + counts[2], kRecords);
}

TEST_F(RecordTest, ChangeBucketsFollowWhatACallerDidToThemMeanwhile)
{
    // A caller holds the buckets and may change them between two changes of the transaction (a
    // worker's owner moves them out, an upkeep takes entries away); what is recorded next finds
    // what the buckets hold then, not what they held before.
    struct Case
    {
        const char* name;
        const char* before;
        std::function<void(MCObCollection& inserted)> meddle;
        const char* after;
        std::vector<std::string> buckets;
        // What the caller took away keeps what it held.
        const char* moved = "";
    };
    MCObCollection movedOut;
    const auto tagOf = [this](double key, const char* text) {
        auto tag = std::make_unique<QRVKDI_T_Tag>(m_id);
        tag->m_dblId = key;
        tag->m_strTag = text;
        return tag;
    };
    const Case cases[] = {
        {"moved out",
         "I1 I2",
         [&](MCObCollection& inserted) { movedOut.mfMoveAdd(&inserted); },
         "U1 I3",
         {"3:4", "1:3", ""},
         "1:1 2:2"},
        {"last one swapped",
         "I1 I2 I3",
         [&](MCObCollection& inserted) {
             inserted.mfRemove(inserted[2], true);
             inserted.mfAdd(tagOf(9, "x").release());
         },
         "D3 U9 D2",
         {"1:1 9:5", "", "3:4 2:6"}},
        // The same count, head and tail as before, so only the buckets' change count shows it.
        {"one in the middle swapped, the last put back",
         "I1 I2 I3",
         [&](MCObCollection& inserted) {
             CObject* const middle = inserted[1];
             CObject* const last = inserted[2];
             inserted.mfRemove(middle, false);
             movedOut.mfAdd(middle);
             inserted.mfRemove(last, false);
             inserted.mfAdd(tagOf(9, "x").release());
             inserted.mfAdd(last);
         },
         "U2 I9 U3",
         {"1:1 3:6 9:5", "2:4", ""},
         "2:2"},
        // The entry is where it was, in a new place of the list.
        {"last one taken and put back",
         "I1 I2",
         [](MCObCollection& inserted) {
             CObject* const last = inserted[1];
             inserted.mfRemove(last, false);
             inserted.mfAdd(last);
         },
         "D2 I3",
         {"1:1 3:4", "", "2:3"}},
        {"first one taken",
         "I1 I2",
         [](MCObCollection& inserted) { inserted.mfRemove(inserted[0], true); },
         "U1 D2",
         {"", "1:3", "2:4"}},
        {"a key twice",
         "I1 I2",
         [&](MCObCollection& inserted) { inserted.mfAdd(tagOf(1, "twice").release()); },
         "U1 D1 D1",
         {"2:2", "", "1:4 1:5"}},
    };
    for (const Case& c : cases) {
        movedOut.mfEmpty();
        LockedWrite write(Connection());
        QRVKDI_T_Tag recorder(m_id);
        int step = 0;
        recordChanges(recorder, c.before, m_id, 0, step);
        c.meddle(Bucket(Connection()->mfGetTransUserCollection(), 0));
        recordChanges(recorder, c.after, m_id, 0, step);
        std::vector<std::string> expected = c.buckets;
        expected.resize(3);
        EXPECT_EQ(describeAll(write.Commit(), 0), expected) << c.name;
        EXPECT_EQ(describe(movedOut, 0), c.moved) << c.name;
    }
}

TEST_F(RecordTest, ARolledBackTransactionsChangesStayInItsOwnBuckets)
{
    std::shared_ptr<MCObCollection> held;
    QRVKDI_T_Tag recorder(m_id);
    int step = 0;
    {
        LockedWrite write(Connection());
        recordChanges(recorder, "I1 I2", m_id, 0, step);
        {
            // An inner scope begins nothing, so its rollback takes nothing back.
            QRVKDBTrans inner(Connection());
            inner.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            recordChanges(recorder, "U1 I3", m_id, 0, step);
            inner.mfRollbackTrans();
        }
        held = Connection()->mfGetTransUserCollection();
        write.Rollback();
    }
    EXPECT_EQ(describeAll(held, 0), (std::vector<std::string>{"1:3 2:2 3:4", "", ""}));

    // The next transaction records into buckets of its own, the same keys as new changes.
    LockedWrite write(Connection());
    recordChanges(recorder, "U1 D2 I4", m_id, 0, step);
    EXPECT_EQ(describeAll(write.Commit(), 0), (std::vector<std::string>{"4:7", "1:5", "2:6"}));
    EXPECT_EQ(describeAll(held, 0), (std::vector<std::string>{"1:3 2:2 3:4", "", ""}));
}

TEST_F(RecordTest, ACommitGivesItsTransactionsChangesUntilTheNextBegins)
{
    std::shared_ptr<MCObCollection> held;
    {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = "new";
        Insert(tag);
        tag.mfBeginFieldUpdate();
        tag.m_strTag = "changed";
        tag.mfDoUpdateSQL();
        tag.mfDoDeleteSQL();

        // The same key inserted again: the row is back, changed.
        QRVKDI_T_Tag again(m_id);
        again.m_dblId = tag.m_dblId;
        again.m_strTag = "again";
        again.mfDoInsertSQL();
        held = write.Commit();
    }
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Bucket(held, 0).mfGetEntry(), 0);
    ASSERT_EQ(Bucket(held, 1).mfGetEntry(), 1);
    EXPECT_EQ(static_cast<const QRVKDI_T_Tag*>(Bucket(held, 1)[0])->m_strTag, CString("again"));
    EXPECT_EQ(Bucket(held, 2).mfGetEntry(), 0);
    EXPECT_EQ(SqlScalar(Database(), "SELECT STR_TAG FROM T_TAG"), "again");

    // The next transaction starts with empty buckets; a holder keeps the last ones.
    LockedWrite next(Connection());
    QRVKDI_T_Tag tag(m_id);
    Insert(tag);
    const auto buckets = next.Commit();
    EXPECT_NE(buckets, held);
    EXPECT_EQ(Bucket(buckets, 0).mfGetEntry(), 1);
    EXPECT_EQ(Bucket(held, 1).mfGetEntry(), 1);
}

TEST_F(RecordTest, ArchivesHoldTheSpaceIdThenEveryColumnInOrder)
{
    QRVKDI_T_Tag tag(m_id);
    tag.m_dblId = 3.5;
    tag.m_strTag = "Ab'c";
    const std::string stored = archived([&](CArchive& ar) { ar.WriteObject(&tag); });
    const std::string name = "QRVKDI_T_Tag";
    std::string expected = std::string("\xFF\xFF\x01\x00", 4) + static_cast<char>(name.size()) + '\0' + name;
    expected += std::string(reinterpret_cast<const char*>(&m_id), 2);
    const double key = 3.5;
    expected += std::string(reinterpret_cast<const char*>(&key), 8);
    expected += std::string("\x04"
                            "Ab'c") +
                std::string("\x04"
                            "AB'C");
    EXPECT_EQ(hexOf(stored), hexOf(expected));

    QRVKDI_T_Blob blob(m_id);
    blob.m_dblId = 9;
    blob.m_numKind = 1;
    blob.m_strAttr = "a";
    fill(blob.m_memBlob, "xyz");
    std::string blobExpected(reinterpret_cast<const char*>(&m_id), 2);
    const double blobKey = 9;
    blobExpected += std::string(reinterpret_cast<const char*>(&blobKey), 8) + "\x01" +
                    "\x01"
                    "a";
    blobExpected += std::string("\x03\0\0\0\x02\0\0\0", 8) + "xyz";
    EXPECT_EQ(hexOf(archived([&](CArchive& ar) { blob.Serialize(ar); })), hexOf(blobExpected));

    // Read back on another thread: every column, that thread's record. Cut short anywhere: an
    // archive error, never a record.
    std::thread([&] {
        const std::unique_ptr<QRVKDI_T_Tag> read = readTag(stored);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->m_dblId, 3.5);
        EXPECT_EQ(read->m_strTag, CString("Ab'c"));
        EXPECT_EQ(read->mfGetDirSpace(), m_id);
        EXPECT_EQ(read->mfGetThreadId(), MfCurrentThreadSerial());
        for (size_t length = 0; length < stored.size(); ++length) {
            EXPECT_THROW(readTag(stored.substr(0, length)), CArchiveException) << length;
        }
    }).join();
}

TEST_F(RecordTest, ACloneIsAnIndependentRecordOfTheSameClassAndColumns)
{
    QRVKDI_T_Blob blob(m_id);
    blob.m_dblId = 5;
    blob.m_numKind = 1;
    blob.m_strAttr = "attr";
    fill(blob.m_memBlob, allByteValues());
    blob.mfBeginFieldUpdate();
    blob.mfGetDirSpaceObject();

    std::unique_ptr<QRVKDIContentsBase> made;
    std::thread([&] { made = blob.mfClone(); }).join();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(QRVKDI_T_Blob));
    auto* clone = static_cast<QRVKDI_T_Blob*>(made.get());
    EXPECT_EQ(clone->m_dblId, 5);
    EXPECT_EQ(clone->m_numKind, 1);
    EXPECT_EQ(clone->m_strAttr, CString("attr"));
    EXPECT_EQ(bytesOf(clone->m_memBlob), allByteValues());
    EXPECT_NE(clone->m_memBlob.mfGetPtr(), blob.m_memBlob.mfGetPtr());
    EXPECT_EQ(clone->mfGetDirSpace(), m_id);
    EXPECT_FALSE(clone->mfHasSnapshot());
    EXPECT_NE(clone->mfGetThreadId(), MfCurrentThreadSerial()) << "the cloning thread's record";

    // The original can go: the clone needs nothing of it.
    fill(blob.m_memBlob, "");
    QRVKDI_T_Tag tag(m_id);
    tag.m_strTag = "text";
    const std::unique_ptr<QRVKDIContentsBase> tagClone = tag.mfClone();
    EXPECT_EQ(static_cast<const QRVKDI_T_Tag*>(tagClone.get())->m_strTagSearch, CString("TEXT"));
}

TEST_F(RecordTest, SortingReordersTheCollectionAndKeepsWhatItOwns)
{
    MCObCollection records;
    for (const char* text : {"pear", "apple", "fig", "apple"}) {
        auto tag = std::make_unique<QRVKDI_T_Tag>(m_id);
        tag->m_strTag = text;
        records.mfAdd(tag.release());
    }
    RecordSorter::MfSortDIDatas(&records, 0, byTag);
    EXPECT_EQ(tagsOf(records), (std::vector<std::string>{"apple", "apple", "fig", "pear"}));
    EXPECT_TRUE(records.mfIsAutoDelete());
    RecordSorter::MfSortDIDatas(&records, 1, byTag);
    EXPECT_EQ(tagsOf(records), (std::vector<std::string>{"pear", "fig", "apple", "apple"}));

    records.mfSetAutoDelete(false);
    RecordSorter::MfSortDIDatas(&records, 0, byTag);
    EXPECT_FALSE(records.mfIsAutoDelete());
    records.mfSetAutoDelete(true);

    // A comparison that throws, or one that is no order at all, loses no record.
    const auto throwing = [](QRVKDIContentsBase* const*, QRVKDIContentsBase* const*) -> int {
        throw CInvalidArgException("cannot compare");
    };
    EXPECT_THROW(RecordSorter::MfSortDIDatas(&records, 0, throwing), CInvalidArgException);
    EXPECT_EQ(tagsOf(records), (std::vector<std::string>{"apple", "apple", "fig", "pear"}));
    RecordSorter::MfSortDIDatas(&records, 0,
                                [](QRVKDIContentsBase* const*, QRVKDIContentsBase* const*) { return -1; });
    std::vector<std::string> after = tagsOf(records);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"apple", "apple", "fig", "pear"}));

    // Only records are sorted as records.
    MCObCollection mixed;
    mixed.mfAdd(new QRVKDI_T_Tag(m_id));
    mixed.mfAdd(new MCObCollection());
    EXPECT_THROW(RecordSorter::MfSortDIDatas(&mixed, 0, byTag), CInvalidArgException);
    EXPECT_EQ(mixed.mfGetEntry(), 2);
}

TEST_F(RecordTest, RecordsAreTheSameByFolderTableAndKeyAndByCompareName)
{
    const WORD other = OtherSpace("Other");
    QRVKDI_T_Tag tag(m_id);
    tag.m_dblId = 1;
    struct Case
    {
        const char* what;
        std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> record;
        int same;
    };
    const auto tagOf = [](WORD space, double key) {
        auto record = std::make_unique<QRVKDI_T_Tag>(space);
        record->m_dblId = key;
        return record;
    };
    auto blob = std::make_unique<QRVKDI_T_Blob>(m_id);
    blob->m_dblId = 1;
    Case cases[] = {
        {"same folder, table and key", tagOf(m_id, 1), 1},
        {"another key", tagOf(m_id, 2), 0},
        {"another folder", tagOf(other, 1), 0},
        {"another table", std::move(blob), 0},
    };
    // Members that are no keyed records are passed over.
    MCObCollection notARecord;
    QRVKDI_T_Link link(m_id);
    MCObCollection records(std::make_unique<CObList>(), 0, nullptr, false);
    records.mfAdd(&notARecord);
    records.mfAdd(&link);
    for (Case& c : cases) {
        EXPECT_EQ(tag.mfIsEqualRecord(c.record.get()), c.same) << c.what;
    }
    for (size_t i = std::size(cases); i-- > 0;) {
        records.mfAdd(cases[i].record.get());
    }
    EXPECT_EQ(tag.mfIsEqualRecord(&tag), 1);
    EXPECT_EQ(tag.mfIsEqualRecord(nullptr), 0);
    EXPECT_EQ(tag.mfGetSamePrimarykeyObject(&records), cases[0].record.get());
    EXPECT_EQ(cases[1].record->mfGetSamePrimarykeyObject(&records), cases[1].record.get());

    int32_t id1 = 0;
    double id2 = 0;
    tag.mfGetItemId(id1, id2);
    EXPECT_EQ(id1, m_id);
    EXPECT_EQ(id2, 1);

    // Names compare with case ignored, also beyond ASCII; a record without a compare name has no
    // namesake.
    MCObCollection keywords;
    for (const auto& [space, name] :
         std::vector<std::pair<WORD, const char*>>{{other, "Ärger"}, {m_id, "Invoice"}, {m_id, "ärger"}}) {
        auto keyword = std::make_unique<StandInKeyword>(space);
        keyword->m_strViewName = name;
        keywords.mfAdd(keyword.release());
    }
    StandInKeyword probe(m_id);
    probe.m_strViewName = "ÄRGER";
    EXPECT_EQ(probe.mfGetSameNameObject(&keywords), keywords[2]);
    probe.m_strViewName = "INVOICE";
    EXPECT_EQ(probe.mfGetSameNameObject(&keywords), keywords[1]);
    probe.m_strViewName = "Invoices";
    EXPECT_EQ(probe.mfGetSameNameObject(&keywords), nullptr);
    EXPECT_EQ(tag.mfGetSameNameObject(&keywords), nullptr);
}
