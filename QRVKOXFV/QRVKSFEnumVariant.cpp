/*
 * Walks a folder collection by index over its live contents: Next and Skip fetch the current
 * elements on each call, so additions and removals between calls show up. The enumerator's mutex
 * guards only the position, and the elements are fetched before it is locked.
 */
#include "QRVKOXFV/QRVKSFEnumVariant.h"

#include "QRVKOXFV/QRVKSFFolderContents.h"
#include "QRVKOXFV/QRVKSFObjects.h"

// m_contents and m_collection point to the same object; the first holds the reference that keeps
// the second valid.
QRVKSFEnumVariant::QRVKSFEnumVariant(QRVKSFFolderContents* contents, size_t position)
    : m_contents(contents), m_collection(contents), m_position(position)
{
    ++MfQRVKSFCounters().enumerators;
}

QRVKSFEnumVariant::~QRVKSFEnumVariant()
{
    --MfQRVKSFCounters().enumerators;
}

HRESULT QRVKSFEnumVariant::Next(uint32_t celt, Variant* rgVar, uint32_t* pCeltFetched)
{
    if (celt > 0 && !rgVar) {
        return S_FALSE;
    }
    const std::vector<CComPtr<IDispatch>> elements = m_collection->mfElements();
    const std::lock_guard lock(m_mutex);
    uint32_t fetched = 0;
    while (fetched < celt && m_position < elements.size()) {
        rgVar[fetched++] = Variant::FromDispatch(elements[m_position++]);
    }
    if (pCeltFetched) {
        *pCeltFetched = fetched;
    }
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT QRVKSFEnumVariant::Skip(uint32_t celt)
{
    const size_t count = m_collection->mfElements().size();
    const std::lock_guard lock(m_mutex);
    // The collection may have shrunk below the position, where the unsigned subtraction would wrap
    // round.
    const size_t left = m_position < count ? count - m_position : 0;
    const size_t skipped = std::min<size_t>(celt, left);
    m_position += skipped;
    return skipped == celt ? S_OK : S_FALSE;
}

HRESULT QRVKSFEnumVariant::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_position = 0;
    return S_OK;
}

HRESULT QRVKSFEnumVariant::Clone(IEnumVARIANT** ppEnum)
{
    if (!ppEnum) {
        return S_FALSE;
    }
    const std::lock_guard lock(m_mutex);
    *ppEnum = new QRVKSFEnumVariant(m_collection, m_position);
    return S_OK;
}
