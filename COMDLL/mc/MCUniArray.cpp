/*
 * Manages fixed-size records as raw bytes in one memory block, where the block length gives the
 * capacity and m_nCount tells how many records are in use. Additions grow the block in whole grow
 * steps, then copy the bytes and clear their padding. Sorting, searching and merging all go
 * through m_pCompare, so binary search works only on an array sorted with that same function.
 * Growing, loading, emptying or assigning can replace the block, so pointers from mfRecordAt or a
 * search must not be kept across them.
 */
#include "COMDLL/mc/MCUniArray.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

IMPLEMENT_SERIAL(MCUniArray, MCIdNamedObject, 1)

int MfUniArrayMemcmp(const void* a, const void* b, uint32_t keyLength)
{
    const int order = std::memcmp(a, b, keyLength);
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return (order > 0) - (order < 0);
}

int MfUniArrayDWORDCmp(const void* a, const void* b, uint32_t)
{
    uint32_t x = 0;
    uint32_t y = 0;
    // Copied out because a record inside a byte block need not be aligned for its type.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Compared rather than subtracted: 0xFFFFFFFF against 1 gives 1, where a difference turned
    // into an int would come out negative.
    return (x > y) - (x < y);
}

int MfUniArrayDOUBLECmp(const void* a, const void* b, uint32_t)
{
    double x = 0;
    double y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    const bool nanX = std::isnan(x);
    const bool nanY = std::isnan(y);
    // Without this branch a NaN would give -1 whichever side it stood on, and std::stable_sort
    // needs a consistent order.
    if (nanX || nanY) {
        return nanX == nanY ? 0 : (nanX ? 1 : -1);
    }
    // Also makes 0.0 and -0.0 equal, though their bytes differ.
    if (x == y) {
        return 0;
    }
    return x > y ? 1 : -1;
}

namespace {

// Bytes for that many records, or CMemoryException when a block cannot be that long.
int32_t blockBytes(uint64_t records, uint32_t recordSize)
{
    // Multiplied in 64 bits so that a product beyond the int32_t range is seen and refused instead
    // of wrapping to a small size.
    const uint64_t bytes = records * recordSize;
    if (bytes > static_cast<uint64_t>(INT32_MAX)) {
        throw CMemoryException();
    }
    return static_cast<int32_t>(bytes);
}

MCResMTHP_STR found(uint8_t* record)
{
    return MCResMTHP_STR(reinterpret_cast<char*>(record));
}

} // namespace

MCUniArray::MCUniArray() : m_pMemory(std::make_unique<MCBigMemory>(0))
{
}

MCUniArray::MCUniArray(std::unique_ptr<MCMemory> block, int32_t initialCount, int32_t growStep,
                       uint32_t recordSize, MfUniArrayCompare compare, double id, const char* name)
    : MCIdNamedObject(name, id), m_nSize(recordSize), m_nGrow(std::max(growStep, 1)),
      m_pCompare(compare ? compare : MfUniArrayMemcmp)
{
    if (!block) {
        throw CMemoryException();
    }
    if (recordSize == 0) {
        throw CInvalidArgException("record size 0");
    }
    // initialCount sets capacity only; m_nCount stays 0. A negative count asks for no bytes.
    block->mfAlloc(blockBytes(static_cast<uint64_t>(std::max(initialCount, 0)), recordSize));
    m_pMemory = std::move(block);
}

MCUniArray::~MCUniArray() = default;

MCUniArray& MCUniArray::operator=(const MCUniArray& other)
{
    // The bytes are copied before the fields, so an exception from that copy leaves the size and
    // count as they were.
    if (this != &other) {
        *m_pMemory = *other.m_pMemory;
        m_nSize = other.m_nSize;
        m_nGrow = other.m_nGrow;
        m_nCount = other.m_nCount;
        m_pCompare = other.m_pCompare;
    }
    return *this;
}

