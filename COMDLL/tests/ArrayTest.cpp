/*
 * Exercises the typed record arrays through their public calls: how blocks grow, how sorting,
 * searching, intersecting and compressing treat order and duplicates, and which bytes an array
 * leaves in an archive. The helpers build small DWORD arrays and read them back as vectors, so a
 * single comparison checks count, order and content together. The stored-form tests go both ways:
 * they serialise an array and look at its bytes, or write bytes by hand and load them. Each test
 * makes its own arrays, so the tests can run in any order.
 */
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/tests/CollectionTestArchive.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The array starts with no capacity, so its block length afterwards depends only on the grow step
// and the number of values added.
std::unique_ptr<MCArrayDWORD> dwords(const std::vector<DWORD>& values, int32_t grow = 10)
{
    auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, grow);
    for (const DWORD v : values) {
        array->mfAdd(v);
    }
    return array;
}

// operator[] returns copies, so the vector stays valid when the array later changes or moves its
// block.
std::vector<DWORD> values(const MCArrayDWORD& array)
{
    std::vector<DWORD> out;
    for (int32_t i = 0; i < array.mfGetEntry(); ++i) {
        out.push_back(array[i]);
    }
    return out;
}

TCHARPATH path(const char* name, double size, double time, uint32_t attributes)
{
    TCHARPATH record;
    // At most 259 bytes are copied, so the last byte of the zeroed field always ends the string.
    // strncpy also fills the rest with zeros, which matters because a 260-byte key compares the
    // bytes behind the terminator too.
    std::strncpy(record.szPath, name, TCHARPATH::kPathField - 1);
    record.dSize = size;
    record.dTime = time;
    record.dwAttributes = attributes;
    return record;
}

