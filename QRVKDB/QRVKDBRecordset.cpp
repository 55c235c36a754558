/*
 * Reads the whole result of a query into memory when it is opened, serves reads from that copy and
 * writes changes back by rowid. Rows, cells and the bytes of texts and BLOBs lie in three growing
 * arrays, with the cells of one row next to each other. A setter changes a cell and marks it in
 * m_changed; mfUpdate turns the marked cells into one INSERT or UPDATE, and mfMoveNext and
 * mfAddNew call it for a pending edit. mfDelete writes at once. Closing or destroying the
 * recordset drops an edit that was not written.
 */
#include "QRVKDB/QRVKDBRecordset.h"

#include "COMDLL/MCMemory.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBError.h"
#include "QRVKDB/QRVKDBPlainSelect.h"
#include "QRVKDB/QRVKDBStatement.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"
#include "platform/win/ThreadSerial.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

constexpr const char* kSource = "QRVKDBRecordset";

// An identifier for SQL text, double-quoted with inner quotes doubled.
CString quotedName(const CString& name)
{
    CString quoted("\"");
    for (const char c : name.str()) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Converting a double outside the target's range is undefined in C++, so such values are clamped
// first: 1e19 gives 9223372036854775807. Within the range the fraction is cut off, so -2.7 gives
// -2.
int64_t integerOf(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The literal is 2^63. The largest int64_t is not a double itself, so the comparison must
    // include equality.
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

// Numbers in text read as SQLite reads them: the leading number, locale-independent; none is 0.
double realOfText(std::string_view text)
{
    const char* begin = text.data();
    const char* const end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (begin < end && *begin == '+') {
        ++begin;
    }
    // Stays 0 when the text does not start with a number; "12abc" gives 12.
    double value = 0;
    std::from_chars(begin, end, value);
    return value;
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the storage must not move or
// change until the statement has run. mfUpdate adds nothing to m_bytes between binding and
// stepping.
void bindCell(sqlite3_stmt* stmt, int parameter, std::string_view storage, int type, int64_t integer,
              double real)
{
    switch (type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(stmt, parameter, integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(stmt, parameter, real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text64(stmt, parameter, storage.data(), storage.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    case SQLITE_BLOB:
        // A zero-length value stays a BLOB: binding a null pointer would store NULL.
        if (storage.empty()) {
            sqlite3_bind_zeroblob(stmt, parameter, 0);
        } else {
            sqlite3_bind_blob64(stmt, parameter, storage.data(), storage.size(), SQLITE_STATIC);
        }
        break;
    default:
        sqlite3_bind_null(stmt, parameter);
        break;
    }
}

// The variant type a declared column type stands for; VT_EMPTY when it names none of them.
VARTYPE variantTypeOf(const CString& declared)
{
    CString upper(declared);
    upper.MakeUpper();
    const auto has = [&](const char* word) { return upper.Find(word) >= 0; };
    if (upper.IsEmpty()) {
        return VT_EMPTY;
    }
    // Must come before the test for INT, which TINYINT contains as well and which would make it a
    // VT_I4.
    if (has("TINYINT") || has("BYTE")) {
        return VT_UI1;
    }
    // Matches anywhere in the name, so BIGINT is also read as 32 bits.
    if (has("INT")) {
        return VT_I4;
    }
    if (has("CHAR") || has("TEXT") || has("CLOB") || has("MEMO")) {
        return VT_BSTR;
    }
    if (has("BLOB") || has("BINARY") || has("IMAGE")) {
        return VT_ARRAY | VT_UI1;
    }
    if (has("REAL") || has("FLOA") || has("DOUB")) {
        return VT_R8;
    }
    // Types such as NUMERIC or DATETIME end here; mfGetValue for a Variant then goes by how the
    // value itself is stored.
    return VT_EMPTY;
}

} // namespace

// The recordset holds one reference on the connection from here to its destructor. A null
// connection is accepted; mfOpenRecordset refuses it later.
QRVKDBRecordset::QRVKDBRecordset(QRVKDBConnection* connection)
    : m_dwThreadId(MfCurrentThreadSerial()), m_pConnection(connection)
{
    if (m_pConnection) {
        m_pConnection->mfAddRef();
    }
}

// The reference is given up last, since the connection may be deleted with it. Pending changes are
// lost, not written.
QRVKDBRecordset::~QRVKDBRecordset()
{
    mfClose();
    if (m_pConnection) {
        m_pConnection->mfRelease();
    }
}

void QRVKDBRecordset::mfFail(const char* description) const
{
    MfThrowDBFailure(kSource, 1, description);
}

void QRVKDBRecordset::mfOpenRecordset(const char* sql, int updatable)
{
    mfOpenRecordset(sql, updatable, {});
}

// Prepares and checks the statement, then copies names, types and rows before the scope commits.
// An updatable recordset needs two prepared statements: the caller's own for the checks, and the
// same text with rowid in front, which is the one that runs.
void QRVKDBRecordset::mfOpenRecordset(const char* sql, int updatable, std::span<const QRVKDBValue> values)
{
    mfClose();
    if (!m_pConnection || !m_pConnection->mfIsOpened()) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database is not open.");
    }
    // A string_view must not be built from a null pointer.
    const std::string_view text(sql ? sql : "");

    QRVKDBTrans scope(m_pConnection);
    scope.mfBeginTrans();
    try {
        CString table;
        std::optional<QRVKDBStatementCache::Lease> withRowid;
        const QRVKDBStatementCache::Lease asked = m_pConnection->mfPrepare(text);
        // SQLite counts BEGIN and COMMIT as read-only too, so the column count is needed to refuse
        // them; an INSERT with RETURNING has columns but fails the first test.
        if (!sqlite3_stmt_readonly(asked->mfHandle()) || asked->mfColumnCount() == 0) {
            mfFail("A recordset only reads: the statement must be a query.");
        }
        if (updatable) {
            // The text shows the shape of the statement, and the loop below asks SQLite where the
            // columns come from. Both are needed: count(*) passes the first check but has no table
            // name.
            const size_t at = MfPlainSelectColumnsAt(text);
            if (at == std::string_view::npos) {
                mfFail("An updatable recordset must be a plain select of one table: no DISTINCT, "
                       "GROUP BY, aggregate, compound select, join or subquery among its columns.");
            }
            const int count = asked->mfColumnCount();
            for (int i = 0; i < count; ++i) {
                const char* columnTable = sqlite3_column_table_name(asked->mfHandle(), i);
                const char* database = sqlite3_column_database_name(asked->mfHandle(), i);
                // Only tables of the main database pass, not those of temp or an attached one.
                // From the second column on, the table must equal that of the column before.
                if (!columnTable || !database || std::strcmp(database, "main") != 0 ||
                    (i > 0 && table != columnTable)) {
                    mfFail("An updatable recordset must select columns of one table.");
                }
                table = columnTable;
            }
            // "SELECT a FROM t" is split at 6 and becomes "SELECT rowid, a FROM t".
            withRowid.emplace(m_pConnection->mfPrepare(std::string(text.substr(0, at)) + " rowid," +
                                                       std::string(text.substr(at))));
        }
        QRVKDBStatement& statement = withRowid ? **withRowid : *asked;
        statement.mfBind(values);
        sqlite3_stmt* const stmt = statement.mfHandle();
        // In an updatable recordset column 0 is the added rowid. It goes to m_rowid and is not
        // counted as a field.
        const int first = updatable ? 1 : 0;
        const int count = statement.mfColumnCount() - first;
        if (count <= 0 || (updatable && sqlite3_column_table_name(stmt, first) == nullptr)) {
            mfFail("An updatable recordset must select columns of one table.");
        }
        for (int i = first; i < first + count; ++i) {
            m_names.emplace_back(sqlite3_column_name(stmt, i));
            // The result name may be an alias, while writing needs the table's own column name:
            // "SELECT a AS b" is read as b and written as a. For an expression in a read-only
            // recordset it stays empty.
            const char* origin = sqlite3_column_origin_name(stmt, i);
            m_columns.emplace_back(origin ? origin : "");
            const char* declared = sqlite3_column_decltype(stmt, i);
            m_declaredTypes.emplace_back(declared ? declared : "");
        }
        // With distinct names a match at a guessed position is the only match, which the shortcut
        // in mfFieldIndex relies on.
        m_namesDistinct = true;
        for (size_t i = 0; i < m_names.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                m_namesDistinct = m_namesDistinct && m_names[i].CompareNoCase(m_names[j].str()) != 0;
            }
        }
        m_nextName = 0;
        while (statement.mfStep()) {
            m_rows.emplace_back().m_rowid = updatable ? sqlite3_column_int64(stmt, 0) : 0;
            m_cells.resize(m_cells.size() + static_cast<size_t>(count));
            // Taken after the resize, which may move the array. Cell c of row r lies at r * count
            // + c.
            Cell* const cells = m_cells.data() + (m_cells.size() - static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                Cell& cell = cells[i];
                // Must be asked before the value is fetched, since fetching may convert the value
                // and leave the type undefined.
                cell.m_type = sqlite3_column_type(stmt, first + i);
                switch (cell.m_type) {
                case SQLITE_INTEGER:
                    cell.m_integer = sqlite3_column_int64(stmt, first + i);
                    break;
                case SQLITE_FLOAT:
                    cell.m_real = sqlite3_column_double(stmt, first + i);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const void* data = cell.m_type == SQLITE_TEXT
                                           ? static_cast<const void*>(sqlite3_column_text(stmt, first + i))
                                           : sqlite3_column_blob(stmt, first + i);
                    // Asked after the pointer, so that it counts the bytes of the form just
                    // fetched.
                    const int bytes = sqlite3_column_bytes(stmt, first + i);
                    // A zero-length value stores no bytes but keeps its type, so an empty text or
                    // BLOB stays different from NULL.
                    if (data && bytes > 0) {
                        mfSetBytes(cell, std::string_view(static_cast<const char*>(data), static_cast<size_t>(bytes)));
                    } else if (!data && bytes > 0) {
                        // SQLite gives a null pointer for a value that has bytes when it runs out
                        // of memory.
                        throw std::bad_alloc();
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
        m_changed.assign(m_cells.size(), false);
        m_strTable = table;
        scope.mfCommitTrans();
    } catch (...) {
        // Drops the half-filled arrays, so a failed open leaves the recordset closed and empty.
        mfClose();
        m_pConnection->mfFollowAutocommit();
        throw;
    }
    // Set after everything that can raise, so an open recordset is a fully loaded one.
    m_bUpdatable = updatable != 0;
    m_bOpen = true;
    m_current = 0;
}

// Discards the copy and pending changes without touching the database. The connection stays held,
// so the recordset can be opened again.
void QRVKDBRecordset::mfClose()
{
    m_bOpen = false;
    m_bUpdatable = false;
    m_strTable.Empty();
    m_names.clear();
    m_namesDistinct = false;
    m_columns.clear();
    m_declaredTypes.clear();
    m_rows.clear();
    m_cells.clear();
    m_bytes.clear();
    m_changed.clear();
    m_current = 0;
}

int32_t QRVKDBRecordset::mfFieldCount() const
{
    return static_cast<int32_t>(m_names.size());
}

CString QRVKDBRecordset::mfFieldName(int index) const
{
    if (index < 0 || index >= mfFieldCount()) {
        mfFail("The recordset has no such field.");
    }
    return m_names[static_cast<size_t>(index)];
}

int QRVKDBRecordset::mfEOF() const
{
    // True for a closed or empty recordset as well, because both have no rows.
    return m_current >= m_rows.size() ? 1 : 0;
}

// The open test comes first because a closed recordset is also at its end and would give the wrong
// reason. A deleted row stays current until the caller moves on.
void QRVKDBRecordset::mfCheckCurrent() const
{
    if (!m_bOpen) {
        mfFail("The recordset is not open.");
    }
    if (mfEOF()) {
        mfFail("The recordset is at its end: there is no current row.");
    }
    if (m_rows[m_current].m_deleted) {
        mfFail("The current row has been deleted.");
    }
}

const QRVKDBRecordset::Row& QRVKDBRecordset::mfCurrentRow() const
{
    mfCheckCurrent();
    return m_rows[m_current];
}

QRVKDBRecordset::Row& QRVKDBRecordset::mfCurrentRow()
{
    mfCheckCurrent();
    return m_rows[m_current];
}

bool QRVKDBRecordset::mfHasPendingEdit() const
{
    if (mfEOF()) {
        return false;
    }
    const Row& row = m_rows[m_current];
    if (row.m_deleted) {
        return false;
    }
    // A new row is pending even when no field was set: it is then inserted with the table's
    // defaults.
    if (row.m_new) {
        return true;
    }
    const size_t first = mfCurrentFirst();
    for (size_t i = first; i < first + m_names.size(); ++i) {
        if (m_changed[i]) {
            return true;
        }
    }
    return false;
}

void QRVKDBRecordset::mfMoveNext()
{
    if (!m_bOpen) {
        mfFail("The recordset is not open.");
    }
    if (mfEOF()) {
        mfFail("The recordset is at its end: there is no next row.");
    }
    if (mfHasPendingEdit()) {
        // If the write raises, the position and the marks stay, so the same row can be corrected
        // and written again.
        mfUpdate();
    }
    ++m_current;
}

// The new row is appended after the loaded ones and becomes current, so moving on from it reaches
// the end, not the row that was current before.
void QRVKDBRecordset::mfAddNew()
{
    if (!m_bOpen || !m_bUpdatable) {
        mfFail("The recordset cannot be changed: it is not open as updatable.");
    }
    if (mfHasPendingEdit()) {
        mfUpdate();
    }
    m_cells.resize(m_cells.size() + m_names.size());
    try {
        m_changed.resize(m_cells.size(), false);
        m_rows.emplace_back().m_new = true;
    } catch (...) {
        // Brings both arrays back to whole rows. With 3 rows of 4 fields the cells grew from 12 to
        // 16; the row was not added, so they return to 3 * 4 = 12.
        m_cells.resize(m_rows.size() * m_names.size());
        m_changed.resize(m_cells.size());
        throw;
    }
    m_current = m_rows.size() - 1;
}

// Writes the marked cells of the current row. The marks are cleared at the very end, so after a
// failure the edit is still pending.
void QRVKDBRecordset::mfUpdate()
{
    if (!m_bUpdatable) {
        mfFail("The recordset cannot be changed: it is not open as updatable.");
    }
    Row& row = mfCurrentRow();
    const size_t first = mfCurrentFirst();
    // The field numbers to write, in ascending order. The SQL text and the binding both walk this
    // list, so each value meets its own placeholder.
    std::vector<size_t> changed;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_changed[first + i]) {
            changed.push_back(i);
        }
    }
    if (!row.m_new && changed.empty()) {
        return;
    }
    CString sql;
    if (row.m_new) {
        sql = "INSERT INTO " + quotedName(m_strTable);
        if (changed.empty()) {
            // SQL allows no empty column list in an INSERT.
            sql += " DEFAULT VALUES";
        } else {
            CString names;
            CString values;
            for (const size_t i : changed) {
                names += (names.IsEmpty() ? "" : ",") + quotedName(m_columns[i]);
                values += values.IsEmpty() ? "?" : ",?";
            }
            sql += " (" + names + ") VALUES (" + values + ")";
        }
    } else {
        CString assignments;
        for (const size_t i : changed) {
            assignments += (assignments.IsEmpty() ? "" : ",") + quotedName(m_columns[i]) + "=?";
        }
        // With fields a and c changed in table t this gives UPDATE "t" SET "a"=?,"c"=? WHERE
        // rowid=?, where the rowid is parameter 3.
        sql = "UPDATE " + quotedName(m_strTable) + " SET " + assignments + " WHERE rowid=?";
    }
    sqlite3* const db = m_pConnection->mfGetHandle();
    try {
        const QRVKDBStatementCache::Lease statement = m_pConnection->mfPrepare(sql.str());
        int parameter = 1;
        for (const size_t i : changed) {
            const Cell& cell = m_cells[first + i];
            bindCell(statement->mfHandle(), parameter++, mfBytesOf(cell), cell.m_type, cell.m_integer,
                     cell.m_real);
        }
        if (!row.m_new) {
            sqlite3_bind_int64(statement->mfHandle(), parameter, row.m_rowid);
        }
        statement->mfStep();
        // SQLite reports 0 changed rows when the rowid no longer exists, for instance after
        // another connection deleted it. The UPDATE itself does not fail then.
        if (!row.m_new && sqlite3_changes(db) != 1) {
            mfFail("The row is no longer in its table.");
        }
    } catch (...) {
        m_pConnection->mfFollowAutocommit();
        throw;
    }
    if (row.m_new) {
        // Read right after the INSERT, before another one can replace it. Later updates and
        // deletes find the row by this value.
        row.m_rowid = sqlite3_last_insert_rowid(db);
        row.m_new = false;
    }
    std::fill_n(m_changed.begin() + static_cast<ptrdiff_t>(first), m_names.size(), false);
}

// A new row that was not inserted yet is only marked as deleted, with no SQL run. Pending changes
// of the row are not written.
void QRVKDBRecordset::mfDelete()
{
    if (!m_bUpdatable) {
        mfFail("The recordset cannot be changed: it is not open as updatable.");
    }
    Row& row = mfCurrentRow();
    if (!row.m_new) {
        try {
            const QRVKDBStatementCache::Lease statement =
                m_pConnection->mfPrepare(("DELETE FROM " + quotedName(m_strTable) + " WHERE rowid=?").str());
            sqlite3_bind_int64(statement->mfHandle(), 1, row.m_rowid);
            statement->mfStep();
        } catch (...) {
            m_pConnection->mfFollowAutocommit();
            throw;
        }
    }
    // The row keeps its place in the arrays, because removing it would shift the cells of the rows
    // behind it. It is marked only after the DELETE succeeded.
    row.m_deleted = true;
}

int QRVKDBRecordset::mfFieldIndex(const QRVKDBFieldKey& key) const
{
    // An empty name also counts as an index, with the value -1, and so ends in the failure below.
    if (key.mfIsIndex()) {
        if (key.mfGetIndex() < 0 || key.mfGetIndex() >= mfFieldCount()) {
            mfFail("The recordset has no such field.");
        }
        return key.mfGetIndex();
    }
    // Tries the field after the last one found by name. With fields a, b and c read in order, each
    // lookup takes one comparison. With repeated names the guess could hit a later one where the
    // scan finds the first. The guess moves although the method is const, so reads change the
    // recordset too.
    if (m_namesDistinct && m_nextName < m_names.size() &&
        m_names[m_nextName].CompareNoCase(key.mfGetName()) == 0) {
        return static_cast<int>(m_nextName++);
    }
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].CompareNoCase(key.mfGetName()) == 0) {
            m_nextName = i + 1;
            return static_cast<int>(i);
        }
    }
    MfThrowDBFailure(kSource, 1, ("The recordset has no field " + key.mfGetName() + ".").GetString());
}

const QRVKDBRecordset::Cell& QRVKDBRecordset::mfCell(const QRVKDBFieldKey& key) const
{
    mfCheckCurrent();
    return m_cells[mfCurrentFirst() + static_cast<size_t>(mfFieldIndex(key))];
}

// Resets the cell and marks it as changed; the caller then fills in type and value. The reference
// holds until m_cells grows, as in mfAddNew.
QRVKDBRecordset::Cell& QRVKDBRecordset::mfCellToSet(const QRVKDBFieldKey& key)
{
    if (!m_bUpdatable) {
        mfFail("The recordset cannot be changed: it is not open as updatable.");
    }
    mfCheckCurrent();
    // Looked up before the mark is set, so an unknown field raises without changing the row.
    const size_t at = mfCurrentFirst() + static_cast<size_t>(mfFieldIndex(key));
    m_changed[at] = true;
    Cell& cell = m_cells[at];
    // Without the reset, a setter that stores no bytes, such as the one for an empty MCMemory,
    // would keep the old ones.
    cell = Cell();
    return cell;
}

// Appends the bytes and notes where they start: with 100 bytes stored, a value of 5 bytes gets
// offset 100 and size 5. An offset stays valid when m_bytes moves as it grows. Replaced values
// keep their space until mfClose.
void QRVKDBRecordset::mfSetBytes(Cell& cell, std::string_view bytes)
{
    cell.m_offset = m_bytes.size();
    m_bytes.append(bytes);
    cell.m_size = bytes.size();
}

void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, double& value) const
{
    const Cell& cell = mfCell(key);
    switch (cell.m_type) {
    case SQLITE_INTEGER:
        value = static_cast<double>(cell.m_integer);
        break;
    case SQLITE_FLOAT:
        value = cell.m_real;
        break;
    case SQLITE_TEXT:
        value = realOfText(mfBytesOf(cell));
        break;
    // NULL and BLOB read as 0; mfIsNull tells a NULL from a stored zero.
    default:
        value = 0;
        break;
    }
}

// Reals and texts lose their fraction, so "12.9" gives 12. A larger integer is not clamped to 32
// bits: 4294967297 gives 1.
void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, int32_t& value) const
{
    const Cell& cell = mfCell(key);
    int64_t integer = 0;
    switch (cell.m_type) {
    case SQLITE_INTEGER:
        integer = cell.m_integer;
        break;
    case SQLITE_FLOAT:
        integer = integerOf(cell.m_real);
        break;
    case SQLITE_TEXT:
        integer = integerOf(realOfText(mfBytesOf(cell)));
        break;
    default:
        break;
    }
    // The low 32 bits, as SQLite's own 32-bit read gives them.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integer)));
}

