/*
 * Checks the exact bytes CArchive writes, what it reads back and how it refuses damaged input,
 * with a few small serializable classes as the payload. store() runs a writing callback over a
 * memory file and returns the bytes; fileOver() puts such bytes, whole or altered, under a loading
 * archive. IMPLEMENT_SERIAL registers the classes by name, which is how loading gets from the name
 * in the stream to an object, and the last test queries that registry directly. Objects that come
 * out of an archive belong to the test, which has to delete each one once even when the stream
 * refers to it twice.
 */
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// The smallest useful payload: its body is four bytes, which keeps the expected layouts short.
class TestShape : public CObject
{
    DECLARE_SERIAL(TestShape)
public:
    // Loading creates the object first and fills it through Serialize afterwards, so a constructor
    // without arguments is needed beside the one that takes a value.
    TestShape() = default;
    explicit TestShape(int32_t v) : value(v) {}
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value;
        } else {
            ar >> value;
        }
    }
    int32_t value = 0;
};
IMPLEMENT_SERIAL(TestShape, CObject, 1)

class TestCircle : public TestShape
{
    DECLARE_SERIAL(TestCircle)
public:
    void Serialize(CArchive& ar) override
    {
        // The base part comes first in both directions. The stream holds no field names, so
        // loading has to follow the order of storing exactly.
        TestShape::Serialize(ar);
        if (ar.IsStoring()) {
            ar << radius << name;
        } else {
            ar >> radius >> name;
        }
    }
    double radius = 0;
    CString name;
};
IMPLEMENT_SERIAL(TestCircle, TestShape, 1)

// Schema 3 reads the forms of schema 2 (without the extra field) too.
class TestVersioned : public CObject
{
    DECLARE_SERIAL(TestVersioned)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << a << b;
            return;
        }
        readSchema = ar.GetObjectSchema();
        ar >> a;
        // The schema in the stream decides whether b follows. With 2 the read stops after a and b
        // keeps its 0; reading on would take bytes that belong to whatever comes next.
        if (readSchema >= 3) {
            ar >> b;
        }
    }
    int32_t a = 0;
    int32_t b = 0;
    uint32_t readSchema = 0;
};
// The flag lets an object of an older schema reach Serialize, which then sorts out the difference
// itself. TestShape lacks it, so a differing schema number is refused there.
IMPLEMENT_SERIAL(TestVersioned, CObject, VERSIONABLE_SCHEMA | 3)

// A tree node that owns its children once, even when an archive names one child twice.
class TestNode : public CObject
{
    DECLARE_SERIAL(TestNode)
public:
    // Deletes the direct children, whose own destructors take care of the levels below. Children
    // must therefore come from new and have no other owner.
    ~TestNode() override
    {
        // The set folds repeated pointers into one, so a child named twice is deleted once. A null
        // child may be in it too, and deleting null does nothing.
        std::set<CObject*> unique;
        for (int i = 0; i < children.GetSize(); ++i) {
            unique.insert(children[i]);
        }
        for (CObject* child : unique) {
            delete child;
        }
    }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << label;
        } else {
            ar >> label;
        }
        // The array handles both directions itself, so this call stands outside the branch.
        children.Serialize(ar);
    }
    CString label;
    CObArray children;
};
IMPLEMENT_SERIAL(TestNode, CObject, 1)

std::vector<uint8_t> bytesOf(CMemFile& file)
{
    std::vector<uint8_t> bytes(file.GetLength());
    // Writing left the position at the end of the file; without the rewind the read would find
    // nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

template <class F> std::vector<uint8_t> store(F&& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Close passes on what the archive still buffers, so it has to come before the bytes are
        // collected.
        ar.Close();
    }
    return bytesOf(file);
}

// The archive keeps using the file it is given, so callers hold the result in a variable declared
// before the archive, which is then destroyed first.
std::unique_ptr<CMemFile> fileOver(const std::vector<uint8_t>& bytes)
{
    auto file = std::make_unique<CMemFile>();
    file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file->SeekToBegin();
    return file;
}

} // namespace

