/*
 * Exercises a connection's whole life against real database files: lookup in the registry,
 * opening, execution, transactions, reopening and the statement hook. A typical test builds its
 * file with TestDatabase, obtains the connection through MfOpenAndAttachDB and then reads the file
 * back with TestDatabase::Scalar, so that what the connection reports is checked against what was
 * stored. MfOpenAndAttachDB and MfGetDBElement return plain pointers; the tests pair them with
 * ConnectionRef, with mfAddRef and mfRelease, or with delete where no reference was taken.
 * Expected failures arrive as exceptions, and their SQLite code is compared through sqliteCodeOf.
 */
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBError.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "QRVKDB/tests/TestDatabase.h"
#include "platform/mfc/CException.h"
#include "platform/win/ThreadSerial.h"
#include "tests/support/HelperProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// DBL_ID is declared double, not integer, so it is no alias of the rowid: its uniqueness is kept
// by an index of its own, and a recordset that updates rows has to fetch the rowid as an extra
// column.
constexpr const char* kConnectionSchema = "CREATE TABLE t (DBL_ID double PRIMARY KEY, STR_NAME text);"
                                "INSERT INTO t VALUES (1.0, 'one')";

// The code comes back in its extended form. A duplicate key gives SQLITE_CONSTRAINT_PRIMARYKEY,
// 1555, whose low byte (1555 & 0xFF = 19) is the plain SQLITE_CONSTRAINT; tests that accept any
// variant of an error therefore mask with 0xFF before comparing.
int sqliteCodeOf(const CComError& e)
{
    return MfSQLiteCodeOf(e.Error());
}

// Holds a connection in an object that the process's exit destroys after the registry's own
// static would have gone.
struct ExitHolder
{
    ~ExitHolder()
    {
        // Still null when the open threw, since the pointer is assigned only after it returns.
        if (connection) {
            connection->mfRelease();
        }
    }
    QRVKDBConnection* connection = nullptr;
};

const HelperRegistration holdUntilExit("hold-until-exit", [](const QStringList& args) {
    // Statics are destroyed in reverse order of their construction. The holder is complete before
    // the open below runs, so a static first built during that open is destroyed before the holder
    // lets go of its connection.
    static ExitHolder holder;
    holder.connection =
        QRVKDBConnection::MfOpenAndAttachDB(CString::FromQString(args.value(0)), "Admin", "", 0);
    // This is the reference that ~ExitHolder gives back.
    holder.connection->mfAddRef();
    holder.connection->mfExecute("INSERT INTO t VALUES (7.0, 'seven')");
    return 0;
});

} // namespace

TEST(ConnectionRegistry, OnePerDatabaseAndThread)
{
    TestDatabase db;
    db.Create(kConnectionSchema);
    db.Create(kConnectionSchema, "other.db");
    ConnectionRef first(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    EXPECT_TRUE(first->mfIsOpened());
    EXPECT_EQ(first->mfGetThreadID(), MfCurrentThreadSerial());

    // Thread 0 and the thread's own serial, and other spellings of the same file, meet.
    const CString spellings[] = {
        db.ConnectString(),
        QRVKDBConnection::MfMakeConnectString(db.Folder() + "/./sub/../test.db"),
        "provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db.Path(),
    };
    // The file system resolves "sub/.." only when sub exists, so the folder has to be made before
    // the loop uses that spelling. The link points back at the database's own folder, which makes
    // link/test.db the same file by another route.
    std::filesystem::create_directory((db.Folder() + "/sub").str());
    std::filesystem::create_directory_symlink(db.Folder().str(), (db.Folder() + "/link").str());
    for (const CString& spelling : spellings) {
        EXPECT_EQ(QRVKDBConnection::MfOpenAndAttachDB(spelling, "Admin", "", MfCurrentThreadSerial()),
                  first.get())
            << spelling.str();
        EXPECT_EQ(QRVKDBConnection::MfGetDBElement(spelling, MfCurrentThreadSerial()), first.get());
    }
    EXPECT_EQ(QRVKDBConnection::MfOpenAndAttachDB(
                  QRVKDBConnection::MfMakeConnectString(db.Folder() + "/link/test.db"), "Admin", "", 0),
              first.get());

    // An open connection is handed out as it is, whatever user it is asked for.
    sqlite3* const handle = first->mfGetHandle();
    EXPECT_EQ(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "someone", "else", 0), first.get());
    EXPECT_EQ(first->mfGetHandle(), handle);

    ConnectionRef other(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString("other.db"), "Admin", "", 0));
    EXPECT_NE(other.get(), first.get());

    QRVKDBConnection* fromThread = nullptr;
    // The thread takes a reference so that the connection can be examined after the thread has
    // ended. The pointer is read only after join, which makes the thread's assignment visible
    // here.
    std::thread([&] {
        fromThread = QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0);
        fromThread->mfAddRef();
        EXPECT_EQ(fromThread->mfGetThreadID(), MfCurrentThreadSerial());
    }).join();
    EXPECT_NE(fromThread, first.get());
    EXPECT_NE(fromThread->mfGetThreadID(), first->mfGetThreadID());
    fromThread->mfRelease();
}

