// The one way to walk a collection: made on an MCObCollection, an MCObSortedCollection, a bare
// object array or list, or on nothing (over at once; every move, edit and search does nothing).
// Inserts through an iterator on a sorted collection keep it sorted; on a plain collection they go
// straight into its container. Copying an iterator copies its container and position.
#pragma once

#include "COMDLL/mc/MCResCObjectPtr.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <memory>

class CObject;
class CRuntimeClass;
class MCObCollection;
class MCObjectIterator;
class MCResMCObIterator;

class MCObIterator
{
public:
    // The callback of mfEnumObject: 0 stops the walk.
    using EnumFunc = int (*)(CObject* object, void* userData);

    // Anything an iterator cannot be made on (see MfIsIteration) raises CInvalidArgException.
    explicit MCObIterator(CObject* object = nullptr);
    MCObIterator(const MCObIterator& other);
    MCObIterator& operator=(const MCObIterator& other);
    MCObIterator(MCObIterator&& other) noexcept;
    MCObIterator& operator=(MCObIterator&& other) noexcept;
    virtual ~MCObIterator();

    void mfTop();
    void mfLast();
    void mfNext();
    void mfPrev();
    int32_t mfGetEntry() const;
    bool mfIsOver() const;
    CObject* mfGetObject() const;
    void mfRemove(BOOL del);
    void mfAddAfter(CObject* object);
    void mfAddBefore(CObject* object);
    void mfAddTail(CObject* object);
    void mfSet(CObject* object, BOOL del);
    void mfSetOver();

    // Swaps the items under the two positions (also between two containers); nothing when other is
    // this iterator or either is over.
    virtual void mfExchangeObject(MCObIterator& other);
    // Calls func on every item from the top, depth first into nested containers when recurse is set
    // (a container before its contents); stops at the first 0 and returns it, else the last result
    // (1 when there was no item).
    virtual int mfEnumObject(EnumFunc func, void* userData, BOOL recurse);
    // The first id object of class cls (or derived) with that id.
    virtual MCResCObjectPtr mfSearch(double id, const CRuntimeClass* cls, BOOL recurse);
    // The first id object whose name equals name case-insensitively; a null name finds nothing.
    virtual MCResCObjectPtr mfSearch(const char* name, BOOL recurse);
    // The first id object with that id.
    virtual MCResCObjectPtr mfSearch(double id, BOOL recurse);
    // An iterator on the position of that very object; found in a nested container, an iterator over
    // that container. A null object is not found.
    virtual MCResMCObIterator mfGetObjectPos(const CObject* object, BOOL recurse);
    virtual MCResMCObIterator mfSearchPos(double id, const CRuntimeClass* cls, BOOL recurse);
    virtual MCResMCObIterator mfSearchPos(const char* name, BOOL recurse);
    virtual MCResMCObIterator mfSearchPos(double id, BOOL recurse);

    // True for what an iterator can be made on: an object list or array, an MCObSortedCollection or
    // an MCObCollection.
    static bool MfIsIteration(const CObject* object);

private:
    template <class Match> MCResCObjectPtr mfFind(const Match& match, BOOL recurse);
    int mfEnum(EnumFunc func, void* userData, BOOL recurse, int& last);
    void countChange();

    std::unique_ptr<MCObjectIterator> m_pIterator;
    // The collection the iterator was made on, whose change count its edits raise; none on a bare
    // container.
    MCObCollection* m_pCollection = nullptr;
};

// The position result holds an iterator, so it can only follow the class; included here so that
// every caller has it.
#include "COMDLL/mc/MCResMCObIterator.h"
