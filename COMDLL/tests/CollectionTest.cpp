/*
 * Checks the collections and the id objects they hold: comparing, sorted insertion, merging of
 * counts, ownership, cloning and the change count. Many tests run once over a list and once over
 * an array, because a collection must behave the same whichever container it is built on. Deletes
 * are observed through a counted item class whose live count is shared by the tests, so each test
 * must leave it at zero. Where a collection holds objects from the stack, it must not own them
 * when it is destroyed.
 */
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCIdNamedObject.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCObSortedCollection.h"
#include "COMDLL/mc/MCStringIdObject.h"
#include "COMDLL/mc/MCStringIdObject2.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A named id object that counts the live instances, so that a test sees every delete.
class CollectionCountedItem : public MCIdNamedObject
{
    DECLARE_SERIAL(CollectionCountedItem)
public:
    // The serial macros need a default constructor, through which the runtime class creates
    // objects. It counts as well, or the destructor would take the count below zero for such
    // objects.
    CollectionCountedItem() { ++live; }
    CollectionCountedItem(const char* name, double id) : MCIdNamedObject(name, id) { ++live; }
    ~CollectionCountedItem() override { --live; }
    // Shared by all tests and compared with absolute numbers, so an item leaked by one test would
    // upset the checks of later ones.
    static inline int live = 0;
};
IMPLEMENT_SERIAL(CollectionCountedItem, MCIdNamedObject, 1)

using Container = std::function<std::unique_ptr<CObject>()>;
// Factories rather than containers, because a collection takes its container over by unique_ptr
// and a test often needs several.
const std::vector<std::pair<const char*, Container>> kContainers = {
    {"list", [] { return std::make_unique<CObList>(10); }},
    {"array", [] { return std::make_unique<CObArray>(); }},
};

// The pointers are borrowed and stand in the collection's order. Comparing them shows which object
// is where, even among objects with equal names or ids.
std::vector<CObject*> items(const MCObCollection& c)
{
    std::vector<CObject*> out;
    for (int32_t i = 0; i < c.mfGetEntry(); ++i) {
        out.push_back(c[i]);
    }
    return out;
}

std::vector<std::string> names(const MCObCollection& c)
{
    std::vector<std::string> out;
    for (CObject* item : items(c)) {
        // The result is null for an object that is no id object; the placeholder text keeps its
        // position visible in the list.
        const MCIdObjectBase* id = MCIdObjectBase::MfAsIdObject(item);
        out.push_back(id ? id->mfGetName() : "<not an id object>");
    }
    return out;
}

} // namespace

TEST(CollectionIdObjects, ComparisonsWithOtherObjects)
{
    const MCIdNamedObject abc("abc", 2);
    const MCIdNamedObject upper("ABC", 3);
    const MCIdObject one(1);
    MCStringObject text;
    text.m_str = "Abc";
    const MCBigMemory notAnIdObject;
    EXPECT_TRUE(abc.mfIsNameEqual(&upper));
    EXPECT_TRUE(abc.mfIsNameEqual(&text));
    EXPECT_TRUE(abc.mfIsNameEqual("aBC"));
    EXPECT_FALSE(abc.mfIsNameEqual(&notAnIdObject));
    EXPECT_FALSE(abc.mfIsNameEqual(static_cast<const CObject*>(nullptr)));
    EXPECT_TRUE(one.mfIsIdLess(&abc));
    EXPECT_FALSE(abc.mfIsIdLess(&one));
    // Against an object without an id, both less and equal are false, so neither result may be
    // read as the opposite of the other.
    EXPECT_FALSE(one.mfIsIdLess(&notAnIdObject));
    EXPECT_FALSE(one.mfIsIdEqual(&notAnIdObject));
    EXPECT_TRUE(abc.mfIsNameLess("abd"));
    // "abc" and "ABC" differ only in case, so neither is less than the other. Their ids, 2 and 3,
    // play no part in a comparison by name.
    EXPECT_FALSE(abc.mfIsNameLess(&upper));
    EXPECT_FALSE(upper.mfIsNameLess(&abc));
    // The base and the text objects have no id; the counted text takes none through mfSetId.
    MCStringIdObject counted("x", 4);
    counted.mfSetId(9);
    EXPECT_EQ(counted.mfGetId(), 4.0);
    EXPECT_EQ(text.mfGetId(), 0.0);
    EXPECT_STREQ(MCIdObjectBase().mfGetName(), "");
}

