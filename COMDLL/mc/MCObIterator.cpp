/*
 * Gives one way to walk, edit and search arrays, lists and collections. makeIterator picks the
 * iterator that fits the object, and movement and edits are passed on to it; without one, the walk
 * is over and edits do nothing. Searches and enumeration walk a copy from the top, so the iterator
 * they are called on keeps its position. With recurse they go depth-first into items that can
 * themselves be iterated.
 */
#include "COMDLL/mc/MCObIterator.h"

#include "COMDLL/mc/MCObArrayIterator.h"
#include "COMDLL/mc/MCObListIterator.h"
#include "COMDLL/mc/MCObSortedColIterator.h"
#include "COMDLL/mc/MCObSortedCollection.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

namespace {

std::unique_ptr<MCObjectIterator> makeIterator(CObject* object)
{
    if (!object) {
        return nullptr;
    }
    if (object->IsKindOf(RUNTIME_CLASS(CObList))) {
        return std::make_unique<MCObListIterator>(static_cast<CObList*>(object));
    }
    if (object->IsKindOf(RUNTIME_CLASS(CObArray))) {
        return std::make_unique<MCObArrayIterator>(static_cast<CObArray*>(object));
    }
    // Tested before MCObCollection, so an object that passes both tests gets the sorted iterator
    // rather than a walk over its bare container.
    if (object->IsKindOf(RUNTIME_CLASS(MCObSortedCollection))) {
        return std::make_unique<MCObSortedColIterator>(static_cast<MCObSortedCollection*>(object));
    }
    if (object->IsKindOf(RUNTIME_CLASS(MCObCollection))) {
        // The container is an array or a list, so this recursion goes one level deep.
        return makeIterator(static_cast<MCObCollection*>(object)->mfGetContain());
    }
    throw CInvalidArgException(CString::Formatted("an object of class %s cannot be iterated",
                                                  object->GetRuntimeClass()->m_lpszClassName));
}

} // namespace

// m_pCollection is set only for a collection. Edits through an iterator made on a bare array or
// list are not counted, even when a collection holds that container.
MCObIterator::MCObIterator(CObject* object)
    : m_pIterator(makeIterator(object)),
      m_pCollection(object && object->IsKindOf(RUNTIME_CLASS(MCObCollection))
                        ? static_cast<MCObCollection*>(object)
                        : nullptr)
{
}

MCObIterator::MCObIterator(const MCObIterator& other)
    : m_pIterator(other.m_pIterator ? other.m_pIterator->mfClone() : nullptr),
      m_pCollection(other.m_pCollection)
{
}

MCObIterator& MCObIterator::operator=(const MCObIterator& other)
{
    if (this != &other) {
        // The clone is made before the old iterator is given up, so a failed clone leaves this one
        // as it was.
        m_pIterator = other.m_pIterator ? other.m_pIterator->mfClone() : nullptr;
        m_pCollection = other.m_pCollection;
    }
    return *this;
}

MCObIterator::MCObIterator(MCObIterator&& other) noexcept = default;
MCObIterator& MCObIterator::operator=(MCObIterator&& other) noexcept = default;
MCObIterator::~MCObIterator() = default;

// Callers count before passing the edit on, so a change that fails midway is counted too. The
// count may also rise when nothing changes, as when the iterator is over.
void MCObIterator::countChange()
{
    if (m_pCollection) {
        m_pCollection->mfCountChange();
    }
}

// Accepts only kinds that makeIterator takes, so the recursive walks can build an iterator on any
// item that passes.
bool MCObIterator::MfIsIteration(const CObject* object)
{
    return object && (object->IsKindOf(RUNTIME_CLASS(CObList)) || object->IsKindOf(RUNTIME_CLASS(CObArray)) ||
                      object->IsKindOf(RUNTIME_CLASS(MCObCollection)));
}

void MCObIterator::mfTop()
{
    if (m_pIterator) {
        m_pIterator->mfTop();
    }
}

void MCObIterator::mfLast()
{
    if (m_pIterator) {
        m_pIterator->mfLast();
    }
}

void MCObIterator::mfNext()
{
    if (m_pIterator) {
        m_pIterator->mfNext();
    }
}

void MCObIterator::mfPrev()
{
    if (m_pIterator) {
        m_pIterator->mfPrev();
    }
}

int32_t MCObIterator::mfGetEntry() const
{
    return m_pIterator ? m_pIterator->mfGetEntry() : 0;
}

bool MCObIterator::mfIsOver() const
{
    return !m_pIterator || m_pIterator->mfIsOver();
}

CObject* MCObIterator::mfGetObject() const
{
    return m_pIterator ? m_pIterator->mfGetObject() : nullptr;
}

void MCObIterator::mfRemove(BOOL del)
{
    if (m_pIterator) {
        countChange();
        m_pIterator->mfRemove(del);
    }
}

void MCObIterator::mfAddAfter(CObject* object)
{
    if (m_pIterator) {
        countChange();
        m_pIterator->mfAddAfter(object);
    }
}

void MCObIterator::mfAddBefore(CObject* object)
{
    if (m_pIterator) {
        countChange();
        m_pIterator->mfAddBefore(object);
    }
}

void MCObIterator::mfAddTail(CObject* object)
{
    if (m_pIterator) {
        countChange();
        m_pIterator->mfAddTail(object);
    }
}

void MCObIterator::mfSet(CObject* object, BOOL del)
{
    if (m_pIterator) {
        countChange();
        m_pIterator->mfSet(object, del);
    }
}