TEST(ConnectionRegistry, OutlivesConnectionsReleasedAtExit)
{
    TestDatabase db;
    const CString path = db.Create(kConnectionSchema);
    HelperProcess helper("hold-until-exit", {db.ConnectString().ToQString()});
    // The connection is released during static destruction, after the helper's function has
    // already returned 0, so a crash in that late release would show as another exit code.
    EXPECT_EQ(helper.Wait(), 0);
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT STR_NAME FROM t WHERE DBL_ID = 7"), "seven");
}

TEST(ConnectionRegistry, LetterCaseNamesAnotherDatabase)
{
    TestDatabase db;
    db.Create(kConnectionSchema, "a.db");
    ConnectionRef lower(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString("a.db"), "Admin", "", 0));

    // Only a.db exists: A.db is another, missing file.
    QRVKDBConnection* upper =
        QRVKDBConnection::MfGetDBElement(db.ConnectString("A.db"), MfCurrentThreadSerial());
    EXPECT_NE(upper, lower.get());
    EXPECT_FALSE(upper->mfIsOpened());
    // MfGetDBElement made this unopened element and no reference was taken on it, so it is deleted
    // directly instead of released.
    delete upper;

    db.Create("CREATE TABLE u (x)", "A.db");
    ConnectionRef second(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString("A.db"), "Admin", "", 0));
    EXPECT_NE(second.get(), lower.get());
    EXPECT_NO_THROW(second->mfExecute("INSERT INTO u VALUES (1)"));
    // Table u exists only in A.db. The insert that succeeds through one connection and fails
    // through the other shows that the two handles are on different files, not merely that the two
    // objects differ.
    EXPECT_THROW(lower->mfExecute("INSERT INTO u VALUES (1)"), CComError);
}