void MCUniArray::Serialize(CArchive& ar)
{
    MCIdNamedObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pMemory.get());
        ar << m_nSize << m_nGrow << m_nCount;
        return;
    }
    bool created = false;
    CObject* object = ar.ReadObject(RUNTIME_CLASS(MCMemory), created);
    if (object && !created) {
        // A block read earlier belongs to its first reader.
        throw CArchiveException(CArchiveException::badIndex);
    }
    if (!object) {
        throw CArchiveException(CArchiveException::genericException);
    }
    // Takes ownership before the reads below, which can throw. The array's own block and counts
    // are replaced only after all checks have passed.
    std::unique_ptr<MCMemory> block(static_cast<MCMemory*>(object));
    uint32_t size = 0;
    int32_t grow = 0;
    int32_t count = 0;
    ar >> size >> grow >> count;
    const uint64_t used = static_cast<uint64_t>(std::max(count, 0)) * size;
    // A non-zero m_nSize fixes the record size a file may bring, while 0 accepts any size but 0.
    // The count must also fit the block: 11 records of 4 bytes need 44 bytes, so a 40-byte block
    // is refused.
    if (size == 0 || (m_nSize != 0 && size != m_nSize) || count < 0 ||
        used > static_cast<uint64_t>(block->mfGetLength())) {
        throw CArchiveException(CArchiveException::genericException);
    }
    // Whatever the file held past the records or in their padding is not kept.
    if (block->mfGetLength() > 0) {
        std::memset(block->mfGetPtr() + used, 0, static_cast<size_t>(block->mfGetLength()) - used);
    }
    m_pMemory = std::move(block);
    m_nSize = size;
    m_nGrow = std::max(grow, 1);
    m_nCount = count;
    for (int32_t i = 0; i < m_nCount; ++i) {
        mfClearPadding(mfRecordAt(i));
    }
}

void MCUniArray::mfEmpty()
{
    m_pMemory->mfFree();
    m_nCount = 0;
}

void MCUniArray::mfSort()
{
    if (m_nCount < 2) {
        return;
    }
    // Sorts indexes, since the record size is known only at run time: records 30, 10, 20 give the
    // order 1, 2, 0, and the records are then gathered in that order. The stable sort keeps equal
    // records in their former order. Both buffers are complete before the block is overwritten, so
    // running out of memory leaves the records untouched.
    std::vector<int32_t> order(static_cast<size_t>(m_nCount));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        return m_pCompare(mfRecordAt(a), mfRecordAt(b), m_nSize) < 0;
    });
    std::vector<uint8_t> sorted(static_cast<size_t>(m_nCount) * m_nSize);
    for (size_t k = 0; k < order.size(); ++k) {
        std::memcpy(sorted.data() + k * m_nSize, mfRecordAt(order[k]), m_nSize);
    }
    std::memcpy(mfRecordAt(0), sorted.data(), sorted.size());
}

std::unique_ptr<MCUniArray> MCUniArray::mfNewArray() const
{
    // A caller must handle this null; mfCompressSameBody turns it into CMemoryException.
    return nullptr;
}

void MCUniArray::mfReserve(int32_t count)
{
    if (count <= 0 || static_cast<uint64_t>(m_pMemory->mfGetLength()) >= static_cast<uint64_t>(count) * m_nSize) {
        return;
    }
    const uint64_t step = static_cast<uint64_t>(m_nGrow);
    // Rounds up to whole steps: count 25 with a grow step of 10 gives 10 * (34 / 10) = 30 records.
    m_pMemory->mfReAlloc(blockBytes(step * ((static_cast<uint64_t>(count) + step - 1) / step), m_nSize));
}

void MCUniArray::mfAddBody(const void* records, int32_t number)
{
    if (!records || number <= 0) {
        return;
    }
    const auto* source = static_cast<const uint8_t*>(records);
    const size_t bytes = static_cast<size_t>(blockBytes(static_cast<uint64_t>(number), m_nSize));
    // Records taken from this very array would move with a growing block: copy them first.
    std::vector<uint8_t> own;
    const uint8_t* base = m_pMemory->mfGetPtr();
    if (base && source >= base && source < base + m_pMemory->mfGetLength()) {
        own.assign(source, source + bytes);
        source = own.data();
    }
    // Added in 64 bits, as two int32_t counts can overflow together. With 8 records, 5 more and a
    // grow step of 10, needed is 13 and the block grows to 20 records.
    const uint64_t needed = static_cast<uint64_t>(m_nCount) + static_cast<uint64_t>(number);
    if (static_cast<uint64_t>(m_pMemory->mfGetLength()) < needed * m_nSize) {
        const uint64_t step = static_cast<uint64_t>(m_nGrow);
        m_pMemory->mfReAlloc(blockBytes(step * ((needed + step - 1) / step), m_nSize));
    }
    std::memcpy(mfRecordAt(m_nCount), source, bytes);
    for (int32_t i = m_nCount; i < static_cast<int32_t>(needed); ++i) {
        // Stray padding bytes would make otherwise equal records differ under MfUniArrayMemcmp.
        mfClearPadding(mfRecordAt(i));
    }
    // Raised last, so an exception during growth leaves the old count in force.
    m_nCount = static_cast<int32_t>(needed);
}

void MCUniArray::mfAddArrayBody(const MCUniArray& other)
{
    if (other.m_nSize != m_nSize) {
        throw CInvalidArgException("arrays of different record sizes");
    }
    if (other.m_nCount > 0) {
        // other may be this array, because mfAddBody copies records that lie in its own block
        // before growing.
        mfAddBody(other.mfRecordAt(0), other.m_nCount);
    }
}

