// The shape of a SELECT that an updatable recordset may run. Its rows are written back by rowid, so
// each row it returns must be exactly one row of one table: no DISTINCT, GROUP BY, HAVING or
// WINDOW, no compound select, a FROM of one plain table (no join, no subquery) and no subquery among
// the result columns. Aggregates and other expressions among the result columns are the caller's
// check: SQLite names no table for such a column.
#pragma once

#include <cstddef>
#include <string_view>

// Where a result column may be put in front of the others (just after "SELECT" or "SELECT ALL"),
// or npos when sql is not such a SELECT. Keywords are found outside strings, quoted names and
// comments only.
size_t MfPlainSelectColumnsAt(std::string_view sql);
