// A record array of unsigned 32-bit values, compared as numbers.
// Stored form (schema 1): that of MCUniArray.
#pragma once

#include "COMDLL/mc/MCUniArrayIteratorOf.h"
#include "COMDLL/mc/MCUniArrayOf.h"
#include "platform/mfc/MfcTypes.h"

class MCArrayDWORD : public MCUniArrayOf<DWORD>
{
    DECLARE_SERIAL(MCArrayDWORD)
public:
    MCArrayDWORD(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, double id = 0.0,
                 const char* name = nullptr);
    MCArrayDWORD& operator=(const MCArrayDWORD& other)
    {
        MCUniArray::operator=(other);
        return *this;
    }

    std::unique_ptr<MCUniArray> mfNewArray() const override;

protected:
    // For loading.
    MCArrayDWORD();
};

using MCArrayDWORDIterator = MCUniArrayIteratorOf<DWORD>;