void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, unsigned char& value) const
{
    int32_t integer = 0;
    mfGetValue(key, integer);
    // Keeps the low 8 bits: 300 gives 44 and -1 gives 255.
    value = static_cast<unsigned char>(integer & 0xFF);
}

void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, CString& value) const
{
    const Cell& cell = mfCell(key);
    switch (cell.m_type) {
    case SQLITE_INTEGER:
        value.Format("%lld", static_cast<long long>(cell.m_integer));
        break;
    case SQLITE_FLOAT:
        // 15 significant digits show 0.1 as "0.1", but a real that needs 17 digits does not come
        // back exactly from its text.
        value.Format("%.15g", cell.m_real);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        value = CString(std::string(mfBytesOf(cell)));
        break;
    default:
        value.Empty();
        break;
    }
}

void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, MCMemory& value) const
{
    const Cell& cell = mfCell(key);
    // Freed first, so NULL, a number or an empty value leaves the memory empty instead of holding
    // the last one.
    value.mfFree();
    const std::string_view bytes = mfBytesOf(cell);
    if ((cell.m_type == SQLITE_BLOB || cell.m_type == SQLITE_TEXT) && !bytes.empty()) {
        // mfAlloc takes a 32-bit length, so a larger size would be cut down to a wrong one.
        if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            throw CMemoryException();
        }
        value.mfAlloc(static_cast<int32_t>(bytes.size()));
        std::memcpy(value.mfGetPtr(), bytes.data(), bytes.size());
    }
}

