/*
 * Finds a record's copy in a transaction's change buckets by hash and keeps that lookup in step
 * while entries are added and replaced. MfOf comes before each use: it picks the thread's index
 * for the connection and lets mfFollow compare change counts, which leads to mfRebuild when a
 * caller touched the buckets. mfAdd and mfReplace change the buckets and slots and then store the
 * new counts, so that their own work is not taken for a caller's. When a bucket holds a key twice,
 * or table numbers or memory run out, mfGiveUp turns the lookup off, while adding and replacing go
 * on working.
 */
#include "store/QRVKDIChangeIndex.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

namespace {

// One index per connection that has recorded changes on this thread: connections and their
// buckets belong to one thread, so no lock is needed.
struct IndexOfConnection
{
    // Compared as an address only and not dereferenced here.
    const QRVKDBConnection* connection;
    std::unique_ptr<QRVKDIChangeIndex> index;
    // Weak, so that the index does not keep a finished transaction's buckets alive; its expiry is
    // what lets MfOf drop the entry.
    std::weak_ptr<MCObCollection> container;
};

thread_local std::vector<IndexOfConnection> t_indexes;

} // namespace

size_t QRVKDIChangeIndex::KeyHash::operator()(const Key& k) const
{
    // 0.0 and -0.0 are equal keys and must meet in one place.
    const double key = k.key == 0 ? 0.0 : k.key;
    // The 16-bit folder id lands in bits 1 to 16 and the table number from bit 20 up, so the two
    // do not overlap: folder 3 and table 2 give 6 and 2097152. A collision costs time only, as Key
    // compares its three members.
    return std::hash<double>()(key) ^ (static_cast<size_t>(k.space) << 1) ^
           (static_cast<size_t>(k.table) << 20);
}

QRVKDIChangeIndex& QRVKDIChangeIndex::MfOf(const QRVKDBConnection* connection,
                                           const std::shared_ptr<MCObCollection>& container,
                                           const Buckets& buckets)
{
    std::erase_if(t_indexes, [](const IndexOfConnection& held) { return held.container.expired(); });
    auto mine = std::find_if(t_indexes.begin(), t_indexes.end(),
                             [&](const IndexOfConnection& held) { return held.connection == connection; });
    if (mine == t_indexes.end()) {
        t_indexes.push_back({connection, nullptr, {}});
        mine = t_indexes.end() - 1;
    }
    // A connection's buckets are made again for each transaction; the index of the last ones goes.
    if (!mine->index || mine->container.lock() != container) {
        mine->index = std::make_unique<QRVKDIChangeIndex>();
        mine->container = container;
    }
    mine->index->mfFollow(container, buckets);
    // The index sits behind a unique_ptr, so this reference survives growth of t_indexes, but not
    // a later MfOf that replaces or drops the index.
    return *mine->index;
}

QRVKDIChangeIndex::BucketState QRVKDIChangeIndex::MfStateOf(const MCObCollection* bucket)
{
    return BucketState{bucket, bucket->mfGetChangeCount()};
}

CObList* QRVKDIChangeIndex::MfListOf(MCObCollection* bucket)
{
    // A class of its own may do more in its members than keep the list.
    if (bucket->GetRuntimeClass() != RUNTIME_CLASS(MCObCollection)) {
        return nullptr;
    }
    return dynamic_cast<CObList*>(bucket->mfGetContain());
}

void QRVKDIChangeIndex::mfFollow(const std::shared_ptr<MCObCollection>& container, const Buckets& buckets)
{
    // A newly made index comes through here, its m_container still being empty.
    if (m_container.lock() != container) {
        m_container = container;
        m_containerChanges = container->mfGetChangeCount();
        m_bUsable = true;
        m_buckets = buckets;
        mfRebuild();
        return;
    }
    // Once given up, an index stays so for the life of its container; MfOf makes a new one for the
    // next.
    if (!m_bUsable) {
        return;
    }
    bool same = buckets == m_buckets && container->mfGetChangeCount() == m_containerChanges;
    // Taken over at once, since mfRebuild refreshes only the states of the buckets, not the
    // container's count.
    m_containerChanges = container->mfGetChangeCount();
    for (int n = 0; same && n < kBuckets; ++n) {
        same = MfStateOf(buckets[n]) == m_states[n];
    }
    if (!same) {
        m_buckets = buckets;
        mfRebuild();
    }
}

void QRVKDIChangeIndex::mfRebuild()
{
    try {
        for (int n = 0; n < kBuckets && m_bUsable; ++n) {
            // m_tables is not cleared with the slots, so names already met keep their numbers
            // across a rebuild.
            m_slots[n].clear();
            MCObCollection* const bucket = m_buckets[n];
            // Positions are kept only where mfReplace may use them.
            const bool positions = MfListOf(bucket) != nullptr;
            // A derived collection class is still read through its list, but its slots get no
            // position, and mfReplace then removes through mfRemove.
            auto* const list = dynamic_cast<CObList*>(bucket->mfGetContain());
            const auto take = [&](CObject* item, POSITION position) {
                if (!item || !item->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
                    return;
                }
                auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item);
                Key key{};
                if (!mfKeyOf(*record, key, true)) {
                    return;
                }
                // A walk finds the first of two, but taking the first out would leave the index
                // nothing to find the second by.
                if (!m_slots[n].try_emplace(key, Slot{record, position}).second) {
                    mfGiveUp();
                }
            };
            if (list) {
                for (POSITION p = list->GetHeadPosition(); p && m_bUsable;) {
                    // GetNext moves p on, so the item's own position is saved first.
                    const POSITION at = p;
                    take(list->GetNext(p), positions ? at : nullptr);
                }
            } else {
                for (MCObIterator it(bucket); !it.mfIsOver() && m_bUsable; it.mfNext()) {
                    take(it.mfGetObject(), nullptr);
                }
            }
            m_states[n] = MfStateOf(bucket);
        }
    } catch (const std::bad_alloc&) {
        mfGiveUp();
    }
}

