// A record array of doubles (record keys), compared as numbers.
// Stored form (schema 1): that of MCUniArray.
#pragma once

#include "COMDLL/mc/MCUniArrayIteratorOf.h"
#include "COMDLL/mc/MCUniArrayOf.h"

class MCArrayDOUBLE : public MCUniArrayOf<double>
{
    DECLARE_SERIAL(MCArrayDOUBLE)
public:
    MCArrayDOUBLE(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, double id = 0.0,
                  const char* name = nullptr);
    MCArrayDOUBLE& operator=(const MCArrayDOUBLE& other)
    {
        MCUniArray::operator=(other);
        return *this;
    }

    std::unique_ptr<MCUniArray> mfNewArray() const override;

protected:
    // For loading.
    MCArrayDOUBLE();
};

using MCArrayDOUBLEIterator = MCUniArrayIteratorOf<double>;
