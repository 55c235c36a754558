// The 24-byte identity record of a stored record: its directory space, a change kind (1 updated,
// 2 inserted, 3 deleted; 0 otherwise), its key and its run-time class. Arrays compare and store it
// byte for byte, so it has no hidden padding and every byte starts zero.
//
// Stored layout (little-endian):
//   offset  0  uint16  directory-space id
//   offset  2  2 bytes zero
//   offset  4  int32   change kind
//   offset  8  double  record key
//   offset 16  uint32  class-registry index of the record's run-time class (0 for none), the same
//                      in every process
//   offset 20  4 bytes zero
#pragma once

#include "platform/mfc/CObject.h"

#include <cstddef>
#include <cstdint>

struct TOBJECT
{
    uint16_t wSpaceId = 0;
    uint8_t reserved1[2] = {};
    int32_t nKind = 0;
    double dKey = 0.0;
    uint32_t nClassIndex = 0;
    uint8_t reserved2[4] = {};

    void setClass(const CRuntimeClass* cls) { nClassIndex = cls ? cls->m_nIndex : 0; }
    // Null when no class or an unknown one is recorded.
    const CRuntimeClass* runtimeClass() const
    {
        return nClassIndex ? CRuntimeClass::FromIndex(nClassIndex) : nullptr;
    }
    void clearPadding()
    {
        reserved1[0] = reserved1[1] = 0;
        for (uint8_t& b : reserved2) {
            b = 0;
        }
    }
};

static_assert(sizeof(TOBJECT) == 24);
static_assert(offsetof(TOBJECT, wSpaceId) == 0);
static_assert(offsetof(TOBJECT, reserved1) == 2);
static_assert(offsetof(TOBJECT, nKind) == 4);
static_assert(offsetof(TOBJECT, dKey) == 8);
static_assert(offsetof(TOBJECT, nClassIndex) == 16);
static_assert(offsetof(TOBJECT, reserved2) == 20);