void QRVKDBRecordset::mfGetValue(const QRVKDBFieldKey& key, Variant& value) const
{
    const Cell& cell = mfCell(key);
    if (cell.m_type == SQLITE_NULL) {
        value = Variant::Null();
        return;
    }
    // The declared type goes before the stored one: the text "12" in a column declared INT comes
    // out as VT_I4 12.
    VARTYPE type = variantTypeOf(m_declaredTypes[static_cast<size_t>(mfFieldIndex(key))]);
    if (type == VT_EMPTY) {
        switch (cell.m_type) {
        case SQLITE_INTEGER:
            // An integer outside 32 bits is given as a real, which keeps its size and is exact up
            // to 2^53.
            type = cell.m_integer >= INT32_MIN && cell.m_integer <= INT32_MAX ? VT_I4 : VT_R8;
            break;
        case SQLITE_FLOAT:
            type = VT_R8;
            break;
        case SQLITE_TEXT:
            type = VT_BSTR;
            break;
        default:
            type = VT_ARRAY | VT_UI1;
            break;
        }
    }
    switch (type) {
    case VT_UI1: {
        unsigned char byte = 0;
        mfGetValue(key, byte);
        value = Variant::FromUI1(byte);
        break;
    }
    case VT_I4: {
        int32_t integer = 0;
        mfGetValue(key, integer);
        value = Variant::FromI4(integer);
        break;
    }
    case VT_R8: {
        double real = 0;
        mfGetValue(key, real);
        value = Variant::FromR8(real);
        break;
    }
    case VT_BSTR: {
        CString text;
        mfGetValue(key, text);
        value = Variant::FromBstr(text);
        break;
    }
    default:
        const std::string_view bytes = mfBytesOf(cell);
        value = Variant::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        break;
    }
}