TEST(Archive, RepeatedClassesAndObjectsUseTheirIndex)
{
    TestShape a(5);
    TestShape b(6);
    const auto bytes = store([&](CArchive& ar) { ar << &a << &b << &a << static_cast<CObject*>(nullptr); });
    // Classes and objects share one numbering from 1: the class takes 1, a takes 2 and b takes 3.
    // A set high bit marks a class, so b opens with 0x8001 (bytes 01 80), while the repeated a is
    // only the plain index 2. After the 0xFFFF of a new class come its schema, 1, and the length
    // of its name, 9, each as 16 bits with the low byte first.
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'T', 'e', 's', 't', 'S', 'h', 'a', 'p', 'e', // new class, index 1
        0x05, 0x00, 0x00, 0x00,                                                          // object 2
        0x01, 0x80, 0x06, 0x00, 0x00, 0x00,                                              // class 1, object 3
        0x02, 0x00,                                                                      // object 2 again
        0x00, 0x00};                                                                     // null
    EXPECT_EQ(bytes, expected);

    auto file = fileOver(bytes);
    CArchive ar(file.get(), CArchive::load);
    std::unique_ptr<TestShape> first(ar.ReadObjectAs<TestShape>());
    std::unique_ptr<TestShape> second(ar.ReadObjectAs<TestShape>());
    // A raw pointer on purpose: it is the object that first already owns, and a second owner would
    // delete it again.
    TestShape* again = ar.ReadObjectAs<TestShape>();
    EXPECT_EQ(first->value, 5);
    EXPECT_EQ(second->value, 6);
    EXPECT_EQ(again, first.get());
    EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(TestShape)), nullptr);
}

TEST(Archive, HierarchyRoundTripsWithItsClasses)
{
    TestNode root;
    root.label = "root";
    // The children are allocated with new because root's destructor deletes them; root itself can
    // stay on the stack.
    auto* circle = new TestCircle;
    circle->value = 7;
    circle->radius = 2.5;
    circle->name = "日本語";
    auto* child = new TestNode;
    child->label = "child";
    child->children.Add(new TestShape(9));
    root.children.Add(circle);
    root.children.Add(child);
    root.children.Add(nullptr);

    const auto bytes = store([&](CArchive& ar) { ar << &root; });
    auto file = fileOver(bytes);
    CArchive ar(file.get(), CArchive::load);
    std::unique_ptr<TestNode> loaded(ar.ReadObjectAs<TestNode>());
    // Stops the test on a wrong count, since the lines below index all three slots.
    ASSERT_EQ(loaded->children.GetSize(), 3);
    auto* loadedCircle = static_cast<TestCircle*>(loaded->children[0]);
    EXPECT_EQ(loadedCircle->GetRuntimeClass(), RUNTIME_CLASS(TestCircle));
    EXPECT_TRUE(loadedCircle->IsKindOf(RUNTIME_CLASS(TestShape)));
    EXPECT_EQ(loadedCircle->value, 7);
    EXPECT_EQ(loadedCircle->radius, 2.5);
    EXPECT_EQ(loadedCircle->name, CString("日本語"));
    auto* loadedChild = static_cast<TestNode*>(loaded->children[1]);
    EXPECT_EQ(loadedChild->label, CString("child"));
    EXPECT_EQ(static_cast<TestShape*>(loadedChild->children[0])->value, 9);
    EXPECT_EQ(loaded->children[2], nullptr);
    // Storing the loaded tree again must give identical bytes, which also covers what the checks
    // above leave out, such as the order of the children and the numbering of classes.
    EXPECT_EQ(store([&](CArchive& out) { out << loaded.get(); }), bytes);
}

TEST(Archive, StringLengthFormsSwitchAt255And65534)
{
    struct Case
    {
        uint32_t length;
        std::vector<uint8_t> prefix;
    };
    // Up to 254 the length is a single byte. From 255 a 0xFF comes first and 16 bits follow, so
    // 65533 is FF FD FF. From 65534 those 16 bits are 0xFFFF and 32 more follow: 70000 is 0x11170,
    // stored as 70 11 01 00. The long form starts one value earlier here than for counts.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const CString text(std::string(c.length, 'x'));
        const auto bytes = store([&](CArchive& ar) { ar << text; });
        // The size is asserted first because the comparison of the prefix would otherwise run past
        // the end of a result that is too short.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        auto file = fileOver(bytes);
        CArchive ar(file.get(), CArchive::load);
        CString back;
        ar >> back;
        EXPECT_EQ(back, text) << c.length;
    }
}