TEST(CollectionIdObjects, NamesAreCutToThirtyOneBytesOnACharacterBoundary)
{
    const struct
    {
        std::string given;
        std::string kept;
    } cases[] = {
        {std::string(40, 'n'), std::string(31, 'n')},
        {std::string(31, 'n'), std::string(31, 'n')},
        {std::string(30, 'n') + "\xC3\xA9", std::string(30, 'n')},              // é would end at byte 32
        {std::string(29, 'n') + "\xC3\xA9", std::string(29, 'n') + "\xC3\xA9"}, // é ends at byte 31
        {std::string(29, 'n') + "\xE6\x97\xA5", std::string(29, 'n')},          // 日 needs bytes 30-32
        {std::string(27, 'n') + "\xF0\x9F\x93\x84"
                                "x",
         std::string(27, 'n') + "\xF0\x9F\x93\x84"},
        {"", ""},
    };
    // The constructor and mfSetName must cut alike, so each row goes through both.
    for (const auto& c : cases) {
        const MCIdNamedObject named(c.given.c_str(), 1);
        EXPECT_EQ(named.mfGetName(), c.kept) << c.given;
        MCIdNamedObject renamed;
        renamed.mfSetName(c.given.c_str());
        EXPECT_EQ(renamed.mfGetName(), c.kept) << c.given;
    }
    MCIdNamedObject named("old", 0);
    named.mfSetName(nullptr);
    EXPECT_STREQ(named.mfGetName(), "");
    named.mfSetName("self");
    // The pointer handed in comes from the object itself, so the setter must not clear the old
    // name before it has read the new one.
    named.mfSetName(named.mfGetName());
    EXPECT_STREQ(named.mfGetName(), "self");
}

TEST(CollectionSorted, InsertKeepsOrderWithTheLatestOfEqualKeysFirst)
{
    for (const auto& [kind, make] : kContainers) {
        SCOPED_TRACE(kind);
        // Sort mode 1 orders by id and mode 0, used below, by name.
        MCObSortedCollection byId(make(), 1);
        auto* three = new MCIdObject(3);
        auto* firstOne = new MCIdObject(1);
        auto* two = new MCIdObject(2);
        auto* secondOne = new MCIdObject(1);
        for (CObject* item : {static_cast<CObject*>(three), static_cast<CObject*>(firstOne),
                              static_cast<CObject*>(two), static_cast<CObject*>(secondOne)}) {
            byId.mfAdd(item);
        }
        // The adds run 3, 1, 2, 1. The second object with id 1 goes in front of the first, giving
        // 1, 1, 2, 3 with the latest leading.
        EXPECT_EQ(items(byId), (std::vector<CObject*>{secondOne, firstOne, two, three}));
        // Re-adding in the present order reverses the equal ones.
        byId.mfSort();
        // secondOne stood first, so it is added again first, and firstOne then goes in front of
        // it. Sorting twice would therefore bring back the earlier order.
        EXPECT_EQ(items(byId), (std::vector<CObject*>{firstOne, secondOne, two, three}));

        MCObSortedCollection byName(make(), 0);
        for (const char* name : {"b", "A", "a"}) {
            byName.mfAdd(new MCIdNamedObject(name, 0));
        }
        // "A" and "a" tie when case is ignored, and "a" came later, so it leads.
        EXPECT_EQ(names(byName), (std::vector<std::string>{"a", "A", "b"}));

        // Objects that are no id objects gather at the end in the order they came; text objects
        // sort by their text among the named ones.
        MCObSortedCollection mixed(make(), 0);
        auto* blockA = new MCBigMemory(0);
        auto* blockB = new MCBigMemory(0);
        auto* text = new MCStringObject;
        text->m_str = "zz";
        auto* first = new MCIdNamedObject("m", 0);
        auto* second = new MCIdNamedObject("c", 0);
        for (CObject* item :
             {static_cast<CObject*>(blockA), static_cast<CObject*>(first), static_cast<CObject*>(blockB),
              static_cast<CObject*>(text), static_cast<CObject*>(second)}) {
            mixed.mfAdd(item);
        }
        EXPECT_EQ(items(mixed), (std::vector<CObject*>{second, first, text, blockA, blockB}));
        // A refused null must leave the collection as it was, hence the check of the count after
        // the throw.
        EXPECT_THROW(mixed.mfAdd(nullptr), CMemoryException);
        EXPECT_EQ(mixed.mfGetEntry(), 5);
    }
}

