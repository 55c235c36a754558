#include "QRVKDB/QRVKDBConnection.h"

#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBError.h"
#include "QRVKDB/QRVKDBStatement.h"
#include "platform/win/ThreadSerial.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

IMPLEMENT_DYNAMIC(QRVKDBConnection, CObject)

// Every connection holds the registry, so the registry outlives the last connection even when that
// one is destroyed during the process's exit.
struct QRVKDBConnectionRegistry
{
    std::mutex m_mutex;
    std::vector<QRVKDBConnection*> m_entries;

    static std::shared_ptr<QRVKDBConnectionRegistry> MfGet()
    {
        static const std::shared_ptr<QRVKDBConnectionRegistry> registry =
            std::make_shared<QRVKDBConnectionRegistry>();
        return registry;
    }
};

namespace {

// Nothing reads SQLite's memory statistics, and keeping them takes one lock of the whole process
// for every allocation, which threads writing two folders at once wait on. Set as the library
// loads, before SQLite starts.
const int kMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// A number as printf's "%f" or "%d" writes it in the C locale, without a format to parse: literals
// are made for every value of every row.
template <class... Format> CString& charsOf(CString& out, Format... format)
{
    // "%f" of the largest double: 309 digits, a sign, a point and 6 decimals.
    char buffer[320];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, format...);
    out = CString(std::string(buffer, written.ec == std::errc() ? written.ptr : buffer));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The path the registry keys a database by: symbolic links and "." / ".." resolved as far as the
// path exists, so two spellings of one file meet; letter case is kept (a case-sensitive disk).
CString canonicalPath(const CString& path)
{
    if (path.IsEmpty()) {
        return CString();
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path.str(), error);
    if (error) {
        return path;
    }
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return CString((error ? absolute.lexically_normal() : canonical).string());
}

// The first column of the first row of one of the layer's own statements, as text.
CString runOwn(sqlite3* db, const char* sql)
{
    QRVKDBStatement statement(db, sql);
    if (!statement.mfStep() || statement.mfColumnCount() == 0) {
        return CString();
    }
    const unsigned char* text = sqlite3_column_text(statement.mfHandle(), 0);
    return CString(text ? reinterpret_cast<const char*>(text) : "");
}

// Opens an existing database read-write and sets what every connection needs. The path is
// absolute, so SQLite never reads it as a "file:" URI.
sqlite3* openDatabase(const CString& path)
{
    if (path.IsEmpty()) {
        MfThrowSQLiteRefusal(SQLITE_CANTOPEN, "The connect string names no database file.");
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    try {
        if ((rc & 0xFF) == SQLITE_CANTOPEN && db && sqlite3_system_errno(db) != 0) {
            MfThrowUnopenedDatabase(path.str(), rc, sqlite3_system_errno(db));
        }
        if (rc != SQLITE_OK) {
            MfThrowSQLiteError(db, rc);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, QRVKDBConnection::kBusyTimeoutMs);
        // Not WAL: its shared memory does not work on network file systems.
        if (runOwn(db, "PRAGMA journal_mode=TRUNCATE").CompareNoCase("truncate") != 0) {
            MfThrowSQLiteRefusal(SQLITE_CANTOPEN, "The journal mode of the database cannot be set.");
        }
        runOwn(db, "PRAGMA synchronous=FULL");
        // Reads the header and schema now, so a file that is not a database fails at open.
        runOwn(db, "SELECT count(*) FROM sqlite_schema");
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

// Lock waits poll themselves; SQLite's own busy wait would block past the caller's time-out.
class BusyWaitOff
{
public:
    explicit BusyWaitOff(sqlite3* db) : m_db(db) { sqlite3_busy_timeout(m_db, 0); }
    ~BusyWaitOff() { sqlite3_busy_timeout(m_db, QRVKDBConnection::kBusyTimeoutMs); }
    BusyWaitOff(const BusyWaitOff&) = delete;
    BusyWaitOff& operator=(const BusyWaitOff&) = delete;

private:
    sqlite3* m_db;
};

} // namespace

QRVKDBConnection::QRVKDBConnection(CString connectString, CString path)
    : m_registry(QRVKDBConnectionRegistry::MfGet()), m_dwThreadId(MfCurrentThreadSerial()),
      m_strConnectString(std::move(connectString)), m_strPath(std::move(path))
{
    const std::lock_guard lock(m_registry->m_mutex);
    m_registry->m_entries.push_back(this);
}

QRVKDBConnection::~QRVKDBConnection()
{
    m_pTransUserCollection.reset();
    mfClose();
    const std::lock_guard lock(m_registry->m_mutex);
    auto& entries = m_registry->m_entries;
    entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
}

QRVKDBConnection* QRVKDBConnection::MfGetDBElement(const char* connectString, DWORD threadId)
{
    const CString path = canonicalPath(MfGetDataSource(connectString));
    const auto registry = QRVKDBConnectionRegistry::MfGet();
    {
        const std::lock_guard lock(registry->m_mutex);
        for (QRVKDBConnection* entry : registry->m_entries) {
            if (!path.IsEmpty() && entry->m_dwThreadId == threadId && entry->m_strPath == path) {
                return entry;
            }
        }
    }
    return new QRVKDBConnection(CString(connectString), path);
}

QRVKDBConnection* QRVKDBConnection::MfOpenAndAttachDB(const char* connectString, const char* user,
                                                      const char* password, DWORD threadId)
{
    QRVKDBConnection* connection =
        MfGetDBElement(connectString, threadId == 0 ? MfCurrentThreadSerial() : threadId);
    if (!connection->mfIsOpened()) {
        connection->mfOpen(connectString, user, password);
    }
    return connection;
}

CString QRVKDBConnection::MfMakeConnectString(const char* path)
{
    const std::string_view text(path ? path : "");
    if (text.find(';') == std::string_view::npos && trimmed(text) == text &&
        (text.empty() || text.front() != '"')) {
        return "data source=" + CString(text);
    }
    CString quoted("data source=\"");
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

CString QRVKDBConnection::MfGetDataSource(const char* connectString)
{
    // Items "key=value" joined by ";"; a value in double quotes may hold ";" ("" is one quote).
    const std::string_view text(connectString ? connectString : "");
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t keyEnd = i;
        while (keyEnd < n && text[keyEnd] != '=' && text[keyEnd] != ';') {
            ++keyEnd;
        }
        const std::string_view key = trimmed(text.substr(i, keyEnd - i));
        i = keyEnd + 1;
        if (keyEnd == n || text[keyEnd] == ';') {
            continue;
        }
        while (i < n && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        std::string value;
        if (i < n && text[i] == '"') {
            for (++i; i < n; ++i) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        value += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                value += text[i];
            }
            i = std::min(text.find(';', i), n);
        } else {
            const size_t end = std::min(text.find(';', i), n);
            value = std::string(trimmed(text.substr(i, end - i)));
            i = end;
        }
        ++i;
        if (equalsNoCase(key, "data source")) {
            return CString(value);
        }
    }
    return CString();
}

void QRVKDBConnection::mfSyncJournal()
{
    sqlite3_file* journal = nullptr;
    if (m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
        journal && journal->pMethods) {
        journal->pMethods->xSync(journal, SQLITE_SYNC_NORMAL);
    }
}

void QRVKDBConnection::mfRelease()
{
    if (--m_nRef == 0) {
        delete this;
    }
}

void QRVKDBConnection::mfOpen(const char* connectString, const char* user, const char* password)
{
    mfClose();
    const CString path = canonicalPath(MfGetDataSource(connectString));
    m_db = openDatabase(path);
    m_strConnectString = CString(connectString);
    m_strPath = path;
    m_strUser = CString(user);
    mfApplyStatementHook();
    // The password opens nothing here; it is not kept.
    static_cast<void>(password);
}

void QRVKDBConnection::mfClose()
{
    if (m_db) {
        m_statements.mfClear();
        // Rolls back a running transaction; never fails for a connection without open statements.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_strConnectString.Empty();
        m_strPath.Empty();
    }
    m_bInTrans = 0;
    mfRunAfterTrans();
}

void QRVKDBConnection::mfReOpen()
{
    if (!m_db) {
        return;
    }
    if (!sqlite3_get_autocommit(m_db)) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database cannot be reopened inside a transaction.");
    }
    // The new handle is opened first, so a failure leaves the old one working.
    sqlite3* const fresh = openDatabase(m_strPath);
    m_statements.mfClear();
    sqlite3_close_v2(m_db);
    m_db = fresh;
    m_bInTrans = 0;
    mfApplyStatementHook();
}

QRVKDBStatementCache::Lease QRVKDBConnection::mfPrepare(std::string_view sql)
{
    if (!m_db) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database is not open.");
    }
    QRVKDBStatementCache::Lease statement = m_statements.mfAcquire(m_db, sql);
    if (!m_strWriteRefusal.IsEmpty() && !sqlite3_stmt_readonly(statement->mfHandle())) {
        MfThrowSQLiteRefusal(SQLITE_READONLY, m_strWriteRefusal);
    }
    return statement;
}

void QRVKDBConnection::mfExecute(const char* sql)
{
    if (!m_db) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database is not open.");
    }
    mfRun(sql ? sql : "", true);
}

