/*
 * Exercises memory blocks bound to numbered heaps, and the heaps themselves, through storing,
 * loading, copying, resizing and use from two threads. The two helpers carry an object through a
 * store archive into a byte vector and from such a vector back through a load archive, so tests
 * can compare stored bytes or feed in damaged ones. Heaps are fetched by number through
 * MfGetHeapBase, so tests naming the same number work on the same heap. The last part copies a
 * whole object through an archive and checks that nothing is shared.
 */
#include "COMDLL/MCBuffer.h"
#include "COMDLL/MCHeapBase.h"
#include "COMDLL/MCMemFile.h"
#include "COMDLL/MCMemory.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObArray.h"
#include "platform/win/PrivateHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The archive is closed first, then the file goes out of scope, and only then is the block read:
// until the MCMemFile is destroyed the block need not have the written length. The block must be
// declared outside that scope to outlive both.
std::vector<uint8_t> serialized(const CObject& object)
{
    MCBigMemory block;
    {
        MCMemFile file(&block, 64);
        CArchive ar(&file, CArchive::store);
        const_cast<CObject&>(object).Serialize(ar);
        ar.Close();
    }
    return std::vector<uint8_t>(block.mfGetPtr(), block.mfGetPtr() + block.mfGetLength());
}

void loadInto(CObject& object, const std::vector<uint8_t>& bytes)
{
    CMemFile file;
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so without this step the load archive would find no
    // bytes to read.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

} // namespace

TEST(MemoryBlock, EmptyBlockIsEightBytesAndEmptiesAFullOne)
{
    const MCBigMemory empty(3);
    // The length comes first and the heap number second, four bytes each with the low byte first:
    // length 0, heap 3.
    EXPECT_EQ(serialized(empty), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0}));
    MCBigMemory full(3);
    full.mfAlloc(100);
    loadInto(full, serialized(empty));
    EXPECT_EQ(full.mfGetLength(), 0);
    EXPECT_EQ(full.mfGetPtr(), nullptr);
}

TEST(MemoryBlock, RoundTripKeepsBytesAndHeapNumber)
{
    MCBigMemory block(5);
    block.mfAlloc(20000);
    for (int i = 0; i < block.mfGetLength(); ++i) {
        // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. A shifted or partly
        // lost copy would therefore not compare equal.
        block.mfGetPtr()[i] = static_cast<uint8_t>(i * 7);
    }
    MCBigMemory loaded(0);
    loadInto(loaded, serialized(block));
    EXPECT_EQ(loaded.mfGetHeapNumber(), 5u);
    EXPECT_TRUE(loaded.mfIsEqual(block));
    // Asking heap 5 for the size shows that the loaded bytes really lie in that heap, not merely
    // that the block reports its number.
    EXPECT_EQ(MfGetHeapBase(5, 0, 0)->mfGetHeap()->Size(loaded.mfGetPtr()), 20000u);
    // A small block takes the bytes but stays off the numbered heaps.
    MCSmallMemory small;
    loadInto(small, serialized(block));
    EXPECT_EQ(small.mfGetHeapNumber(), 0u);
    EXPECT_TRUE(small.mfIsEqual(block));
}

TEST(MemoryBlock, DamagedStoredFormsAreRefused)
{
    const std::vector<std::vector<uint8_t>> damaged = {
        {0x10, 0, 0, 0, 0, 0, 0, 0, 1, 2},    // says 16 bytes, holds 2
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, // negative length
        {0, 0, 0, 0, 200, 0, 0, 0},           // heap outside the table
        {0, 0, 0},                            // truncated header
    };
    for (const auto& bytes : damaged) {
        MCBigMemory block;
        block.mfAlloc(4);
        EXPECT_THROW(loadInto(block, bytes), CArchiveException);
    }
}

TEST(MemoryBlock, AllocationAndGrowthAreZeroFilled)
{
    MCBigMemory big(7);
    MCSmallMemory small;
    // Both kinds run through the base class pointer; the casts give the list one element type.
    for (MCMemory* block : {static_cast<MCMemory*>(&big), static_cast<MCMemory*>(&small)}) {
        block->mfAlloc(16);
        std::memset(block->mfGetPtr(), 0xAB, 16);
        block->mfReAlloc(4096);
        ASSERT_EQ(block->mfGetLength(), 4096);
        // Byte 15 is the last of the old content and byte 16 the first of the growth, so the 0xAB
        // fill tells kept bytes from new ones.
        EXPECT_EQ(block->mfGetPtr()[15], 0xAB);
        for (int i = 16; i < 4096; ++i) {
            ASSERT_EQ(block->mfGetPtr()[i], 0) << i;
        }
        block->mfReAlloc(0);
        EXPECT_EQ(block->mfGetLength(), 0);
        EXPECT_EQ(block->mfGetPtr(), nullptr);
        // Allocating nothing yields a null pointer, not a block of size zero.
        block->mfAlloc(0);
        EXPECT_EQ(block->mfGetPtr(), nullptr);
    }
}

