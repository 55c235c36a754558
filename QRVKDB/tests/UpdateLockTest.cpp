/*
 * Tests the update lock across processes, threads and nested transaction scopes. The helper bodies
 * registered here run in processes that HelperProcess starts by name; they answer with lines on
 * standard output or with an exit code. Most tests play the fixture's connection against such a
 * helper, and then read the file through TestDatabase::Scalar to see what was really committed. A
 * scope that ends without a commit rolls back its own transaction, and several tests rest on that.
 */
#include "COMDLL/QRVKCMModule.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKDB/tests/TestDatabase.h"
#include "platform/mfc/CException.h"
#include "tests/support/HelperProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// T_PMASTER holds one seed row per table name. The primary key of T_KEYS makes the insert of a key
// drawn twice fail, and t takes the marker rows that show whose transaction was committed.
constexpr const char* kLockSchema = "CREATE TABLE T_PMASTER (STR_TBLNAME text, DBL_SEED double);"
                                "CREATE TABLE T_KEYS (DBL_ID double PRIMARY KEY, NUM_PID integer);"
                                "CREATE TABLE t (DBL_ID double PRIMARY KEY, STR_NAME text)";

void say(const char* line)
{
    // Output to a pipe is buffered in blocks, so without the flush the test would go on waiting
    // for a line already printed.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Takes the lock, writes a row and holds both until told "commit" (or killed).
const HelperRegistration holdLock("hold-lock", [](const QStringList& args) {
    const CString connectString = CString::FromQString(args.value(0));
    try {
        // Declared before the scope, so the scope is destroyed first, while the connection is
        // still referenced.
        ConnectionRef connection(QRVKDBConnection::MfOpenAndAttachDB(connectString, "Admin", "", 0));
        QRVKDBTrans scope(connection.get());
        scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        // Key 99 stays clear of the low keys that the tests insert and sorts after them.
        connection->mfExecute("INSERT INTO t VALUES (99.0, 'helper')");
        say("locked");
        std::string line;
        // Blocks with the transaction open. Any other line, or the end of the input, skips the
        // commit, and the row is dropped when the scope ends.
        std::getline(std::cin, line);
        if (line == "commit") {
            scope.mfCommitTrans();
            say("committed");
        }
        // Keeps the process alive after the commit, so a test that then gets the lock knows that
        // the commit freed it and not the exit of the process.
        std::getline(std::cin, line);
        return 0;
    } catch (...) {
        return 2;
    }
});

// Exits with the answer of one lock attempt with the given time-out, committing at once.
const HelperRegistration tryLock("try-lock", [](const QStringList& args) {
    try {
        ConnectionRef connection(
            QRVKDBConnection::MfOpenAndAttachDB(CString::FromQString(args.value(0)), "Admin", "", 0));
        QRVKDBTrans scope(connection.get());
        // With 0 as the second argument a time-out comes back as a false result; with 1 it is
        // thrown. Exit codes are 1 for locked, 0 for timed out and 2 for an exception, so a broken
        // helper is not taken for a refused lock.
        const BOOL locked = scope.mfBeginTransUpdateLock(args.value(1).toUInt(), 0);
        scope.mfCommitTrans();
        return locked ? 1 : 0;
    } catch (...) {
        return 2;
    }
});

// Threads that each draw keys from the seed table and store them, one locked transaction a key.
const HelperRegistration drawKeys("draw-keys", [](const QStringList& args) {
    const CString connectString = CString::FromQString(args.value(0));
    const int threads = args.value(1).toInt();
    const int count = args.value(2).toInt();
    // Shared by all workers, hence atomic; it is read only after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            try {
                // Attached inside the thread, so that each worker uses the connection of its own
                // thread.
                ConnectionRef connection(QRVKDBConnection::MfOpenAndAttachDB(connectString, "Admin", "", 0));
                for (int i = 0; i < count; ++i) {
                    // A new scope for each key: if a step throws, the seed update and the insert
                    // of that key are undone together, and this worker stops while the others go
                    // on.
                    QRVKDBTrans scope(connection.get());
                    scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
                    const double key = DrawKey(connection.get(), "T_KEYS");
                    // The insert runs in the same transaction as the seed update. The process id
                    // lets the test check that both processes stored keys.
                    connection->mfExecute(CString::Formatted("INSERT INTO T_KEYS VALUES (%f, %d)", key,
                                                             static_cast<int>(getpid())));
                    scope.mfCommitTrans();
                }
            } catch (const CComError& e) {
                std::fprintf(stderr, "draw-keys: %s\n", e.Description().GetString());
                ++failures;
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& worker : workers) {
        // A std::thread destroyed while still joinable terminates the process.
        worker.join();
    }
    return failures == 0 ? 0 : 1;
});

