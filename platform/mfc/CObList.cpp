/*
 * Implements a doubly linked list in which each element has a heap node and a POSITION is simply a
 * pointer to that node. Head and tail are both null exactly when the list is empty, and m_nCount
 * follows each insertion and removal. Insertion at the head goes through InsertBefore or AddTail,
 * and single removals go through RemoveAt, which keeps the relinking in few places. Nodes belong
 * to the list, but the objects they point to are never deleted here.
 */
#include "platform/mfc/CObList.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

struct CObListNode
{
    CObListNode* pNext = nullptr;
    CObListNode* pPrev = nullptr;
    CObject* data = nullptr;
};

IMPLEMENT_SERIAL(CObList, CObject, 0)

namespace {

// Turns a null position into an exception. It also covers the ends of an empty list, so GetHead
// and RemoveTail throw there. A position whose node was already removed is not detected.
CObListNode* require(POSITION position)
{
    if (!position) {
        throw CInvalidArgException("list position is null");
    }
    return position;
}

} // namespace

CObList::CObList(int) {}

CObList::~CObList()
{
    RemoveAll();
}

CObject*& CObList::GetHead()
{
    return require(m_pNodeHead)->data;
}

CObject*& CObList::GetTail()
{
    return require(m_pNodeTail)->data;
}

CObject* CObList::RemoveHead()
{
    CObject* object = require(m_pNodeHead)->data;
    // The object pointer is taken out first because RemoveAt deletes the node that holds it.
    RemoveAt(m_pNodeHead);
    return object;
}

CObject* CObList::RemoveTail()
{
    CObject* object = require(m_pNodeTail)->data;
    RemoveAt(m_pNodeTail);
    return object;
}

POSITION CObList::AddHead(CObject* object)
{
    // InsertBefore sends a null position back to AddHead. The two cannot call each other
    // endlessly, since this passes only a non-null head and an empty list goes to AddTail.
    return m_pNodeHead ? InsertBefore(m_pNodeHead, object) : AddTail(object);
}

POSITION CObList::AddTail(CObject* object)
{
    auto* node = new CObListNode{nullptr, m_pNodeTail, object};
    if (m_pNodeTail) {
        m_pNodeTail->pNext = node;
    } else {
        m_pNodeHead = node;
    }
    m_pNodeTail = node;
    ++m_nCount;
    return node;
}

void CObList::AddTail(CObList* other)
{
    for (POSITION p = other->GetHeadPosition(); p;) {
        // GetNext moves p on before the element is appended. Only the pointers are copied, so both
        // lists then refer to the same objects.
        AddTail(other->GetNext(p));
    }
}

void CObList::RemoveAll()
{
    for (CObListNode* node = m_pNodeHead; node;) {
        // The link must be read before the node is deleted.
        CObListNode* next = node->pNext;
        delete node;
        node = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

CObject*& CObList::GetNext(POSITION& position) const
{
    CObListNode* node = require(position);
    // After the last element the position becomes null, which ends a caller's loop; calling again
    // with that null throws. The returned reference lets the caller replace the stored pointer.
    position = node->pNext;
    return node->data;
}

CObject*& CObList::GetPrev(POSITION& position) const
{
    CObListNode* node = require(position);
    position = node->pPrev;
    return node->data;
}

CObject*& CObList::GetAt(POSITION position) const
{
    return require(position)->data;
}

void CObList::SetAt(POSITION position, CObject* object)
{
    require(position)->data = object;
}

void CObList::RemoveAt(POSITION position)
{
    // A missing neighbour means that the node is an end of the list, so the head or tail pointer
    // is relinked instead. Removing the only node sets both to null.
    CObListNode* node = require(position);
    (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
    delete node;
    --m_nCount;
}

POSITION CObList::InsertBefore(POSITION position, CObject* object)
{
    if (!position) {
        return AddHead(object);
    }
    // The new node gets its links from position while those are still the old ones; only then are
    // the neighbours redirected to it.
    auto* node = new CObListNode{position, position->pPrev, object};
    (position->pPrev ? position->pPrev->pNext : m_pNodeHead) = node;
    position->pPrev = node;
    ++m_nCount;
    return node;
}

POSITION CObList::InsertAfter(POSITION position, CObject* object)
{
    if (!position) {
        return AddTail(object);
    }
    auto* node = new CObListNode{position->pNext, position, object};
    (position->pNext ? position->pNext->pPrev : m_pNodeTail) = node;
    position->pNext = node;
    ++m_nCount;
    return node;
}

POSITION CObList::Find(const CObject* object, POSITION startAfter) const
{
    // The search compares addresses, not contents. Since startAfter itself is skipped, passing the
    // previous result finds the next occurrence of the same object.
    for (CObListNode* node = startAfter ? startAfter->pNext : m_pNodeHead; node; node = node->pNext) {
        if (node->data == object) {
            return node;
        }
    }
    return nullptr;
}

POSITION CObList::FindIndex(int index) const
{
    if (index < 0 || index >= m_nCount) {
        return nullptr;
    }
    CObListNode* node = m_pNodeHead;
    // Walks from the head, so the cost grows with the index: index 2 follows two links.
    while (index-- > 0) {
        node = node->pNext;
    }
    return node;
}

void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(m_nCount));
        for (CObListNode* node = m_pNodeHead; node; node = node->pNext) {
            ar.WriteObject(node->data);
        }
        return;
    }
    const uint32_t count = ar.ReadCount(2);
    // The nodes are dropped after the count is read, and AddTail then restores the stored order.
    RemoveAll();
    for (uint32_t i = 0; i < count; ++i) {
        AddTail(ar.ReadObject(RUNTIME_CLASS(CObject)));
    }
}
