// A record array of 24-byte TOBJECT records, compared byte for byte.
// Stored form (schema 1): that of MCUniArray.
#pragma once

#include "COMDLL/mc/MCUniArrayIteratorOf.h"
#include "COMDLL/mc/MCUniArrayOf.h"
#include "COMDLL/mc/TOBJECT.h"

class MCArrayTOBJECT : public MCUniArrayOf<TOBJECT>
{
    DECLARE_SERIAL(MCArrayTOBJECT)
public:
    MCArrayTOBJECT(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, double id = 0.0,
                   const char* name = nullptr);
    MCArrayTOBJECT& operator=(const MCArrayTOBJECT& other)
    {
        MCUniArray::operator=(other);
        return *this;
    }

    std::unique_ptr<MCUniArray> mfNewArray() const override;

protected:
    // For loading.
    MCArrayTOBJECT();
};

using MCArrayTOBJECTIterator = MCUniArrayIteratorOf<TOBJECT>;