// Gives each test a new database with the lock schema and an open connection in the test process.
class UpdateLockTest : public DatabaseTest
{
protected:
    void SetUp() override { Open(kLockSchema); }

    // The answer of another process's lock attempt with the given time-out.
    int OtherProcessLocks(int timeoutMs)
    {
        HelperProcess helper("try-lock", {m_db.ConnectString().ToQString(), QString::number(timeoutMs)});
        // The exit code of try-lock: 1 when it got the lock, 0 when the time ran out, 2 when it
        // failed otherwise.
        return helper.Wait();
    }
};

} // namespace

// Covers refusal while the helper holds the lock, in both the answering and the throwing form, and
// then success once the helper has committed.
TEST_F(UpdateLockTest, AHolderInAnotherProcessExcludesEveryOtherWriter)
{
    HelperProcess holder("hold-lock", {m_db.ConnectString().ToQString()});
    ASSERT_EQ(holder.ReadLine(), "locked");

    QRVKDBTrans scope(m_connection);
    // Taken before the refused attempts; the same count after five of them shows that a time-out
    // leaves no descriptor open.
    const int descriptors = OpenDescriptorCount();
    for (int attempt = 0; attempt < 5; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(scope.mfBeginTransUpdateLock(100, 0), 0) << attempt;
        // Shows that the call really waited; the bound is 5 ms below the time-out to allow for
        // coarse timing.
        EXPECT_GE(timer.elapsed(), 95);
        // A refused attempt must leave neither the scope nor the connection in a transaction, or
        // the next attempt would start from a different state.
        EXPECT_FALSE(scope.mfIsBegan());
        EXPECT_FALSE(m_connection->mfInTrans());
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    try {
        scope.mfBeginTransUpdateLock(100, 1);
        ADD_FAILURE() << "the throwing form returned";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 100);
        EXPECT_EQ(e.m_strDescription, MfRLoadString(QRVKCM_IDS_LOCKTIMEOUT));
    }
    EXPECT_FALSE(m_connection->mfInTrans());

    // Another spelling of the same file is the same lock.
    std::filesystem::create_directory_symlink(m_db.Folder().str(), (m_db.Folder() + "-link").str());
    {
        ConnectionRef other(QRVKDBConnection::MfOpenAndAttachDB(
            QRVKDBConnection::MfMakeConnectString(m_db.Folder() + "-link/./test.db"), "Admin", "", 0));
        QRVKDBTrans otherScope(other.get());
        EXPECT_EQ(otherScope.mfBeginTransUpdateLock(100, 0), 0);
    }
    // The link lies beside the temporary folder, not in it, so removing the folder would leave it
    // behind.
    std::filesystem::remove((m_db.Folder() + "-link").str());

    holder.Process().write("commit\n");
    ASSERT_EQ(holder.ReadLine(), "committed");
    // The helper is still running and waits for its next line, so it is its commit that freed the
    // lock.
    EXPECT_EQ(scope.mfBeginTransUpdateLock(100, 0), 1);
    EXPECT_TRUE(m_connection->mfHoldsUpdateLock());
    m_connection->mfExecute("INSERT INTO t VALUES (1.0, 'test')");
    EXPECT_NE(scope.mfCommitTrans(), nullptr);
    holder.Process().write("end\n");
    EXPECT_EQ(holder.Wait(), 0);
    // The inner ORDER BY puts key 1 (test) before key 99 (helper); both rows are there, so neither
    // commit lost the other's.
    EXPECT_EQ(
        TestDatabase::Scalar(m_path, "SELECT group_concat(STR_NAME) FROM (SELECT * FROM t ORDER BY DBL_ID)"),
        "test,helper");
}

TEST_F(UpdateLockTest, AKilledHolderLeavesTheDatabaseWhole)
{
    HelperProcess holder("hold-lock", {m_db.ConnectString().ToQString()});
    ASSERT_EQ(holder.ReadLine(), "locked");
    // The helper dies with its row inserted but not committed, and none of its cleanup code runs.
    holder.Kill();

    QRVKDBTrans scope(m_connection);
    // The time-out allows up to five seconds for the dead process's locks to go away.
    ASSERT_EQ(scope.mfBeginTransUpdateLock(5000, 1), 1);
    m_connection->mfExecute("INSERT INTO t VALUES (1.0, 'after')");
    scope.mfCommitTrans();
    EXPECT_EQ(TestDatabase::Scalar(m_path, "PRAGMA integrity_check"), "ok");
    // Only this test's row is left: the helper's unfinished insert was rolled back.
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT group_concat(STR_NAME) FROM t"), "after");
}