// The block's bytes inside a serialised array: they end where the three trailing numbers begin.
std::vector<uint8_t> storedBlock(const std::vector<uint8_t>& bytes, size_t blockLength)
{
    // The trailing numbers are record size, grow step and count, 4 bytes each, hence 12. The
    // caller must pass a block length that fits in front of them.
    const size_t end = bytes.size() - 12;
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(end - blockLength),
                                bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

TEST(ArrayGrowth, BlocksGrowInWholeSteps)
{
    // The expected length is the adds rounded up to whole steps, times 4 bytes. With step 10, 25
    // adds need three steps, so 30 records and 120 bytes. A step of 0 or below counts as 1: step
    // -5 with 2 adds gives 8 bytes.
    const struct
    {
        int32_t grow;
        int adds;
        int32_t bytes;
    } cases[] = {
        {100, 1, 400}, {100, 100, 400}, {100, 101, 800}, {0, 1, 4}, {0, 3, 12}, {-5, 2, 8}, {10, 25, 120},
    };
    for (const auto& c : cases) {
        const auto array = dwords({}, c.grow);
        EXPECT_EQ(array->mfGetMemory()->mfGetLength(), 0);
        for (int i = 0; i < c.adds; ++i) {
            array->mfAdd(static_cast<DWORD>(i));
        }
        EXPECT_EQ(array->mfGetMemory()->mfGetLength(), c.bytes)
            << "grow " << c.grow << ", " << c.adds << " adds";
        EXPECT_EQ(array->mfGetEntry(), c.adds);
        EXPECT_EQ(array->mfGetGrowStep(), std::max(c.grow, 1));
    }
    // Emptying releases the block; the next add starts from a fresh one.
    const auto array = dwords({1, 2, 3}, 100);
    array->mfEmpty();
    EXPECT_EQ(array->mfGetEntry(), 0);
    EXPECT_EQ(array->mfGetMemory()->mfGetLength(), 0);
    array->mfAdd(7u);
    // One record takes 400 bytes again, which shows that the grow step of 100 outlives the
    // emptying.
    EXPECT_EQ(array->mfGetMemory()->mfGetLength(), 400);
    EXPECT_EQ(values(*array), (std::vector<DWORD>{7}));
    // An initial capacity is allocated up front.
    const MCArrayTOBJECT objects(std::make_unique<MCBigMemory>(0), 100, 10);
    // 100 records of 24 bytes, although none has been added yet.
    EXPECT_EQ(objects.mfGetMemory()->mfGetLength(), 2400);
    EXPECT_THROW(MCArrayDWORD(nullptr, 10, 10), CMemoryException);
}

TEST(ArrayGrowth, AddingRecordsOfTheArrayItselfSurvivesTheBlockMoving)
{
    // With a grow step of 1 the three records fill the block exactly, so the next add has to
    // enlarge the very block it is reading from.
    const auto array = dwords({1, 2, 3}, 1);
    array->mfAdd(*array);
    EXPECT_EQ(values(*array), (std::vector<DWORD>{1, 2, 3, 1, 2, 3}));
    const MCResMTHP_DWORD two = array->mfLineSearch(2u);
    ASSERT_EQ(two.mfGetSts(), 0);
    // The pointer leads into the array's own block. Both 2s in it are followed by a 3, so two
    // records from there are 2, 3 whichever match the search returned.
    array->mfAdd(two.mfGetPtr(), 2);
    EXPECT_EQ(values(*array), (std::vector<DWORD>{1, 2, 3, 1, 2, 3, 2, 3}));
    // Neither a null source with a count of 3 nor a count of 0 adds a record, so the count stays
    // at 8.
    array->mfAdd(nullptr, 3);
    array->mfAdd(two.mfGetPtr(), 0);
    EXPECT_EQ(array->mfGetEntry(), 8);
}

TEST(ArrayTables, IntersectionWalksTheShorterArray)
{
    // Each record of the shorter array that also occurs in the longer one is appended, in sorted
    // order. Duplicates therefore survive only on the shorter side: 2, 2, 5 against 1, 2, 5, 9
    // gives 2, 2, 5, while 1, 2, 2, 5 against 2, 5, 7 gives a single 2.
    const struct
    {
        std::vector<DWORD> a, b, appended;
    } cases[] = {
        {{1, 2, 2, 5}, {2, 5, 7}, {2, 5}},
        {{2, 5, 7}, {1, 2, 2, 5, 9}, {2, 5}},
        {{2, 2, 5}, {1, 2, 5, 9}, {2, 2, 5}},
        {{5, 2, 2}, {9, 5, 1, 2}, {2, 2, 5}},
        {{}, {1, 2}, {}},
        {{3}, {4}, {}},
    };
    for (const auto& c : cases) {
        const auto a = dwords(c.a);
        const auto b = dwords(c.b);
        // The target is not emptied first.
        const auto target = dwords({100});
        target->mfAdd_AND(*a, *b);
        std::vector<DWORD> expected{100};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(values(*target), expected);
    }
    // The target may be one of the two.
    const auto a = dwords({4, 1, 3});
    const auto b = dwords({3, 4});
    a->mfAdd_AND(*a, *b);
    // The first three values are the target's own records, now sorted from 4, 1, 3 to 1, 3, 4: the
    // intersection sorts its operands in place. The common 3, 4 follow behind them.
    EXPECT_EQ(values(*a), (std::vector<DWORD>{1, 3, 4, 3, 4}));
}

TEST(ArrayTables, CompressKeepsOneOfEachSortedInABlockOfTheOldCount)
{
    // The third case pins the unsigned order of DWORDs; as signed numbers 0x80000000 and
    // 0xFFFFFFFF would come before 0.
    const struct
    {
        std::vector<DWORD> given, kept;
    } cases[] = {
        {{3, 1, 3, 2, 1}, {1, 2, 3}},
        {{7, 7, 7}, {7}},
        {{0xFFFFFFFF, 0, 0x80000000}, {0, 0x80000000, 0xFFFFFFFF}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(4), 0, 100, 12, "keys");
        for (const DWORD v : c.given) {
            array->mfAdd(v);
        }
        array->mfCompressSame();
        EXPECT_EQ(values(*array), c.kept);
        EXPECT_EQ(array->mfGetMemory()->mfGetHeapNumber(), 4u);
        EXPECT_STREQ(array->mfGetName(), "keys");
        if (!c.given.empty()) {
            // The length follows the count before compressing, not the grow step or the kept
            // records: 3, 1, 3, 2, 1 leaves a 20-byte block although three records remain and the
            // step is 100.
            EXPECT_EQ(array->mfGetMemory()->mfGetLength(), static_cast<int32_t>(4 * c.given.size()));
        }
    }
    // An array of the base class sorts byte for byte but cannot make a new one to compress into.
    ArchiveBytesBuilder bare;
    bare.newClass("MCUniArray", 1).f64(0).name32("");
    // A block of 6 bytes in heap 0, holding three 2-byte records: 2 0, 1 9 and 2 0. The next line
    // gives the record size 2, the step 1 and the count 3.
    bare.newClass("MCBigMemory", 1).u32(6).u32(0).u8(2).u8(0).u8(1).u8(9).u8(2).u8(0);
    bare.u32(2).u32(1).u32(3);
    const auto loaded = ArchiveLoad<MCUniArray>(bare.bytes());
    EXPECT_EQ(loaded->mfGetRecordSize(), 2u);
    EXPECT_EQ(loaded->mfNewArray(), nullptr);
    loaded->mfSort();
    const uint8_t* sorted = loaded->mfGetMemory()->mfGetPtr();
    // Records move as whole pairs: 1 9 comes first and the 9 stays with its 1.
    EXPECT_EQ(std::vector<uint8_t>(sorted, sorted + 6), (std::vector<uint8_t>{1, 9, 2, 0, 2, 0}));
}

TEST(ArraySearch, FindsInUnsortedArraysAndByKeyPrefix)
{
    const auto array = dwords({5, 1, 3});
    // A binary search over 5, 1, 3 would start at 1, go right and miss the 5, so mfSearch must not
    // rely on one while the array is unsorted.
    const MCResMTHP_DWORD hit = array->mfSearch(5u);
    ASSERT_EQ(hit.mfGetSts(), 0);
    EXPECT_EQ(*hit.mfGetPtr(), 5u);
    EXPECT_EQ(array->mfLineSearch(3u).mfGetSts(), 0);
    // A miss is a result, not an exception: status 1, detail 1003 and a null pointer. Searching an
    // empty array below counts as a miss too.
    const MCResMTHP_DWORD miss = array->mfSearch(4u);
    EXPECT_EQ(miss.mfGetSts(), 1);
    EXPECT_EQ(miss.mfGetDtl(), 1003);
    EXPECT_EQ(miss.mfGetPtr(), nullptr);
    array->mfSort();
    EXPECT_EQ(values(*array), (std::vector<DWORD>{1, 3, 5}));
    EXPECT_EQ(array->mfBinSearch(5u).mfGetSts(), 0);
    EXPECT_EQ(dwords({})->mfSearch(1u).mfGetSts(), 1);

    // A name key of 260 bytes matches a listing entry whatever its size, time and attributes.
    MCArrayTCHARPATH listing(std::make_unique<MCBigMemory>(0), 1000, 100);
    listing.mfAdd(path("B.TIF", 10, 45000.5, 0x20));
    listing.mfAdd(path("A.TIF", 99, 44000.25, 0x01));
    listing.mfAdd(path("C.TIF", 1, 1, 0));
    listing.mfSort();
    const TCHARPATH key = path("A.TIF", 0, 0, 0);
    // 260 bytes cover exactly the path field, so the zero size, time and attributes in the key
    // play no part.
    const MCResTCHARPATH byName = listing.mfSearch(key, 260);
    ASSERT_EQ(byName.mfGetSts(), 0);
    EXPECT_EQ(byName.mfGetPtr()->dSize, 99.0);
    EXPECT_EQ(byName.mfGetPtr()->dwAttributes, 0x01u);
    EXPECT_EQ(listing.mfBinSearch(key, 260).mfGetPtr(), byName.mfGetPtr());
    EXPECT_EQ(listing.mfSearch(key, 0).mfGetSts(), 1) << "the whole record differs";
    EXPECT_EQ(listing.mfSearch(path("A.TIF", 99, 44000.25, 0x01), 0).mfGetPtr(), byName.mfGetPtr());
    // The compared bytes include the terminator, so a name does not match a longer one that begins
    // with it: at byte 5 the record has a zero and the key an F.
    EXPECT_EQ(listing.mfSearch(path("A.TIFF", 0, 0, 0), 260).mfGetSts(), 1);

    // A key longer than a record compares the record and reads nothing beyond the key.
    MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 0, 10);
    TOBJECT one;
    one.wSpaceId = 3;
    one.dKey = 17;
    ids.mfAdd(one);
    EXPECT_EQ(ids.mfSearch(one, 1000).mfGetSts(), 0);
}