TEST(CollectionMerge, CountsOfEqualTextsAreSummed)
{
    struct Item
    {
        std::string text;
        double count;
    };
    const struct
    {
        const char* name;
        // With case ignored, the entry keeps the spelling of the first item in name order, which
        // is the latest added: "abc" 1 and "ABC" 2 become "ABC" 3. With exact matching, "abc" 1,
        // "ABC" 2, "abc" 3 sort as "abc" 3, "ABC" 2, "abc" 1, and the two outer ones must still
        // find each other and give "abc" 4.
        BOOL ignoreCase;
        std::vector<Item> given;
        std::vector<Item> merged;
    } cases[] = {
        {"ignoring case", true, {{"abc", 1}, {"ABC", 2}, {"x", 5}}, {{"ABC", 3}, {"x", 5}}},
        {"exact", false, {{"abc", 1}, {"ABC", 2}, {"x", 5}}, {{"ABC", 2}, {"abc", 1}, {"x", 5}}},
        // Byte-equal texts that the case-insensitive order does not put side by side still merge.
        {"exact, interleaved", false, {{"abc", 1}, {"ABC", 2}, {"abc", 3}}, {{"abc", 4}, {"ABC", 2}}},
        {"non-ASCII case", true, {{"\xC3\xA4rger", 1}, {"\xC3\x84RGER", 2}}, {{"\xC3\x84RGER", 3}}},
        {"non-ASCII exact",
         false,
         {{"\xC3\xA4rger", 1}, {"\xC3\x84RGER", 2}},
         {{"\xC3\x84RGER", 2}, {"\xC3\xA4rger", 1}}},
        {"empty", true, {}, {}},
    };
    for (const auto& c : cases) {
        MCObCollection collection;
        for (const Item& item : c.given) {
            collection.mfAdd(new MCStringIdObject(item.text.c_str(), item.count));
        }
        // These pointers are compared as addresses only and must not be followed after the merge,
        // since the collection owns the old items and may have deleted them.
        const std::vector<CObject*> old = items(collection);
        MCStringIdObject::MfMargeCount(&collection, c.ignoreCase);
        std::vector<Item> merged;
        for (CObject* item : items(collection)) {
            const auto* counted = static_cast<MCStringIdObject*>(item);
            merged.push_back({counted->m_str.str(), counted->m_dId});
            for (CObject* before : old) {
                EXPECT_NE(item, before) << c.name << ": merged items are new objects";
            }
        }
        // The sizes must match before the loop below uses one index for both lists.
        ASSERT_EQ(merged.size(), c.merged.size()) << c.name;
        for (size_t i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(merged[i].text, c.merged[i].text) << c.name;
            EXPECT_EQ(merged[i].count, c.merged[i].count) << c.name;
        }
    }
}

