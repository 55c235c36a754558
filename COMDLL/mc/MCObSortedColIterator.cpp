/*
 * Lets a sorted collection be edited while it is walked. Inserts are handed to the collection,
 * which picks the place by key, and the inner iterator is then brought back to its item.
 */
#include "COMDLL/mc/MCObSortedColIterator.h"

#include "COMDLL/mc/MCObSortedCollection.h"
#include "platform/mfc/CException.h"

MCObSortedColIterator::MCObSortedColIterator(MCObSortedCollection* collection)
    : m_pCollection(collection), m_inner(collection->mfGetContain())
{
}

void MCObSortedColIterator::mfAddSorted(CObject* object)
{
    const CObject* current = m_inner.mfGetObject();
    // With items 10 and 20 in an array and the position on 20 (index 1), adding 15 puts 15 at
    // index 1, so one step forward returns to 20.
    m_pCollection->mfAdd(object);
    // An array shifts under the index when the insert lands before it.
    if (m_inner.mfGetObject() != current) {
        m_inner.mfNext();
    }
}

void MCObSortedColIterator::mfAddAfter(CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
    if (!m_inner.mfIsOver()) {
        mfAddSorted(object);
    }
}

void MCObSortedColIterator::mfAddBefore(CObject* object)
{
    // The key decides the place, so before and after mean the same here.
    mfAddAfter(object);
}

void MCObSortedColIterator::mfAddTail(CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
    if (m_inner.mfIsOver()) {
        m_pCollection->mfAdd(object);
        m_inner.mfSetOver();
        return;
    }
    mfAddSorted(object);
}

std::unique_ptr<MCObjectIterator> MCObSortedColIterator::mfClone() const
{
    auto copy = std::make_unique<MCObSortedColIterator>(m_pCollection);
    copy->m_inner = m_inner;
    return copy;
}
