/*
 * Turns SQLite result codes and failures found by the layer itself into exceptions, and remembers
 * for the life of the process which database files are damaged. The record is a map keyed by file
 * path behind a mutex. An atomic flag in front of it stays false until the first damage, so the
 * checks cost one load while nothing is damaged. MfThrowSQLiteError fills the map when a code
 * means damage, and MfRefusesWrite and MfThrowDamagedDatabase read it back.
 */
#include "QRVKDB/QRVKDBError.h"

#include "platform/mfc/CException.h"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

HRESULT MfSQLiteHResult(int code)
{
    // SQLITE_BUSY (5) becomes 0x80040005. An extended code fits too: 2067 is 0x813 and gives
    // 0x80040813.
    return static_cast<HRESULT>(0x80040000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

int MfSQLiteCodeOf(HRESULT hr)
{
    return static_cast<int>(static_cast<uint32_t>(hr) & 0xFFFFu);
}

namespace {

std::atomic<bool> anyDamaged{false};
std::mutex damagedLock;

// What SQLite said first of a damaged database.
struct Damage
{
    std::string reason;
    int code;
};

// The damaged databases by path.
std::map<std::string, Damage>& damagedDatabases()
{
    static std::map<std::string, Damage> damaged;
    return damaged;
}

std::string pathOf(sqlite3* db)
{
    // An in-memory or temporary database has no file name, so its path is empty and it cannot be
    // recorded as damaged.
    const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
    return path ? path : "";
}

bool isDamage(int code)
{
    // Extended codes keep the primary code in their low byte: 267 is 0x10B, and 0x0B is
    // SQLITE_CORRUPT.
    return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB;
}

} // namespace

void MfThrowSQLiteError(sqlite3* db, int code)
{
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (isDamage(code) && db) {
        // Noted before raising, because MfThrowDamagedDatabase takes its reason and code from the
        // map.
        MfNoteDamagedDatabase(db, message, code);
        MfThrowDamagedDatabase(db);
    }
    throw CComError(MfSQLiteHResult(code), CString::Formatted("%s (%d)", message ? message : "", code));
}

void MfNoteDamagedDatabase(sqlite3* db, const char* reason, int code)
{
    const std::string path = pathOf(db);
    if (path.empty()) {
        return;
    }
    const std::lock_guard lock(damagedLock);
    // try_emplace leaves an existing entry alone, so the first reason stays when later failures
    // follow from it.
    damagedDatabases().try_emplace(path, Damage{reason ? reason : "", code});
    // Set while the lock is still held and after the entry is in: a thread that sees true and then
    // takes the lock finds the entry, even with a relaxed load.
    anyDamaged.store(true);
}

bool MfIsDamagedDatabase(sqlite3* db)
{
    if (!anyDamaged.load(std::memory_order_relaxed)) {
        return false;
    }
    const std::string path = pathOf(db);
    const std::lock_guard lock(damagedLock);
    return !path.empty() && damagedDatabases().count(path) != 0;
}

bool MfRefusesWrite(sqlite3* db, sqlite3_stmt* stmt)
{
    // Cheapest test first: the path and the lock are needed only for a writing statement once some
    // database is damaged.
    return anyDamaged.load(std::memory_order_relaxed) && !sqlite3_stmt_readonly(stmt) &&
           MfIsDamagedDatabase(db);
}

void MfThrowDamagedDatabase(sqlite3* db)
{
    const std::string path = pathOf(db);
    // Stands in when the path has no entry. The entry is copied under the lock, so the text is
    // built after the lock is released.
    Damage damage{"", SQLITE_CORRUPT};
    {
        const std::lock_guard lock(damagedLock);
        if (const auto found = damagedDatabases().find(path); found != damagedDatabases().end()) {
            damage = found->second;
        }
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    throw CComError(
        MfSQLiteHResult(damage.code),
        CString::Formatted("The database of the folder \"%s\" is damaged (%s). Nothing is written to "
                           "it; restore it from a backup.",
                           folder.c_str(), damage.reason.c_str()));
}

void MfThrowUnopenedDatabase(const std::string& path, int code, int systemError)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const std::string reason = std::error_code(systemError, std::generic_category()).message();
    throw CComError(MfSQLiteHResult(code),
                    CString::Formatted("The database of the folder \"%s\" cannot be opened (%s). Nothing is "
                                       "read from it or written to it.",
                                       folder.c_str(), reason.c_str()));
}

void MfThrowSQLiteRefusal(int code, const char* description)
{
    throw CComError(MfSQLiteHResult(code), CString(description));
}

void MfThrowDBFailure(const char* sourceName, uint16_t code, const char* description,
                      std::source_location where)
{
    if (!description) {
        throw COleDispatchException(CString("Unknown Error"), code);
    }
    throw COleDispatchException(
        CString::Formatted("File = %s(%d) \n%s\n", sourceName, static_cast<int>(where.line()), description),
        code);
}