TEST(ArraySort, DoublesSortByValueAlsoAfterLoadingAndWithNaN)
{
    MCArrayDOUBLE keys(std::make_unique<MCBigMemory>(0), 0, 10, 5, "keys");
    for (const double v : {3.5, -1.0, 10.0, 2.0, -20.0}) {
        keys.mfAdd(v);
    }
    // The stored form carries no comparison function, so the loaded array must bring its own;
    // sorting it by value shows that it does.
    const std::unique_ptr<MCArrayDOUBLE> loaded = ArchiveLoad<MCArrayDOUBLE>(ArchiveBytes(&keys));
    ASSERT_EQ(loaded->mfGetEntry(), 5);
    EXPECT_EQ(loaded->mfGetId(), 5.0);
    loaded->mfSort();
    std::vector<double> sorted;
    for (int32_t i = 0; i < loaded->mfGetEntry(); ++i) {
        sorted.push_back((*loaded)[i]);
    }
    // Byte order would put the negatives last.
    EXPECT_EQ(sorted, (std::vector<double>{-20.0, -1.0, 2.0, 3.5, 10.0}));
    EXPECT_EQ(loaded->mfBinSearch(3.5).mfGetSts(), 0);

    // A plain less-than is false for NaN in both directions, which is no valid sort order. The
    // array's order puts NaN behind the numbers and treats NaNs as equal, so one can be found, and
    // compressing merges the two, leaving 4 of 5 records.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MCArrayDOUBLE damaged(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const double v : {nan, 2.0, nan, -1.0, 0.0}) {
        damaged.mfAdd(v);
    }
    damaged.mfSort();
    EXPECT_EQ(damaged[0], -1.0);
    EXPECT_EQ(damaged[1], 0.0);
    EXPECT_EQ(damaged[2], 2.0);
    EXPECT_TRUE(std::isnan(damaged[3]) && std::isnan(damaged[4]));
    EXPECT_EQ(damaged.mfSearch(nan).mfGetSts(), 0);
    damaged.mfCompressSame();
    EXPECT_EQ(damaged.mfGetEntry(), 4);
}

