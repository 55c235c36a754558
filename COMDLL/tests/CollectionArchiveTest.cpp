#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObSortedCollection.h"
#include "COMDLL/mc/MCStringIdObject2.h"
#include "COMDLL/tests/CollectionTestArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

#include <gtest/gtest.h>

namespace {

// A nested collection as the archive holds it, written out field by field:
//   outer MCObCollection id 7 "outer" over a list of
//     MCIdObject 1.5, MCStringObject "text",
//     MCObCollection id 2 "inner" over an array of
//       MCIdNamedObject "named" 3, MCStringIdObject "count" 4, MCStringIdObject2 "a" "b" 5,
//     MCObSortedCollection id 0 "" by id over a list of MCIdObject 9,
//     the first MCIdObject once more (a back reference).
// Classes and objects share one index counter from 1; the comments give each index.
std::vector<uint8_t> nestedFixture()
{
    ArchiveBytesBuilder b;
    b.newClass("MCObCollection", 1); // class 1, object 2
    b.f64(7).name32("outer");
    b.newClass("CObList", 0); // class 3, object 4
    b.u16(5);
    b.newClass("MCIdObject", 1).f64(1.5);         // class 5, object 6
    b.newClass("MCStringObject", 1).text("text"); // class 7, object 8
    b.knownClass(1);                              // object 9
    b.f64(2).name32("inner");
    b.newClass("CObArray", 0); // class 10, object 11
    b.u16(3);
    b.newClass("MCIdNamedObject", 1).f64(3).name32("named");       // class 12, object 13
    b.newClass("MCStringIdObject", 1).text("count").f64(4);        // class 14, object 15
    b.newClass("MCStringIdObject2", 1).text("a").f64(5).text("b"); // class 16, object 17
    b.u32(1);                                                      // inner owning flag
    b.newClass("MCObSortedCollection", 1);                         // class 18, object 19
    b.f64(0).name32("");
    b.knownClass(3); // object 20
    b.u16(1);
    b.knownClass(5).f64(9); // object 21
    b.u32(1).u32(1);        // owning flag, sort mode
    b.u16(6);               // back reference to object 6
    b.u32(1);               // outer owning flag
    return b.bytes();
}

template <class T> const T* as(const CObject* object)
{
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(object ? object->GetRuntimeClass() : nullptr, T::GetThisClass());
    return static_cast<const T*>(object);
}

std::vector<uint8_t> withoutLast(std::vector<uint8_t> bytes, size_t n)
{
    bytes.resize(bytes.size() - n);
    return bytes;
}

} // namespace

TEST(CollectionArchive, HandWrittenNestedCollectionLoadsAndWritesBackByteForByte)
{
    const std::vector<uint8_t> fixture = nestedFixture();
    const std::unique_ptr<MCObCollection> outer = ArchiveLoad<MCObCollection>(fixture);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->mfGetId(), 7.0);
    EXPECT_STREQ(outer->mfGetName(), "outer");
    EXPECT_TRUE(outer->mfIsAutoDelete());
    EXPECT_TRUE(outer->mfGetContain()->IsKindOf(RUNTIME_CLASS(CObList)));
    ASSERT_EQ(outer->mfGetEntry(), 5);
    EXPECT_EQ(as<MCIdObject>((*outer)[0])->mfGetId(), 1.5);
    EXPECT_EQ(as<MCStringObject>((*outer)[1])->m_str, CString("text"));

    const auto* inner = as<MCObCollection>((*outer)[2]);
    EXPECT_STREQ(inner->mfGetName(), "inner");
    EXPECT_TRUE(inner->mfGetContain()->IsKindOf(RUNTIME_CLASS(CObArray)));
    ASSERT_EQ(inner->mfGetEntry(), 3);
    EXPECT_STREQ(as<MCIdNamedObject>((*inner)[0])->mfGetName(), "named");
    EXPECT_EQ(as<MCIdNamedObject>((*inner)[0])->mfGetId(), 3.0);
    EXPECT_EQ(as<MCStringIdObject>((*inner)[1])->m_str, CString("count"));
    EXPECT_EQ(as<MCStringIdObject>((*inner)[1])->m_dId, 4.0);
    const auto* pair = as<MCStringIdObject2>((*inner)[2]);
    EXPECT_EQ(pair->m_str, CString("a"));
    EXPECT_EQ(pair->m_str2, CString("b"));
    EXPECT_EQ(pair->m_dId, 5.0);

    const auto* sorted = as<MCObSortedCollection>((*outer)[3]);
    EXPECT_EQ(sorted->mfGetSortMode(), 1);
    ASSERT_EQ(sorted->mfGetEntry(), 1);
    EXPECT_EQ(as<MCIdObject>((*sorted)[0])->mfGetId(), 9.0);
    EXPECT_EQ((*outer)[4], (*outer)[0]);

    EXPECT_EQ(ArchiveBytes(outer.get()), fixture);
}

