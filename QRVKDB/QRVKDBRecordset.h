// The rows of one SELECT over a connection. Opening reads every row at once, so no read lock stays
// on the database while the caller works through them. An updatable recordset is a SELECT of one
// table: its rows carry their rowid, and AddNew/Update/Delete become bound INSERT, UPDATE and
// DELETE statements of that table, so values never pass through SQL text.
#pragma once

#include "QRVKDB/QRVKDBFieldKey.h"
#include "QRVKDB/QRVKDBValue.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MCMemory;
class QRVKDBConnection;
class Variant;

class QRVKDBRecordset
{
public:
    // Binds the connection (or none) and adds a reference.
    explicit QRVKDBRecordset(QRVKDBConnection* connection);
    // Closes and releases the reference; never raises.
    virtual ~QRVKDBRecordset();
    QRVKDBRecordset(const QRVKDBRecordset&) = delete;
    QRVKDBRecordset& operator=(const QRVKDBRecordset&) = delete;

    // Runs the one read-only statement of sql and holds its rows, replacing what was held; the
    // first row is current. Outside a transaction it runs in one of its own. updatable asks for a
    // plain SELECT of one table whose every column comes from it (QRVKDBPlainSelect.h); other
    // statements are refused then, before they run.
    void mfOpenRecordset(const char* sql, int updatable);
    // The same with values bound to the statement's parameters (QRVKDBStatement::mfBind).
    void mfOpenRecordset(const char* sql, int updatable, std::span<const QRVKDBValue> values);
    // Drops the rows, and with them an edit not yet written by mfUpdate.
    void mfClose();
    BOOL mfIsOpen() const { return m_bOpen; }

    int32_t mfFieldCount() const;
    // The name of field index as the statement gives it.
    CString mfFieldName(int index) const;
    int mfEOF() const;
    // The next row; a pending edit of the current row is written first.
    void mfMoveNext();
    // A new row at the end, current, with every field null until set; written by mfUpdate.
    void mfAddNew();
    // Writes the current row's changed fields (or the new row) to its table.
    void mfUpdate();
    // Deletes the current row from its table; it cannot be read afterwards.
    void mfDelete();

    // Reads a field of the current row. A null reads as 0, "" or an empty block.
    void mfGetValue(const QRVKDBFieldKey& key, double& value) const;
    void mfGetValue(const QRVKDBFieldKey& key, int32_t& value) const;
    void mfGetValue(const QRVKDBFieldKey& key, unsigned char& value) const;
    void mfGetValue(const QRVKDBFieldKey& key, CString& value) const;
    // The whole binary value; null and zero-length both give an empty block.
    void mfGetValue(const QRVKDBFieldKey& key, MCMemory& value) const;
    // The field as the variant type its declared column type gives: double R8, tinyint or byte UI1,
    // other integers I4, text BSTR, binary a byte array; a column without one (an expression) by
    // what it holds. A null is VT_NULL.
    void mfGetValue(const QRVKDBFieldKey& key, Variant& value) const;
    // Whether the field of the current row is null.
    BOOL mfIsNull(const QRVKDBFieldKey& key) const;

    // Sets a field of the current row of an updatable recordset, written by mfUpdate.
    void mfSetValue(const QRVKDBFieldKey& key, double value);
    void mfSetValue(const QRVKDBFieldKey& key, int32_t value);
    void mfSetValue(const QRVKDBFieldKey& key, unsigned char value);
    // Text; none writes an empty text.
    void mfSetValue(const QRVKDBFieldKey& key, const char* value);
    // The block's bytes as a binary value; an empty block is a zero-length value, not null.
    void mfSetValue(const QRVKDBFieldKey& key, const MCMemory& value);
    // Empty and null write null; integers and booleans an integer; R8 and dates a real; BSTR a
    // text; a byte array a binary value. Objects and references are refused.
    void mfSetValue(const QRVKDBFieldKey& key, const Variant& value);

private:
    // One stored value as SQLite gave it: its storage class and its content. A text's or a block's
    // bytes are m_bytes[m_offset, m_offset + m_size) of the recordset, so a cell owns no memory and
    // the rows of a big SELECT are copied as plain bytes when their block grows.
    struct Cell
    {
        int m_type = 5; // SQLITE_NULL
        int64_t m_integer = 0;
        double m_real = 0;
        size_t m_offset = 0;
        size_t m_size = 0;
    };
    // A row's cells are m_cells[first, first + fields), first = its index times the field count: one
    // block for every row instead of two of each row's own.
    struct Row
    {
        int64_t m_rowid = 0;
        bool m_new = false;
        bool m_deleted = false;
    };

    int mfFieldIndex(const QRVKDBFieldKey& key) const;
    const Cell& mfCell(const QRVKDBFieldKey& key) const;
    // The current row, which must be there and not deleted.
    void mfCheckCurrent() const;
    const Row& mfCurrentRow() const;
    Row& mfCurrentRow();
    // Where the current row's cells and change marks begin.
    size_t mfCurrentFirst() const { return m_current * m_names.size(); }
    Cell& mfCellToSet(const QRVKDBFieldKey& key);
    std::string_view mfBytesOf(const Cell& cell) const
    {
        return std::string_view(m_bytes).substr(cell.m_offset, cell.m_size);
    }
    // Gives the cell these bytes; what it held before stays unused in m_bytes until the close.
    void mfSetBytes(Cell& cell, std::string_view bytes);
    bool mfHasPendingEdit() const;
    [[noreturn]] void mfFail(const char* description) const;

    DWORD m_dwThreadId;
    QRVKDBConnection* m_pConnection;
    BOOL m_bOpen = false;
    bool m_bUpdatable = false;
    CString m_strTable;
    std::vector<CString> m_names;
    // Whether no two names are the same but for case, and where the name after the last one found
    // by name lies: records read their fields in column order, so that one is tried first.
    bool m_namesDistinct = false;
    mutable size_t m_nextName = 0;
    std::vector<CString> m_columns;
    std::vector<CString> m_declaredTypes;
    std::vector<Row> m_rows;
    std::vector<Cell> m_cells;
    std::string m_bytes;
    // Which cells were set since the row was read or last written.
    std::vector<bool> m_changed;
    size_t m_current = 0;
};