BOOL QRVKDBRecordset::mfIsNull(const QRVKDBFieldKey& key) const
{
    return mfCell(key).m_type == SQLITE_NULL;
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, double value)
{
    Cell& cell = mfCellToSet(key);
    cell.m_type = SQLITE_FLOAT;
    cell.m_real = value;
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, int32_t value)
{
    Cell& cell = mfCellToSet(key);
    cell.m_type = SQLITE_INTEGER;
    cell.m_integer = value;
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, unsigned char value)
{
    Cell& cell = mfCellToSet(key);
    cell.m_type = SQLITE_INTEGER;
    cell.m_integer = value;
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, const char* value)
{
    Cell& cell = mfCellToSet(key);
    cell.m_type = SQLITE_TEXT;
    // A null pointer is stored as an empty text, not as NULL. The text ends at its first zero
    // byte.
    mfSetBytes(cell, value ? value : "");
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, const MCMemory& value)
{
    Cell& cell = mfCellToSet(key);
    cell.m_type = SQLITE_BLOB;
    // Empty memory sets just the type, and bindCell then writes a BLOB of length zero, not NULL.
    if (value.mfGetLength() > 0) {
        mfSetBytes(cell, std::string_view(reinterpret_cast<const char*>(value.mfGetPtr()),
                                          static_cast<size_t>(value.mfGetLength())));
    }
}

