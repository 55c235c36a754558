// The root of every record of the store: the directory space a record belongs to, by its 16-bit id,
// with the space object cached (and referenced) on first use; serialisation of that id; cloning
// through an archive copy; and the sort of a collection of records.
//
// Stored form (after the class record the archive writes): the directory-space id, uint16. Derived
// classes append their columns (QRVKDIContentsBaseOnDB.h). The id is valid in one process only:
// whoever carries a record to another process names its folder beside it.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/MfcTypes.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <memory>

class MCObCollection;
class QRVKDIDirSpace;

class QRVKDIContentsBase : public CObject
{
    DECLARE_SERIAL(QRVKDIContentsBase)
public:
    explicit QRVKDIContentsBase(WORD dirSpace = 0);
    // Releases the cached space.
    ~QRVKDIContentsBase() override;
    QRVKDIContentsBase(const QRVKDIContentsBase&) = delete;
    QRVKDIContentsBase& operator=(const QRVKDIContentsBase&) = delete;

    // Stores the space id; loading reads it, makes the loading thread the record's thread and lets
    // go of a cached space.
    void Serialize(CArchive& ar) override;

    // A new object of the record's own class with the same stored contents, belonging to the
    // calling thread, with no cached space (and no snapshot). Raises what the archive copy raises.
    virtual std::unique_ptr<QRVKDIContentsBase> mfClone();
    // Binds the record to another space id and lets go of the cached space.
    virtual void mfSetDirSpace(WORD dirSpace);
    virtual void mfReleaseDirSpace();

    WORD mfGetDirSpace() const { return m_wDirSpace; }
    int mfIsEqualDirSpace(const QRVKDIContentsBase* other) const;
    int mfIsEqualDirSpace(WORD dirSpace) const { return m_wDirSpace == dirSpace; }
    // The calling thread's space of the record's id, looked up once and then cached with a
    // reference. An id that names no folder raises CInvalidArgException.
    QRVKDIDirSpace* mfGetDirSpaceObject();
    DWORD mfGetThreadId() const { return m_dwThreadId; }

    // Orders two records for MfSortDIDatas: negative, 0 or positive.
    using MfCompareRecords = int (*)(QRVKDIContentsBase* const* a, QRVKDIContentsBase* const* b);

protected:
    // Re-orders the records of the collection by compare (reversed when descending is set); the
    // owning flag is kept. Every member must be a record (else CInvalidArgException, nothing
    // moved). A compare that throws leaves the collection as it was.
    static void MfSortDIDatas(MCObCollection* records, int descending, MfCompareRecords compare);

    DWORD m_dwThreadId;
    WORD m_wDirSpace;
    QRVKDIDirSpacePtr m_pDirSpace;
};