void QRVKDBConnection::mfExecute(const char* sql, std::span<const QRVKDBValue> values)
{
    if (!m_db) {
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The database is not open.");
    }
    mfRun(sql ? sql : "", true, values);
}

void QRVKDBConnection::mfFollowAutocommit()
{
    m_bInTrans = m_db && !sqlite3_get_autocommit(m_db);
    mfRunAfterTrans();
}

void QRVKDBConnection::mfAfterTrans(std::function<void()> task)
{
    if (!task) {
        return;
    }
    m_afterTrans.push_back(std::move(task));
    mfRunAfterTrans();
}

void QRVKDBConnection::mfRunAfterTrans()
{
    // Taken first: a task may begin another transaction (a box runs the event loop) and add more.
    while (!m_afterTrans.empty() && !(m_db && !sqlite3_get_autocommit(m_db))) {
        std::vector<std::function<void()>> tasks;
        tasks.swap(m_afterTrans);
        for (const std::function<void()>& task : tasks) {
            try {
                task();
            } catch (...) {
            }
        }
    }
}

void QRVKDBConnection::mfRun(const char* sql, bool refuseRows, std::span<const QRVKDBValue> values)
{
    try {
        const QRVKDBStatementCache::Lease statement = mfPrepare(sql);
        if (refuseRows && statement->mfColumnCount() > 0) {
            MfThrowDBFailure("QRVKDBConnection", 1, "The statement returns rows; it is not run.");
        }
        statement->mfBind(values);
        statement->mfStep();
    } catch (...) {
        mfFollowAutocommit();
        throw;
    }
    mfFollowAutocommit();
}