TEST(ConnectionOpen, MissingFileIsAnErrorAndCreatesNothing)
{
    TestDatabase db;
    const CString missing = db.Path("missing.db");
    QRVKDBConnection* connection = QRVKDBConnection::MfGetDBElement(db.ConnectString("missing.db"), 0);
    // Taken before the open that fails, so the checks after the failure look at an element the
    // test itself holds, until the mfRelease further down.
    connection->mfAddRef();
    try {
        QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString("missing.db"), "Admin", "", 0);
        ADD_FAILURE() << "a missing database opened";
    } catch (const CComError& e) {
        EXPECT_EQ(sqliteCodeOf(e) & 0xFF, SQLITE_CANTOPEN);
        // The folder and the system's reason, not SQLite's "unable to open database file".
        EXPECT_EQ(e.Description(),
                  CString::Formatted("The database of the folder \"%s\" cannot be opened (No such "
                                     "file or directory). Nothing is read from it or written to it.",
                                     std::filesystem::path(missing.str()).parent_path().c_str()));
    }
    EXPECT_FALSE(connection->mfIsOpened());
    // Still findable by its connect string after the failed open.
    EXPECT_EQ(QRVKDBConnection::MfGetDBElement(db.ConnectString("missing.db"), MfCurrentThreadSerial()),
              connection);
    // This test never calls Create, so anything found in the folder, such as an empty missing.db,
    // could only have come from the failed open.
    EXPECT_TRUE(QDir(db.Folder().ToQString()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Unopened: transactions do nothing and raise nothing; execution is refused.
    EXPECT_NO_THROW(connection->mfBeginTrans());
    EXPECT_NO_THROW(connection->mfCommitTrans());
    EXPECT_NO_THROW(connection->mfRollbackTrans());
    EXPECT_THROW(connection->mfExecute("SELECT 1"), CComError);
    connection->mfRelease();

    // A connect string without a data source names no file to open, and is an error as well.
    EXPECT_THROW(QRVKDBConnection::MfOpenAndAttachDB("provider=x", "Admin", "", 0), CComError);
}

TEST(ConnectionOpen, PathsLongerThan260CharactersOpenAndLock)
{
    TestDatabase db;
    CString folder = db.Folder();
    // Each round adds 42 characters, so the loop stops between 400 and 441. The length comes from
    // many nested folders because a single name is limited to 255 bytes on common file systems.
    while (folder.GetLength() < 400) {
        folder += "/a-rather-long-folder-name-for-a-deep-tree";
    }
    std::filesystem::create_directories(folder.str());
    const CString path = folder + "/test.db";
    // Opening a missing file is an error, so the database has to be at the deep path first. VACUUM
    // INTO copies the one made in the short folder, schema and first row included; it creates the
    // file but not its folders, hence create_directories before it.
    TestDatabase::Exec(db.Create(kConnectionSchema), ("VACUUM INTO '" + path + "'").GetString());
    ConnectionRef c(
        QRVKDBConnection::MfOpenAndAttachDB(QRVKDBConnection::MfMakeConnectString(path), "Admin", "", 0));
    EXPECT_EQ(c->mfGetDatabasePath(), path);
    QRVKDBTrans scope(c.get());
    ASSERT_TRUE(scope.mfBeginTransUpdateLock(100, 1));
    c->mfExecute("INSERT INTO t VALUES (2.0, 'deep')");
    scope.mfCommitTrans();
    // The copied row 'one' and the new row 'deep' make two.
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM t"), "2");
}

TEST(ConnectionOpen, DamagedFileFailsAtOpenAndStaysAsItWas)
{
    TestDatabase db;
    const QByteArray garbage(8192, 'x');
    // The first content has no SQLite header at all. The second begins with the correct 16-byte
    // magic and goes wrong after it; its length is given as 40 (16 + 23 letters and blanks + the
    // closing zero) because the zero byte inside the magic would otherwise end the text.
    for (const QByteArray& content : {garbage, QByteArray("SQLite format 3\0garbage after the magic", 40)}) {
        QFile file(db.Path("damaged.db").ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        try {
            QRVKDBConnection* c =
                QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString("damaged.db"), "Admin", "", 0);
            // Reached only when the open wrongly succeeds: taking and dropping a reference frees
            // the connection before the failure is recorded.
            c->mfAddRef();
            c->mfRelease();
            ADD_FAILURE() << "a damaged file opened";
        } catch (const CComError& e) {
            EXPECT_EQ(sqliteCodeOf(e) & 0xFF, SQLITE_NOTADB) << e.Description().str();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: the failed open must neither repair nor initialise the file, nor
        // leave a journal beside it.
        EXPECT_EQ(file.readAll(), content);
        file.close();
        EXPECT_FALSE(QFile::exists(db.Path("damaged.db-journal").ToQString()));
        // The failed open leaves its element in the registry without a reference. Deleting it lets
        // the second content start from a new element.
        delete QRVKDBConnection::MfGetDBElement(db.ConnectString("damaged.db"), MfCurrentThreadSerial());
    }
}

TEST(ConnectionOpen, EveryConnectionGetsTheJournalModeAndSynchronousLevel)
{
    TestDatabase db;
    db.Create(kConnectionSchema);
    TestDatabase::Exec(db.Path(), "PRAGMA journal_mode=DELETE");
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    sqlite3_stmt* stmt = nullptr;
    // Both settings belong to a handle, not to the file (of the journal modes only WAL is stored
    // in it), so they are asked of the connection's own handle; Scalar would report those of
    // another one. Level 2 of synchronous is FULL.
    for (const auto& [pragma, expected] :
         {std::pair{"PRAGMA journal_mode", "truncate"}, {"PRAGMA synchronous", "2"}}) {
        ASSERT_EQ(sqlite3_prepare_v2(c->mfGetHandle(), pragma, -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), expected) << pragma;
        sqlite3_finalize(stmt);
    }
}

TEST(ConnectionExecute, OneStatementThatReturnsNoRows)
{
    TestDatabase db;
    const CString path = db.Create(kConnectionSchema);
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));

    // The last of these changes the file but also returns a row naming the resulting mode, so it
    // is refused like a query.
    for (const char* query : {"SELECT 1", "SELECT * FROM t", "PRAGMA journal_mode=WAL"}) {
        try {
            c->mfExecute(query);
            ADD_FAILURE() << query;
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, 1) << query;
            // Find gives the position of the match, so 0 means that the description begins with
            // this text.
            EXPECT_EQ(e.m_strDescription.Find("File = QRVKDBConnection("), 0) << e.m_strDescription.str();
        }
    }
    // WAL would have stayed in the file; the refused statement never ran.
    EXPECT_NE(TestDatabase::Scalar(path, "PRAGMA journal_mode"), "wal");

    // A second statement is refused before the first runs.
    for (const char* smuggled :
         {"INSERT INTO t VALUES (2.0, 'two'); DROP TABLE t",
          "INSERT INTO t VALUES (2.0, 'two');DROP TABLE t;",
          "INSERT INTO t VALUES (2.0, 'two'); -- c\n SELECT 1", "", "  ;  ", "-- only"}) {
        // The first three texts carry a second statement, one of them behind a comment; the last
        // three contain no statement at all, which is refused too.
        EXPECT_THROW(c->mfExecute(smuggled), CComError) << smuggled;
    }
    // Still the single row of the schema: no INSERT ran ahead of its refusal, and no DROP ran
    // either, or the count itself would fail.
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM t"), "1");

    // Blanks, ";" and comments after the one statement are fine.
    EXPECT_NO_THROW(c->mfExecute("INSERT INTO t VALUES (2.0, 'two');  -- the second row\n"));
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM t"), "2");

    try {
        c->mfExecute("INSERT INTO t VALUES (2.0, 'again')");
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const CComError& e) {
        // Compared without the mask, so the extended code has to survive the trip through the
        // HRESULT. SQLite's message says UNIQUE even where the violated constraint is the primary
        // key.
        EXPECT_EQ(sqliteCodeOf(e), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_NE(e.Description().Find("UNIQUE"), -1) << e.Description().str();
    }
    EXPECT_THROW(c->mfExecute("INSERT INTO nowhere VALUES (1)"), CComError);
    EXPECT_FALSE(c->mfInTrans());
}

