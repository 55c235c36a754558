// How a database failure reaches the caller: an SQLite failure is a COM error whose HRESULT carries
// the extended result code in its low word and whose description is SQLite's message; a failure the
// layer finds itself is a dispatch exception naming the source and line of the check.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <source_location>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The HRESULT of an SQLite result code: severity error, facility ITF, the code in the low word.
HRESULT MfSQLiteHResult(int code);
// The SQLite extended result code of such an HRESULT.
int MfSQLiteCodeOf(HRESULT hr);

// Raises the COM error of a failed SQLite call: the connection's message when there is one
// (db may be null), else the text of the code. A code of damage (SQLITE_CORRUPT, SQLITE_NOTADB)
// marks the database damaged and raises the damage text.
[[noreturn]] void MfThrowSQLiteError(sqlite3* db, int code);

// A database that SQLite found damaged, or that is none of this system's, takes no write for the rest
// of the process, whichever connection or thread asks: a write to a damaged file may spread the
// damage over pages that still hold documents' data. Reads go on as far as they can.
void MfNoteDamagedDatabase(sqlite3* db, const char* reason, int code);
bool MfIsDamagedDatabase(sqlite3* db);
// Whether running stmt would write to a damaged database.
bool MfRefusesWrite(sqlite3* db, sqlite3_stmt* stmt);
// Raises the damage text: it names the database's folder and says the database is damaged (COM
// error with the code of the damage first seen).
[[noreturn]] void MfThrowDamagedDatabase(sqlite3* db);
// Raises the text that the database at path cannot be opened: it names the database's folder and
// the system's reason (COM error with the SQLite code).
[[noreturn]] void MfThrowUnopenedDatabase(const std::string& path, int code, int systemError);
// Raises the COM error of a refusal found before SQLite ran anything, with the given text.
[[noreturn]] void MfThrowSQLiteRefusal(int code, const char* description);

// Raises the dispatch exception "File = <source>(<line>) \n<description>\n", or "Unknown Error"
// when there is no description.
[[noreturn]] void MfThrowDBFailure(const char* sourceName, uint16_t code, const char* description,
                                   std::source_location where = std::source_location::current());
