/*
 * Keeps a collection in key order by finding the place for an object at insertion time. mfAdd
 * scans from the front of the array or list, with mfIsLess choosing the key by sort mode, and
 * mfSort rebuilds the order by passing the items through mfAdd again.
 */
#include "COMDLL/mc/MCObSortedCollection.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

IMPLEMENT_SERIAL(MCObSortedCollection, MCObCollection, 1)

MCObSortedCollection::MCObSortedCollection(std::unique_ptr<CObject> container, int32_t sortMode, uint32_t id,
                                           const char* name, BOOL owning)
    : MCObCollection(std::move(container), id, name, owning), m_nSortMode(sortMode)
{
}

void MCObSortedCollection::Serialize(CArchive& ar)
{
    MCObCollection::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nSortMode;
    } else {
        ar >> m_nSortMode;
    }
}

bool MCObSortedCollection::mfIsLess(const CObject* item, const CObject* object) const
{
    const MCIdObjectBase* id = MfAsIdObject(item);
    if (!id) {
        // Answering false stops the scan in mfAdd, so id objects land in front of the first item
        // without a key.
        return false;
    }
    return m_nSortMode != 0 ? id->mfIsIdLess(object) : id->mfIsNameLess(object);
}

void MCObSortedCollection::mfAdd(CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
    if (!MfAsIdObject(object)) {
        MCObCollection::mfAdd(object);
        return;
    }
    mfCountChange();
    if (m_pArray) {
        int32_t index = 0;
        // With ids 10, 20, 20 and a new 20, the scan passes 10 and stops at index 1, ahead of the
        // older equals.
        while (index < m_pArray->GetSize() && mfIsLess(m_pArray->GetAt(index), object)) {
            ++index;
        }
        m_pArray->InsertAt(index, object);
        return;
    }
    POSITION p = m_pList->GetHeadPosition();
    while (p && mfIsLess(m_pList->GetAt(p), object)) {
        m_pList->GetNext(p);
    }
    if (p) {
        m_pList->InsertBefore(p, object);
    } else {
        m_pList->AddTail(object);
    }
}

void MCObSortedCollection::mfSort()
{
    // This copy holds the pointers while the container is emptied and refilled. Each mfAdd scans
    // from the front, so the time can grow with the square of the count.
    const std::vector<CObject*> items = mfItems();
    if (items.empty()) {
        return;
    }
    mfDetachAll();
    try {
        for (CObject* item : items) {
            mfAdd(item);
        }
    } catch (...) {
        // Out of memory half way: put the items back as they were rather than lose any.
        mfDetachAll();
        for (CObject* item : items) {
            MCObCollection::mfAdd(item);
        }
        throw;
    }
}
