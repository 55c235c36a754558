// The class library's doubly linked list of object pointers (not owned), walked by positions.
#pragma once

#include "platform/mfc/CObject.h"

struct CObListNode;
using POSITION = CObListNode*;

class CObList : public CObject
{
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(int blockSize = 10);
    ~CObList() override;
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    CObject*& GetHead();
    CObject*& GetTail();
    CObject* RemoveHead();
    CObject* RemoveTail();
    POSITION AddHead(CObject* object);
    POSITION AddTail(CObject* object);
    void AddTail(CObList* other);
    void RemoveAll();

    POSITION GetHeadPosition() const { return m_pNodeHead; }
    POSITION GetTailPosition() const { return m_pNodeTail; }
    // The element at position, and position moved to the next (or previous); null past the end.
    CObject*& GetNext(POSITION& position) const;
    CObject*& GetPrev(POSITION& position) const;
    CObject*& GetAt(POSITION position) const;
    void SetAt(POSITION position, CObject* object);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, CObject* object);
    POSITION InsertAfter(POSITION position, CObject* object);
    // The first position holding object after startAfter (from the head when null); null if none.
    POSITION Find(const CObject* object, POSITION startAfter = nullptr) const;
    // The position of the 0-based index; null when out of range.
    POSITION FindIndex(int index) const;

    void Serialize(CArchive& ar) override;

private:
    CObListNode* m_pNodeHead = nullptr;
    CObListNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
};
