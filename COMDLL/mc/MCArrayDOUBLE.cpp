/*
 * Defines the array of doubles by handing the shared base a numeric comparison; both constructors
 * must pass it, as arrays being loaded start from the parameterless one.
 */
#include "COMDLL/mc/MCArrayDOUBLE.h"

IMPLEMENT_SERIAL(MCArrayDOUBLE, MCUniArray, 1)

MCArrayDOUBLE::MCArrayDOUBLE() : MCUniArrayOf(MfUniArrayDOUBLECmp)
{
}

MCArrayDOUBLE::MCArrayDOUBLE(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep,
                             double id, const char* name)
    : MCUniArrayOf(std::move(block), initialCount, growStep, MfUniArrayDOUBLECmp, id, name)
{
}

std::unique_ptr<MCUniArray> MCArrayDOUBLE::mfNewArray() const
{
    return mfNewArrayOf<MCArrayDOUBLE>();
}
