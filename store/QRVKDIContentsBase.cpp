/*
 * Ties a record to a directory space by id and to the thread that made or loaded it, and sorts
 * collections of such records. The space object is looked up on demand, so whatever changes the id
 * also drops the cached pointer; otherwise mfGetDirSpaceObject would go on returning the former
 * space. Cloning runs through Serialize, whose loading branch gives the copy its thread.
 */
#include "store/QRVKDIContentsBase.h"

#include "COMDLL/MCMemFile.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDIDirSpace.h"

#include <algorithm>
#include <vector>

IMPLEMENT_SERIAL(QRVKDIContentsBase, CObject, 1)

QRVKDIContentsBase::QRVKDIContentsBase(WORD dirSpace)
    : m_dwThreadId(MfCurrentThreadSerial()), m_wDirSpace(dirSpace)
{
}

QRVKDIContentsBase::~QRVKDIContentsBase() = default;

void QRVKDIContentsBase::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<uint16_t>(m_wDirSpace);
        return;
    }
    uint16_t dirSpace = 0;
    ar >> dirSpace;
    mfReleaseDirSpace();
    m_wDirSpace = dirSpace;
    m_dwThreadId = MfCurrentThreadSerial();
}

std::unique_ptr<QRVKDIContentsBase> QRVKDIContentsBase::mfClone()
{
    std::unique_ptr<CObject> copy = MfArchiveCopy(*this);
    // The archive copy reads back an object of this very class.
    return std::unique_ptr<QRVKDIContentsBase>(static_cast<QRVKDIContentsBase*>(copy.release()));
}

void QRVKDIContentsBase::mfSetDirSpace(WORD dirSpace)
{
    m_wDirSpace = dirSpace;
    mfReleaseDirSpace();
}

void QRVKDIContentsBase::mfReleaseDirSpace()
{
    m_pDirSpace.reset();
}

int QRVKDIContentsBase::mfIsEqualDirSpace(const QRVKDIContentsBase* other) const
{
    return other && other->m_wDirSpace == m_wDirSpace;
}

QRVKDIDirSpace* QRVKDIContentsBase::mfGetDirSpaceObject()
{
    if (!m_pDirSpace) {
        m_pDirSpace = QRVKDIDirSpace::MfGetDirSpace(m_wDirSpace);
    }
    return m_pDirSpace;
}

void QRVKDIContentsBase::MfSortDIDatas(MCObCollection* records, int descending, MfCompareRecords compare)
{
    if (!records || records->mfGetEntry() < 2) {
        return;
    }
    // Checking and sorting work on this array of pointers, so an exception from either leaves the
    // collection untouched.
    std::vector<QRVKDIContentsBase*> items;
    items.reserve(static_cast<size_t>(records->mfGetEntry()));
    // Walked, not indexed: an index into the list costs a walk of its own.
    for (MCObIterator it(records); !it.mfIsOver(); it.mfNext()) {
        CObject* item = it.mfGetObject();
        if (!item->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBase))) {
            throw CInvalidArgException("only records can be sorted as records");
        }
        items.push_back(static_cast<QRVKDIContentsBase*>(item));
    }
    // A merge sort: a comparison that is not a strict order can misplace records, never lose them
    // or read past the array.
    std::stable_sort(items.begin(), items.end(),
                     [compare](QRVKDIContentsBase* const& a, QRVKDIContentsBase* const& b) {
                         return compare(&a, &b) < 0;
                     });
    // Reversal also turns round records that compare equal: A before B comes out as B before A.
    if (descending) {
        std::reverse(items.begin(), items.end());
    }
    const BOOL owning = records->mfIsAutoDelete();
    // With the owning flag on, emptying would delete the very records that items still points to.
    // The flag is restored before they are added back.
    records->mfSetAutoDelete(false);
    records->mfEmpty();
    records->mfSetAutoDelete(owning);
    for (QRVKDIContentsBase* item : items) {
        records->mfAdd(item);
    }
}