TEST(CollectionMerge, KeepsTheClassDropsOtherItemsAndSparesItemsOwnedElsewhere)
{
    MCObCollection owning;
    owning.mfAdd(new MCStringIdObject2("a", "second", 1));
    owning.mfAdd(new MCStringIdObject("a", 2));
    owning.mfAdd(new CollectionCountedItem("a", 7));
    MCStringIdObject::MfMargeCount(&owning, true);
    ASSERT_EQ(owning.mfGetEntry(), 1);
    // The counted item is no MCStringIdObject, so the merge drops it although its name is also
    // "a". The collection owns it, so dropping it means deleting it.
    EXPECT_EQ(CollectionCountedItem::live, 0);
    ASSERT_TRUE(owning[0]->IsKindOf(RUNTIME_CLASS(MCStringIdObject)));
    const auto* merged = static_cast<MCStringIdObject*>(owning[0]);
    // Only the two text objects add up, 1 + 2; the 7 of the dropped item is an id and no count.
    EXPECT_EQ(merged->m_dId, 3.0);
    // The entry takes the class of the first item in name order (the latest added of equal texts),
    // and only its text and count.
    EXPECT_EQ(merged->GetRuntimeClass(), RUNTIME_CLASS(MCStringIdObject));

    // The same two texts added the other way round: now the MCStringIdObject2 is the latest and so
    // decides the class.
    MCObCollection owning2;
    owning2.mfAdd(new MCStringIdObject("a", 2));
    owning2.mfAdd(new MCStringIdObject2("a", "second", 1));
    MCStringIdObject::MfMargeCount(&owning2, true);
    ASSERT_EQ(owning2[0]->GetRuntimeClass(), RUNTIME_CLASS(MCStringIdObject2));
    // The second text is not carried over, so code that merges such items loses it.
    EXPECT_EQ(static_cast<MCStringIdObject2*>(owning2[0])->m_str2, CString(""));

    // A view of items owned elsewhere: merging must not delete them.
    CollectionCountedItem keep("k", 1);
    MCStringIdObject one("t", 1);
    MCStringIdObject two("t", 2);
    // The last argument turns ownership off. The items live on the stack, so a delete by the
    // collection would be fatal.
    MCObCollection view(std::make_unique<CObList>(10), 0, nullptr, false);
    view.mfAdd(&keep);
    view.mfAdd(&one);
    view.mfAdd(&two);
    MCStringIdObject::MfMargeCount(&view, true);
    EXPECT_EQ(CollectionCountedItem::live, 1);
    ASSERT_EQ(view.mfGetEntry(), 1);
    // The merged object was newly made but the view does not own it, so whoever merges a view has
    // to delete the result. Here the unique_ptr does.
    std::unique_ptr<CObject> result(view[0]);
    EXPECT_EQ(static_cast<MCStringIdObject*>(result.get())->m_dId, 3.0);
}

