// One prepared SQLite statement. This is the only place SQL text meets SQLite: exactly one statement
// per text, so a second statement smuggled in after a ";" is refused before anything runs.
#pragma once

#include "QRVKDB/QRVKDBValue.h"

#include <cstdint>
#include <span>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class QRVKDBStatement
{
public:
    // Prepares the one statement of sql. A text without a statement, or with anything but blanks,
    // ";" and comments after its first statement, is refused (COM error, SQLITE_MISUSE); a text
    // SQLite rejects raises its error.
    QRVKDBStatement(sqlite3* db, std::string_view sql);
    ~QRVKDBStatement();
    QRVKDBStatement(const QRVKDBStatement&) = delete;
    QRVKDBStatement& operator=(const QRVKDBStatement&) = delete;

    // True with a row to read, false when the statement is done; a failure raises its COM error. A
    // write to a damaged database is refused before it runs.
    bool mfStep();
    // One step without raising: SQLite's result code (SQLITE_ROW, SQLITE_DONE or a failure);
    // SQLITE_CORRUPT without running for a write to a damaged database.
    int mfTryStep();
    // Binds values to the statement's parameters in their order. The count must be the statement's
    // number of parameters; another count is refused (COM error, SQLITE_RANGE) before anything is
    // bound.
    void mfBind(std::span<const QRVKDBValue> values);
    // Makes the statement ready to run again with new bindings.
    void mfReset();
    sqlite3_stmt* mfHandle() const { return m_stmt; }
    int mfColumnCount() const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};
