/*
 * Binds the shared record array to path records with a bytewise comparison, so bytes behind the
 * end of a path text count as well when they are within the compared length.
 */
#include "COMDLL/mc/MCArrayTCHARPATH.h"

IMPLEMENT_SERIAL(MCArrayTCHARPATH, MCUniArray, 1)

MCArrayTCHARPATH::MCArrayTCHARPATH() : MCUniArrayOf(MfUniArrayMemcmp)
{
}

MCArrayTCHARPATH::MCArrayTCHARPATH(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep,
                                   double id, const char* name)
    : MCUniArrayOf(std::move(block), initialCount, growStep, MfUniArrayMemcmp, id, name)
{
}

std::unique_ptr<MCUniArray> MCArrayTCHARPATH::mfNewArray() const
{
    return mfNewArrayOf<MCArrayTCHARPATH>();
}
