// One statement through SQLite's C API, the way the benchmarks' raw peers run their SQL.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

// A benchmark whose raw statement fails has nothing left to measure: it stops with SQLite's text.
inline void MfBenchRawExec(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    sqlite3_finalize(stmt);
}