void MCUniArray::mfSetBody(int32_t index, const void* record)
{
    if (index < 0 || index >= m_nCount) {
        throw CInvalidArgException("record index out of range");
    }
    if (!record) {
        return;
    }
    // memmove, because record may point into this same block and overlap the target.
    std::memmove(mfRecordAt(index), record, m_nSize);
    mfClearPadding(mfRecordAt(index));
}

uint32_t MCUniArray::mfKeyBytes(uint32_t keyLength) const
{
    return keyLength == 0 ? m_nSize : std::min(keyLength, m_nSize);
}

MCResMTHP_STR MCUniArray::mfSearchBody(const void* key, uint32_t keyLength) const
{
    MCResMTHP_STR result = mfBinSearchBody(key, keyLength);
    // A miss in the binary search proves nothing on an unsorted array, so a key that is absent
    // costs a full scan as well.
    return result.mfGetSts() == 0 ? result : mfLineSearchBody(key, keyLength);
}

MCResMTHP_STR MCUniArray::mfBinSearchBody(const void* key, uint32_t keyLength) const
{
    if (m_nCount == 0 || !key) {
        return MCResMTHP_STR();
    }
    const uint32_t length = mfKeyBytes(keyLength);
    // Narrows to the first record not less than key. With 10, 20, 20, 30 and key 20, high goes
    // from 4 to 2 to 1, then low becomes 1: the first of the equal records.
    int32_t low = 0;
    int32_t high = m_nCount;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (m_pCompare(mfRecordAt(middle), key, length) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low equals m_nCount when every record tested was less than key, so the bound is checked
    // before the record is read.
    if (low < m_nCount && m_pCompare(mfRecordAt(low), key, length) == 0) {
        return found(mfRecordAt(low));
    }
    return MCResMTHP_STR();
}

MCResMTHP_STR MCUniArray::mfLineSearchBody(const void* key, uint32_t keyLength) const
{
    if (!key) {
        return MCResMTHP_STR();
    }
    const uint32_t length = mfKeyBytes(keyLength);
    for (int32_t i = 0; i < m_nCount; ++i) {
        if (m_pCompare(mfRecordAt(i), key, length) == 0) {
            return found(mfRecordAt(i));
        }
    }
    return MCResMTHP_STR();
}

void MCUniArray::mfAdd_AND_Body(MCUniArray& a, MCUniArray& b)
{
    // Leaves before the size check and the sorts, so with an empty input neither array is
    // reordered.
    if (a.m_nCount == 0 || b.m_nCount == 0) {
        return;
    }
    if (a.m_nSize != m_nSize || b.m_nSize != m_nSize) {
        throw CInvalidArgException("arrays of different record sizes");
    }
    // The binary search below needs searched in order, and sorting walked fixes the order of the
    // appended records. Both callers' arrays stay sorted afterwards.
    a.mfSort();
    b.mfSort();
    const MCUniArray& walked = b.m_nCount < a.m_nCount ? b : a;
    const MCUniArray& searched = &walked == &a ? b : a;
    // Gathered first: either array may be this one.
    std::vector<uint8_t> common;
    for (int32_t i = 0; i < walked.m_nCount; ++i) {
        const uint8_t* record = walked.mfRecordAt(i);
        // Duplicates in the walked array are kept: walking 5, 5 against 1, 5, 9 appends 5 twice.
        if (searched.mfBinSearchBody(record, 0).mfGetSts() == 0) {
            common.insert(common.end(), record, record + m_nSize);
        }
    }
    if (!common.empty()) {
        mfAddBody(common.data(), static_cast<int32_t>(common.size() / m_nSize));
    }
}

void MCUniArray::mfCompressSameBody()
{
    if (m_nCount == 0) {
        return;
    }
    // Brings equal records together, so comparing with the last one kept is enough: 3, 1, 3, 1
    // becomes 1, 1, 3, 3 and then 1, 3. If building the new array fails, this one keeps all its
    // records, now sorted.
    mfSort();
    std::unique_ptr<MCUniArray> fresh = mfNewArray();
    if (!fresh) {
        throw CMemoryException();
    }
    fresh->mfAddBody(mfRecordAt(0), 1);
    for (int32_t i = 1; i < m_nCount; ++i) {
        if (m_pCompare(mfRecordAt(i), fresh->mfRecordAt(fresh->m_nCount - 1), m_nSize) != 0) {
            fresh->mfAddBody(mfRecordAt(i), 1);
        }
    }
    // Copies the kept records back into this object, whose id and name are left alone; fresh is
    // then freed.
    MCUniArray::operator=(*fresh);
}
