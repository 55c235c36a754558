#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBStatementCache.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKDB/tests/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSchema = "CREATE TABLE t (DBL_ID double PRIMARY KEY, STR_NAME text);"
                                "INSERT INTO t VALUES (1.0, 'one');"
                                "INSERT INTO t VALUES (2.0, 'two');"
                                "CREATE TABLE T_PMASTER (STR_TBLNAME text PRIMARY KEY, DBL_SEED double)";

class StatementCacheTest : public DatabaseTest
{
protected:
    void SetUp() override { Open(kSchema); }
};

// A writer on its own handle that does not wait: it fails at once while anyone holds a read lock.
int commitFromOtherHandle(const CString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    int rc =
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES (9.0, 'nine')", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

} // namespace

TEST_F(StatementCacheTest, TextsThatComeAgainArePreparedOnce)
{
    const uint64_t before = m_connection->mfGetPreparedCount();
    {
        QRVKDBTrans trans(m_connection);
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        for (int i = 0; i < 50; ++i) {
            // The store's key seed: an updatable SELECT, then its UPDATE (or INSERT) by rowid.
            EXPECT_EQ(DrawKey(m_connection, "T_FILE"), i + 1.0);
            m_connection->mfExecute("UPDATE t SET STR_NAME = 'x' WHERE DBL_ID = 1.0");
        }
        trans.mfCommitTrans();
    }
    // BEGIN IMMEDIATE, the SELECT as asked and with its rowid, the first INSERT of the seed, its
    // UPDATE, the plain UPDATE and the COMMIT; the plain transaction of each recordset's read adds
    // nothing inside the locked one.
    EXPECT_EQ(m_connection->mfGetPreparedCount() - before, 7u);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT DBL_SEED FROM T_PMASTER"), "50.0");
}

TEST_F(StatementCacheTest, AStatementGivenBackHoldsNoReadLock)
{
    {
        const QRVKDBStatementCache::Lease select = m_connection->mfPrepare("SELECT * FROM t ORDER BY DBL_ID");
        ASSERT_TRUE(select->mfStep());
        // Stepping stopped on a row, so the statement holds the database's read lock.
        EXPECT_EQ(commitFromOtherHandle(m_path), SQLITE_BUSY);
    }
    EXPECT_EQ(commitFromOtherHandle(m_path), SQLITE_OK);
    QRVKDBRecordset rows(m_connection);
    rows.mfOpenRecordset("SELECT * FROM t ORDER BY DBL_ID", 0);
    CString name;
    rows.mfGetValue("STR_NAME", name);
    EXPECT_EQ(name, "one");
}

TEST_F(StatementCacheTest, AStatementGivenBackKeepsNoBindings)
{
    const char* const insert = "INSERT INTO t VALUES (?, ?)";
    {
        std::string name = "bound";
        const QRVKDBStatementCache::Lease statement = m_connection->mfPrepare(insert);
        sqlite3_bind_double(statement->mfHandle(), 1, 5.0);
        sqlite3_bind_text(statement->mfHandle(), 2, name.c_str(), -1, SQLITE_STATIC);
        statement->mfStep();
        name.assign(64, '#');
    }
    const uint64_t before = m_connection->mfGetPreparedCount();
    {
        const QRVKDBStatementCache::Lease statement = m_connection->mfPrepare(insert);
        sqlite3_bind_double(statement->mfHandle(), 1, 6.0);
        statement->mfStep();
    }
    EXPECT_EQ(m_connection->mfGetPreparedCount(), before);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_NAME FROM t WHERE DBL_ID = 5.0"), "bound");
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT ifnull(STR_NAME, 'null') FROM t WHERE DBL_ID = 6.0"),
              "null");
}

TEST_F(StatementCacheTest, TheSameTextInsideItsOwnUseGetsAStatementOfItsOwn)
{
    const char* const sql = "SELECT STR_NAME FROM t ORDER BY DBL_ID";
    const auto nameOf = [](const QRVKDBStatementCache::Lease& lease) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(lease->mfHandle(), 0)));
    };
    const QRVKDBStatementCache::Lease outer = m_connection->mfPrepare(sql);
    ASSERT_TRUE(outer->mfStep());
    EXPECT_EQ(nameOf(outer), "one");
    {
        const QRVKDBStatementCache::Lease inner = m_connection->mfPrepare(sql);
        EXPECT_NE(inner->mfHandle(), outer->mfHandle());
        ASSERT_TRUE(inner->mfStep());
        EXPECT_EQ(nameOf(inner), "one");
        ASSERT_TRUE(inner->mfStep());
        EXPECT_FALSE(inner->mfStep());
    }
    ASSERT_TRUE(outer->mfStep());
    EXPECT_EQ(nameOf(outer), "two");
    EXPECT_FALSE(outer->mfStep());
}

