// The results of the record array searches: found (status 0, detail 0) with a pointer to the record
// inside the array, valid until the array next changes; not found (status 1, detail 1003) with null.
#pragma once

#include "COMDLL/MCRes.h"
#include "COMDLL/mc/TCHARPATH.h"
#include "COMDLL/mc/TOBJECT.h"
#include "platform/mfc/MfcTypes.h"

template <class T> class MCResRecordPtr : public MCRes
{
public:
    static constexpr int32_t kNotFound = 1003;

    // Found when record is not null.
    explicit MCResRecordPtr(T* record = nullptr)
        : MCRes(record ? 0 : 1, record ? 0 : kNotFound), m_pRecord(record)
    {
    }

    T* mfGetPtr() const { return m_pRecord; }

private:
    T* m_pRecord;
};

using MCResMTHP_STR = MCResRecordPtr<char>;
using MCResMTHP_DWORD = MCResRecordPtr<DWORD>;
using MCResMTHP_DOUBLE = MCResRecordPtr<double>;
using MCResTCHARPATH = MCResRecordPtr<TCHARPATH>;
using MCResTOBJECT = MCResRecordPtr<TOBJECT>;