void MCObIterator::mfSetOver()
{
    if (m_pIterator) {
        m_pIterator->mfSetOver();
    }
}

void MCObIterator::mfExchangeObject(MCObIterator& other)
{
    if (&other == this || mfIsOver() || other.mfIsOver()) {
        return;
    }
    // Both pointers are read before the first mfSet. With A here and B there, the first call
    // leaves B in both places and A only in mine; the second puts A there. del is false because
    // both objects live on.
    CObject* mine = mfGetObject();
    CObject* theirs = other.mfGetObject();
    mfSet(theirs, false);
    other.mfSet(mine, false);
}

// All levels share last, so the result is that of the latest func call at any depth, and an empty
// nested collection leaves it unchanged.
int MCObIterator::mfEnum(EnumFunc func, void* userData, BOOL recurse, int& last)
{
    MCObIterator walk(*this);
    for (walk.mfTop(); !walk.mfIsOver(); walk.mfNext()) {
        CObject* item = walk.mfGetObject();
        last = func(item, userData);
        if (last == 0) {
            return 0;
        }
        // With recurse set, the item is used again after func returns, so func must not delete it.
        // A 0 from inside ends the outer walks as well.
        if (recurse && MfIsIteration(item) && MCObIterator(item).mfEnum(func, userData, recurse, last) == 0) {
            return 0;
        }
    }
    return last;
}

int MCObIterator::mfEnumObject(EnumFunc func, void* userData, BOOL recurse)
{
    // Starting at 1 keeps an empty walk or a null func distinct from a walk that func stopped with
    // 0.
    int last = 1;
    return func ? mfEnum(func, userData, recurse, last) : last;
}

// An item is tested before its contents: for A, a list L of B and C, then D, the order is A, L, B,
// C, D. Status 0 marks a hit; a default-made result stands for no match.
template <class Match> MCResCObjectPtr MCObIterator::mfFind(const Match& match, BOOL recurse)
{
    MCObIterator walk(*this);
    for (walk.mfTop(); !walk.mfIsOver(); walk.mfNext()) {
        CObject* item = walk.mfGetObject();
        if (match(item)) {
            return MCResCObjectPtr(item);
        }
        if (recurse && MfIsIteration(item)) {
            MCResCObjectPtr inner = MCObIterator(item).mfFind(match, recurse);
            if (inner.mfGetSts() == 0) {
                return inner;
            }
        }
    }
    return MCResCObjectPtr();
}

MCResCObjectPtr MCObIterator::mfSearch(double id, const CRuntimeClass* cls, BOOL recurse)
{
    return mfFind(
        [id, cls](const CObject* item) {
            const MCIdObjectBase* idObject = MCIdObjectBase::MfAsIdObject(item);
            // Objects of a class derived from cls match too.
            return idObject && item->IsKindOf(cls) && idObject->mfIsIdEqual(id);
        },
        recurse);
}

MCResCObjectPtr MCObIterator::mfSearch(const char* name, BOOL recurse)
{
    // A null name finds nothing, not even objects with an empty name.
    if (!name) {
        return MCResCObjectPtr();
    }
    return mfFind(
        [name](const CObject* item) {
            const MCIdObjectBase* idObject = MCIdObjectBase::MfAsIdObject(item);
            return idObject && idObject->mfIsNameEqual(name);
        },
        recurse);
}

MCResCObjectPtr MCObIterator::mfSearch(double id, BOOL recurse)
{
    return mfFind(
        [id](const CObject* item) {
            const MCIdObjectBase* idObject = MCIdObjectBase::MfAsIdObject(item);
            return idObject && idObject->mfIsIdEqual(id);
        },
        recurse);
}

MCResMCObIterator MCObIterator::mfGetObjectPos(const CObject* object, BOOL recurse)
{
    if (!object) {
        return MCResMCObIterator();
    }
    MCObIterator walk(*this);
    for (walk.mfTop(); !walk.mfIsOver(); walk.mfNext()) {
        CObject* item = walk.mfGetObject();
        if (item == object) {
            return MCResMCObIterator(walk);
        }
        if (recurse && MfIsIteration(item)) {
            MCResMCObIterator inner = MCObIterator(item).mfGetObjectPos(object, recurse);
            if (inner.mfGetSts() == 0) {
                // This position is on the nested container, so moving it stays within that
                // container and does not return to the outer one.
                return inner;
            }
        }
    }
    return MCResMCObIterator();
}

namespace {

// Turns a found object into a position by a second walk. It needs the same recurse as the search
// to reach the object again, and an object held more than once gives its first place.
MCResMCObIterator positionOf(MCObIterator& iterator, const MCResCObjectPtr& found, BOOL recurse)
{
    return found.mfGetSts() == 0 ? iterator.mfGetObjectPos(found.mfGetPtr(), recurse) : MCResMCObIterator();
}

} // namespace

MCResMCObIterator MCObIterator::mfSearchPos(double id, const CRuntimeClass* cls, BOOL recurse)
{
    return positionOf(*this, mfSearch(id, cls, recurse), recurse);
}

MCResMCObIterator MCObIterator::mfSearchPos(const char* name, BOOL recurse)
{
    return positionOf(*this, mfSearch(name, recurse), recurse);
}

MCResMCObIterator MCObIterator::mfSearchPos(double id, BOOL recurse)
{
    return positionOf(*this, mfSearch(id, recurse), recurse);
}