TEST(ArrayStoredForm, PaddingAndSpareCapacityAreStoredAsZero)
{
    MCArrayTCHARPATH patterns(std::make_unique<MCBigMemory>(0), 0, 10);
    TCHARPATH dirty = path("*.TIF", 1, 2, 3);
    // A record whose unused bytes hold garbage, as a careless caller might hand over.
    std::memset(dirty.reserved1, 0xAB, sizeof dirty.reserved1);
    std::memset(dirty.reserved2, 0xCD, sizeof dirty.reserved2);
    // The single add, the add from a pointer and mfSet each take the dirty record, because each
    // path has to clear the padding in the stored copy.
    patterns.mfAdd(dirty);
    patterns.mfAdd(&dirty, 1);
    patterns.mfSet(1, dirty);
    const std::vector<uint8_t> bytes = ArchiveBytes(&patterns);
    // The first add allocates one step of ten records, 10 times 288 bytes.
    const std::vector<uint8_t> block = storedBlock(bytes, 2880);
    ASSERT_EQ(block.size(), 2880u);
    for (const size_t record : {size_t{0}, size_t{288}}) {
        for (size_t i = 260; i < 264; ++i) {
            EXPECT_EQ(block[record + i], 0) << "padding byte " << i;
        }
        for (size_t i = 284; i < 288; ++i) {
            EXPECT_EQ(block[record + i], 0) << "padding byte " << i;
        }
        EXPECT_EQ(std::memcmp(&block[record], "*.TIF", 6), 0);
    }
    // Two records of 288 bytes end at 576; the rest of the block is spare room.
    for (size_t i = 576; i < block.size(); ++i) {
        ASSERT_EQ(block[i], 0) << "spare byte " << i;
    }

    // A stored block with garbage in padding and spare room loads clean.
    std::vector<uint8_t> dirtyBytes = bytes;
    const size_t blockStart = bytes.size() - 12 - 2880;
    // Byte 261 lies in the first record's padding, byte 1000 in the spare room behind both
    // records.
    dirtyBytes[blockStart + 261] = 0x55;
    dirtyBytes[blockStart + 1000] = 0x66;
    const std::unique_ptr<MCArrayTCHARPATH> loaded = ArchiveLoad<MCArrayTCHARPATH>(dirtyBytes);
    EXPECT_EQ(ArchiveBytes(loaded.get()), bytes);
    EXPECT_EQ(loaded->mfSearch(path("*.TIF", 1, 2, 3)).mfGetSts(), 0);
}

