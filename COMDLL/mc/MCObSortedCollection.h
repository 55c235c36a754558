// A collection kept in ascending order: by id when the sort mode is non-zero, by name (the locale's
// case-insensitive order) when it is 0. Among equal keys the latest added comes first; objects that
// are no id objects gather at the end in the order they came.
//
// Stored form (schema 1): the MCObCollection part; the sort mode, 4 bytes.
#pragma once

#include "COMDLL/mc/MCObCollection.h"

class MCObSortedCollection : public MCObCollection
{
    DECLARE_SERIAL(MCObSortedCollection)
public:
    explicit MCObSortedCollection(std::unique_ptr<CObject> container, int32_t sortMode, uint32_t id = 0,
                                  const char* name = nullptr, BOOL owning = true);

    void Serialize(CArchive& ar) override;
    // Inserts before the first item that is no id object or is not less than object; a null object
    // raises CMemoryException.
    void mfAdd(CObject* object) override;
    // Adds the items back one by one, so that items with equal keys reverse their order.
    virtual void mfSort();

    int32_t mfGetSortMode() const { return m_nSortMode; }

protected:
    // For loading: over a new object list, by name, owning.
    MCObSortedCollection() = default;

private:
    bool mfIsLess(const CObject* item, const CObject* object) const;

    int32_t m_nSortMode = 0;
};
