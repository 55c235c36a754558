/*
 * Makes temporary SQLite files and reads or changes them through short-lived handles. Create,
 * Scalar and Exec each open and close their own handle, so they hold no lock between calls, and
 * Scalar sees committed rows only. The fixture's Open builds the file first and then attaches a
 * connection of the tested layer, which TearDown gives back. DrawKey works on the caller's
 * connection, so its changes stand or fall with the caller's transaction.
 */
#include "QRVKDB/tests/TestDatabase.h"

#include "QRVKDB/QRVKDBRecordset.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

// QTemporaryDir replaces the X characters with a unique suffix and deletes the folder and its
// files when this object is destroyed.
TestDatabase::TestDatabase(const char* base)
    : m_dir(base ? QString::fromUtf8(base) + "/qrvkdb-XXXXXX" : QDir::tempPath() + "/qrvkdb-XXXXXX")
{
    EXPECT_TRUE(m_dir.isValid());
}

CString TestDatabase::Folder() const
{
    return CString::FromQString(m_dir.path());
}

CString TestDatabase::Path(const char* name) const
{
    return Folder() + "/" + name;
}

CString TestDatabase::ConnectString(const char* name) const
{
    return QRVKDBConnection::MfMakeConnectString(Path(name));
}

CString TestDatabase::Create(const char* schema, const char* name)
{
    const CString path = Path(name);
    sqlite3* db = nullptr;
    // ASSERT macros need a void function, so a failed check here is recorded and the code runs on.
    EXPECT_EQ(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

std::string TestDatabase::Scalar(const CString& path, const char* sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Waits up to ten seconds for another connection's lock before SQLite answers SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string result = "<none>";
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        result = text ? reinterpret_cast<const char*>(text) : "<null>";
    } else {
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

void TestDatabase::Exec(const CString& path, const char* sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void DatabaseTest::Open(const char* schema)
{
    m_path = m_db.Create(schema);
    m_connection = QRVKDBConnection::MfOpenAndAttachDB(m_db.ConnectString(), "Admin", "", 0);
    m_connection->mfAddRef();
}

void DatabaseTest::TearDown()
{
    // Null when the test never got a connection from Open.
    if (m_connection) {
        m_connection->mfRelease();
    }
}

double DrawKey(QRVKDBConnection* connection, const char* table)
{
    QRVKDBRecordset seed(connection);
    CString literal;
    seed.mfOpenRecordset(("SELECT STR_TBLNAME, DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = " +
                          QRVKDBConnection::mfGetSQLStrVal(table, literal))
                             .GetString(),
                         1);
    // The first draw for a table stores 1 and returns it; later draws store and return the old
    // value plus one, so 1999 gives 2000. Reading and writing are separate steps, so callers in
    // parallel need the update lock around both.
    if (seed.mfEOF()) {
        seed.mfAddNew();
        seed.mfSetValue(0, table);
        seed.mfSetValue(1, 1.0);
        seed.mfUpdate();
        return 1.0;
    }
    double key = 0;
    seed.mfGetValue(1, key);
    key += 1;
    seed.mfSetValue(1, key);
    seed.mfUpdate();
    return key;
}

int OpenDescriptorCount()
{
    int count = 0;
    // The iterator's own descriptor is listed too, so compare two results of this function rather
    // than rely on one absolute number.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}
