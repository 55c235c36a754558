/*
 * Makes the TOBJECT form of the record array by handing MfUniArrayMemcmp to the base as its
 * comparison.
 */
#include "COMDLL/mc/MCArrayTOBJECT.h"

IMPLEMENT_SERIAL(MCArrayTOBJECT, MCUniArray, 1)

MCArrayTOBJECT::MCArrayTOBJECT() : MCUniArrayOf(MfUniArrayMemcmp)
{
}

MCArrayTOBJECT::MCArrayTOBJECT(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep,
                               double id, const char* name)
    : MCUniArrayOf(std::move(block), initialCount, growStep, MfUniArrayMemcmp, id, name)
{
}

std::unique_ptr<MCUniArray> MCArrayTOBJECT::mfNewArray() const
{
    // The template argument makes the new array one of this class.
    return mfNewArrayOf<MCArrayTOBJECT>();
}
