#include "QRVKDB/QRVKDBStatementCache.h"

#include <utility>

QRVKDBStatementCache::Lease::Lease(QRVKDBStatementCache* cache, Entries::iterator entry,
                                   std::unique_ptr<QRVKDBStatement> statement)
    : m_cache(cache), m_entry(entry), m_generation(cache ? cache->m_generation : 0),
      m_statement(std::move(statement))
{
}

QRVKDBStatementCache::Lease::Lease(Lease&& other) noexcept
    : m_cache(std::exchange(other.m_cache, nullptr)), m_entry(other.m_entry),
      m_generation(other.m_generation), m_statement(std::move(other.m_statement))
{
}

QRVKDBStatementCache::Lease::~Lease()
{
    if (m_cache && m_statement) {
        m_cache->mfGiveBack(m_entry, m_generation, std::move(m_statement));
    }
}

QRVKDBStatementCache::~QRVKDBStatementCache()
{
    mfClear();
}

QRVKDBStatementCache::Lease QRVKDBStatementCache::mfAcquire(sqlite3* db, std::string_view sql)
{
    const auto prepare = [&] {
        auto statement = std::make_unique<QRVKDBStatement>(db, sql);
        ++m_prepared;
        return statement;
    };
    if (sql.size() > kLongestKeptText) {
        return Lease(nullptr, {}, prepare());
    }
    if (const auto found = m_bySql.find(sql); found != m_bySql.end()) {
        const Entries::iterator entry = found->second;
        if (!entry->statement) {
            // Lent out and not finished with: resetting it would pull the rows from under its user.
            return Lease(nullptr, {}, prepare());
        }
        m_entries.splice(m_entries.begin(), m_entries, entry);
        return Lease(this, entry, std::move(entry->statement));
    }
    auto statement = prepare();
    m_entries.push_front(Entry{std::string(sql), nullptr});
    const Entries::iterator entry = m_entries.begin();
    try {
        m_bySql.emplace(entry->sql, entry);
    } catch (...) {
        m_entries.pop_front();
        throw;
    }
    // The oldest statements that are not lent out make room.
    for (auto oldest = m_entries.end(); m_entries.size() > kCapacity && oldest != m_entries.begin();) {
        --oldest;
        if (oldest->statement) {
            m_bySql.erase(oldest->sql);
            oldest = m_entries.erase(oldest);
        }
    }
    return Lease(this, entry, std::move(statement));
}

void QRVKDBStatementCache::mfGiveBack(Entries::iterator entry, uint64_t generation,
                                      std::unique_ptr<QRVKDBStatement> statement)
{
    // A statement still stepping would keep its read lock; one holding bindings would point at
    // memory its caller frees. Both are cleared even when it is not kept.
    statement->mfReset();
    if (generation == m_generation) {
        entry->statement = std::move(statement);
    }
}

void QRVKDBStatementCache::mfClear()
{
    ++m_generation;
    m_bySql.clear();
    m_entries.clear();
}
