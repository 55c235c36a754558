// A record array of 288-byte TCHARPATH records, compared byte for byte (a key length of 260
// compares the path field alone).
// Stored form (schema 1): that of MCUniArray.
#pragma once

#include "COMDLL/mc/MCUniArrayIteratorOf.h"
#include "COMDLL/mc/MCUniArrayOf.h"
#include "COMDLL/mc/TCHARPATH.h"

class MCArrayTCHARPATH : public MCUniArrayOf<TCHARPATH>
{
    DECLARE_SERIAL(MCArrayTCHARPATH)
public:
    MCArrayTCHARPATH(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, double id = 0.0,
                     const char* name = nullptr);
    MCArrayTCHARPATH& operator=(const MCArrayTCHARPATH& other)
    {
        MCUniArray::operator=(other);
        return *this;
    }

    std::unique_ptr<MCUniArray> mfNewArray() const override;

protected:
    // For loading.
    MCArrayTCHARPATH();
};

using MCArrayTCHARPATHIterator = MCUniArrayIteratorOf<TCHARPATH>;