TEST(MemoryBlock, CopiesCompareAndConvert)
{
    MCBigMemory a(2);
    MCBigMemory b(4);
    // Two empty blocks are equal although their heap numbers, 2 and 4, differ: equality is about
    // content.
    EXPECT_TRUE(a.mfIsEqual(b));
    CByteArray bytes;
    // 70000 does not fit in 16 bits; a count cut to that width would come out as 4464.
    for (int i = 0; i < 70000; ++i) {
        bytes.Add(static_cast<BYTE>(i));
    }
    a.mfFrom(bytes);
    // Assignment takes over the bytes but the target keeps its own heap, whereas the copy
    // constructor further down takes the heap number of its source.
    b = a;
    EXPECT_EQ(b.mfGetHeapNumber(), 4u);
    EXPECT_TRUE(b.mfIsEqual(a));
    b.mfGetPtr()[69999] ^= 1;
    EXPECT_FALSE(b.mfIsEqual(a));
    MCBigMemory shorter(0);
    shorter.mfAlloc(3);
    EXPECT_FALSE(shorter.mfIsEqual(a));
    CByteArray back;
    // The element already present shows that mfTo replaces the content: appending would give
    // 70001.
    back.Add(9);
    a.mfTo(back);
    EXPECT_EQ(back.GetSize(), 70000);
    EXPECT_EQ(back[69999], static_cast<BYTE>(69999));
    const MCBigMemory copy(a);
    EXPECT_EQ(copy.mfGetHeapNumber(), 2u);
    EXPECT_TRUE(copy.mfIsEqual(a));
    EXPECT_EQ(a.mfNewMemory()->mfGetHeapNumber(), 2u);
}

TEST(MemoryBlock, MemFileLeavesExactlyTheWrittenBytes)
{
    MCBigMemory block;
    block.mfAlloc(500);
    {
        // The file's destructor settles the block's final length, hence the inner scopes. The 500
        // bytes allocated before must not show through.
        MCMemFile file(&block, 2048);
        file.Write("0123456789", 10);
    }
    ASSERT_EQ(block.mfGetLength(), 10);
    EXPECT_EQ(std::memcmp(block.mfGetPtr(), "0123456789", 10), 0);
    {
        MCMemFile file(&block, 2048);
    }
    EXPECT_EQ(block.mfGetLength(), 0);
    EXPECT_THROW(MCMemFile(nullptr, 16), CMemoryException);
}

TEST(MemoryBlock, ScratchBufferIsZeroFilled)
{
    const MCBuffer none(0);
    EXPECT_EQ(none.mfGetLength(), 0u);
    // Even a buffer of length 0 offers 16 readable zero bytes behind its pointer.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(none.mfGetChar()[i], 0);
    }
    const MCBuffer some(1000);
    EXPECT_EQ(some.mfGetLength(), 1000u);
    EXPECT_EQ(some.mfGetChar()[999], 0);
}

TEST(Heaps, FirstUseFromTwoThreadsMakesOneHeap)
{
    for (uint32_t number = 150; number < 160; ++number) {
        std::atomic<int> ready{0};
        MCHeapBase* seen[2] = {};
        std::thread threads[2];
        for (int t = 0; t < 2; ++t) {
            threads[t] = std::thread([&, t] {
                ++ready;
                // Each thread waits until both have counted themselves in, so the first calls for
                // this heap number fall as close together as possible. A fresh number per round
                // gives ten such chances.
                while (ready < 2) {
                }
                seen[t] = MfGetHeapBase(number, 4096, 0);
                void* block = seen[t]->mfAlloc(10);
                seen[t]->mfFree(block);
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        // The threads write separate slots and are joined before this read, so no lock is needed.
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0]->mfGetHeap(), seen[1]->mfGetHeap());
    }
    EXPECT_THROW(MfGetHeapBase(200, 0, 0), CInvalidArgException);
    CString trace = "x";
    MfHeapTrace(trace);
    EXPECT_TRUE(trace.IsEmpty());
}

TEST(Heaps, ForeignBlocksAreLeftAlone)
{
    MCHeapBase* two = MfGetHeapBase(2, 4096, 0);
    MCHeapBase* three = MfGetHeapBase(3, 4096, 0);
    void* block = two->mfAlloc(8);
    // A heap refuses to resize a block it does not own by returning null, and ignores a request to
    // free it. The size of 8 afterwards shows the block is still alive in heap 2, which then
    // releases it.
    EXPECT_EQ(three->mfReAlloc(block, 16), nullptr);
    three->mfFree(block);
    EXPECT_EQ(two->mfGetHeap()->Size(block), 8u);
    two->mfFree(block);
}

namespace {

// Storing and loading must handle data and label in the same order, because the archive holds no
// field names. The serial macros supply the runtime class by which the copy is created and
// checked.
class CopyProbe : public CObject
{
    DECLARE_SERIAL(CopyProbe)
public:
    void Serialize(CArchive& ar) override
    {
        data.Serialize(ar);
        if (ar.IsStoring()) {
            ar << label;
        } else {
            ar >> label;
        }
    }
    MCBigMemory data{6};
    CString label;
};
IMPLEMENT_SERIAL(CopyProbe, CObject, 1)

} // namespace

TEST(ArchiveCopy, MakesAnIndependentObjectOfTheSameClass)
{
    CopyProbe original;
    original.label = "名前";
    original.data.mfAlloc(3);
    std::unique_ptr<CObject> copy = MfArchiveCopy(original);
    ASSERT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CopyProbe));
    auto* probe = static_cast<CopyProbe*>(copy.get());
    EXPECT_EQ(probe->label, original.label);
    EXPECT_TRUE(probe->data.mfIsEqual(original.data));
    // Equal content at a different address proves that the copy owns its bytes.
    EXPECT_NE(probe->data.mfGetPtr(), original.data.mfGetPtr());
    EXPECT_EQ(probe->data.mfGetHeapNumber(), 6u);
}
