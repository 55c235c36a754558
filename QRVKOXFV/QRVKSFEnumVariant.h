// The enumerator of a folder collection: a position in the collection's order, holding the
// collection alive.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "platform/com/CComObject.h"

#include <atomic>
#include <mutex>

class QRVKSFFolderContents;

class QRVKSFEnumVariant : public CComObject<IEnumVARIANT>
{
public:
    QRVKSFEnumVariant(QRVKSFFolderContents* contents, size_t position);
    QRVKSFEnumVariant(const QRVKSFEnumVariant&) = delete;
    QRVKSFEnumVariant& operator=(const QRVKSFEnumVariant&) = delete;

    // Fills up to celt variants with VT_DISPATCH elements (each with a reference); S_OK when celt
    // were delivered, else S_FALSE.
    HRESULT Next(uint32_t celt, Variant* rgVar, uint32_t* pCeltFetched) override;
    // S_OK when celt elements were skipped (0 included), else S_FALSE.
    HRESULT Skip(uint32_t celt) override;
    HRESULT Reset() override;
    // A new enumerator over the same collection at the same position.
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

private:
    ~QRVKSFEnumVariant() override;

    CComPtr<IQRVKSFFolderContents> m_contents;
    QRVKSFFolderContents* m_collection;
    std::mutex m_mutex;
    size_t m_position;
};
