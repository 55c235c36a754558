/*
 * Wraps SQLite's prepare, bind, step and reset calls so that one object owns one prepared
 * statement from construction to destruction. The constructor walks the SQL text piece by piece
 * until it finds a statement, then walks the rest to prove that nothing else follows. A caller
 * then binds values, steps until no row is left, and resets before binding again. Failures become
 * exceptions, except in mfTryStep, which hands back the result code.
 */
#include "QRVKDB/QRVKDBStatement.h"

#include "QRVKDB/QRVKDBError.h"

#include <sqlite3.h>

#include <climits>

namespace {

// Prepares the first statement of text; the statement (null for blanks and comments) and where
// the text goes on.
sqlite3_stmt* prepareFirst(sqlite3* db, std::string_view text, std::string_view& rest)
{
    // SQLite takes the length as an int, and a negative one means "read up to the terminating
    // zero", so the size is checked before the cast.
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        MfThrowSQLiteRefusal(SQLITE_TOOBIG, "The SQL text is too long.");
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        MfThrowSQLiteError(db, sqlite3_extended_errcode(db));
    }
    // For "SELECT 1; -- x" the tail points just past the semicolon, leaving " -- x"; preparing
    // that gives a null statement and ends the caller's loop.
    rest = tail ? text.substr(static_cast<size_t>(tail - text.data())) : std::string_view();
    return stmt;
}

} // namespace

QRVKDBStatement::QRVKDBStatement(sqlite3* db, std::string_view sql) : m_db(db)
{
    if (!db) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database is not open.");
    }
    std::string_view rest = sql;
    while (!m_stmt && !rest.empty()) {
        m_stmt = prepareFirst(db, rest, rest);
    }
    if (!m_stmt) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The SQL text holds no statement.");
    }
    // Whatever follows must hold no statement at all; it is only prepared, never run.
    while (!rest.empty()) {
        sqlite3_stmt* extra = nullptr;
        try {
            extra = prepareFirst(db, rest, rest);
        } catch (...) {
            // The destructor does not run when a constructor throws, so the first statement has to
            // be finalized by hand here and below.
            sqlite3_finalize(m_stmt);
            throw;
        }
        if (extra) {
            sqlite3_finalize(extra);
            sqlite3_finalize(m_stmt);
            MfThrowSQLiteRefusal(SQLITE_MISUSE, "Only one SQL statement can be run at a time.");
        }
    }
}

QRVKDBStatement::~QRVKDBStatement()
{
    sqlite3_finalize(m_stmt);
}

bool QRVKDBStatement::mfStep()
{
    if (MfRefusesWrite(m_db, m_stmt)) {
        MfThrowDamagedDatabase(m_db);
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    MfThrowSQLiteError(m_db, sqlite3_extended_errcode(m_db));
}

int QRVKDBStatement::mfTryStep()
{
    if (MfRefusesWrite(m_db, m_stmt)) {
        return SQLITE_CORRUPT;
    }
    return sqlite3_step(m_stmt);
}

void QRVKDBStatement::mfBind(std::span<const QRVKDBValue> values)
{
    // SQLite reports the largest parameter index, so a text whose only parameter is ?3 needs three
    // values.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(m_stmt)) != values.size()) {
        MfThrowSQLiteRefusal(SQLITE_RANGE, "The statement has another number of parameters than values given.");
    }
    int index = 0;
    for (const QRVKDBValue& value : values) {
        // SQLite numbers parameters from 1, hence the increment before the first bind.
        ++index;
        int rc = SQLITE_OK;
        switch (value.mfKind()) {
        case QRVKDBValue::Kind::Null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case QRVKDBValue::Kind::Integer:
            rc = sqlite3_bind_int64(m_stmt, index, value.mfInteger());
            break;
        case QRVKDBValue::Kind::Real:
            rc = sqlite3_bind_double(m_stmt, index, value.mfReal());
            break;
        case QRVKDBValue::Kind::Text:
        case QRVKDBValue::Kind::Bytes: {
            const std::string_view bytes = value.mfBytes();
            // A null pointer would bind null: an empty value points at an empty text.
            const char* const data = bytes.data() ? bytes.data() : "";
            // The value outlives the run (QRVKDBValue.h), so SQLite need not copy it.
            rc = value.mfKind() == QRVKDBValue::Kind::Text
                     ? sqlite3_bind_text64(m_stmt, index, data, bytes.size(), SQLITE_STATIC, SQLITE_UTF8)
                     : sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            MfThrowSQLiteError(m_db, rc);
        }
    }
}

void QRVKDBStatement::mfReset()
{
    // The code returned here only repeats a failure the last step already reported, so it is
    // ignored. A reset keeps the bindings, which is why they are cleared separately.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int QRVKDBStatement::mfColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}