// A connection that refuses writes reads on and refuses, before it runs, every statement that would
// write, the writer lock included, with the text it was given; lifted, it writes again.
TEST(ConnectionExecute, ARefusedConnectionReadsButWritesNothing)
{
    TestDatabase db;
    const CString path = db.Create(kConnectionSchema);
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    const CString reason(
        "The folder \"/x\" is not written: its lock file cannot be taken (Permission denied).");
    c->mfRefuseWrites(reason);
    EXPECT_TRUE(c->mfRefusesWrites());
    // Runs one write and expects both the read-only code and the exact reason given to
    // mfRefuseWrites. An exception of another type is not caught here and fails the test.
    const auto refused = [&](const std::function<void()>& write, const char* what) {
        try {
            write();
            ADD_FAILURE() << what << " ran";
        } catch (const CComError& e) {
            EXPECT_EQ(sqliteCodeOf(e), SQLITE_READONLY) << what;
            EXPECT_EQ(e.Description(), reason) << what;
        }
    };
    for (const char* write : {"INSERT INTO t VALUES (2.0, 'two')", "UPDATE t SET STR_NAME = 'x'",
                              "DELETE FROM t", "CREATE TABLE u (a)", "DROP TABLE t"}) {
        refused([&] { c->mfExecute(write); }, write);
    }
    refused([&] { c->mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever); }, "the writer lock");
    // The refused lock must not leave the connection believing that it is in a transaction.
    EXPECT_FALSE(c->mfInTrans());
    {
        QRVKDBRecordset rows(c.get());
        EXPECT_NO_THROW(rows.mfOpenRecordset("SELECT STR_NAME FROM t", 0));
        EXPECT_FALSE(rows.mfEOF());
    }
    // A plain begin is still allowed on such a connection. The refusal then comes from the INSERT,
    // and the transaction around it can be rolled back as usual.
    c->mfBeginTrans();
    refused([&] { c->mfExecute("INSERT INTO t VALUES (2.0, 'two')"); }, "inside a transaction");
    c->mfRollbackTrans();
    // One result answers for all the refused writes: the table is still there, it has one row, and
    // the name in it is unchanged.
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT group_concat(STR_NAME) FROM t"), "one");

    // An empty reason lifts the refusal.
    c->mfRefuseWrites(CString());
    EXPECT_NO_THROW(c->mfExecute("INSERT INTO t VALUES (2.0, 'two')"));
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM t"), "2");
}