TEST(Archive, CountsSwitchToTheLongFormAt65535)
{
    const auto bytes = store([](CArchive& ar) {
        ar.WriteCount(65534);
        ar.WriteCount(65535);
    });
    // 0xFFFF announces the long form, so 65535 cannot be written as 16 bits. It becomes the marker
    // and four more bytes, which with the short 65534 makes 2 + 2 + 4 = 8 bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(Archive, SchemaMismatchFailsUnlessTheClassIsVersionable)
{
    TestShape shape(1);
    auto bytes = store([&](CArchive& ar) { ar << &shape; });
    // Bytes 0 and 1 are the new-class tag, so byte 2 is the low byte of the schema.
    bytes[2] = 0x02; // schema 2 of a class at schema 1
    {
        auto file = fileOver(bytes);
        CArchive ar(file.get(), CArchive::load);
        // Caught by hand because EXPECT_THROW would check only the type of the exception, not its
        // cause.
        try {
            ar.ReadObject(RUNTIME_CLASS(TestShape));
            FAIL() << "a wrong schema was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
        }
    }

    TestVersioned versioned;
    versioned.a = 11;
    versioned.b = 12;
    auto old = store([&](CArchive& ar) { ar << &versioned; });
    // Turn it into a schema-2 object, which has no second field.
    old[2] = 0x02;
    // b is the last thing written and four bytes long, so the cut removes exactly that field.
    old.resize(old.size() - 4);
    auto file = fileOver(old);
    CArchive ar(file.get(), CArchive::load);
    std::unique_ptr<TestVersioned> loaded(ar.ReadObjectAs<TestVersioned>());
    EXPECT_EQ(loaded->readSchema, 2u);
    EXPECT_EQ(loaded->a, 11);
    EXPECT_EQ(loaded->b, 0);
}

TEST(Archive, UnexpectedOrUnknownClassesAreRefused)
{
    TestShape shape(1);
    const auto bytes = store([&](CArchive& ar) { ar << &shape; });
    {
        auto file = fileOver(bytes);
        CArchive ar(file.get(), CArchive::load);
        // The stream holds a TestShape, which is not derived from the requested TestNode.
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(TestNode)), CArchiveException);
    }
    {
        auto file = fileOver(bytes);
        CArchive ar(file.get(), CArchive::load);
        ar.SetAllowedClasses({RUNTIME_CLASS(TestCircle)});
        // A TestShape does satisfy the requested CObject, so the refusal here comes from the
        // allowed classes. Naming the derived TestCircle does not let in its base.
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CObject)), CArchiveException);
    }
    auto unknown = bytes;
    // The name starts after the tag, the schema and the name length, two bytes each, so index 6 is
    // its first letter.
    unknown[6] = 'X'; // "XestShape" is not a class
    auto file = fileOver(unknown);
    CArchive ar(file.get(), CArchive::load);
    EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(CObject)), CArchiveException);
}

// The class takes index 1 and the node index 2. After an empty label (00) and a count of one (01
// 00), the child is index 2 (02 00), the node that is still being read. If that were accepted, the
// node would sit among its own children and its destructor would delete it again.
TEST(Archive, AnObjectCannotContainItself)
{
    // A node whose only child is a reference to the node being read.
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 'T', 'e', 's', 't', 'N', 'o',
                                        'd',  'e',  0x00, 0x01, 0x00, 0x02, 0x00};
    auto file = fileOver(bytes);
    CArchive ar(file.get(), CArchive::load);
    EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(TestNode)), CArchiveException);
}

