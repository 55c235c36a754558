// Where the copies of keyed records sit in a transaction's change buckets, by folder, table and key,
// so that recording a change finds the record's copy without walking the buckets: a first scan
// records one insert per new document, and a walk per insert made it quadratic.
//
// It is only a faster road to what a walk with mfGetSamePrimarykeyObject finds: the first entry of a
// bucket with the same folder id, the same table name (byte for byte) and an equal key. The buckets
// are shared with callers, who may change them between two changes (a worker's owner moves them
// out, a list's upkeep takes entries away), so the change counts of the container and of each bucket
// are compared before every use with what the index last left, and the index is built again from
// the buckets when they differ. Counts, not addresses: a caller may delete an entry and add a new one
// that the allocator puts at the same place. Where it could not answer as the walk does (a key that is not a
// number, a key twice in one bucket), it says so and the recorder walks, as it always did.
#pragma once

#include "platform/mfc/CObList.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CObject;
class MCObCollection;
class QRVKDBConnection;
class QRVKDIContentsBaseOnDB;
class QRVKDIContentsBaseOnDBSimplePrime;

class QRVKDIChangeIndex
{
public:
    static constexpr int kBuckets = 3;
    using Buckets = std::array<MCObCollection*, kBuckets>;

    // The calling thread's index of the connection's current buckets (container holds buckets),
    // checked against them and built again where a caller changed them. Indexes of buckets that no
    // one holds any more go.
    static QRVKDIChangeIndex& MfOf(const QRVKDBConnection* connection,
                                   const std::shared_ptr<MCObCollection>& container, const Buckets& buckets);

    // Whether mfFind answers for record as the walk would.
    bool mfCanFind(const QRVKDIContentsBaseOnDBSimplePrime& record) const;
    // The first entry of bucket n that is the same record as record, or none; only where mfCanFind.
    QRVKDIContentsBaseOnDBSimplePrime* mfFind(int n, const QRVKDIContentsBaseOnDBSimplePrime& record) const;
    // Appends entry to bucket n, which owns it from then on.
    void mfAdd(int n, std::unique_ptr<QRVKDIContentsBaseOnDB> entry);
    // Appends copy to bucket to, then takes entry, a member of bucket from, out of it and deletes it
    // (as MCObCollection::mfRemove does): a failure to add leaves entry where it was.
    void mfReplace(int from, QRVKDIContentsBaseOnDBSimplePrime* entry, int to,
                   std::unique_ptr<QRVKDIContentsBaseOnDB> copy);

    QRVKDIChangeIndex() = default;
    QRVKDIChangeIndex(const QRVKDIChangeIndex&) = delete;
    QRVKDIChangeIndex& operator=(const QRVKDIChangeIndex&) = delete;

private:
    struct Key
    {
        WORD space;
        uint16_t table;
        double key;
        bool operator==(const Key& other) const
        {
            return space == other.space && table == other.table && key == other.key;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const;
    };
    struct Slot
    {
        QRVKDIContentsBaseOnDBSimplePrime* entry;
        // Where entry sits in a bucket over an object list; none over an array.
        POSITION position;
    };
    // Where the index last matched a bucket. Its own removals by position go past the bucket's
    // members, so they raise no count; the index reads the count again after each of its changes.
    struct BucketState
    {
        const MCObCollection* bucket = nullptr;
        uint64_t changes = 0;
        bool operator==(const BucketState&) const = default;
    };

    static BucketState MfStateOf(const MCObCollection* bucket);
    // The list a bucket of the plain collection class keeps its items in; none otherwise, and then
    // the collection's own members are used.
    static CObList* MfListOf(MCObCollection* bucket);

    // Brings the index in step with these buckets of the container.
    void mfFollow(const std::shared_ptr<MCObCollection>& container, const Buckets& buckets);
    // Reads every bucket afresh.
    void mfRebuild();
    // The key of record; false when the index cannot hold it (a key that is not a number, or no
    // room for another table name).
    bool mfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record, Key& out, bool addTable);
    bool mfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record, Key& out) const;
    // Indexes entry, just appended to bucket n.
    void mfIndexAdded(int n, CObject* entry);
    void mfGiveUp();

    std::weak_ptr<MCObCollection> m_container;
    // The container's change count when the index last matched it: a bucket put in another's place.
    uint64_t m_containerChanges = 0;
    Buckets m_buckets{};
    std::array<BucketState, kBuckets> m_states{};
    std::array<std::unordered_map<Key, Slot, KeyHash>, kBuckets> m_slots;
    // The table names met so far; a key holds a name's place here.
    std::vector<CString> m_tables;
    // False once the index cannot answer as the walk would, until the buckets are built again.
    bool m_bUsable = false;
};
