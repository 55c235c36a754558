// The 288-byte record of a path or file entry. Arrays compare and store it byte for byte, so it has
// no hidden padding and every byte starts zero.
//
// Stored layout (little-endian):
//   offset   0  char[260]  path or name, zero-terminated (at most 259 bytes)
//   offset 260  4 bytes    zero
//   offset 264  double     file size in bytes
//   offset 272  double     last-write time (OLE date)
//   offset 280  uint32     attribute bits
//   offset 284  4 bytes    zero
#pragma once

#include <cstddef>
#include <cstdint>

struct TCHARPATH
{
    static constexpr size_t kPathField = 260;

    char szPath[kPathField] = {};
    uint8_t reserved1[4] = {};
    double dSize = 0.0;
    double dTime = 0.0;
    uint32_t dwAttributes = 0;
    uint8_t reserved2[4] = {};

    // Zeroes the bytes that carry nothing, so that records equal in their fields are equal bytes.
    void clearPadding()
    {
        for (uint8_t& b : reserved1) {
            b = 0;
        }
        for (uint8_t& b : reserved2) {
            b = 0;
        }
    }
};

static_assert(sizeof(TCHARPATH) == 288);
static_assert(offsetof(TCHARPATH, szPath) == 0);
static_assert(offsetof(TCHARPATH, reserved1) == 260);
static_assert(offsetof(TCHARPATH, dSize) == 264);
static_assert(offsetof(TCHARPATH, dTime) == 272);
static_assert(offsetof(TCHARPATH, dwAttributes) == 280);
static_assert(offsetof(TCHARPATH, reserved2) == 284);