bool QRVKDIChangeIndex::mfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record, Key& out, bool addTable)
{
    if (mfKeyOf(record, out)) {
        return true;
    }
    const double key = record.mfGetPrimaryKey();
    if (std::isnan(key) || !addTable) {
        return false;
    }
    // Table numbers run from 0 to 65535: the 65536th name still fits, the next one ends the index.
    if (m_tables.size() > std::numeric_limits<uint16_t>::max()) {
        mfGiveUp();
        return false;
    }
    CString table;
    m_tables.push_back(record.mfGetTableName(table));
    out = Key{record.mfGetDirSpace(), static_cast<uint16_t>(m_tables.size() - 1), key};
    return true;
}

bool QRVKDIChangeIndex::mfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record, Key& out) const
{
    const double key = record.mfGetPrimaryKey();
    if (std::isnan(key)) {
        return false;
    }
    CString table;
    record.mfGetTableName(table);
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i] == table) {
            out = Key{record.mfGetDirSpace(), static_cast<uint16_t>(i), key};
            return true;
        }
    }
    return false;
}

// Clearing the slots also drops their pointers, which would go stale, since nothing updates them
// from here on.
void QRVKDIChangeIndex::mfGiveUp()
{
    m_bUsable = false;
    for (auto& byKey : m_slots) {
        byKey.clear();
    }
}

bool QRVKDIChangeIndex::mfCanFind(const QRVKDIContentsBaseOnDBSimplePrime& record) const
{
    // A key that is not a number equals nothing, itself included, so a hash lookup could not find
    // it.
    return m_bUsable && !std::isnan(record.mfGetPrimaryKey());
}

QRVKDIContentsBaseOnDBSimplePrime*
QRVKDIChangeIndex::mfFind(int n, const QRVKDIContentsBaseOnDBSimplePrime& record) const
{
    Key key{};
    // A table the buckets have never held has no copy in them.
    if (!mfKeyOf(record, key)) {
        return nullptr;
    }
    const auto found = m_slots[n].find(key);
    return found == m_slots[n].end() ? nullptr : found->second.entry;
}

void QRVKDIChangeIndex::mfIndexAdded(int n, CObject* entry)
{
    if (!m_bUsable) {
        return;
    }
    MCObCollection* const bucket = m_buckets[n];
    if (entry->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
        auto* keyed = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(entry);
        try {
            Key key{};
            if (mfKeyOf(*keyed, key, true)) {
                // The entry was appended last, so the list's tail is its position.
                CObList* const list = MfListOf(bucket);
                if (!m_slots[n]
                         .try_emplace(key, Slot{keyed, list ? list->GetTailPosition() : nullptr})
                         .second) {
                    mfGiveUp();
                    return;
                }
            }
        } catch (const std::bad_alloc&) {
            mfGiveUp();
            return;
        }
    }
    // Reached for entries without a key too: the append changed the bucket, and a count from
    // before it would force a rebuild at the next MfOf.
    m_states[n] = MfStateOf(bucket);
}

void QRVKDIChangeIndex::mfAdd(int n, std::unique_ptr<QRVKDIContentsBaseOnDB> entry)
{
    // The unique_ptr keeps ownership until mfAdd has returned, so an exception there still frees
    // the entry.
    m_buckets[n]->mfAdd(entry.get());
    mfIndexAdded(n, entry.release());
}

void QRVKDIChangeIndex::mfReplace(int from, QRVKDIContentsBaseOnDBSimplePrime* entry, int to,
                                  std::unique_ptr<QRVKDIContentsBaseOnDB> copy)
{
    m_buckets[to]->mfAdd(copy.get());
    CObject* const added = copy.release();

    MCObCollection* const bucket = m_buckets[from];
    Key key{};
    const auto found = m_bUsable && mfKeyOf(*entry, key) ? m_slots[from].find(key) : m_slots[from].end();
    CObList* const list = MfListOf(bucket);
    if (found != m_slots[from].end() && found->second.entry == entry && found->second.position && list) {
        // The entry sits there once (a second time would have been a second entry of its key), so
        // this takes out what the collection's own walk would.
        const POSITION position = found->second.position;
        // The position was copied out first, because erasing ends the slot that found points to.
        m_slots[from].erase(found);
        list->RemoveAt(position);
        // RemoveAt only unlinks the pointer; the object has to be deleted here.
        delete entry;
    } else {
        if (found != m_slots[from].end() && found->second.entry == entry) {
            // mfRemove deletes the entry, so its slot must not outlive it.
            m_slots[from].erase(found);
        }
        bucket->mfRemove(entry, true);
    }
    if (m_bUsable) {
        m_states[from] = MfStateOf(bucket);
    }
    // Comes last so that, with from and to the same bucket, the old slot is gone before a copy
    // with the same key goes in; otherwise the key would count as a duplicate and end the index.
    mfIndexAdded(to, added);
}