TEST(CollectionOwnership, EachObjectIsDeletedOnce)
{
    for (const auto& [kind, make] : kContainers) {
        SCOPED_TRACE(kind);
        {
            MCObCollection c(make());
            auto* twice = new CollectionCountedItem("twice", 1);
            auto* other = new CollectionCountedItem("other", 2);
            c.mfAdd(twice);
            c.mfAdd(other);
            c.mfAdd(twice);
            ASSERT_EQ(CollectionCountedItem::live, 2);
            // One call takes out both places that hold the object but deletes it once: three
            // entries become one, and two live items become one.
            c.mfRemove(twice, true);
            EXPECT_EQ(c.mfGetEntry(), 1);
            EXPECT_EQ(CollectionCountedItem::live, 1);
            EXPECT_EQ(c[0], other);
            // An object that is not there is neither removed nor deleted.
            CollectionCountedItem outside("outside", 3);
            // The object is on the stack, so deleting it without having found it in the collection
            // would be an error at once.
            c.mfRemove(&outside, true);
            c.mfRemove(static_cast<CObject*>(nullptr), true);
            EXPECT_EQ(c.mfGetEntry(), 1);
            // Emptying deletes an item held twice once.
            c.mfAdd(other);
            c.mfEmpty();
            EXPECT_EQ(c.mfGetEntry(), 0);
            // The one left alive is the stack object; "other", held twice by now, is gone.
            EXPECT_EQ(CollectionCountedItem::live, 1);
        }
        EXPECT_EQ(CollectionCountedItem::live, 0);
        {
            MCObCollection c(make());
            auto* repeated = new CollectionCountedItem("r", 1);
            c.mfAdd(repeated);
            c.mfAdd(new MCIdObject(2));
            c.mfAdd(repeated);
            c.mfAdd(new CollectionCountedItem("s", 3));
            // Exactly the class: the named base of the counted items is not taken.
            c.mfAdd(new MCIdNamedObject("n", 4));
            // Three of the five entries go, the repeated object in two places and "s". Both
            // counted objects are deleted once each, and the two objects of other classes stay.
            c.mfRemove(RUNTIME_CLASS(CollectionCountedItem), true);
            EXPECT_EQ(CollectionCountedItem::live, 0);
            EXPECT_EQ(c.mfGetEntry(), 2);
        }
        {
            // A collection that does not own leaves its items alone.
            CollectionCountedItem held("held", 1);
            {
                MCObCollection view(make(), 0, nullptr, false);
                view.mfAdd(&held);
                // Holding the object twice also shows that the view's destructor deletes it
                // neither once nor twice.
                view.mfAdd(&held);
            }
            EXPECT_EQ(CollectionCountedItem::live, 1);
        }
    }
}