TEST(Archive, TruncatedMutatedAndRandomInputRaisesArchiveExceptionsOnly)
{
    TestNode root;
    // 300 characters bring the 16-bit length form into the input, and the loop adds nested nodes
    // and repeated classes, so that damage can hit many kinds of field.
    root.label = CString(std::string(300, 'L'));
    for (int i = 0; i < 4; ++i) {
        auto* child = new TestNode;
        child->label = "c";
        child->children.Add(new TestShape(i));
        auto* circle = new TestCircle;
        circle->name = "n";
        child->children.Add(circle);
        root.children.Add(child);
    }
    const auto valid = store([&](CArchive& ar) { ar << &root; });

    // Damaged bytes may still form a valid tree, so both a result and a CArchiveException are
    // accepted. Another kind of exception leaves the lambda and fails the test.
    auto attempt = [](const std::vector<uint8_t>& bytes) {
        auto file = fileOver(bytes);
        CArchive ar(file.get(), CArchive::load);
        try {
            delete ar.ReadObject(RUNTIME_CLASS(TestNode));
        } catch (const CArchiveException&) {
        }
    };
    // Every cut leaves out bytes the tree needs: a reader that hands back what it read so far loses data.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        auto file = fileOver(std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(cut)));
        CArchive ar(file.get(), CArchive::load);
        CObject* read = nullptr;
        // The assignment inside the macro keeps hold of an object that is returned against
        // expectation, so that it can still be deleted.
        EXPECT_THROW(read = ar.ReadObject(RUNTIME_CLASS(TestNode)), CArchiveException) << "cut at " << cut;
        delete read;
    }
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        auto bytes = valid;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // The new value can equal the old one, in which case the byte stays valid.
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        attempt(bytes);
    }
    for (int round = 0; round < 2000; ++round) {
        // Sizes run from 0 to 63, so empty input is covered as well.
        std::vector<uint8_t> bytes(random() % 64);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        attempt(bytes);
    }
}

TEST(Archive, ListsAndArraysRoundTrip)
{
    CStringArray texts;
    texts.Add("a");
    texts.Add("ünï");
    CDWordArray values;
    values.Add(1);
    values.Add(0xFFFFFFFF);
    CByteArray raw;
    raw.Add(0);
    raw.Add(255);
    TestShape one(1);
    CObList list;
    list.AddTail(&one);
    // The same object twice: the second entry is stored as a reference, and loading must again
    // give one object in two places.
    list.AddTail(&one);
    const auto bytes = store([&](CArchive& ar) {
        texts.Serialize(ar);
        values.Serialize(ar);
        raw.Serialize(ar);
        list.Serialize(ar);
    });
    auto file = fileOver(bytes);
    CArchive ar(file.get(), CArchive::load);
    CStringArray texts2;
    CDWordArray values2;
    CByteArray raw2;
    CObList list2;
    // Nothing in the stream separates the four collections, so they are loaded in the order they
    // were stored.
    texts2.Serialize(ar);
    values2.Serialize(ar);
    raw2.Serialize(ar);
    list2.Serialize(ar);
    EXPECT_EQ(texts2[1], CString("ünï"));
    EXPECT_EQ(values2[1], 0xFFFFFFFFu);
    EXPECT_EQ(raw2[1], 255);
    ASSERT_EQ(list2.GetCount(), 2);
    EXPECT_EQ(list2.GetHead(), list2.GetTail());
    // Both entries point to one loaded object, so a single owner frees it.
    std::unique_ptr<CObject> owned(list2.GetHead());
    EXPECT_EQ(static_cast<TestShape*>(owned.get())->value, 1);
}

TEST(ClassRegistry, FindsClassesByNameAndStableIndex)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("TestCircle");
    ASSERT_EQ(cls, RUNTIME_CLASS(TestCircle));
    EXPECT_EQ(CRuntimeClass::FromIndex(cls->m_nIndex), cls);
    EXPECT_NE(RUNTIME_CLASS(TestShape)->m_nIndex, cls->m_nIndex);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(TestShape)->IsDerivedFrom(cls));
    std::unique_ptr<CObject> made(cls->CreateObject());
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(TestShape)));
    // A class that cannot be created dynamically answers with null instead of raising.
    EXPECT_EQ(RUNTIME_CLASS(CException)->CreateObject(), nullptr);
}
