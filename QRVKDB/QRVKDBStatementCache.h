// The prepared statements of one connection, kept by their SQL text so a text that runs again is not
// parsed again: a first scan runs the same key SELECT and UPDATE for every new document. It belongs to
// one connection and so to one thread; nothing in it is locked.
//
// A statement is lent out for one use. Coming back it is reset, so it holds no read lock on the
// database, and its bindings are cleared, so it points at no caller's memory. A text whose statement
// is lent out already (the same SQL run inside its own use) gets a statement of its own, finalised
// when it comes back. The least recently used statements go first once the cache is full; long texts
// (a list of keys, say) are never kept, since they seldom come again.
#pragma once

#include "QRVKDB/QRVKDBStatement.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

class QRVKDBStatementCache
{
    struct Entry
    {
        std::string sql;
        // Null while lent out.
        std::unique_ptr<QRVKDBStatement> statement;
    };
    using Entries = std::list<Entry>;

public:
    static constexpr size_t kCapacity = 48;
    static constexpr size_t kLongestKeptText = 2048;

    // One statement lent out; gives it back when it goes. It must not outlive its cache.
    class Lease
    {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

        QRVKDBStatement& operator*() const { return *m_statement; }
        QRVKDBStatement* operator->() const { return m_statement.get(); }

    private:
        friend class QRVKDBStatementCache;
        Lease(QRVKDBStatementCache* cache, Entries::iterator entry,
              std::unique_ptr<QRVKDBStatement> statement);

        // Null for a statement the cache does not keep.
        QRVKDBStatementCache* m_cache;
        Entries::iterator m_entry;
        uint64_t m_generation;
        std::unique_ptr<QRVKDBStatement> m_statement;
    };

    QRVKDBStatementCache() = default;
    ~QRVKDBStatementCache();
    QRVKDBStatementCache(const QRVKDBStatementCache&) = delete;
    QRVKDBStatementCache& operator=(const QRVKDBStatementCache&) = delete;

    // The statement of sql on db, prepared when none is kept (with QRVKDBStatement's refusals).
    Lease mfAcquire(sqlite3* db, std::string_view sql);
    // Finalises every kept statement, before the handle they belong to is closed. Statements lent
    // out are finalised when they come back.
    void mfClear();
    // How many texts are kept, lent out or not.
    size_t mfSize() const { return m_entries.size(); }
    // How many statements were prepared through the cache, for tests and diagnostics.
    uint64_t mfPrepared() const { return m_prepared; }

private:
    void mfGiveBack(Entries::iterator entry, uint64_t generation, std::unique_ptr<QRVKDBStatement> statement);

    // Most recently used first.
    Entries m_entries;
    std::unordered_map<std::string_view, Entries::iterator> m_bySql;
    // Raised by every clear, so a statement lent out before it is not kept.
    uint64_t m_generation = 0;
    uint64_t m_prepared = 0;
};
