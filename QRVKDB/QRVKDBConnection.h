// One SQLite connection to one database for one thread, found through the process-wide registry
// by (canonical database path, thread serial). Plain SQL execution, transactions at the connection
// level, the update lock (the database file's writer lock), the change buckets of a transaction and
// the one builder of SQL literals: outside text reaches SQL only through mfGetSQLStrVal or a bound
// parameter.
#pragma once

#include "QRVKDB/QRVKDBStatementCache.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <functional>
#include <span>
#include <memory>
#include <vector>

struct sqlite3;
class MCObCollection;
struct QRVKDBConnectionRegistry;

class QRVKDBConnection : public CObject
{
    DECLARE_DYNAMIC(QRVKDBConnection)
public:
    // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
    static constexpr int kBusyTimeoutMs = 10000;
    // The poll interval of a lock wait.
    static constexpr int kLockPollMs = 10;
    // The time-out of mfBeginTransUpdateLock that waits without limit.
    static constexpr DWORD kWaitForever = 0xFFFFFFFFu;

    // The registered connection of (connect string's database, thread id), or a new unopened one,
    // stamped with the calling thread. Reference count 0: the caller adds the first reference.
    static QRVKDBConnection* MfGetDBElement(const char* connectString, DWORD threadId);
    // The connection of that pair (thread id 0 = the calling thread), opened when it was not. An
    // open connection is returned as it is. A missing database file raises a COM error and creates
    // nothing; the connection then stays unopened.
    static QRVKDBConnection* MfOpenAndAttachDB(const char* connectString, const char* user,
                                               const char* password, DWORD threadId = 0);
    // "data source=<path>", the path quoted when it holds ";", starts with a quote or has blanks at
    // either end.
    static CString MfMakeConnectString(const char* path);
    // The database file a connect string names: its "data source" item; empty when it has none.
    static CString MfGetDataSource(const char* connectString);

    // Closes (rolling back a running transaction) and leaves the registry; never raises.
    ~QRVKDBConnection() override;
    QRVKDBConnection(const QRVKDBConnection&) = delete;
    QRVKDBConnection& operator=(const QRVKDBConnection&) = delete;

    // Users keep the count themselves; whoever lowers it from 1 to 0 deletes the connection.
    int m_nRef = 0;
    void mfAddRef() { ++m_nRef; }
    void mfRelease();

    BOOL mfIsOpened() const { return m_db != nullptr; }
    CString mfGetConnectString() const { return m_strConnectString; }
    // The canonical path of the database, the registry's key with the thread id.
    CString mfGetDatabasePath() const { return m_strPath; }
    DWORD mfGetThreadID() const { return m_dwThreadId; }
    BOOL mfInTrans() const { return m_bInTrans; }
    // The SQLite handle, for the recordsets of this connection; null while unopened.
    sqlite3* mfGetHandle() const { return m_db; }

    // The one statement of sql, prepared once per connection and lent out for one use (see
    // QRVKDBStatementCache.h). Raises when unopened.
    QRVKDBStatementCache::Lease mfPrepare(std::string_view sql);
    // From now on every statement that would write is refused before it runs, with reason as the
    // text of the COM error (SQLITE_READONLY); reads go on. An empty reason lifts the refusal.
    void mfRefuseWrites(const CString& reason) { m_strWriteRefusal = reason; }
    BOOL mfRefusesWrites() const { return !m_strWriteRefusal.IsEmpty(); }
    // How many statements this connection has prepared since it was made.
    uint64_t mfGetPreparedCount() const { return m_statements.mfPrepared(); }

    // Closes and opens again. Refused inside a transaction, which closing would silently roll back.
    void mfReOpen();
    // Runs one statement that returns no rows. A statement that would return rows is refused before
    // it runs (dispatch exception, code 1); a second statement in the text is refused too.
    void mfExecute(const char* sql);
    // The same with values bound to the statement's parameters (QRVKDBStatement::mfBind): a text
    // run for many rows is prepared once.
    void mfExecute(const char* sql, std::span<const QRVKDBValue> values);

