/*
 * Registers the array classes with the run-time class registry and stores or loads the
 * serialisable ones through an archive. Each Serialize writes the element count and then the
 * elements, and loads them in the same order, replacing what the array held. The argument to
 * ReadCount follows the smallest stored size of one element, so it must change together with the
 * element format.
 */
#include "platform/mfc/CObArray.h"

#include "platform/mfc/CArchive.h"

// CPtrArray is the exception in this group: IMPLEMENT_DYNAMIC gives it no creator and no schema,
// so it has run-time type information but cannot be serialised.
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)

void CObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(GetSize()));
        for (CObject* object : m_data) {
            ar.WriteObject(object);
        }
        return;
    }
    // Each object takes at least its two-byte tag.
    const uint32_t count = ar.ReadCount(2);
    // Emptied only after the count has been read, so an exception from ReadCount leaves the old
    // elements in place.
    RemoveAll();
    for (uint32_t i = 0; i < count; ++i) {
        Add(ar.ReadObject(RUNTIME_CLASS(CObject)));
    }
}

void CByteArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(GetSize()));
        ar.Write(m_data.data(), static_cast<uint32_t>(m_data.size()));
        return;
    }
    const uint32_t count = ar.ReadCount(1);
    // The storage must have its full size before Read, which fills it directly as one block.
    m_data.assign(count, 0);
    ar.Read(m_data.data(), count);
}

void CDWordArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(GetSize()));
        for (const DWORD value : m_data) {
            ar << value;
        }
        return;
    }
    const uint32_t count = ar.ReadCount(4);
    m_data.assign(count, 0);
    for (DWORD& value : m_data) {
        ar >> value;
    }
}

void CStringArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(GetSize()));
        for (const CString& text : m_data) {
            ar << text;
        }
        return;
    }
    const uint32_t count = ar.ReadCount(1);
    // Creates the empty texts first, so that the loop can extract into each element in place.
    m_data.assign(count, CString());
    for (CString& text : m_data) {
        ar >> text;
    }
}