TEST(CollectionArchive, LoadedCollectionsOwnTheirItemsWhateverWasStored)
{
    MCIdObject held(1);
    MCObCollection view(std::make_unique<CObArray>(), 3, "view", false);
    view.mfAdd(&held);
    const std::unique_ptr<MCObCollection> loaded = ArchiveLoad<MCObCollection>(ArchiveBytes(&view));
    EXPECT_TRUE(loaded->mfIsAutoDelete());
    ASSERT_EQ(loaded->mfGetEntry(), 1);
    EXPECT_NE((*loaded)[0], &held);
}

TEST(CollectionArchive, DamagedFormsAreRefusedWithoutLeaksOrDoubleDeletes)
{
    const std::vector<uint8_t> fixture = nestedFixture();
    // Cut anywhere, the archive ends early.
    for (size_t n = 0; n < fixture.size(); ++n) {
        const std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(ArchiveLoad<MCObCollection>(cut), CArchiveException) << "cut at " << n;
    }

    const auto header = [](ArchiveBytesBuilder& b) -> ArchiveBytesBuilder& {
        return b.newClass("MCObCollection", 1).f64(0).name32("");
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"container of another kind",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CDWordArray", 0).u16(0).u32(1);
             return b.bytes();
         }()},
        {"null item",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CObList", 0).u16(1).u16(0).u32(1);
             return b.bytes();
         }()},
        {"count beyond the data",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CObList", 0).u16(0xFFFF).u32(100000000).u32(1);
             return b.bytes();
         }()},
        // outer [item 5, inner [back reference to item 5]]: two owners for one object.
        {"item owned by another collection",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CObList", 0).u16(2); // class 1, object 2; class 3, object 4
             b.newClass("MCIdObject", 1).f64(1);      // class 5, object 6
             b.knownClass(1).f64(0).name32("");       // object 7
             b.knownClass(3).u16(1).u16(6).u32(1);    // object 8, back reference to 6
             b.u32(1);
             return b.bytes();
         }()},
        // An item may not be the container it sits in.
        {"item that is its own container",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CObList", 0).u16(1).u16(4).u32(1);
             return b.bytes();
         }()},
        {"unknown class",
         [&] {
             ArchiveBytesBuilder b;
             header(b).newClass("CObList", 0).u16(1).newClass("NoSuchClass", 1).u32(1);
             return b.bytes();
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ArchiveLoad<MCObCollection>(c.bytes), CArchiveException) << c.name;
    }
    // The last item of the fixture is the back reference; one that points into the inner
    // collection instead is refused the same way.
    std::vector<uint8_t> crossOwner = withoutLast(fixture, 6);
    ArchiveBytesBuilder tail;
    tail.u16(13).u32(1);
    crossOwner.insert(crossOwner.end(), tail.bytes().begin(), tail.bytes().end());
    EXPECT_THROW(ArchiveLoad<MCObCollection>(crossOwner), CArchiveException);
}
