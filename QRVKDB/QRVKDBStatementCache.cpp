/*
 * Reuses prepared statements by their SQL text. A new text first goes on trial in a small ring of
 * slots; a second use while it is there moves it to a list kept in order of use, which a hash map
 * indexes. A Lease owns the statement while it is out and hands it back on destruction. A
 * generation number, raised by each clear, tells leases that outlived their cache content to drop
 * their statement instead.
 */
#include "QRVKDB/QRVKDBStatementCache.h"

#include <functional>
#include <utility>

QRVKDBStatementCache::Lease::Lease(QRVKDBStatementCache* cache, Entries::iterator entry, size_t trial,
                                   uint64_t ticket, std::unique_ptr<QRVKDBStatement> statement)
    : m_cache(cache), m_entry(entry), m_trial(trial), m_ticket(ticket), m_generation(cache->m_generation),
      m_statement(std::move(statement))
{
}

// A lease without a cache: its destructor skips the hand-back, and the statement is simply
// finalized.
QRVKDBStatementCache::Lease::Lease(std::unique_ptr<QRVKDBStatement> statement)
    : m_cache(nullptr), m_entry(), m_trial(kNoTrial), m_ticket(0), m_generation(0),
      m_statement(std::move(statement))
{
}

// Taking the cache pointer out of the source leaves one lease to give the statement back.
QRVKDBStatementCache::Lease::Lease(Lease&& other) noexcept
    : m_cache(std::exchange(other.m_cache, nullptr)), m_entry(other.m_entry), m_trial(other.m_trial),
      m_ticket(other.m_ticket), m_generation(other.m_generation), m_statement(std::move(other.m_statement))
{
}

QRVKDBStatementCache::Lease::~Lease()
{
    if (m_cache && m_statement) {
        m_cache->mfGiveBack(*this, std::move(m_statement));
    }
}

QRVKDBStatementCache::~QRVKDBStatementCache()
{
    mfClear();
}

std::unique_ptr<QRVKDBStatement> QRVKDBStatementCache::mfPrepareNew(sqlite3* db, std::string_view sql)
{
    auto statement = std::make_unique<QRVKDBStatement>(db, sql);
    ++m_prepared;
    return statement;
}

// A text run three times in a row, each lease ended before the next call, is prepared once: the
// first call puts it on trial, the second moves it to the kept list, the third finds it there. The
// lookup ignores db, so calls between two clears must pass the same one.
QRVKDBStatementCache::Lease QRVKDBStatementCache::mfAcquire(sqlite3* db, std::string_view sql)
{
    if (sql.size() > kLongestKeptText) {
        return Lease(mfPrepareNew(db, sql));
    }
    const Key key{sql, std::hash<std::string_view>()(sql)};
    if (const auto found = m_bySql.find(key); found != m_bySql.end()) {
        const Entries::iterator entry = found->second;
        if (!entry->statement) {
            // Lent out and not finished with: resetting it would pull the rows from under its user.
            return Lease(mfPrepareNew(db, sql));
        }
        // Splicing moves the entry to the front without invalidating iterators, so the map and
        // other leases stay correct.
        m_entries.splice(m_entries.begin(), m_entries, entry);
        // Moving the statement out leaves null in the entry, which is the mark for "lent".
        return Lease(this, entry, kNoTrial, 0, std::move(entry->statement));
    }
    for (Trial& trial : m_trials) {
        if (trial.ticket != 0 && trial.hash == key.hash && trial.sql == sql) {
            if (trial.lent) {
                return Lease(mfPrepareNew(db, sql));
            }
            // Its second use: the text is kept from now on.
            std::unique_ptr<QRVKDBStatement> statement = std::move(trial.statement);
            trial.ticket = 0;
            return mfKeep(key, std::move(statement));
        }
    }
    // The search starts at the slot after the last one filled and skips lent ones; with every slot
    // lent, the statement goes out uncached.
    size_t slot = m_nextTrial;
    for (size_t tried = 0; m_trials[slot].lent; slot = (slot + 1) % kTrials) {
        if (++tried == kTrials) {
            return Lease(mfPrepareNew(db, sql));
        }
    }
    // Preparing comes before the slot is touched, so SQL that fails to prepare does not push out
    // the text waiting there.
    std::unique_ptr<QRVKDBStatement> statement = mfPrepareNew(db, sql);
    Trial& trial = m_trials[slot];
    // The text that waited longest goes without a second use.
    trial.ticket = 0;
    trial.statement.reset();
    trial.sql.assign(sql);
    trial.hash = key.hash;
    trial.ticket = ++m_tickets;
    trial.lent = true;
    m_nextTrial = (slot + 1) % kTrials;
    return Lease(this, {}, slot, trial.ticket, std::move(statement));
}

QRVKDBStatementCache::Lease QRVKDBStatementCache::mfKeep(const Key& key, std::unique_ptr<QRVKDBStatement> statement)
{
    m_entries.push_front(Entry{std::string(key.sql), key.hash, nullptr});
    const Entries::iterator entry = m_entries.begin();
    try {
        // The key views the entry's own string, since the caller's text may be gone after this
        // call.
        m_bySql.emplace(Key{entry->sql, key.hash}, entry);
    } catch (...) {
        m_entries.pop_front();
        throw;
    }
    // The oldest statements that are not lent out make room.
    for (auto oldest = m_entries.end(); m_entries.size() > kCapacity && oldest != m_entries.begin();) {
        --oldest;
        if (oldest->statement) {
            // The map key views the entry's text, so it must go before the entry does. Lent
            // entries are passed over, and the list can exceed kCapacity while they are out.
            m_bySql.erase(Key{oldest->sql, oldest->hash});
            oldest = m_entries.erase(oldest);
        }
    }
    return Lease(this, entry, kNoTrial, 0, std::move(statement));
}

void QRVKDBStatementCache::mfGiveBack(const Lease& lease, std::unique_ptr<QRVKDBStatement> statement)
{
    // A statement still stepping would keep its read lock; one holding bindings would point at
    // memory its caller frees. Both are cleared even when it is not kept.
    statement->mfReset();
    // After a clear the lease's entry iterator is dangling, so this test must precede any use of
    // it.
    if (lease.m_generation != m_generation) {
        return;
    }
    if (lease.m_trial == kNoTrial) {
        lease.m_entry->statement = std::move(statement);
        return;
    }
    Trial& trial = m_trials[lease.m_trial];
    if (trial.ticket == lease.m_ticket) {
        trial.statement = std::move(statement);
        trial.lent = false;
    }
}

void QRVKDBStatementCache::mfClear()
{
    ++m_generation;
    m_bySql.clear();
    m_entries.clear();
    for (Trial& trial : m_trials) {
        trial.statement.reset();
        trial.ticket = 0;
        trial.lent = false;
    }
}