    // BEGIN DEFERRED; nothing when unopened. Drops this connection's hold on the last buckets.
    void mfBeginTrans();
    // COMMIT; nothing when unopened. A transaction that a failure already rolled back is not
    // reported as committed: SQLite's "no transaction" error is raised.
    void mfCommitTrans();
    // ROLLBACK; nothing when unopened or when no transaction runs any more.
    void mfRollbackTrans();
    // BEGIN IMMEDIATE, retried every kLockPollMs until it succeeds or timeoutMs has passed
    // (kWaitForever: no limit). True when begun; false on time-out; other failures raise.
    // True without anything begun when unopened.
    BOOL mfBeginTransUpdateLock(DWORD timeoutMs);
    // Inside a running transaction: takes the writer lock when the transaction does not hold it
    // yet, with the same time-out rules. A transaction that has only read is ended and begun
    // again with the lock (its reads may then be out of date; its buckets stay). True when held.
    BOOL mfTakeUpdateLock(DWORD timeoutMs);
    // Whether the running transaction holds the database's writer lock.
    BOOL mfHoldsUpdateLock() const;
    // After a failure SQLite may have ended the transaction itself; the flag follows it.
    void mfFollowAutocommit();
    // Puts what the running transaction has written to its journal so far on the disk, so that its
    // commit waits for less; for a writer that waits before it commits. Nothing when unopened or no
    // journal is open; a failure is left to the commit's own sync to report.
    void mfSyncJournal();

    // Runs task once no transaction runs on this connection any more (committed, rolled back, or
    // ended by SQLite after a failure), at once when none runs: for what must not happen while the
    // transaction holds the database's locks, such as a message box. Tasks run in the order given,
    // on this connection's thread; one that raises is dropped. A closed connection runs what waits.
    void mfAfterTrans(std::function<void()> task);

    // Called with the text of each statement as it starts to run on this connection, the layer's
    // own BEGIN, COMMIT and ROLLBACK included; statements that are only prepared (to check their
    // shape) and the statements of triggers are not reported. Kept across a reopen; an empty
    // function removes it. For diagnostics and for tests that count what an operation runs.
    using StatementHook = std::function<void(const char* sql)>;
    void mfSetStatementHook(StatementHook hook);

    // The change buckets of the current transaction: [0] inserted, [1] updated, [2] deleted, each
    // an owning collection. Made on demand; shared, so a holder keeps them past the next begin.
    std::shared_ptr<MCObCollection> mfGetTransUserCollection();
    void mfFreeTransUserCollection() { m_pTransUserCollection.reset(); }

    // SQL literals, formatted independently of the locale. Text: "null" for an empty text (or
    // none), else the text in single quotes with every quote doubled.
    static CString& mfGetSQLStrVal(const char* text, CString& out);
    static CString& mfGetSQLStrVal(double value, CString& out);
    static CString& mfGetSQLStrVal(int32_t value, CString& out);
    static CString& mfGetSQLStrVal(unsigned char value, CString& out);
    // "%" before the text when leading is set, after it when trailing is set; wildcards already in
    // the text stay wildcards.
    static CString& mfCreateWildcardString(CString& text, int leading, int trailing);

protected:
    QRVKDBConnection(CString connectString, CString path);
    // Opens the connect string's database read-write without creating it, with the journal mode,
    // synchronous level and busy timeout every connection gets.
    void mfOpen(const char* connectString, const char* user, const char* password);
    void mfClose();

private:
    // Runs one statement; the flag follows SQLite afterwards, also after a failure.
    void mfRun(const char* sql, bool refuseRows, std::span<const QRVKDBValue> values = {});
    // Tries BEGIN IMMEDIATE every kLockPollMs until it succeeds or timeoutMs has passed.
    BOOL mfPollBeginImmediate(DWORD timeoutMs);
    // Points SQLite's statement trace of the handle at the hook, or turns it off.
    void mfApplyStatementHook();
    // Runs the tasks waiting for the end of the transaction, when it has ended.
    void mfRunAfterTrans();

    std::shared_ptr<QRVKDBConnectionRegistry> m_registry;
    DWORD m_dwThreadId;
    sqlite3* m_db = nullptr;
    BOOL m_bInTrans = 0;
    CString m_strConnectString;
    CString m_strPath;
    std::shared_ptr<MCObCollection> m_pTransUserCollection;
    CString m_strUser;
    StatementHook m_statementHook;
    std::vector<std::function<void()>> m_afterTrans;
    QRVKDBStatementCache m_statements;
    CString m_strWriteRefusal;
};
