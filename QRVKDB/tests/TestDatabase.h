// Database files for the tests, made and checked with the raw SQLite API, so the layer under test
// never checks its own work.
#pragma once

#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CString.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

class TestDatabase
{
public:
    // An empty folder, in the given folder when one is given; Create makes a database in it.
    explicit TestDatabase(const char* base = nullptr);
    // Makes the database file name with the given schema (statements joined by ";").
    CString Create(const char* schema, const char* name = "test.db");
    CString Folder() const;
    CString Path(const char* name = "test.db") const;
    CString ConnectString(const char* name = "test.db") const;
    // The first column of the first row through an independent connection; "<none>" without a row.
    static std::string Scalar(const CString& path, const char* sql);
    static void Exec(const CString& path, const char* sql);

private:
    QTemporaryDir m_dir;
};

// Holds one reference to a connection for a test's scope.
class ConnectionRef
{
public:
    explicit ConnectionRef(QRVKDBConnection* connection) : m_connection(connection)
    {
        m_connection->mfAddRef();
    }
    ~ConnectionRef() { m_connection->mfRelease(); }
    ConnectionRef(const ConnectionRef&) = delete;
    ConnectionRef& operator=(const ConnectionRef&) = delete;
    QRVKDBConnection* operator->() const { return m_connection; }
    QRVKDBConnection* get() const { return m_connection; }

private:
    QRVKDBConnection* m_connection;
};

// A test with a database made from a schema and this thread's connection to it.
class DatabaseTest : public ::testing::Test
{
protected:
    void Open(const char* schema);
    void TearDown() override;

    TestDatabase m_db;
    CString m_path;
    QRVKDBConnection* m_connection = nullptr;
};

// The seed-table pattern of the store: the next key of table, drawn inside the caller's transaction.
double DrawKey(QRVKDBConnection* connection, const char* table);
// The number of open descriptors of this process.
int OpenDescriptorCount();
