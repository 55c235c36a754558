/*
 * Checks that a Variant gives its value out only through the reader for the type it was made with,
 * and that one holding an object keeps a single reference for itself. The first test walks a table
 * with one value per type, then reads chosen entries by index. The second follows the count of a
 * stack object through copy, move, overwriting, self-assignment and the end of the scope.
 */
#include "platform/com/Variant.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

namespace {

// Release only counts and never deletes, so the object can live on the stack and its count can
// still be read after the last Variant has gone. The initial 1 stands for the test's own
// reference.
class CountedObject : public IDispatch
{
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }
    uint32_t m_refs = 1;
};

} // namespace

TEST(VariantTypes, EachValueKeepsItsTypeAndIsReadOnlyAsThat)
{
    struct Case
    {
        Variant value;
        VARTYPE type;
    };
    // The checks after the loop pick entries by position, so a new case belongs at the end.
    const Case cases[] = {
        {Variant(), VT_EMPTY},
        {Variant::Null(), VT_NULL},
        {Variant::FromI2(-2), VT_I2},
        {Variant::FromI4(-4), VT_I4},
        {Variant::FromUI1(200), VT_UI1},
        {Variant::FromUI2(40000), VT_UI2},
        {Variant::FromUI4(4000000000u), VT_UI4},
        {Variant::FromR8(2.5), VT_R8},
        {Variant::FromDate(COleDateTime(2020, 1, 2, 3, 4, 5)), VT_DATE},
        {Variant::FromBstr("日本"), VT_BSTR},
        {Variant::FromBool(true), VT_BOOL},
        {Variant::FromBytes({1, 2, 3}), VT_ARRAY | VT_UI1},
        {Variant::FromByRef(nullptr), VT_BYREF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.vt(), c.type);
        // A reader of another type refuses instead of converting.
        if (c.type != VT_I4) {
            EXPECT_THROW(c.value.lVal(), CInvalidArgException) << c.type;
        }
        if (c.type != VT_BSTR) {
            EXPECT_THROW(c.value.bstrVal(), CInvalidArgException) << c.type;
        }
        if (c.type != VT_R8) {
            EXPECT_THROW(c.value.dblVal(), CInvalidArgException) << c.type;
        }
    }
    EXPECT_EQ(cases[2].value.iVal(), -2);
    EXPECT_EQ(cases[3].value.lVal(), -4);
    EXPECT_EQ(cases[4].value.bVal(), 200);
    EXPECT_EQ(cases[5].value.uiVal(), 40000);
    EXPECT_EQ(cases[6].value.ulVal(), 4000000000u);
    EXPECT_EQ(cases[7].value.dblVal(), 2.5);
    EXPECT_EQ(cases[8].value.date(), COleDateTime(2020, 1, 2, 3, 4, 5));
    EXPECT_EQ(cases[9].value.bstrVal(), CString("日本"));
    EXPECT_EQ(cases[10].value.boolVal(), VARIANT_TRUE);
    EXPECT_EQ(Variant::FromBool(false).boolVal(), VARIANT_FALSE);
    EXPECT_EQ(cases[11].value.bytes(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THROW(cases[2].value.boolVal(), CInvalidArgException);
    EXPECT_THROW(cases[10].value.iVal(), CInvalidArgException);
    // Equality includes the type: 1 as VT_I2 differs from 1 as VT_I4.
    EXPECT_NE(Variant::FromI2(1), Variant::FromI4(1));
    EXPECT_EQ(Variant::FromBstr("a"), Variant::FromBstr("a"));
}

TEST(VariantTypes, ObjectsAreReferenceCounted)
{
    CountedObject object;
    {
        Variant a = Variant::FromDispatch(&object);
        EXPECT_EQ(object.m_refs, 2u);
        Variant b = a;
        EXPECT_EQ(object.m_refs, 3u);
        // A move hands the reference over: the count stays at 3 and b is left empty.
        Variant c = std::move(b);
        EXPECT_EQ(object.m_refs, 3u);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.punkVal(), &object);
        // Overwriting c gives up its reference, which takes the count from 3 to 2.
        c = Variant::FromI4(1);
        EXPECT_EQ(object.m_refs, 2u);
        // Self-assignment must neither lose nor add a reference; the two left are the test's own
        // and the one of a.
        a = a;
        EXPECT_EQ(object.m_refs, 2u);
    }
    EXPECT_EQ(object.m_refs, 1u);
    EXPECT_EQ(Variant::FromUnknown(nullptr).punkVal(), nullptr);
    EXPECT_THROW(Variant::FromI4(1).punkVal(), CInvalidArgException);
}
