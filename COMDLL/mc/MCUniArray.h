// Records of one fixed size side by side in one owned memory block, grown in whole steps, sorted
// and searched with a compare function. The typed arrays (MCArrayDWORD, MCArrayDOUBLE,
// MCArrayTCHARPATH, MCArrayTOBJECT) give the record type; this class works on bytes.
//
// The compare functions take the number of bytes to compare with every call, so sorts and searches
// need no shared state and no lock. Bytes of the block past the last record are always zero.
//
// Stored form (schema 1): the MCIdNamedObject part; the memory block as an archive object (its class
// and its own form, spare capacity included); record size (uint32), grow step (int32) and count
// (int32). The compare function is not stored: each typed array keeps its own.
#pragma once

#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCIdNamedObject.h"
#include "COMDLL/mc/MCResRecordPtr.h"

#include <memory>

// Negative, 0 or positive as record a sorts before, with or after record b. keyLength is the number
// of leading bytes that count; the value compares ignore it. Each is a strict weak order.
using MfUniArrayCompare = int (*)(const void* a, const void* b, uint32_t keyLength);

// The first keyLength bytes, as unsigned bytes.
int MfUniArrayMemcmp(const void* a, const void* b, uint32_t keyLength);
// As unsigned 32-bit values.
int MfUniArrayDWORDCmp(const void* a, const void* b, uint32_t keyLength);
// As doubles: 0 when equal, 1 when a is greater, -1 otherwise; a NaN sorts after every number and
// equals another NaN, so that a damaged value cannot break a sort.
int MfUniArrayDOUBLECmp(const void* a, const void* b, uint32_t keyLength);

class MCUniArray : public MCIdNamedObject
{
    DECLARE_SERIAL(MCUniArray)
public:
    ~MCUniArray() override;
    MCUniArray(const MCUniArray&) = delete;

    void Serialize(CArchive& ar) override;

    // Releases the whole block (capacity 0); the count becomes 0.
    virtual void mfEmpty();
    // Sorts in place with the array's compare function over whole records.
    virtual void mfSort();
    // A new empty array of the same type over a new empty block of the same kind, with the count of
    // this one as its capacity and the same grow step, id and name; null when one cannot be made
    // (always here, as this class has no record type).
    virtual std::unique_ptr<MCUniArray> mfNewArray() const;

    // Grows the block in whole grow steps so that count records fit without another growth, for a
    // caller that knows how many it will add; the records stay. Nothing when they fit already.
    void mfReserve(int32_t count);

    int32_t mfGetEntry() const { return m_nCount; }
    MCMemory* mfGetMemory() const { return m_pMemory.get(); }
    uint32_t mfGetRecordSize() const { return m_nSize; }
    int32_t mfGetGrowStep() const { return m_nGrow; }

protected:
    // For loading: over an empty heap-0 block, records of any size, compared byte for byte.
    MCUniArray();
    // Takes the block (null raises CMemoryException) and sizes it to initialCount records; a grow
    // step below 1 becomes 1.
    MCUniArray(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep, uint32_t recordSize,
               MfUniArrayCompare compare, double id, const char* name);
    // Unless other is this array: a byte copy of its block (this block keeps its heap), its record
    // size, grow step, count and compare function; id and name stay.
    MCUniArray& operator=(const MCUniArray& other);

    // Appends number records; nothing for null or number <= 0. Growth keeps the records, and a
    // failed growth (CMemoryException) leaves them and the count as they were.
    virtual void mfAddBody(const void* records, int32_t number);
    // Appends every record of other, which must have the same record size.
    virtual void mfAddArrayBody(const MCUniArray& other);
    // Overwrites record index; an index outside 0 to count-1 raises CInvalidArgException.
    virtual void mfSetBody(int32_t index, const void* record);
    // Binary search, then linear search when that finds nothing: finds a present record whether or
    // not the array is sorted. keyLength 0 compares whole records; a longer key than a record is cut
    // to the record size.
    virtual MCResMTHP_STR mfSearchBody(const void* key, uint32_t keyLength) const;
    // Needs the array sorted with the same compare function.
    virtual MCResMTHP_STR mfBinSearchBody(const void* key, uint32_t keyLength) const;
    // The first record that compares equal.
    virtual MCResMTHP_STR mfLineSearchBody(const void* key, uint32_t keyLength) const;
    // Sorts a and b, walks the shorter (a when both are as long) and appends each of its records
    // that the other holds, in walk order; this array is not emptied first.
    virtual void mfAdd_AND_Body(MCUniArray& a, MCUniArray& b);
    // Sorts, then keeps one record of each run of equal ones, in a block sized to the old count.
    virtual void mfCompressSameBody();
    // Zeroes the bytes of one record that carry nothing; records with padding override it.
    virtual void mfClearPadding(uint8_t* record) const {}

    uint8_t* mfRecordAt(int32_t index) const
    {
        return m_pMemory->mfGetPtr() + static_cast<size_t>(index) * m_nSize;
    }
    // The bytes a search compares: the whole record for 0, never more than a record.
    uint32_t mfKeyBytes(uint32_t keyLength) const;

    std::unique_ptr<MCMemory> m_pMemory;
    uint32_t m_nSize = 0;
    int32_t m_nCount = 0;
    int32_t m_nGrow = 1;
    MfUniArrayCompare m_pCompare = MfUniArrayMemcmp;
};