void QRVKDBConnection::mfBeginTrans()
{
    if (!m_db) {
        return;
    }
    mfRun("BEGIN DEFERRED", false);
    m_pTransUserCollection.reset();
}

void QRVKDBConnection::mfCommitTrans()
{
    if (m_db) {
        mfRun("COMMIT", false);
    }
}

void QRVKDBConnection::mfRollbackTrans()
{
    if (!m_db) {
        return;
    }
    if (sqlite3_get_autocommit(m_db)) {
        m_bInTrans = 0;
        mfRunAfterTrans();
        return;
    }
    mfRun("ROLLBACK", false);
}

BOOL QRVKDBConnection::mfPollBeginImmediate(DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const BusyWaitOff busyWaitOff(m_db);
    const QRVKDBStatementCache::Lease begin = mfPrepare("BEGIN IMMEDIATE");
    const auto start = Clock::now();
    for (;;) {
        const int rc = begin->mfTryStep();
        if (rc == SQLITE_DONE) {
            mfFollowAutocommit();
            return true;
        }
        if ((rc & 0xFF) != SQLITE_BUSY) {
            mfFollowAutocommit();
            MfThrowSQLiteError(m_db, rc);
        }
        begin->mfReset();
        auto pause = std::chrono::milliseconds(kLockPollMs);
        if (timeoutMs != kWaitForever) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            const auto limit = std::chrono::milliseconds(timeoutMs);
            if (waited >= limit) {
                return false;
            }
            pause = std::min(pause, limit - waited);
        }
        std::this_thread::sleep_for(pause);
    }
}

