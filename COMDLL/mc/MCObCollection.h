// The universal collection: an object array or object list with an id and a name of its own, which
// owns its items while its owning flag is set. An item may sit in it more than once; an owning
// collection still deletes each object once.
//
// Stored form (schema 1): the MCIdNamedObject part; the container as an archive object (its class,
// its item count and every item as an archive object); the owning flag, 4 bytes. A loaded collection
// always owns its items, whatever flag was stored.
#pragma once

#include "COMDLL/mc/MCIdNamedObject.h"
#include "platform/mfc/MfcTypes.h"

#include <memory>
#include <vector>

class CObArray;
class CObList;
class MCObIterator;

class MCObCollection : public MCIdNamedObject
{
    DECLARE_SERIAL(MCObCollection)
public:
    static constexpr int kArrayGrowStep = 500;

    // The collection the modules make: over a new object list, id 0, no name, owning.
    MCObCollection();
    // Takes the container, an object array (given a grow step of 500) or an object list. A null one
    // raises CMemoryException, any other kind CInvalidArgException (the container is deleted).
    explicit MCObCollection(std::unique_ptr<CObject> container, uint32_t id = 0, const char* name = nullptr,
                            BOOL owning = true);
    // Empties the collection (deleting the items when owning) and deletes the container.
    ~MCObCollection() override;
    MCObCollection(const MCObCollection&) = delete;
    MCObCollection& operator=(const MCObCollection&) = delete;

    void Serialize(CArchive& ar) override;

    // Appends; a null object raises CMemoryException. Duplicates are not checked.
    virtual void mfAdd(CObject* object);
    // Takes every occurrence of object out and, when del is set and it was there, deletes it once.
    virtual void mfRemove(CObject* object, BOOL del);
    virtual int32_t mfGetEntry() const;
    // Deletes every item once when owning, then empties the container.
    virtual void mfEmpty();
    // The item at index (lists walk from the head); null outside 0 to count-1.
    virtual CObject* operator[](int32_t index) const;

    // Raised by every change of the items, made through the collection's members or through an
    // iterator made on it: a holder that kept the count knows whether anything changed since,
    // whatever addresses the allocator gave to later items. Never lowered, not stored.
    uint64_t mfGetChangeCount() const { return m_nChanges; }

    BOOL mfIsAutoDelete() const { return m_bAutoDelete; }
    void mfSetAutoDelete(BOOL owning) { m_bAutoDelete = owning; }
    CObject* mfGetContain() const { return m_pContain.get(); }
    // A deep copy through an archive copy: same class, id, name (and sort mode), new copies of every
    // item, owning.
    std::unique_ptr<MCObCollection> mfClone() const;
    // Takes out every item of exactly that class (not derived ones), deleting each once when del is set.
    void mfRemove(const CRuntimeClass* cls, BOOL del);
    // Empties this collection (deleting its items when owning), then mfMoveAdd.
    void mfMove(MCObCollection* other);
    // Adds every item of other through this collection's mfAdd, then empties other without deleting
    // anything; other keeps its owning flag. Null or this collection itself does nothing.
    void mfMoveAdd(MCObCollection* other);
    // Clears target's owning flag and appends the id objects whose id lies in [low, high].
    void mfGetAddRange(MCObCollection* target, double low, double high) const;
    // Takes out, without deleting, every id object whose id lies in [low, high].
    void mfRemoveRange(double low, double high);
    // Clears target's owning flag and appends the id objects of that class or derived from it.
    void mfGetAddClass(MCObCollection* target, const CRuntimeClass* cls) const;

protected:
    // The items in container order.
    std::vector<CObject*> mfItems() const;
    // Empties the container without deleting anything.
    void mfDetachAll();
    void mfCountChange() { ++m_nChanges; }

    CObArray* m_pArray = nullptr;
    CObList* m_pList = nullptr;

private:
    void mfTakeContainer(std::unique_ptr<CObject> container);
    // Takes out the entries for which drop is true, in place and without allocating.
    template <class Drop> void mfRemoveWhere(Drop drop);

    friend class MCObIterator;

    std::unique_ptr<CObject> m_pContain;
    BOOL m_bAutoDelete = true;
    uint64_t m_nChanges = 0;
};
