/*
 * Walks an object array by index and edits it at the current position. The array is borrowed and
 * its size is read again at each step, so an index left past the end by other changes also counts
 * as over. Adding and replacing refuse null objects, and a removed or replaced object is deleted
 * only when no entry of this array still holds it.
 */
#include "COMDLL/mc/MCObArrayIterator.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"

#include <algorithm>

namespace {

bool holds(const CObArray& array, const CObject* object)
{
    return std::find(array.GetData(), array.GetData() + array.GetSize(), object) !=
           array.GetData() + array.GetSize();
}

void requireObject(const CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
}

} // namespace

MCObArrayIterator::MCObArrayIterator(CObArray* array) : m_pArray(array)
{
    mfTop();
}

void MCObArrayIterator::mfTop()
{
    m_nIndex = m_pArray->GetSize() > 0 ? 0 : -1;
}

void MCObArrayIterator::mfLast()
{
    m_nIndex = m_pArray->GetSize() - 1;
}

void MCObArrayIterator::mfNext()
{
    if (mfIsOver()) {
        return;
    }
    ++m_nIndex;
    // In an array of 3, index 2 becomes 3 and then -1, so items appended later do not revive the
    // walk.
    if (m_nIndex >= m_pArray->GetSize()) {
        m_nIndex = -1;
    }
}

void MCObArrayIterator::mfPrev()
{
    if (!mfIsOver()) {
        // From index 0 this gives -1, which is over.
        --m_nIndex;
    }
}

int32_t MCObArrayIterator::mfGetEntry() const
{
    return m_pArray->GetSize();
}

bool MCObArrayIterator::mfIsOver() const
{
    return m_nIndex < 0 || m_nIndex >= m_pArray->GetSize();
}

CObject* MCObArrayIterator::mfGetObject() const
{
    return mfIsOver() ? nullptr : m_pArray->GetAt(m_nIndex);
}

void MCObArrayIterator::mfRemove(BOOL del)
{
    if (mfIsOver()) {
        return;
    }
    CObject* removed = m_pArray->GetAt(m_nIndex);
    m_pArray->RemoveAt(m_nIndex);
    // The next item has moved into this index; after the last one is removed there is none.
    if (m_nIndex >= m_pArray->GetSize()) {
        m_nIndex = -1;
    }
    if (del && !holds(*m_pArray, removed)) {
        delete removed;
    }
}

void MCObArrayIterator::mfAddAfter(CObject* object)
{
    requireObject(object);
    if (!mfIsOver()) {
        m_pArray->InsertAt(m_nIndex + 1, object);
    }
}

void MCObArrayIterator::mfAddBefore(CObject* object)
{
    requireObject(object);
    if (!mfIsOver()) {
        m_pArray->InsertAt(m_nIndex, object);
        // Inserting at 2 moves the current item to 3, and the index follows it.
        ++m_nIndex;
    }
}

void MCObArrayIterator::mfAddTail(CObject* object)
{
    requireObject(object);
    const bool over = mfIsOver();
    m_pArray->Add(object);
    // A stale index 3 over 3 items would become valid once a fourth is added.
    if (over) {
        m_nIndex = -1;
    }
}

void MCObArrayIterator::mfSet(CObject* object, BOOL del)
{
    requireObject(object);
    if (mfIsOver()) {
        return;
    }
    CObject* old = m_pArray->GetAt(m_nIndex);
    if (old == object) {
        return;
    }
    m_pArray->SetAt(m_nIndex, object);
    if (del && !holds(*m_pArray, old)) {
        delete old;
    }
}

std::unique_ptr<MCObjectIterator> MCObArrayIterator::mfClone() const
{
    auto copy = std::make_unique<MCObArrayIterator>(m_pArray);
    copy->m_nIndex = m_nIndex;
    return copy;
}