BOOL QRVKDBConnection::mfBeginTransUpdateLock(DWORD timeoutMs)
{
    if (!m_db) {
        return true;
    }
    const BOOL begun = mfPollBeginImmediate(timeoutMs);
    if (begun) {
        m_pTransUserCollection.reset();
    }
    return begun;
}

BOOL QRVKDBConnection::mfTakeUpdateLock(DWORD timeoutMs)
{
    if (!m_db) {
        return true;
    }
    if (sqlite3_get_autocommit(m_db)) {
        m_bInTrans = 0;
        MfThrowSQLiteRefusal(SQLITE_MISUSE, "The transaction was ended by an earlier failure.");
    }
    if (mfHoldsUpdateLock()) {
        return true;
    }
    // The transaction has only read: ending it loses nothing, and waiting while it holds its read
    // lock would keep the lock's holder from committing. It goes on as a locked one, with its
    // buckets; on time-out it goes on as a plain one.
    mfRun("COMMIT", false);
    const BOOL locked = mfPollBeginImmediate(timeoutMs);
    if (!locked) {
        mfRun("BEGIN DEFERRED", false);
    }
    mfFollowAutocommit();
    return locked;
}

BOOL QRVKDBConnection::mfHoldsUpdateLock() const
{
    return m_db && sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
}

void QRVKDBConnection::mfSetStatementHook(StatementHook hook)
{
    m_statementHook = std::move(hook);
    mfApplyStatementHook();
}

void QRVKDBConnection::mfApplyStatementHook()
{
    if (!m_db) {
        return;
    }
    if (!m_statementHook) {
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        m_db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* text) {
            const char* sql = static_cast<const char*>(text);
            // A statement of a trigger is reported as a comment naming the trigger.
            if (sql && !(sql[0] == '-' && sql[1] == '-')) {
                // Nothing may unwind through SQLite.
                try {
                    static_cast<QRVKDBConnection*>(context)->m_statementHook(sql);
                } catch (...) {
                }
            }
            return 0;
        },
        this);
}

std::shared_ptr<MCObCollection> QRVKDBConnection::mfGetTransUserCollection()
{
    if (!m_pTransUserCollection) {
        auto buckets = std::make_shared<MCObCollection>();
        for (int i = 0; i < 3; ++i) {
            auto bucket = std::make_unique<MCObCollection>();
            buckets->mfAdd(bucket.get());
            bucket.release();
        }
        m_pTransUserCollection = std::move(buckets);
    }
    return m_pTransUserCollection;
}

CString& QRVKDBConnection::mfGetSQLStrVal(const char* text, CString& out)
{
    const std::string_view value(text ? text : "");
    if (value.empty()) {
        out = "null";
        return out;
    }
    std::string literal;
    literal.reserve(value.size() + 2);
    literal += '\'';
    for (const char c : value) {
        literal += c;
        if (c == '\'') {
            literal += '\'';
        }
    }
    literal += '\'';
    out = CString(std::move(literal));
    return out;
}

CString& QRVKDBConnection::mfGetSQLStrVal(double value, CString& out)
{
    return charsOf(out, value, std::chars_format::fixed, 6);
}

CString& QRVKDBConnection::mfGetSQLStrVal(int32_t value, CString& out)
{
    return charsOf(out, value);
}

CString& QRVKDBConnection::mfGetSQLStrVal(unsigned char value, CString& out)
{
    return charsOf(out, static_cast<unsigned>(value));
}

CString& QRVKDBConnection::mfCreateWildcardString(CString& text, int leading, int trailing)
{
    if (leading) {
        text = "%" + text;
    }
    if (trailing) {
        text += "%";
    }
    return text;
}
