// The prepared statements of one connection, kept by their SQL text so a text that runs again is not
// parsed again: a first scan runs the same key SELECT and UPDATE for every new document. It belongs to
// one connection and so to one thread; nothing in it is locked.
//
// A statement is lent out for one use. Coming back it is reset, so it holds no read lock on the
// database, and its bindings are cleared, so it points at no caller's memory. A text whose statement
// is lent out already (the same SQL run inside its own use) gets a statement of its own, finalised
// when it comes back. The least recently used statements go first once the cache is full; texts
// longer than a batch of 2,500 bound keys (a list of literal keys, say) are never kept, since they
// seldom come again.
//
// A text joins the kept ones at its second use. Until then its statement waits among the last few
// texts seen once, in slots whose memory is used again: a text with its values written in as
// literals is new at every row, and keeping each one would cost a copy, two nodes and an eviction
// per row.
#pragma once

#include "QRVKDB/QRVKDBStatement.h"

#include <array>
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
        size_t hash;
        // Null while lent out.
        std::unique_ptr<QRVKDBStatement> statement;
    };
    using Entries = std::list<Entry>;
    // A text with its hash, worked out once per use.
    struct Key
    {
        std::string_view sql;
        size_t hash;
        bool operator==(const Key& other) const { return hash == other.hash && sql == other.sql; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const { return key.hash; }
    };
    // A text seen once lately, waiting for its second use.
    struct Trial
    {
        std::string sql;
        size_t hash = 0;
        // Null while lent out, and in an empty slot.
        std::unique_ptr<QRVKDBStatement> statement;
        // 0 for an empty slot; else which use of the slot this is, so a statement lent out of a
        // slot that has since taken another text does not come back into it.
        uint64_t ticket = 0;
        bool lent = false;
    };
    static constexpr size_t kNoTrial = static_cast<size_t>(-1);

public:
    static constexpr size_t kCapacity = 48;
    static constexpr size_t kLongestKeptText = 8192;
    // How many texts seen once wait for a second use.
    static constexpr size_t kTrials = 8;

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
        Lease(QRVKDBStatementCache* cache, Entries::iterator entry, size_t trial, uint64_t ticket,
              std::unique_ptr<QRVKDBStatement> statement);
        // A statement the cache does not keep.
        explicit Lease(std::unique_ptr<QRVKDBStatement> statement);

        // Null for a statement the cache does not keep.
        QRVKDBStatementCache* m_cache;
        // A kept text's entry when trial is kNoTrial, else the slot of a text on trial.
        Entries::iterator m_entry;
        size_t m_trial;
        uint64_t m_ticket;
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
    // How many texts are kept, lent out or not; texts on trial are not counted.
    size_t mfSize() const { return m_entries.size(); }
    // How many statements were prepared through the cache, for tests and diagnostics.
    uint64_t mfPrepared() const { return m_prepared; }

private:
    std::unique_ptr<QRVKDBStatement> mfPrepareNew(sqlite3* db, std::string_view sql);
    // Keeps the text of key from now on and lends its statement out.
    Lease mfKeep(const Key& key, std::unique_ptr<QRVKDBStatement> statement);
    void mfGiveBack(const Lease& lease, std::unique_ptr<QRVKDBStatement> statement);

    // Most recently used first.
    Entries m_entries;
    std::unordered_map<Key, Entries::iterator, KeyHash> m_bySql;
    std::array<Trial, kTrials> m_trials;
    // The slot the next text seen once takes, if it is not lent out: the one that waited longest.
    size_t m_nextTrial = 0;
    uint64_t m_tickets = 0;
    // Raised by every clear, so a statement lent out before it is not kept.
    uint64_t m_generation = 0;
    uint64_t m_prepared = 0;
};