TEST(CollectionOwnership, MoveAddHandsItemsOverWithoutDeleting)
{
    for (const auto& [kind, make] : kContainers) {
        SCOPED_TRACE(kind);
        MCObCollection from(make());
        // The variable names run against the item names: a is called "b" and b is called "a". The
        // sorted target puts them in name order, whatever the order in the source.
        auto* a = new CollectionCountedItem("b", 2);
        auto* b = new CollectionCountedItem("a", 1);
        from.mfAdd(a);
        from.mfAdd(b);
        MCObSortedCollection to(make(), 0);
        to.mfAdd(new CollectionCountedItem("c", 3));
        to.mfMoveAdd(&from);
        EXPECT_EQ(from.mfGetEntry(), 0);
        // The source gives its items up by being emptied and keeps its owning flag, so items added
        // to it later are deleted with it as before.
        EXPECT_TRUE(from.mfIsAutoDelete());
        EXPECT_EQ(names(to), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(CollectionCountedItem::live, 3);
        // Moving from null or from the collection itself must change nothing. A move onto itself
        // that emptied its source would lose the items.
        to.mfMoveAdd(nullptr);
        to.mfMoveAdd(&to);
        EXPECT_EQ(to.mfGetEntry(), 3);

        // mfMove first deletes what the target owned.
        MCObCollection fresh(make());
        fresh.mfAdd(new CollectionCountedItem("x", 9));
        // Four items are alive before the call. The "x" that the target owned is deleted and the
        // three from the other collection move over, which leaves three.
        fresh.mfMove(&to);
        EXPECT_EQ(fresh.mfGetEntry(), 3);
        EXPECT_EQ(CollectionCountedItem::live, 3);
        fresh.mfMove(&fresh);
        EXPECT_EQ(fresh.mfGetEntry(), 3);
    }
    EXPECT_EQ(CollectionCountedItem::live, 0);
}

TEST(CollectionOwnership, RangesAndClassesMakeViewsOrTakeItemsOut)
{
    MCObCollection c;
    std::vector<CObject*> all;
    for (int id = 1; id <= 5; ++id) {
        // Odd ids get named objects and even ids plain ones, so a choice by class can be told from
        // a choice by range.
        all.push_back(id % 2 ? static_cast<CObject*>(new MCIdNamedObject("n", id)) : new MCIdObject(id));
        c.mfAdd(all.back());
    }
    c.mfAdd(new MCBigMemory(0));
    MCObCollection range;
    // Both ends belong to the range: 2 to 4 gives the items with ids 2, 3 and 4.
    c.mfGetAddRange(&range, 2, 4);
    // Filling the target this way makes it a view. If it still owned, the same items would be
    // deleted by it and by the source.
    EXPECT_FALSE(range.mfIsAutoDelete());
    EXPECT_EQ(items(range), (std::vector<CObject*>{all[1], all[2], all[3]}));
    MCObCollection named;
    c.mfGetAddClass(&named, RUNTIME_CLASS(MCIdObject));
    // Objects of derived classes are taken too, so the three named and the two plain objects make
    // five and only the memory block is left out. Removal by class differs, as it takes the exact
    // class only.
    EXPECT_EQ(named.mfGetEntry(), 5);
    // The target is a view by now, so emptying it leaves the objects alive for the next call.
    named.mfEmpty();
    c.mfGetAddClass(&named, RUNTIME_CLASS(MCIdNamedObject));
    EXPECT_EQ(items(named), (std::vector<CObject*>{all[0], all[2], all[4]}));
    // The range is taken out without being deleted, so the caller has to delete the objects. The
    // view made above still holds their pointers, which is harmless only because a view does not
    // touch its items when it is destroyed.
    c.mfRemoveRange(2, 4);
    EXPECT_EQ(c.mfGetEntry(), 3);
    for (CObject* taken : {all[1], all[2], all[3]}) {
        delete taken;
    }
}

TEST(CollectionOwnership, IndexOutsideGivesNullAndNullAddsAreRefused)
{
    for (const auto& [kind, make] : kContainers) {
        SCOPED_TRACE(kind);
        MCObCollection c(make());
        auto* a = new MCIdObject(1);
        auto* b = new MCIdObject(2);
        c.mfAdd(a);
        c.mfAdd(b);
        EXPECT_EQ(c[1], b);
        EXPECT_EQ(c[2], nullptr);
        EXPECT_EQ(c[-1], nullptr);
        EXPECT_THROW(c.mfAdd(nullptr), CMemoryException);
        EXPECT_EQ(c.mfGetEntry(), 2);
    }
    // A collection cannot exist without a container, so the constructor itself refuses null.
    EXPECT_THROW(MCObCollection(nullptr), CMemoryException);
}

TEST(CollectionClone, CopiesAreIndependentAndOwning)
{
    for (const auto& [kind, make] : kContainers) {
        // A clone must own its copies whether or not the source owned its items, so both kinds of
        // source are tried.
        for (const BOOL owning : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (owning ? " owning" : " not owning"));
            CollectionCountedItem kept("kept", 5);
            MCIdNamedObject other("other", 6);
            auto inner = std::make_unique<MCObSortedCollection>(make(), 1, 8, "inner", owning);
            MCIdObject innerItem(3);
            inner->mfAdd(&innerItem);
            MCObCollection source(make(), 42, "source", owning);
            source.mfAdd(&kept);
            source.mfAdd(&other);
            source.mfAdd(inner.get());
            source.mfAdd(&kept);

            std::unique_ptr<MCObCollection> copy = source.mfClone();
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(MCObCollection));
            EXPECT_TRUE(copy->mfIsAutoDelete());
            EXPECT_EQ(copy->mfGetId(), 42.0);
            EXPECT_STREQ(copy->mfGetName(), "source");
            ASSERT_EQ(copy->mfGetEntry(), 4);
            // One is the stack object and one its copy. A clone that copied each entry by itself
            // would give three, since the source holds the object at positions 0 and 3.
            EXPECT_EQ(CollectionCountedItem::live, 2);
            EXPECT_NE((*copy)[0], &kept);
            EXPECT_STREQ(static_cast<MCIdNamedObject*>((*copy)[0])->mfGetName(), "kept");
            // The object held twice is one copy held twice.
            EXPECT_EQ((*copy)[0], (*copy)[3]);
            auto* innerCopy = static_cast<MCObSortedCollection*>((*copy)[2]);
            ASSERT_EQ(innerCopy->GetRuntimeClass(), RUNTIME_CLASS(MCObSortedCollection));
            EXPECT_EQ(innerCopy->mfGetSortMode(), 1);
            EXPECT_TRUE(innerCopy->mfIsAutoDelete());
            ASSERT_EQ(innerCopy->mfGetEntry(), 1);
            // The copy goes down into nested collections; sharing the inner item would leave two
            // owners for it.
            EXPECT_NE((*innerCopy)[0], &innerItem);

            static_cast<MCIdNamedObject*>((*copy)[1])->mfSetName("changed");
            EXPECT_STREQ(other.mfGetName(), "other");
            copy.reset();
            // The clone deleted its copy once although it held it twice, and the original is
            // untouched.
            EXPECT_EQ(CollectionCountedItem::live, 1);
            // In the owning round these collections hold stack objects, and source also holds
            // inner, which the unique_ptr deletes. Ownership must be off in both before they are
            // destroyed.
            inner->mfSetAutoDelete(false);
            source.mfSetAutoDelete(false);
        }
    }
}