// Two processes with two threads of 500 keys each make 2000 draws that compete for one seed row.
TEST(UpdateLock, TwoProcessesOfTwoThreadsDrawDistinctKeys)
{
    // In memory-backed files: the locks are the same, and 2000 synchronous commits stay quick.
    TestDatabase db(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : nullptr);
    const CString path = db.Create(kLockSchema);
    HelperProcess first("draw-keys", {db.ConnectString().ToQString(), "2", "500"});
    // Started before the first wait, so that both processes draw at the same time.
    HelperProcess second("draw-keys", {db.ConnectString().ToQString(), "2", "500"});
    EXPECT_EQ(first.Wait(300000), 0);
    EXPECT_EQ(second.Wait(300000), 0);
    // An equal total and distinct count rules out duplicates. With the range 1 to 2000 checked
    // next, whole-number keys can have no gaps either.
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) || '/' || count(DISTINCT DBL_ID) FROM T_KEYS"),
              "2000/2000");
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT min(DBL_ID) || '-' || max(DBL_ID) FROM T_KEYS"),
              "1.0-2000.0");
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(DISTINCT NUM_PID) FROM T_KEYS"), "2");
    // The seed ends at the last key handed out, so no update of it was lost.
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT DBL_SEED FROM T_PMASTER"), "2000.0");
}

TEST_F(UpdateLockTest, AnExceptionBetweenBeginAndCommitLeavesNoRow)
{
    try {
        QRVKDBTrans scope(m_connection);
        scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        EXPECT_EQ(DrawKey(m_connection, "t"), 1.0);
        m_connection->mfExecute("INSERT INTO t VALUES (1.0, 'lost')");
        // Leaves the block without a commit, so the scope's destructor has to undo the
        // transaction.
        throw std::runtime_error("between begin and commit");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(m_connection->mfInTrans());
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM t"), "0");
    // The seed row made by DrawKey is gone too, so key 1 was not used up by the failed attempt.
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM T_PMASTER"), "0");
    // The rollback must also free the lock; a time-out of 0 gives the other process no time to
    // wait for it.
    EXPECT_EQ(OtherProcessLocks(0), 1);
}

TEST_F(UpdateLockTest, NestedScopesLeaveTheTransactionToTheOuterOne)
{
    QRVKDBTrans outer(m_connection);
    ASSERT_EQ(outer.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1), 1);
    {
        QRVKDBTrans inner(m_connection);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(inner.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1), 1);
        // The connection already holds the lock, so asking again must not wait for itself; with
        // kWaitForever that would hang.
        EXPECT_LT(timer.elapsed(), 1000);
        m_connection->mfExecute("INSERT INTO t VALUES (1.0, 'inner')");
        // Null tells that this commit ended nothing; the outer commit below returns the
        // transaction's collection.
        EXPECT_EQ(inner.mfCommitTrans(), nullptr);
        EXPECT_TRUE(m_connection->mfInTrans());
    }
    // The inner scope's end rolled nothing back.
    EXPECT_TRUE(m_connection->mfInTrans());
    // The lock outlives the inner scope, so another process is still refused after 100 ms.
    EXPECT_EQ(OtherProcessLocks(100), 0);
    const auto buckets = outer.mfCommitTrans();
    ASSERT_NE(buckets, nullptr);
    EXPECT_EQ(buckets->mfGetEntry(), 3);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_NAME FROM t"), "inner");
    EXPECT_EQ(OtherProcessLocks(0), 1);
}

TEST_F(UpdateLockTest, ALockScopeInsideAPlainTransactionTakesTheLock)
{
    QRVKDBTrans plain(m_connection);
    plain.mfBeginTrans();
    {
        // The block closes the recordset before the lock is asked for. Reading alone must not take
        // the update lock.
        QRVKDBRecordset rs(m_connection);
        rs.mfOpenRecordset("SELECT count(*) FROM t", 0);
    }
    EXPECT_FALSE(m_connection->mfHoldsUpdateLock());
    {
        QRVKDBTrans locked(m_connection);
        EXPECT_EQ(locked.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1), 1);
        EXPECT_TRUE(m_connection->mfHoldsUpdateLock());
        EXPECT_EQ(OtherProcessLocks(100), 0);
        m_connection->mfExecute("INSERT INTO t VALUES (1.0, 'guarded')");
        // The inner commit leaves both the transaction and the lock it added to the plain scope,
        // whose commit then frees them.
        EXPECT_EQ(locked.mfCommitTrans(), nullptr);
    }
    EXPECT_TRUE(m_connection->mfInTrans());
    EXPECT_NE(plain.mfCommitTrans(), nullptr);
    EXPECT_EQ(OtherProcessLocks(0), 1);
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT STR_NAME FROM t"), "guarded");

    // A plain transaction that has written holds the lock already; it stays one transaction.
    plain.mfBeginTrans();
    m_connection->mfExecute("INSERT INTO t VALUES (2.0, 'undone')");
    {
        QRVKDBTrans locked(m_connection);
        // A time-out of 0 is enough, since the insert above already made this connection the
        // writer.
        EXPECT_EQ(locked.mfBeginTransUpdateLock(0, 1), 1);
        m_connection->mfExecute("INSERT INTO t VALUES (3.0, 'undone')");
    }
    // Undoes keys 2 and 3 alike, although 3 was written under the inner scope, so only "guarded"
    // is left.
    plain.mfRollbackTrans();
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM t"), "1");
}