TEST(ConnectionTransactions, ChangeBucketsAreSharedAndRenewedByTheNextBegin)
{
    TestDatabase db;
    db.Create(kConnectionSchema);
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));

    c->mfBeginTrans();
    EXPECT_TRUE(c->mfInTrans());
    const std::shared_ptr<MCObCollection> buckets = c->mfGetTransUserCollection();
    ASSERT_EQ(buckets->mfGetEntry(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* bucket = dynamic_cast<MCObCollection*>((*buckets)[i]);
        ASSERT_NE(bucket, nullptr);
        EXPECT_EQ(bucket->mfGetEntry(), 0);
        // An auto-deleting bucket owns what is added to it, which is why the object created with
        // new below is never deleted by the test.
        EXPECT_TRUE(bucket->mfIsAutoDelete());
    }
    static_cast<MCObCollection*>((*buckets)[0])->mfAdd(new MCStringObject());
    EXPECT_EQ(c->mfGetTransUserCollection(), buckets);
    c->mfCommitTrans();
    EXPECT_FALSE(c->mfInTrans());
    EXPECT_EQ(c->mfGetTransUserCollection(), buckets);

    // The next begin gives the connection new buckets; the holder's stay whole.
    c->mfBeginTrans();
    const std::shared_ptr<MCObCollection> next = c->mfGetTransUserCollection();
    // The test still holds the old collection, so its address cannot have been reused and the
    // inequality really means a new object.
    EXPECT_NE(next, buckets);
    EXPECT_EQ(static_cast<MCObCollection*>((*next)[0])->mfGetEntry(), 0);
    EXPECT_EQ(static_cast<MCObCollection*>((*buckets)[0])->mfGetEntry(), 1);
    c->mfRollbackTrans();
    // No transaction any more: a rollback is tolerated.
    EXPECT_NO_THROW(c->mfRollbackTrans());
    // Nothing to commit is an error, not a success.
    EXPECT_THROW(c->mfCommitTrans(), CComError);
    EXPECT_FALSE(c->mfInTrans());
}

