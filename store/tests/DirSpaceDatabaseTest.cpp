/*
 * Exercises the opening of folder and master databases through the store's own classes and checks
 * the outcome with separate SQLite helpers, directory listings and raw file bytes. A test points
 * the process-wide template path at a set of templates, asks for a directory space, and makes the
 * database appear by converting that space to a connection. Work that needs a second process, a
 * race or a sudden kill runs in the registered helpers, which print one line when they reach a
 * known point. The parent has to read that line before it sends "go" or kills the helper, since
 * otherwise the timing a test depends on is lost.
 */
#include "COMDLL/MfCatchLadder.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/tests/StoreFixtures.h"
#include "tests/support/TempProgramTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const CString kDbName = QRVKDIDirSpace::kDatabaseFileName;

// Flushes at once because stdout is a pipe to the test here, and a buffered line would leave the
// parent waiting in ReadLine.
void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Waits for "go", then makes the database of folder args[0] from the templates in args[1] and
// writes one T_TAG row with the key args[2] under the update lock.
const HelperRegistration openAndWrite("open-and-write", [](const QStringList& args) {
    // Announced before any store call, so the parent can start several helpers and let them loose
    // together. An end of input releases getline too.
    say("ready");
    std::string line;
    std::getline(std::cin, line);
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(1)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        QRVKDBTrans scope(*space);
        // The lock is taken before the INSERT, so two helpers working on one database write one
        // after the other.
        scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        (*space)->mfExecute(CString::Formatted("INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (%d, 'writer')",
                                               args.value(2).toInt()));
        // Committed before the return, so exit code 0 tells the parent that the row is in the
        // database.
        scope.mfCommitTrans();
        return 0;
    } catch (const CException& e) {
        // The parent sees only the exit code from Wait(), so the reason for a failure goes to
        // stderr.
        std::fprintf(stderr, "open-and-write: %s\n", e.GetMessageText().GetString());
        return 1;
    }
});

// Makes folder after folder under args[0] and opens each one's database, until it is killed.
const HelperRegistration makeFolders("make-folders", [](const QStringList& args) {
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(1)));
    say("started");
    // The count is only an upper bound that ends the loop if no kill arrives.
    for (int i = 0; i < 100000; ++i) {
        // The fixed width gives names of equal length: i = 7 makes "/f00007".
        const CString folder = CString::FromQString(args.value(0)) + CString::Formatted("/f%05d", i);
        if (::mkdir(folder, 0700) != 0) {
            return 1;
        }
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        // Asking for the space makes no file; this call is what copies the template and upgrades
        // the copy.
        space->mfGetConnection();
    }
    return 0;
});

// Leaves a hot journal of a database that had rows of its own: a write transaction whose changed
// pages already reached the database file, its process killed before the end.
const HelperRegistration dirtyJournal("dirty-journal", [](const QStringList& args) {
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE, so a wrong path fails here and does not yield a new empty database.
    if (sqlite3_open_v2(args.value(0).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        return 1;
    }
    // The order matters. The 400 rows are committed first, so the later UPDATE has old pages to
    // save in the journal. Their names alone take about 400 * 204 = 81,600 bytes, far more than a
    // cache of two pages holds, so SQLite has to spill changed pages into the database file while
    // the transaction is open. There is no COMMIT, which leaves the journal needed for a rollback.
    const char* steps[] = {
        "PRAGMA journal_mode=TRUNCATE",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) SELECT i, printf('%.200d.TIF', i) FROM n",
        "PRAGMA cache_size=2", "BEGIN IMMEDIATE",
        "UPDATE T_FILE SET STR_FILENAME = printf('%.300d.PDF', DBL_ID)"};
    for (const char* sql : steps) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return 2;
        }
    }
    // The transaction is still open here and getline keeps it so until the kill. Closing the
    // handle in the normal way would roll back and take the journal's content with it.
    say("dirty");
    std::string line;
    std::getline(std::cin, line);
    return 0;
});

