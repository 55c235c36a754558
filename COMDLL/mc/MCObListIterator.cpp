/*
 * Walks and edits a CObList that it does not own, holding one POSITION as its whole state. Steps
 * past either end leave that position null, and from there mfTop or mfLast is the way back onto an
 * item. The list must outlive the iterator, and removing the current node by another route leaves
 * the position dangling.
 */
#include "COMDLL/mc/MCObListIterator.h"

#include "platform/mfc/CException.h"

namespace {

void requireListObject(const CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
}

} // namespace

MCObListIterator::MCObListIterator(CObList* list) : m_pList(list), m_position(list->GetHeadPosition())
{
}

void MCObListIterator::mfTop()
{
    m_position = m_pList->GetHeadPosition();
}

void MCObListIterator::mfLast()
{
    m_position = m_pList->GetTailPosition();
}

void MCObListIterator::mfNext()
{
    if (m_position) {
        m_pList->GetNext(m_position);
    }
}

void MCObListIterator::mfPrev()
{
    if (m_position) {
        m_pList->GetPrev(m_position);
    }
}

int32_t MCObListIterator::mfGetEntry() const
{
    return m_pList->GetCount();
}

CObject* MCObListIterator::mfGetObject() const
{
    return m_position ? m_pList->GetAt(m_position) : nullptr;
}

void MCObListIterator::mfRemove(BOOL del)
{
    if (!m_position) {
        return;
    }
    // GetNext moves m_position off the node before RemoveAt frees it; removing the tail leaves the
    // iterator over.
    const POSITION at = m_position;
    CObject* removed = m_pList->GetNext(m_position);
    m_pList->RemoveAt(at);
    // The search runs after the removal, so a hit means the same pointer sits in another node.
    if (del && !m_pList->Find(removed)) {
        delete removed;
    }
}

void MCObListIterator::mfAddAfter(CObject* object)
{
    requireListObject(object);
    if (m_position) {
        m_pList->InsertAfter(m_position, object);
    }
}

void MCObListIterator::mfAddBefore(CObject* object)
{
    requireListObject(object);
    if (m_position) {
        m_pList->InsertBefore(m_position, object);
    }
}

void MCObListIterator::mfAddTail(CObject* object)
{
    requireListObject(object);
    m_pList->AddTail(object);
}

void MCObListIterator::mfSet(CObject* object, BOOL del)
{
    requireListObject(object);
    if (!m_position) {
        return;
    }
    CObject* old = m_pList->GetAt(m_position);
    if (old == object) {
        return;
    }
    // Stored before the search below, otherwise the replaced slot itself would count as still
    // holding old.
    m_pList->SetAt(m_position, object);
    if (del && !m_pList->Find(old)) {
        delete old;
    }
}

std::unique_ptr<MCObjectIterator> MCObListIterator::mfClone() const
{
    auto copy = std::make_unique<MCObListIterator>(m_pList);
    // The constructor starts at the head, so the position is carried over separately; both
    // iterators share the list.
    copy->m_position = m_position;
    return copy;
}