TEST(CollectionChangeCount, EveryChangeOfTheItemsRaisesItAndNoReadDoes)
{
    // The count is what a holder of the collection tells a change from none by: an item taken out
    // and a new one added may share an address, and the count of items stays the same.
    MCIdNamedObject a("a", 1);
    MCIdNamedObject b("b", 2);
    MCIdNamedObject c("c", 3);
    MCIdNamedObject d("d", 4);
    using Act = std::function<void(MCObCollection & mine, MCObCollection & other)>;
    struct Case
    {
        const char* name;
        Act act;
        // These two flags say whether the change count of each collection has to rise through the
        // action.
        bool mine;
        bool other;
    };
    const auto storedForm = [](MCObCollection& from) {
        auto file = std::make_unique<CMemFile>();
        CArchive ar(file.get(), CArchive::store);
        from.Serialize(ar);
        // Closing the archive writes its buffer out to the file, so it must come before the file
        // is rewound for reading.
        ar.Close();
        file->SeekToBegin();
        return file;
    };
    const Case cases[] = {
        {"add", [&](MCObCollection& mine, MCObCollection&) { mine.mfAdd(&d); }, true, false},
        {"last taken out and put back",
         [&](MCObCollection& mine, MCObCollection&) {
             // The collection ends with the same items in the same order as before, which is the
             // case that comparing items or their number would miss.
             mine.mfRemove(&c, false);
             mine.mfAdd(&c);
         },
         true, false},
        {"remove", [&](MCObCollection& mine, MCObCollection&) { mine.mfRemove(&b, false); }, true, false},
        {"remove by class",
         [](MCObCollection& mine, MCObCollection&) { mine.mfRemove(RUNTIME_CLASS(MCIdNamedObject), false); },
         true, false},
        {"remove a range", [](MCObCollection& mine, MCObCollection&) { mine.mfRemoveRange(2, 3); }, true,
         false},
        {"empty", [](MCObCollection& mine, MCObCollection&) { mine.mfEmpty(); }, true, false},
        {"move", [](MCObCollection& mine, MCObCollection& other) { mine.mfMove(&other); }, true, true},
        {"moved out", [](MCObCollection& mine, MCObCollection& other) { other.mfMoveAdd(&mine); }, true,
         true},
        {"loaded",
         [&](MCObCollection& mine, MCObCollection& other) {
             // Storing is a read, so the count of other must stay while that of mine rises.
             const auto file = storedForm(other);
             CArchive ar(file.get(), CArchive::load);
             mine.Serialize(ar);
         },
         true, false},
        {"iterator remove",
         [](MCObCollection& mine, MCObCollection&) { MCObIterator(&mine).mfRemove(false); }, true, false},
        {"iterator add after",
         [&](MCObCollection& mine, MCObCollection&) { MCObIterator(&mine).mfAddAfter(&d); }, true, false},
        {"iterator add before",
         [&](MCObCollection& mine, MCObCollection&) { MCObIterator(&mine).mfAddBefore(&d); }, true, false},
        {"iterator add tail",
         [&](MCObCollection& mine, MCObCollection&) { MCObIterator(&mine).mfAddTail(&d); }, true, false},
        {"iterator set", [&](MCObCollection& mine, MCObCollection&) { MCObIterator(&mine).mfSet(&d, false); },
         true, false},
        {"iterators swap",
         [](MCObCollection& mine, MCObCollection&) {
             // Both iterators walk the same collection, the second as a copy moved to the last
             // item, so the swap changes the order but not the number of items.
             MCObIterator first(&mine);
             MCObIterator last(first);
             last.mfLast();
             first.mfExchangeObject(last);
         },
         true, false},
        {"read",
         [](MCObCollection& mine, MCObCollection&) {
             int walked = 0;
             for (MCObIterator it(&mine); !it.mfIsOver(); it.mfNext()) {
                 // The right side is worked out first, so mine is indexed with the number of
                 // matches so far. Three matches in a row give 3; a mismatch would leave the total
                 // short.
                 walked += it.mfGetObject() == mine[walked];
             }
             EXPECT_EQ(walked, 3);
             EXPECT_EQ(MCObIterator(&mine).mfSearch(2.0, false).mfGetPtr(), mine[1]);
             EXPECT_EQ(mine.mfClone()->mfGetEntry(), 3);
         },
         false, false},
        {"items given to another",
         [](MCObCollection& mine, MCObCollection& other) {
             // Giving items to a view takes nothing from the source, so only the receiver's count
             // rises.
             mine.mfGetAddRange(&other, 1, 2);
             mine.mfGetAddClass(&other, RUNTIME_CLASS(MCIdNamedObject));
         },
         false, true},
    };
    for (const auto& [kind, make] : kContainers) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + test.name);
            // The items are the test's stack objects and are used again in each round, so neither
            // collection may own them.
            MCObCollection mine(make(), 0, nullptr, false);
            for (MCIdNamedObject* item : {&a, &b, &c}) {
                mine.mfAdd(item);
            }
            MCObCollection other(make(), 0, nullptr, false);
            other.mfAdd(&d);
            // Read after the collections are filled, so that only the action itself is measured.
            const uint64_t mineBefore = mine.mfGetChangeCount();
            const uint64_t otherBefore = other.mfGetChangeCount();
            test.act(mine, other);
            // Only a rise is asked for, not its size, so an action may raise the count more than
            // once.
            EXPECT_EQ(mine.mfGetChangeCount() > mineBefore, test.mine);
            EXPECT_EQ(other.mfGetChangeCount() > otherBefore, test.other);
            // What a load made belongs to the collection; the rest is the test's.
            if (std::string(test.name) != "loaded") {
                mine.mfSetAutoDelete(false);
            }
            // An action can change the owning flag, so it is switched off again before the
            // destructor could delete d or the other stack items.
            other.mfSetAutoDelete(false);
        }
    }

    // A sorted collection counts its own ordered inserts too.
    MCObSortedCollection sorted(std::make_unique<CObList>(10), 1, 0, nullptr, false);
    const uint64_t before = sorted.mfGetChangeCount();
    sorted.mfAdd(&b);
    sorted.mfAdd(&a);
    // The second add goes in front of the first, id 1 before id 2. Each ordered insert must raise
    // the count by exactly one, wherever it lands.
    EXPECT_EQ(sorted.mfGetChangeCount(), before + 2);
}