// The master and template folders are the process's; each test sets and restores them.
class DatabaseOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the setters below overwrite them. GoogleTest runs TearDown even after a
        // failed assertion in SetUp or in the test, so a test may change the template path and
        // simply return.
        m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
        m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        ASSERT_TRUE(Exists(templatePath())) << "the build makes the templates";
    }
    void TearDown() override
    {
        QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
        QRVKDIDirSpace::MfSetMasterPath(m_savedMaster);
    }

    CString templatePath(const char* name = QRVKDIDirSpace::kDatabaseTemplateName) const
    {
        // Joined without a separator, so the location has to end in one already.
        return m_tree.Location("Template") + name;
    }
    CString database(const CString& folder) const { return folder + "/" + kDbName; }
    // A template folder whose folder template is the built one changed by sql.
    CString oldTemplates(const std::string& name, const std::string& sql) const
    {
        // Only the folder template is put here, so the result serves folder spaces and not the
        // master space.
        const CString folder = m_tmp.Make(name);
        // QFile::copy does not overwrite, so each call within a test needs a name of its own.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(QFile::copy(templatePath().ToQString(),
                                (folder + "/" + QRVKDIDirSpace::kDatabaseTemplateName).ToQString()));
        SqlExec(folder + "/" + QRVKDIDirSpace::kDatabaseTemplateName, sql);
        return folder;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file. Comparisons
    // therefore need one side known to have content, which SetUp ensures for the folder template.
    static std::string bytesOf(const CString& path)
    {
        std::ifstream in(path.str(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    TempProgramTree m_tree;
    // Has to stay above m_folder, whose initializer calls it; members are initialized in the order
    // of their declaration.
    TempFolder m_tmp;
    CString m_folder = m_tmp.Make("Docs");
    CString m_savedTemplate;
    CString m_savedMaster;
};

TEST_F(DatabaseOpenTest, FirstOpenCopiesTheTemplateAndLaterOnesUseTheDatabase)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    // Getting the space must not create the database yet; the conversion to a connection on the
    // next line does that.
    EXPECT_EQ(space->mfIsDBExist(), 0);
    QRVKDBConnection* connection = *space;
    ASSERT_TRUE(connection->mfIsOpened());
    EXPECT_EQ(space->mfIsDBExist(), 1);
    // Has to run before the first INSERT below. Equal bytes also show that a current template gets
    // no upgrade writes.
    EXPECT_EQ(bytesOf(database(m_folder)), bytesOf(templatePath())) << "a copy, nothing written yet";
    // The whole list is compared, so a leftover temporary file or journal fails the test as well.
    EXPECT_EQ(NamesIn(m_folder),
              (std::vector<std::string>{QRVKDIDirSpaceLockFile::kLockFileName,
                                        QRVKDIDirSpaceLockFile::kOwnerFileName, kDbName.str()}))
        << "no temporary copy left";
    // Within one thread a repeated request returns the connection already open.
    EXPECT_EQ(space->mfGetConnection(), connection);

    connection->mfExecute("INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (1.0, 'a.tif')");
    // Filled by the thread and read only after join, so no lock is needed. The pointer is only
    // compared, never followed, once the thread has ended.
    QRVKDBConnection* theirs = nullptr;
    std::string theirName;
    std::thread([&] {
        QRVKDIDirSpacePtr other = QRVKDIDirSpace::MfGetDirSpace(m_folder);
        theirs = *other;
        QRVKDBRecordset rows(*other);
        rows.mfOpenRecordset("SELECT STR_FILENAME FROM T_FILE", 0);
        CString name;
        rows.mfGetValue(0, name);
        theirName = name.str();
    }).join();
    EXPECT_NE(theirs, connection) << "a connection per thread";
    // A second copy of the template would have lost the row inserted above, and the query would
    // find no name.
    EXPECT_EQ(theirName, "a.tif") << "the existing database, not a new copy";
}

TEST_F(DatabaseOpenTest, TheMasterSpaceOpensTheMasterDatabaseInTheMasterFolder)
{
    // The reserved id takes the place of a folder path, so the location must come from the master
    // path set in SetUp.
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
    QRVKDBConnection* connection = *master;
    ASSERT_TRUE(connection->mfIsOpened());
    const CString path = m_tree.Location("Env") + QRVKDIDirSpace::kMasterDatabaseFileName;
    EXPECT_EQ(connection->mfGetDatabasePath(), path);
    EXPECT_EQ(bytesOf(path), bytesOf(templatePath(QRVKDIDirSpace::kMasterTemplateName)));
}

TEST_F(DatabaseOpenTest, AMissingTemplateRaisesAndLeavesNothingBehind)
{
    // An existing but empty folder, so it is the template file that is missing and not its
    // directory.
    QRVKDIDirSpace::MfSetTemplatePath(m_tmp.Make("NoTemplates"));
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    EXPECT_THROW(space->mfGetConnection(), CFileException);
    EXPECT_EQ(space->mfIsDBExist(), 0);
    EXPECT_EQ(NamesIn(m_folder).size(), 2u) << "lock and owner files only";
    // The same space object is used again on purpose: a failed open must not be remembered as
    // final.
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    EXPECT_TRUE(space->mfGetConnection()->mfIsOpened()) << "the next open works";
}

TEST_F(DatabaseOpenTest, ADamagedDatabaseRaisesAndIsNeverReplaced)
{
    // These 15 characters begin a real SQLite header, but the byte after them, which has to be
    // zero, is 0x5a, so the file looks familiar and is still no database.
    const std::string damaged = "SQLite format 3" + std::string(200, '\x5a');
    WriteFile(database(m_folder), damaged);
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    EXPECT_ANY_THROW(space->mfGetConnection());
    // The first failure must leave no connection behind that a second request would hand out as
    // usable.
    EXPECT_ANY_THROW(space->mfGetConnection()) << "and again, not a half-open connection";
    EXPECT_EQ(bytesOf(database(m_folder)), damaged) << "the user's file stays as it was";
}

// A folder database damaged on the disk, or a file in its place that is none: once SQLite has said
// so, no write reaches it in this process, and the text says which folder's database is damaged.
TEST_F(DatabaseOpenTest, ADamagedDatabaseTakesNoWriteOnceItsDamageIsSeen)
{
    // Turns a failure into its text. When nothing fails, the placeholder cannot match the expected
    // beginning, and it shows up plainly in the test output.
    const auto textOf = [](const std::function<void()>& body) {
        const CString text = MfCatchToText(body);
        return text.IsEmpty() ? std::string("<no failure>") : text.str();
    };
    // A database of many documents, written with SQLite itself.
    const auto withDocuments = [&](const CString& db) {
        ASSERT_TRUE(QFile::copy(templatePath().ToQString(), db.ToQString()));
        // 3000 names of 42 characters are about 126,000 bytes, so the table spreads over many
        // pages and the damage below lands in used ones.
        SqlExec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) "
                    "SELECT i, printf('scanned-letter-%05d-of-the-tax-office.tif', i) FROM n");
    };
    // Writes past SQLite, straight into the file, so neither the journal nor SQLite's own
    // bookkeeping learns of the change. A failed ASSERT leaves only this lambda, not the test.
    const auto overwrite = [](const CString& db, off_t at, const std::string& bytes) {
        const int fd = ::open(db.GetString(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    // Depending on the page hit, SQLite sees the damage when the database opens or only when the
    // documents are read.
    struct Case
    {
        // Also becomes part of the folder's name, so it has to differ from case to case.
        const char* name;
        std::function<void(const CString& db)> damage;
    };
    const Case cases[] = {
        {"truncated",
         [&](const CString& db) {
             withDocuments(db);
             struct stat st = {};
             ASSERT_EQ(::stat(db.GetString(), &st), 0);
             // The cut removes pages that the header and the tables still refer to, while the
             // start of the file stays intact.
             ASSERT_EQ(::truncate(db.GetString(), st.st_size / 2), 0);
         }},
        {"pages overwritten",
         [&](const CString& db) {
             withDocuments(db);
             // Page size and root page are read while the file is still whole; after the overwrite
             // the queries could fail.
             const int pageSize = std::stoi(SqlScalar(db, "PRAGMA page_size"));
             const int root =
                 std::stoi(SqlScalar(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'T_FILE'"));
             // SQLite numbers pages from 1, hence root - 1. With a root of 5 and pages of 4096
             // bytes the write starts at 16,384 and covers pages 5 and 6.
             overwrite(db, static_cast<off_t>(root - 1) * pageSize, std::string(2 * pageSize, '\xA5'));
         }},
        {"empty file", [](const CString& db) { WriteFile(db, ""); }},
        {"text file", [](const CString& db) { WriteFile(db, "Minutes of the meeting of 3 March\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString folder = m_tmp.Make(std::string("damaged-") + c.name);
        const CString db = database(folder);
        c.damage(db);
        // Taken after the damage and before the store touches the file, as the state that must
        // survive everything below.
        const std::string before = bytesOf(db);
        const std::string damaged = "The database of the folder \"" + folder.str() + "\" is damaged";
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        // Comes first because the refusals checked afterwards depend on the damage having been
        // seen. Every row is walked, since a bad page may turn up only after many good ones.
        const std::string read = textOf([&] {
            QRVKDBRecordset rows(*space);
            rows.mfOpenRecordset("SELECT * FROM T_FILE", 0);
            while (!rows.mfEOF()) {
                rows.mfMoveNext();
            }
        });
        // rfind with position 0 can match only at the start, so this checks that the text begins
        // with the expected sentence; whatever follows it is free.
        EXPECT_EQ(read.rfind(damaged, 0), 0u) << read;
        // What SQLite still could write (a page it has not seen damaged) is refused as well.
        const std::string write =
            textOf([&] { (*space)->mfExecute("INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (1, 'x')"); });
        EXPECT_EQ(write.rfind(damaged, 0), 0u) << write;
        // Only the lock is requested. The refusal has to come already here, before a caller could
        // start to write.
        const std::string lock = textOf([&] {
            QRVKDBTrans scope(*space);
            scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        });
        EXPECT_EQ(lock.rfind(damaged, 0), 0u) << lock;
        // Another thread's connection is refused too.
        std::string other;
        // This thread gets a connection of its own, so the refusal must hold for the whole process
        // and not just for the connection that met the damage.
        std::thread([&] {
            other = textOf([&] {
                QRVKDIDirSpacePtr theirs = QRVKDIDirSpace::MfGetDirSpace(folder);
                (*theirs)->mfExecute("INSERT INTO T_TAG (DBL_ID, STR_TAG) VALUES (2, 'y')");
            });
        }).join();
        EXPECT_EQ(other.rfind(damaged, 0), 0u) << other;
        // The test's hold on the space is given up before the comparison, so a write made on
        // release would show too.
        space.reset();
        // EXPECT_TRUE keeps the raw bytes of both files out of the failure message.
        EXPECT_TRUE(bytesOf(db) == before) << "nothing was made over the file";
        EXPECT_FALSE(Exists(db + "-journal"));
    }
}

TEST_F(DatabaseOpenTest, AnOldDatabaseGainsTheSearchTextTableOnceWithSeedZero)
{
    // Read from the current template, so the upgraded table is measured against what a new
    // database has.
    const std::vector<std::string> searchText = SqlColumns(templatePath(), "T_SRCHTXT");
    // Two states of an old database: the table is gone, or it exists with a row but lacks its seed
    // entry. keptRows is the row count after the upgrade, so the second case proves that an
    // existing table is not made anew.
    const struct
    {
        const char* name;
        const char* change;
        const char* keptRows;
    } olds[] = {
        {"NoTable", "DROP TABLE T_SRCHTXT; DELETE FROM T_PMASTER", "0"},
        {"NoSeed", "INSERT INTO T_SRCHTXT VALUES (1.0, 'kept', 'KEPT'); DELETE FROM T_PMASTER", "1"},
    };
    for (const auto& old : olds) {
        // The change is made to the template, so the first open copies an old database and must
        // upgrade it at once.
        QRVKDIDirSpace::MfSetTemplatePath(oldTemplates(old.name, old.change));
        const CString folder = m_tmp.Make(std::string("Docs") + old.name);
        {
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
            space->mfGetConnection();
        }
        const CString path = database(folder);
        EXPECT_EQ(SqlColumns(path, "T_SRCHTXT"), searchText) << old.name << ": the schema file's columns";
        EXPECT_EQ(SqlScalar(path, "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'"), "0.0");
        EXPECT_EQ(SqlScalar(path, "SELECT count(*) FROM T_SRCHTXT"), old.keptRows) << old.name;

        // Other threads and processes opening it later change nothing more.
        std::thread([&] {
            QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(folder))->mfGetConnection();
        }).join();
        // A separate process knows nothing of the upgrade done here and has to find out from the
        // database itself. Its row goes to T_TAG, which leaves the counts below alone.
        HelperProcess other("open-and-write",
                            {folder.ToQString(), m_tree.Location("Template").ToQString(), "7"});
        EXPECT_EQ(other.ReadLine().toStdString(), "ready");
        other.Process().write("go\n");
        EXPECT_EQ(other.Wait(), 0);
        // Three openings have passed by now, and a repeated upgrade would show as a second seed
        // row or as a failed helper.
        EXPECT_EQ(SqlScalar(path, "SELECT count(*) FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'"), "1")
            << old.name;
    }
}

// Writes one row into every table of the space's database through its connection, every text
// column "00123", and reads it back: text comes back as text, and every column with the variant
// type its readers expect.
void checkColumnTypes(QRVKDIDirSpace& space, const CString& path)
{
    // NUM_ columns are bytes unless listed here as 32-bit.
    const std::map<std::string, VARTYPE> wide = {{"T_MARKER.NUM_KIND", VT_I4}, {"T_MARKER.NUM_PAGE", VT_I4}};
    QRVKDBConnection* connection = space;
    const std::vector<std::string> tables = SqlTables(path);
    // The full list is expected, so a table added to the schema fails here until its column types
    // are considered as well.
    EXPECT_EQ(tables, (std::vector<std::string>{"T_BLOB", "T_FILE", "T_KEYWORD", "T_LINK", "T_MARKER",
                                                "T_PMASTER", "T_SRCHTXT", "T_TAG"}));
    for (const std::string& table : tables) {
        // Leaves the row inserted below as the only one, so the SELECT that follows cannot return
        // a row from the template.
        connection->mfExecute("DELETE FROM " + CString(table));
        CString columns;
        CString values;
        for (const std::string& column : SqlColumns(path, table)) {
            // Each entry begins with the column's name, followed by a space and its declaration;
            // only the name is wanted.
            const std::string name = column.substr(0, column.find(' '));
            // The leading zeros are the point: a column with numeric affinity would store '00123'
            // as 123. The 7 fits byte, 32-bit and floating-point columns alike.
            const char* value = name.rfind("STR_", 0) == 0 ? "'00123'" : name == "BLOB" ? "x'00ff'" : "7";
            columns += CString(columns.IsEmpty() ? "" : ",") + CString(name);
            values += CString(values.IsEmpty() ? "" : ",") + value;
        }
        connection->mfExecute("INSERT INTO " + CString(table) + " (" + columns + ") VALUES (" + values + ")");
        QRVKDBRecordset row(connection);
        row.mfOpenRecordset("SELECT * FROM " + CString(table), 0);
        for (int i = 0; i < row.mfFieldCount(); ++i) {
            const std::string name = row.mfFieldName(i).str();
            // The default for names that match none of the branches, which is how ordinary NUM_
            // columns are checked.
            VARTYPE expected = VT_UI1;
            if (name.rfind("STR_", 0) == 0) {
                expected = VT_BSTR;
                CString text;
                row.mfGetValue(i, text);
                EXPECT_EQ(text, "00123") << table << "." << name;
            } else if (name.rfind("DBL_", 0) == 0) {
                expected = VT_R8;
            } else if (name == "BLOB") {
                expected = VT_ARRAY | VT_UI1;
            } else if (name == "COLOR") {
                expected = VT_I4;
            } else if (const auto found = wide.find(table + "." + name); found != wide.end()) {
                expected = found->second;
            }
            // Read without asking for a type, so the variant shows what the recordset chose by
            // itself.
            Variant value;
            row.mfGetValue(i, value);
            EXPECT_EQ(value.vt(), expected) << table << "." << name;
        }
    }
}

TEST_F(DatabaseOpenTest, TextStaysTextAndColumnsHaveTheirReadersTypesInNewAndUpgradedDatabases)
{
    // The temporary pointer lives until the end of the full statement, so the reference passed in
    // stays valid during the call.
    checkColumnTypes(*QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(m_folder)), database(m_folder));
    // Set after the first check, so one database comes from the current template and the other
    // passes through the upgrade.
    QRVKDIDirSpace::MfSetTemplatePath(oldTemplates("Old", "DROP TABLE T_SRCHTXT; DELETE FROM T_PMASTER"));
    const CString upgraded = m_tmp.Make("Upgraded");
    checkColumnTypes(*QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(upgraded)), database(upgraded));
}

TEST_F(DatabaseOpenTest, IndexesServeTheLookupsAndKeySeedsAreOnePerTable)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    QRVKDBConnection* connection = *space;
    const CString path = database(m_folder);
    for (const std::string lookup : {"SELECT DBL_RID FROM T_LINK WHERE NUM_LKIND = 1 AND DBL_LID = 3.0",
                                     "SELECT DBL_LID FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID = 3.0",
                                     "SELECT * FROM T_FILE WHERE STR_FILENAME = 'A.TIF'",
                                     "SELECT * FROM T_KEYWORD WHERE STR_INNERNAME = 'INVOICE'"}) {
        // Column 3 of EXPLAIN QUERY PLAN holds the readable description of each step.
        const std::vector<std::string> plan = SqlTexts(path, "EXPLAIN QUERY PLAN " + lookup, 3);
        // One step means one access to one table, with no extra sorting or second scan.
        ASSERT_EQ(plan.size(), 1u) << lookup;
        // The two words are looked for separately because SQLite may write "USING INDEX" or "USING
        // COVERING INDEX", and both are good.
        EXPECT_NE(plan[0].find("USING"), std::string::npos) << lookup << ": " << plan[0];
        EXPECT_NE(plan[0].find("INDEX"), std::string::npos) << lookup << ": " << plan[0];
    }
    connection->mfExecute("INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES ('T_FILE', 4.0)");
    // A second seed for the same table has to be rejected by the database; the query below
    // confirms that the first value, 4.0, was not replaced.
    EXPECT_ANY_THROW(
        connection->mfExecute("INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES ('T_FILE', 9.0)"));
    EXPECT_EQ(SqlScalar(path, "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_FILE'"), "4.0");
}

TEST_F(DatabaseOpenTest, TwoProcessesMakingANewFolderAtOnceEndWithOneDatabaseOfBothRows)
{
    // One round may happen to run the helpers one after the other, so the race is repeated, each
    // time in a new folder.
    for (int round = 0; round < 6; ++round) {
        const CString folder = m_tmp.Make("Race" + std::to_string(round));
        HelperProcess first("open-and-write",
                            {folder.ToQString(), m_tree.Location("Template").ToQString(), "1"});
        HelperProcess second("open-and-write",
                             {folder.ToQString(), m_tree.Location("Template").ToQString(), "2"});
        // Both helpers are read before either gets "go"; otherwise the first could finish while
        // the second is still starting.
        ASSERT_EQ(first.ReadLine().toStdString(), "ready");
        ASSERT_EQ(second.ReadLine().toStdString(), "ready");
        first.Process().write("go\n");
        second.Process().write("go\n");
        // Qt only queues the bytes in write(). Both are pushed out here, before the first Wait()
        // blocks, so that the second helper is not held back until the first has ended.
        first.Process().waitForBytesWritten(1000);
        second.Process().waitForBytesWritten(1000);
        EXPECT_EQ(first.Wait(), 0) << round;
        EXPECT_EQ(second.Wait(), 0) << round;
        const CString path = database(folder);
        // If the later process had copied the template over the earlier one's database, one of the
        // two rows would be missing.
        EXPECT_EQ(SqlTexts(path, "SELECT DBL_ID FROM T_TAG ORDER BY DBL_ID", 0),
                  (std::vector<std::string>{"1.0", "2.0"}))
            << round;
        EXPECT_EQ(SqlScalar(path, "PRAGMA integrity_check"), "ok");
    }
}

TEST_F(DatabaseOpenTest, AMakerKilledAtAnyMomentLeavesNoDatabaseOrAWholeOne)
{
    // An old template, so every new database is upgraded too, made large, so kills land in the copy.
    const CString templates =
        oldTemplates("Big", "DROP TABLE T_SRCHTXT; DELETE FROM T_PMASTER; CREATE TABLE T_PAD (B blob); "
                            "INSERT INTO T_PAD VALUES (zeroblob(4000000))");
    // Counts the databases found over all delays, so the test cannot pass when every kill came too
    // early to leave one to examine.
    int databases = 0;
    // Different delays move the kill to different points of the work: creating the folder,
    // copying, upgrading.
    for (const int delayMs : {40, 90, 150, 220, 300}) {
        const CString base = m_tmp.Make("Killed" + std::to_string(delayMs));
        {
            HelperProcess maker("make-folders", {base.ToQString(), templates.ToQString()});
            ASSERT_EQ(maker.ReadLine().toStdString(), "started");
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(static_cast<pid_t>(maker.Pid()), SIGKILL);
            // Waits for the killed process to be gone before its files are looked at.
            maker.Wait();
        }
        // The helper set this path only in its own process. Folders left without a database get
        // theirs from the same old template in the open below.
        QRVKDIDirSpace::MfSetTemplatePath(templates);
        for (const std::string& name : NamesIn(base)) {
            const CString folder = base + "/" + CString(name);
            const CString path = database(folder);
            // A missing database is a permitted outcome, for a kill between mkdir and the end of
            // the copy.
            if (Exists(path)) {
                ++databases;
                EXPECT_EQ(SqlScalar(path, "PRAGMA integrity_check"), "ok") << name;
                // Both counts are 0 before the upgrade and 1 after it. A 1 against a 0 would mean
                // that the table and its seed were not written in one transaction.
                EXPECT_EQ(SqlScalar(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'T_SRCHTXT'"),
                          SqlScalar(path, "SELECT count(*) FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'"))
                    << name << ": the upgrade is whole or not there";
            }
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
            EXPECT_TRUE(space->mfGetConnection()->mfIsOpened()) << name << ": the next open works";
            // Holds whatever the kill left: no database, one not yet upgraded, or a finished one.
            EXPECT_EQ(SqlScalar(path, "SELECT DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = 'T_SRCHTXT'"),
                      "0.0");
        }
    }
    EXPECT_GT(databases, 0);
}

TEST_F(DatabaseOpenTest, AJournalLeftWithoutItsDatabaseIsNotPlayedIntoTheNewOne)
{
    {
        // The inner block ends this use of the database before the helper starts changing it.
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
        space->mfGetConnection();
    }
    const CString path = database(m_folder);
    {
        HelperProcess writer("dirty-journal", {path.ToQString()});
        ASSERT_EQ(writer.ReadLine().toStdString(), "dirty");
        ::kill(static_cast<pid_t>(writer.Pid()), SIGKILL);
        writer.Wait();
    }
    // A missing journal also reads as empty, so this fails too if the helper left none, and the
    // test would then prove nothing.
    ASSERT_GT(bytesOf(path + "-journal").size(), 0u) << "a hot journal";
    ASSERT_EQ(::unlink(path), 0) << "the database removed by hand, its journal left";

    // The new database gets the same name as the removed one, and SQLite finds a journal by name.
    // Left in place, it would be taken as belonging to the new file and its old pages written into
    // it.
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    QRVKDBConnection* connection = *space;
    QRVKDBRecordset count(connection);
    count.mfOpenRecordset("SELECT count(*) FROM T_FILE", 0);
    // Starts at -1, so a read that delivers nothing is not mistaken for the expected 0. The
    // removed database held 400 rows.
    int32_t rows = -1;
    count.mfGetValue(0, rows);
    EXPECT_EQ(rows, 0) << "no rows of the removed database";
    EXPECT_EQ(SqlScalar(path, "PRAGMA integrity_check"), "ok");
}

} // namespace