TEST(ArrayStoredForm, LayoutOfTheStoredArray)
{
    const auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(2), 2, 10, 9, "ids");
    array->mfAdd(0x11223344u);
    ArchiveBytesBuilder expected;
    expected.newClass("MCArrayDWORD", 1).f64(9).name32("ids");
    // The initial capacity of 2 gives a block of 8 bytes in heap 2. The one added value fills the
    // first 4 bytes, low byte first, and the unused record is written as zero.
    expected.newClass("MCBigMemory", 1).u32(8).u32(2).u32(0x11223344).u32(0);
    expected.u32(4).u32(10).u32(1);
    EXPECT_EQ(ArchiveBytes(array.get()), expected.bytes());
}

TEST(ArrayStoredForm, DamagedFormsAreRefused)
{
    const auto header = [](ArchiveBytesBuilder& b) -> ArchiveBytesBuilder& {
        return b.newClass("MCArrayDWORD", 1).f64(0).name32("");
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count beyond the block",
         [&] {
             ArchiveBytesBuilder b;
             // The 4-byte block holds one DWORD, but the count says 2.
             header(b).newClass("MCBigMemory", 1).u32(4).u32(0).u32(1).u32(4).u32(1).u32(2);
             return b.bytes();
         }()},
        {"negative count",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("MCBigMemory", 1).u32(4).u32(0).u32(1).u32(4).u32(1).u32(0xFFFFFFFF);
             return b.bytes();
         }()},
        {"record size of another type",
         [&] {
             ArchiveBytesBuilder b;
             // Block length, record size and count agree with each other here; only the size of 8
             // does not fit a DWORD array.
             header(b).newClass("MCBigMemory", 1).u32(8).u32(0).f64(1).u32(8).u32(1).u32(1);
             return b.bytes();
         }()},
        {"no block",
         [&] {
             ArchiveBytesBuilder b;
             // The zero tag stands for a null object in place of the block.
             header(b).u16(0).u32(4).u32(1).u32(0);
             return b.bytes();
         }()},
        {"a block that is no memory block",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("MCIdObject", 1).f64(1).u32(4).u32(1).u32(0);
             return b.bytes();
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ArchiveLoad<MCArrayDWORD>(c.bytes), CArchiveException) << c.name;
    }

    // Two arrays in one collection sharing one block would both free it.
    ArchiveBytesBuilder shared;
    shared.newClass("MCObCollection", 1).f64(0).name32(""); // class 1, object 2
    shared.newClass("CObList", 0).u16(2);                   // class 3, object 4
    shared.newClass("MCArrayDWORD", 1).f64(0).name32("");   // class 5, object 6
    shared.newClass("MCBigMemory", 1).u32(4).u32(0).u32(1); // class 7, object 8
    shared.u32(4).u32(1).u32(1);
    // The archive numbers classes and objects in one sequence, so the tag 8 refers back to the
    // first array's block instead of bringing a new one.
    shared.knownClass(5).f64(0).name32("").u16(8).u32(4).u32(1).u32(1); // object 9, block 8 again
    shared.u32(1);
    EXPECT_THROW(ArchiveLoad<MCObCollection>(shared.bytes()), CArchiveException);

    const std::vector<uint8_t> good = ArchiveBytes(dwords({1, 2, 3}).get());
    // Every proper prefix is tried, from no bytes at all to one byte short, so each field gets cut
    // at some point.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(ArchiveLoad<MCArrayDWORD>(cut), CArchiveException) << "cut at " << n;
    }
}

