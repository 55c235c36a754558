/*
 * Gathers records or link ends from collections into hash tables, which are then probed by folder
 * and key, and for records by table name too. Both tables hash the floating-point key through
 * hashOfKey, so that hashing agrees with the keys' equality. The record table holds plain pointers
 * and needs its records alive; the link table copies its values and does not.
 */
#include "store/QRVKDIKeyedRecords.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDI_T_Link.h"

#include <functional>

namespace {

// 0.0 and -0.0 are equal keys and must meet in one place.
size_t hashOfKey(double key)
{
    return std::hash<double>()(key == 0 ? 0.0 : key);
}

} // namespace

size_t QRVKDIKeyedRecords::KeyHash::operator()(const Key& k) const
{
    return hashOfKey(k.key) ^ (static_cast<size_t>(k.space) << 1) ^ (std::hash<std::string>()(k.table) << 3);
}

QRVKDIKeyedRecords::Key QRVKDIKeyedRecords::MfKeyOf(const QRVKDIContentsBaseOnDBSimplePrime& record)
{
    CString table;
    record.mfGetTableName(table);
    return Key{record.mfGetDirSpace(), table.str(), record.mfGetPrimaryKey()};
}

void QRVKDIKeyedRecords::mfAddAll(MCObCollection* records)
{
    // records is tested before the iterator is asked anything, so a null collection adds nothing.
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        CObject* const item = it.mfGetObject();
        if (item && item->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
            auto* const record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item);
            // try_emplace leaves an existing entry alone, so the first record of a key wins,
            // across several mfAddAll calls too.
            m_byKey.try_emplace(MfKeyOf(*record), record);
        }
    }
}

QRVKDIContentsBaseOnDBSimplePrime*
QRVKDIKeyedRecords::mfFind(const QRVKDIContentsBaseOnDBSimplePrime& record) const
{
    // Saves building a key, with its table name, when nothing is held.
    if (m_byKey.empty()) {
        return nullptr;
    }
    const auto found = m_byKey.find(MfKeyOf(record));
    return found == m_byKey.end() ? nullptr : found->second;
}

size_t QRVKDILinkEnds::EndHash::operator()(const End& e) const
{
    return hashOfKey(e.key) ^ (static_cast<size_t>(e.space) << 1);
}

void QRVKDILinkEnds::mfAddAll(MCObCollection* records, BYTE rightKind)
{
    for (MCObIterator it(records); records && !it.mfIsOver(); it.mfNext()) {
        if (const auto* link = dynamic_cast<const QRVKDI_T_Link*>(it.mfGetObject());
            link && link->m_numRKind == rightKind) {
            // Two links to the same right end leave one entry.
            m_ends.insert(End{link->mfGetDirSpace(), link->m_dblRId});
        }
    }
}

bool QRVKDILinkEnds::mfHasRight(WORD space, double key) const
{
    return !m_ends.empty() && m_ends.count(End{space, key}) > 0;
}

MCObCollection* MfBucketOf(MCObCollection* buckets, int n)
{
    MCObIterator it(buckets);
    // n counts from 0, so n = 2 steps twice; a list that ends sooner gives null.
    for (int i = 0; i < n && !it.mfIsOver(); ++i) {
        it.mfNext();
    }
    return it.mfIsOver() ? nullptr : dynamic_cast<MCObCollection*>(it.mfGetObject());
}