void QRVKDBRecordset::mfSetValue(const QRVKDBFieldKey& key, const Variant& value)
{
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        // The cell is reset and marked but given no value, so mfUpdate still writes the column.
        mfCellToSet(key);
        break;
    case VT_I2:
        mfSetValue(key, int32_t{value.iVal()});
        break;
    case VT_I4:
        mfSetValue(key, value.lVal());
        break;
    case VT_UI1:
        mfSetValue(key, value.bVal());
        break;
    case VT_UI2:
        mfSetValue(key, int32_t{value.uiVal()});
        break;
    case VT_UI4: {
        Cell& cell = mfCellToSet(key);
        cell.m_type = SQLITE_INTEGER;
        // Goes straight to the 64-bit cell, since 4000000000 would turn negative as an int32_t.
        cell.m_integer = value.ulVal();
        break;
    }
    case VT_BOOL:
        mfSetValue(key, int32_t{value.boolVal()});
        break;
    case VT_R8:
        mfSetValue(key, value.dblVal());
        break;
    case VT_DATE:
        mfSetValue(key, value.date().m_dt);
        break;
    case VT_BSTR: {
        Cell& cell = mfCellToSet(key);
        cell.m_type = SQLITE_TEXT;
        // The string brings its own length, so the text does not end at a zero byte as in the
        // overload for a plain pointer.
        mfSetBytes(cell, value.bstrVal().str());
        break;
    }
    case VT_ARRAY | VT_UI1: {
        Cell& cell = mfCellToSet(key);
        cell.m_type = SQLITE_BLOB;
        mfSetBytes(cell, std::string_view(reinterpret_cast<const char*>(value.bytes().data()), value.bytes().size()));
        break;
    }
    default:
        // Raised before mfCellToSet is called, so the field keeps its old value and mark.
        mfFail("A value of this variant type cannot be stored.");
    }
}