TEST(ArrayRecords, TOBJECTHoldsTheClassRegistryIndexAtByteSixteen)
{
    TOBJECT change;
    // Setting both bytes of the id shows that it fills offsets 0 and 1 and leaves the padding at 2
    // and 3 zero.
    change.wSpaceId = 0xFFFF;
    change.nKind = 2;
    change.dKey = 1234.0;
    change.setClass(RUNTIME_CLASS(MCObCollection));
    uint8_t bytes[sizeof(TOBJECT)];
    std::memcpy(bytes, &change, sizeof bytes);
    uint32_t stored = 0;
    std::memcpy(&stored, bytes + 16, 4);
    EXPECT_EQ(stored, RUNTIME_CLASS(MCObCollection)->m_nIndex);
    EXPECT_EQ(change.runtimeClass(), RUNTIME_CLASS(MCObCollection));
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    for (const size_t pad : {size_t{2}, size_t{3}, size_t{20}, size_t{21}, size_t{22}, size_t{23}}) {
        EXPECT_EQ(bytes[pad], 0) << pad;
    }
    EXPECT_EQ(TOBJECT{}.runtimeClass(), nullptr);

    // Change records that are equal in their fields are equal bytes, so duplicates compress away.
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 100, 10);
    changes.mfAdd(change);
    TOBJECT again = change;
    // Only padding differs from the first record. The array clears it on adding, without which the
    // byte comparison would keep both.
    std::memset(again.reserved2, 0x77, sizeof again.reserved2);
    changes.mfAdd(again);
    changes.mfCompressSame();
    EXPECT_EQ(changes.mfGetEntry(), 1);
}

TEST(ArrayRecords, AssignmentAndIterators)
{
    const auto source = dwords({4, 5, 6});
    MCArrayDWORD target(std::make_unique<MCBigMemory>(3), 0, 1, 8, "target");
    // Assignment takes over the records and the grow step, here 10 in place of 1, but the target
    // keeps its own name and heap number.
    target = *source;
    EXPECT_EQ(values(target), (std::vector<DWORD>{4, 5, 6}));
    EXPECT_STREQ(target.mfGetName(), "target");
    EXPECT_EQ(target.mfGetGrowStep(), 10);
    EXPECT_EQ(target.mfGetMemory()->mfGetHeapNumber(), 3u);
    // Changing the source afterwards must not show in the target, so each array needs a block of
    // its own.
    source->mfSet(0, 9u);
    EXPECT_EQ(target[0], 4u);
    EXPECT_THROW(source->mfSet(3, 1u), CInvalidArgException);
    EXPECT_THROW((*source)[-1], CInvalidArgException);

    MCArrayDWORDIterator it(target);
    EXPECT_EQ(it.mfGetVal(), 4u);
    it.mfLast();
    EXPECT_EQ(it.mfGetVal(), 6u);
    // Writes through to the array at index 2. The step after it moves the index to 3, equal to the
    // count, and the iterator is over.
    it.mfSet(60u);
    it.mfNext();
    EXPECT_TRUE(it.mfIsOver());
    // Once over, writing and stepping do nothing and reading gives 0, yet a search still works
    // because it ignores the index.
    it.mfSet(1u);
    it.mfNext();
    EXPECT_TRUE(it.mfIsOver());
    EXPECT_EQ(it.mfGetVal(), 0u);
    EXPECT_EQ(it.mfSearch(60u).mfGetSts(), 0);
    EXPECT_EQ(values(target), (std::vector<DWORD>{4, 5, 60}));

    MCArrayTCHARPATH empty(std::make_unique<MCBigMemory>(0), 0, 10);
    MCArrayTCHARPATHIterator none(empty);
    EXPECT_TRUE(none.mfIsOver());
    EXPECT_EQ(none.mfGetIndex(), -1);
    none.mfNext();
    // On an empty array the last index is 0 - 1 = -1, so the iterator stays over.
    none.mfLast();
    EXPECT_TRUE(none.mfIsOver());
    EXPECT_EQ(none.mfGetVal().szPath[0], '\0');
}