TEST_F(UpdateLockTest, ALockInsideAPlainTransactionWaitsWithoutBlockingTheHolder)
{
    HelperProcess holder("hold-lock", {m_db.ConnectString().ToQString()});
    ASSERT_EQ(holder.ReadLine(), "locked");

    QRVKDBTrans plain(m_connection);
    plain.mfBeginTrans();
    // Kept to compare with the result of the final commit: the same collection shows that the
    // refused attempts did not replace the transaction with a new one.
    const auto buckets = m_connection->mfGetTransUserCollection();
    {
        QRVKDBRecordset rs(m_connection);
        // Reads inside the transaction before the lock is tried. In SQLite's rollback-journal mode
        // a read lock kept from here would hold up the helper's commit.
        rs.mfOpenRecordset("SELECT count(*) FROM t", 0);
    }
    QRVKDBTrans locked(m_connection);
    EXPECT_EQ(locked.mfBeginTransUpdateLock(100, 0), 0);
    // Both forms of refusal are tried, and each must leave the outer transaction usable.
    EXPECT_THROW(locked.mfBeginTransUpdateLock(100, 1), COleDispatchException);
    // The plain transaction goes on, still without the lock, and the holder can commit meanwhile.
    EXPECT_TRUE(m_connection->mfInTrans());
    EXPECT_FALSE(m_connection->mfHoldsUpdateLock());
    holder.Process().write("commit\n");
    ASSERT_EQ(holder.ReadLine(3000), "committed");

    EXPECT_EQ(locked.mfBeginTransUpdateLock(1000, 1), 1);
    EXPECT_TRUE(m_connection->mfHoldsUpdateLock());
    m_connection->mfExecute("INSERT INTO t VALUES (2.0, 'mine')");
    // The plain scope began the transaction, so its commit ends it even though the inner scope is
    // still alive and has not committed.
    EXPECT_EQ(plain.mfCommitTrans(), buckets);
    holder.Process().write("end\n");
    EXPECT_EQ(holder.Wait(), 0);
    // The helper's row 99 and this test's row 2.
    EXPECT_EQ(TestDatabase::Scalar(m_path, "SELECT count(*) FROM t"), "2");
}

// What must not run under the lock waits for the end of the transaction: a commit, a rollback, or a
// failure that made SQLite end it; nested scopes do not end it.
TEST_F(UpdateLockTest, WorkAfterTheTransactionRunsOnceItHasEnded)
{
    std::vector<std::string> ran;
    // Without an open transaction there is nothing to wait for, so the work runs within the call.
    m_connection->mfAfterTrans([&] { ran.push_back("no transaction"); });
    EXPECT_EQ(ran, std::vector<std::string>{"no transaction"}) << "at once";

    // Starts another process from inside the queued work; "free" can come back only if the lock
    // was released before the work ran.
    const auto lockedInAnotherProcess = [&] { return OtherProcessLocks(0) == 1 ? "free" : "held"; };
    for (const char* end : {"commit", "rollback"}) {
        ran.clear();
        QRVKDBTrans outer(m_connection);
        ASSERT_EQ(outer.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1), 1);
        // Captures by reference, which holds because the outer scope ends, and the work runs,
        // within this pass of the loop.
        m_connection->mfAfterTrans([&] { ran.push_back(std::string(end) + " " + lockedInAnotherProcess()); });
        {
            QRVKDBTrans inner(m_connection);
            inner.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            inner.mfCommitTrans();
        }
        // Sits between two recording entries: its exception must neither reach the caller of the
        // commit or rollback nor keep "second" from running.
        m_connection->mfAfterTrans([] { throw std::runtime_error("dropped"); });
        m_connection->mfAfterTrans([&] { ran.push_back("second"); });
        EXPECT_TRUE(ran.empty()) << end;
        if (std::string(end) == "commit") {
            outer.mfCommitTrans();
        } else {
            outer.mfRollbackTrans();
        }
        // Both entries ran once, in the order they were queued, and after the lock was released.
        EXPECT_EQ(ran, (std::vector<std::string>{std::string(end) + " free", "second"}));
    }
}