TEST_F(StatementCacheTest, AStatementLentOutAcrossAReopenIsNotKept)
{
    const char* const sql = "SELECT count(*) FROM t";
    const uint64_t before = m_connection->mfGetPreparedCount();
    {
        const QRVKDBStatementCache::Lease old = m_connection->mfPrepare(sql);
        m_connection->mfReOpen();
        // The statement of the old handle is finalised when it comes back, not kept for the new one.
    }
    const QRVKDBStatementCache::Lease fresh = m_connection->mfPrepare(sql);
    EXPECT_EQ(sqlite3_db_handle(fresh->mfHandle()), m_connection->mfGetHandle());
    ASSERT_TRUE(fresh->mfStep());
    EXPECT_EQ(sqlite3_column_int(fresh->mfHandle(), 0), 2);
    EXPECT_EQ(m_connection->mfGetPreparedCount() - before, 2u);
}

TEST_F(StatementCacheTest, TextsRunOnceDoNotPileUp)
{
    QRVKDBStatementCache cache;
    sqlite3* const db = m_connection->mfGetHandle();
    const char* const again = "SELECT STR_NAME FROM t WHERE DBL_ID = 1.0";
    // The literal texts of a scan's inserts, each one new, between runs of one that comes again.
    for (int i = 0; i < 500; ++i) {
        cache.mfAcquire(db, "SELECT " + std::to_string(i));
        cache.mfAcquire(db, again);
    }
    EXPECT_LE(cache.mfSize(), QRVKDBStatementCache::kCapacity);
    EXPECT_EQ(cache.mfPrepared(), 501u);
    const size_t kept = cache.mfSize();
    const std::string list =
        "SELECT 1 WHERE 1 IN (" + std::string(QRVKDBStatementCache::kLongestKeptText, '1') + ")";
    cache.mfAcquire(db, list);
    cache.mfAcquire(db, list);
    EXPECT_EQ(cache.mfSize(), kept);
    EXPECT_EQ(cache.mfPrepared(), 503u);
}

TEST_F(StatementCacheTest, TheStatementHookSeesEveryRunOfACachedStatement)
{
    int runs = 0;
    m_connection->mfSetStatementHook([&](const char* sql) {
        runs += std::string(sql) == "UPDATE t SET STR_NAME = 'x' WHERE DBL_ID = 2.0" ? 1 : 0;
    });
    for (int i = 0; i < 3; ++i) {
        m_connection->mfExecute("UPDATE t SET STR_NAME = 'x' WHERE DBL_ID = 2.0");
    }
    m_connection->mfSetStatementHook({});
    EXPECT_EQ(runs, 3);
}

TEST_F(StatementCacheTest, EveryTextGetsItsOwnStatementWhileManyAreLentOutAtOnce)
{
    QRVKDBStatementCache cache;
    sqlite3* const db = m_connection->mfGetHandle();
    // More texts at once than wait for a second use, each stopped on its row; then each again, after
    // the others came back to the slots and the kept ones in another order.
    const auto text = [](int i) { return "SELECT " + std::to_string(i) + ", 'text " + std::to_string(i) + "'"; };
    constexpr int kTexts = static_cast<int>(QRVKDBStatementCache::kTrials) + 4;
    for (int round = 0; round < 3; ++round) {
        std::vector<QRVKDBStatementCache::Lease> leases;
        for (int n = 0; n < kTexts; ++n) {
            const int i = round == 1 ? kTexts - 1 - n : n;
            leases.push_back(cache.mfAcquire(db, text(i)));
            ASSERT_TRUE(leases.back()->mfStep());
        }
        for (int n = 0; n < kTexts; ++n) {
            const int i = round == 1 ? kTexts - 1 - n : n;
            EXPECT_EQ(sqlite3_column_int(leases[n]->mfHandle(), 0), i) << "round " << round;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(leases[n]->mfHandle(), 1))),
                      "text " + std::to_string(i));
        }
    }
    EXPECT_LE(cache.mfSize(), static_cast<size_t>(kTexts));
}
