// The keyed records of a change bucket by folder, table and key, gathered once, so an upkeep that
// asks for each shown record whether its copy is in the bucket does not walk the bucket each time.
// It answers as mfGetSamePrimarykeyObject does: the first record with the same folder, table name
// and an equal key. It holds pointers into the bucket: it is for the one upkeep it was made for.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class MCObCollection;
class QRVKDIContentsBaseOnDBSimplePrime;

class QRVKDIKeyedRecords
{
public:
    QRVKDIKeyedRecords() = default;
    explicit QRVKDIKeyedRecords(MCObCollection* records) { mfAddAll(records); }

    // Adds the keyed records of records after those already held (none for a null collection).
    void mfAddAll(MCObCollection* records);
    // The first held record that is the same record as record, or none.
    QRVKDIContentsBaseOnDBSimplePrime* mfFind(const QRVKDIContentsBaseOnDBSimplePrime& record) const;
    bool mfIsEmpty() const { return m_byKey.empty(); }

private:
    struct Key
    {
        WORD space;
        std::string table;
        double key;
        bool operator==(const Key& other) const
        {
            return space == other.space && key == other.key && table == other.table;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const;
    };
    static Key MfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record);

    std::unordered_map<Key, QRVKDIContentsBaseOnDBSimplePrime*, KeyHash> m_byKey;
};

// The ends of the links in a change bucket whose right side is a record of one kind, so "is a link
// of this record among them" is one look-up.
class QRVKDILinkEnds
{
public:
    void mfAddAll(MCObCollection* records, BYTE rightKind);
    bool mfHasRight(WORD space, double key) const;
    bool mfIsEmpty() const { return m_ends.empty(); }

private:
    struct End
    {
        WORD space;
        double key;
        bool operator==(const End&) const = default;
    };
    struct EndHash
    {
        size_t operator()(const End& e) const;
    };
    std::unordered_set<End, EndHash> m_ends;
};

// Bucket n of a commit's buckets when it is a collection, else none; walked, as the buckets may be
// kept in a list.
MCObCollection* MfBucketOf(MCObCollection* buckets, int n);
