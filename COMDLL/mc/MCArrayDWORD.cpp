/*
 * Binds the shared record array to unsigned 32-bit values through the comparison given to the base
 * in both constructors.
 */
#include "COMDLL/mc/MCArrayDWORD.h"

IMPLEMENT_SERIAL(MCArrayDWORD, MCUniArray, 1)

MCArrayDWORD::MCArrayDWORD() : MCUniArrayOf(MfUniArrayDWORDCmp)
{
}

MCArrayDWORD::MCArrayDWORD(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, double id,
                           const char* name)
    : MCUniArrayOf(std::move(block), initialCount, growStep, MfUniArrayDWORDCmp, id, name)
{
}

// Gives callers that know only MCUniArray an array of this class.
std::unique_ptr<MCUniArray> MCArrayDWORD::mfNewArray() const
{
    return mfNewArrayOf<MCArrayDWORD>();
}