TEST(ConnectionTransactions, FlagFollowsSQLiteAfterAFailure)
{
    TestDatabase db;
    const CString path = db.Create("CREATE TABLE b (x blob)");
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    // A full disk, as far as this database is concerned.
    ASSERT_EQ(sqlite3_exec(c->mfGetHandle(), "PRAGMA max_page_count = 4", nullptr, nullptr, nullptr),
              SQLITE_OK);

    QRVKDBTrans scope(c.get());
    ASSERT_TRUE(scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
    c->mfExecute("INSERT INTO b VALUES (x'01')");
    try {
        // With SQLite's default page of 4,096 bytes, 100,000 bytes need about 25 pages, far over
        // the limit of 4, while the one-byte row before it fits.
        c->mfExecute("INSERT INTO b VALUES (zeroblob(100000))");
        ADD_FAILURE() << "the full database took the row";
    } catch (const CComError& e) {
        EXPECT_EQ(sqliteCodeOf(e) & 0xFF, SQLITE_FULL) << e.Description().str();
    }
    // On a full database SQLite may undo only the failed statement or roll back the whole
    // transaction. Both outcomes are accepted, but mfInTrans has to agree with the handle;
    // sqlite3_get_autocommit is nonzero outside a transaction, hence the negation.
    EXPECT_EQ(c->mfInTrans(), !sqlite3_get_autocommit(c->mfGetHandle()));
    if (c->mfInTrans()) {
        // The transaction survived, so only the large row was undone and the small one is
        // committed.
        scope.mfCommitTrans();
        EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM b"), "1");
    } else {
        // SQLite rolled back: the commit must not report success.
        EXPECT_THROW(scope.mfCommitTrans(), CComError);
        EXPECT_EQ(TestDatabase::Scalar(path, "SELECT count(*) FROM b"), "0");
    }
}

TEST(ConnectionReopen, SeesOtherWritersAndRefusesInsideATransaction)
{
    TestDatabase db;
    const CString path = db.Create(kConnectionSchema);
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    TestDatabase::Exec(path, "INSERT INTO t VALUES (4.0, 'four')");
    c->mfReOpen();
    EXPECT_TRUE(c->mfIsOpened());
    // The reopen changes the handle inside the same object, so the registry entry and the pointers
    // held by others stay valid.
    EXPECT_EQ(QRVKDBConnection::MfGetDBElement(db.ConnectString(), MfCurrentThreadSerial()), c.get());
    EXPECT_NO_THROW(c->mfExecute("UPDATE t SET STR_NAME = 'FOUR' WHERE DBL_ID = 4"));
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT STR_NAME FROM t WHERE DBL_ID = 4"), "FOUR");

    c->mfBeginTrans();
    c->mfExecute("INSERT INTO t VALUES (5.0, 'five')");
    // Closing the handle now would lose the uncommitted row 5. The refusal leaves the transaction
    // running, and the commit below still stores the row.
    EXPECT_THROW(c->mfReOpen(), CComError);
    EXPECT_TRUE(c->mfInTrans());
    c->mfCommitTrans();
    EXPECT_EQ(TestDatabase::Scalar(path, "SELECT STR_NAME FROM t WHERE DBL_ID = 5"), "five");

    // A reopen that fails keeps the working connection.
    std::filesystem::rename(path.str(), (path + ".moved").str());
    // The path no longer leads to a file and a missing one is not created, so the new handle
    // cannot be opened; the old one must not have been given up before that was known.
    EXPECT_THROW(c->mfReOpen(), CComError);
    EXPECT_TRUE(c->mfIsOpened());
}

TEST(ConnectionStatementHook, ReportsEachStatementThatRunsOnce)
{
    TestDatabase db;
    db.Create(kConnectionSchema);
    ConnectionRef c(QRVKDBConnection::MfOpenAndAttachDB(db.ConnectString(), "Admin", "", 0));
    std::vector<std::string> seen;
    // The hook writes into seen by reference, so seen has to outlive every statement run while the
    // hook is set.
    c->mfSetStatementHook([&](const char* sql) { seen.emplace_back(sql); });

    c->mfExecute("INSERT INTO t VALUES (2.0, 'two')");
    {
        QRVKDBTrans scope(c.get());
        scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        // Checked for its shape first, then run once with the row ids.
        QRVKDBRecordset rs(c.get());
        // Opened as updatable: the text that runs gains a leading rowid column, and mfUpdate uses
        // that rowid to address the row in its UPDATE.
        rs.mfOpenRecordset("SELECT * FROM t WHERE DBL_ID = 2.0", 1);
        rs.mfSetValue("STR_NAME", "deux");
        rs.mfUpdate();
        scope.mfCommitTrans();
    }
    // A statement refused before it runs is not reported.
    EXPECT_THROW(c->mfExecute("INSERT INTO t VALUES (3.0, 'x'); DROP TABLE t"), CComError);
    // The scope's destructor adds no ROLLBACK after COMMIT, because the commit has cleared its
    // began flag.
    const std::vector<std::string> expected = {"INSERT INTO t VALUES (2.0, 'two')", "BEGIN IMMEDIATE",
                                               "SELECT rowid, * FROM t WHERE DBL_ID = 2.0",
                                               "UPDATE \"t\" SET \"STR_NAME\"=? WHERE rowid=?", "COMMIT"};
    EXPECT_EQ(seen, expected);

    // A hook that throws cannot unwind through SQLite; the statement still runs.
    c->mfSetStatementHook([](const char*) { throw CInvalidArgException("hook"); });
    EXPECT_NO_THROW(c->mfExecute("INSERT INTO t VALUES (4.0, 'four')"));
    // Rows 1, 2 and 4; the refused text never inserted row 3.
    EXPECT_EQ(TestDatabase::Scalar(db.Path(), "SELECT count(*) FROM t"), "3");

    // Kept across a reopen; an empty hook removes it.
    seen.clear();
    c->mfSetStatementHook([&](const char* sql) { seen.emplace_back(sql); });
    c->mfReOpen();
    c->mfExecute("DELETE FROM t WHERE DBL_ID = 4.0");
    c->mfSetStatementHook({});
    c->mfExecute("DELETE FROM t WHERE DBL_ID = 2.0");
    // The reopen itself reports nothing to the hook, and the second DELETE ran after the hook was
    // removed.
    EXPECT_EQ(seen, std::vector<std::string>{"DELETE FROM t WHERE DBL_ID = 4.0"});
}
