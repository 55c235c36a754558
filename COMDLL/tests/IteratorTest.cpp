/*
 * Checks walking, editing, searching and enumerating with MCObIterator on bare lists and arrays
 * and on plain and sorted collections built over either. The walk and most edit tests take an
 * empty container per kind from kWalkables, fill it, run the same steps on each and read the order
 * back with ids. The search tests use the fixed tree in Nested instead. Where the iterator deletes
 * items, IteratorCountedItem counts the living ones, and that count must be back at zero before
 * the next kind starts.
 */
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCIdNamedObject.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCObSortedCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Counts its living instances, so a test can tell whether an item was deleted or only taken out of
// its container. The serial macros give it the runtime class whose name appears in the messages
// for wrong classes.
class IteratorCountedItem : public MCIdObject
{
    DECLARE_SERIAL(IteratorCountedItem)
public:
    explicit IteratorCountedItem(double id = 0) : MCIdObject(id) { ++live; }
    ~IteratorCountedItem() override { --live; }
    static inline int live = 0;
};
IMPLEMENT_SERIAL(IteratorCountedItem, MCIdObject, 1)

// One walkable thing per kind the iterator is made on, holding the items given (not owned).
struct Walkable
{
    const char* kind;
    std::function<std::unique_ptr<CObject>()> make;
};

// Adds the items in the given order through the interface that fits the container. Anything that
// is neither a list nor an array is cast to MCObCollection unchecked, so the target must be one of
// the kinds in the table below.
void fill(CObject* target, const std::vector<CObject*>& items)
{
    for (CObject* item : items) {
        if (target->IsKindOf(RUNTIME_CLASS(CObList))) {
            static_cast<CObList*>(target)->AddTail(item);
        } else if (target->IsKindOf(RUNTIME_CLASS(CObArray))) {
            static_cast<CObArray*>(target)->Add(item);
        } else {
            static_cast<MCObCollection*>(target)->mfAdd(item);
        }
    }
}

// Each call makes a new, empty container. The collections get false as their last argument because
// the tests put objects from the stack into them, which a container must not delete.
const std::vector<Walkable> kWalkables = {
    {"bare list", [] { return std::make_unique<CObList>(10); }},
    {"bare array", [] { return std::make_unique<CObArray>(); }},
    {"collection over a list",
     [] { return std::make_unique<MCObCollection>(std::make_unique<CObList>(10), 0, nullptr, false); }},
    {"collection over an array",
     [] { return std::make_unique<MCObCollection>(std::make_unique<CObArray>(), 0, nullptr, false); }},
    {"sorted over a list",
     [] {
         return std::make_unique<MCObSortedCollection>(std::make_unique<CObList>(10), 1, 0, nullptr, false);
     }},
    {"sorted over an array",
     [] {
         return std::make_unique<MCObSortedCollection>(std::make_unique<CObArray>(), 1, 0, nullptr, false);
     }},
};

// Takes the iterator by value, so the caller's position does not change, and starts from the top,
// so it also works on an iterator that is over. Each item must derive from MCIdObjectBase, because
// the cast is not checked.
std::vector<double> ids(MCObIterator it)
{
    std::vector<double> out;
    for (it.mfTop(); !it.mfIsOver(); it.mfNext()) {
        out.push_back(static_cast<MCIdObjectBase*>(it.mfGetObject())->mfGetId());
    }
    return out;
}

} // namespace

TEST(IteratorWalk, EveryKindWalksBothWaysAndStopsOverTheEnds)
{
    MCIdObject one(1), two(2), three(3);
    for (const Walkable& w : kWalkables) {
        SCOPED_TRACE(w.kind);
        const std::unique_ptr<CObject> empty = w.make();
        MCObIterator none(empty.get());
        EXPECT_TRUE(none.mfIsOver());
        // On an empty container there is no last item to go to, so the iterator stays over.
        none.mfLast();
        EXPECT_TRUE(none.mfIsOver());
        none.mfNext();
        EXPECT_EQ(none.mfGetObject(), nullptr);

        const std::unique_ptr<CObject> holder = w.make();
        fill(holder.get(), {&one, &two, &three});
        MCObIterator it(holder.get());
        // mfGetEntry gives the number of items in the container, not the current position.
        EXPECT_EQ(it.mfGetEntry(), 3);
        EXPECT_EQ(it.mfGetObject(), &one);
        EXPECT_EQ(ids(it), (std::vector<double>{1, 2, 3}));
        it.mfLast();
        EXPECT_EQ(it.mfGetObject(), &three);
        it.mfPrev();
        it.mfPrev();
        EXPECT_EQ(it.mfGetObject(), &one);
        // Stepping back from the first item leaves the walk, and mfNext does not bring it back in.
        // Only a jump such as mfLast or mfTop does.
        it.mfPrev();
        EXPECT_TRUE(it.mfIsOver());
        it.mfNext();
        EXPECT_TRUE(it.mfIsOver()) << "a move does nothing once over";
        it.mfLast();
        it.mfNext();
        EXPECT_TRUE(it.mfIsOver());
        // A copy walks on its own.
        it.mfTop();
        MCObIterator copy(it);
        copy.mfNext();
        EXPECT_EQ(it.mfGetObject(), &one);
        EXPECT_EQ(copy.mfGetObject(), &two);
    }
}

TEST(IteratorEdit, RemoveMovesOnAndInsertsKeepThePosition)
{
    for (const Walkable& w : kWalkables) {
        SCOPED_TRACE(w.kind);
        MCIdObject one(1), two(2), three(3);
        const std::unique_ptr<CObject> holder = w.make();
        fill(holder.get(), {&one, &two, &three});
        MCObIterator it(holder.get());
        // Steps to the second item, so the removal that follows takes 2 and leaves the iterator on
        // 3, the item that moved up.
        it.mfNext();
        it.mfRemove(false);
        EXPECT_EQ(it.mfGetObject(), &three);
        it.mfRemove(false);
        EXPECT_TRUE(it.mfIsOver()) << "removing the last item leaves the iterator over";
        // Once over, a removal does nothing, which is why 1 is still there in the check below.
        it.mfRemove(false);
        EXPECT_EQ(ids(it), (std::vector<double>{1}));

        // On a sorted collection the inserts land in order; elsewhere before or after the position.
        const bool sorted = holder->IsKindOf(RUNTIME_CLASS(MCObSortedCollection));
        MCIdObject zero(0), five(5), nine(9);
        // The iterator is over after the removals and inserts need a position, so it goes back to
        // the only item left.
        it.mfTop();
        it.mfAddBefore(&zero);
        EXPECT_EQ(it.mfGetObject(), &one);
        it.mfAddAfter(&nine);
        EXPECT_EQ(it.mfGetObject(), &one);
        // Traced without sorting: 1, then 0 1, then 0 1 9, then 0 5 1 9. The position stays on 1
        // throughout, so 5 lands directly before 1 and after 0. A sorted collection puts 5 between
        // 1 and 9 instead.
        it.mfAddBefore(&five);
        EXPECT_EQ(it.mfGetObject(), &one);
        EXPECT_EQ(ids(it), sorted ? (std::vector<double>{0, 1, 5, 9}) : (std::vector<double>{0, 5, 1, 9}));
        // A null object is refused with an exception before anything changes; the count of 4 below
        // confirms that nothing was added.
        EXPECT_THROW(it.mfAddAfter(nullptr), CMemoryException);
        EXPECT_THROW(it.mfAddTail(nullptr), CMemoryException);
        EXPECT_THROW(it.mfSet(nullptr, false), CMemoryException);

        // Over: inserts before and after add nothing; a tail insert appends and stays over.
        MCIdObject seven(7);
        it.mfSetOver();
        it.mfAddAfter(&seven);
        it.mfAddBefore(&seven);
        EXPECT_EQ(it.mfGetEntry(), 4);
        // A tail insert needs no position. On a sorted collection the 7 still goes to its place by
        // order, between 5 and 9.
        it.mfAddTail(&seven);
        EXPECT_TRUE(it.mfIsOver());
        EXPECT_EQ(it.mfGetEntry(), 5);
        EXPECT_EQ(ids(it),
                  sorted ? (std::vector<double>{0, 1, 5, 7, 9}) : (std::vector<double>{0, 5, 1, 9, 7}));
    }
}

TEST(IteratorEdit, RemoveAndInsertWhileWalking)
{
    for (const Walkable& w : kWalkables) {
        SCOPED_TRACE(w.kind);
        const std::unique_ptr<CObject> holder = w.make();
        std::vector<CObject*> made;
        for (int id = 1; id <= 6; ++id) {
            made.push_back(new IteratorCountedItem(id * 10));
        }
        fill(holder.get(), made);
        // Remove every item with an id divisible by 20, deleting it, in one walk.
        MCObIterator it(holder.get());
        while (!it.mfIsOver()) {
            // A removal already moves to the next item, so mfNext is called only for items that
            // stay; calling it after both would skip items. Of 10 to 60, the ids 20, 40 and 60 go.
            // Removing 60, the last one, leaves the iterator over and ends the loop.
            if (static_cast<int>(static_cast<MCIdObject*>(it.mfGetObject())->mfGetId()) % 20 == 0) {
                it.mfRemove(true);
            } else {
                it.mfNext();
            }
        }
        EXPECT_EQ(IteratorCountedItem::live, 3);
        EXPECT_EQ(ids(MCObIterator(holder.get())), (std::vector<double>{10, 30, 50}));
        // Insert a follower after each item, stepping over what was inserted.
        for (it.mfTop(); !it.mfIsOver(); it.mfNext()) {
            const double id = static_cast<MCIdObject*>(it.mfGetObject())->mfGetId();
            // The new item goes behind the current one, and its id, one higher, keeps it there in
            // a sorted collection too: 11 falls between 10 and 30. The mfNext after it steps onto
            // the new item and the one in the loop head steps past it. With only one step the walk
            // would reach its own inserts and add followers without end.
            it.mfAddAfter(new IteratorCountedItem(id + 1));
            it.mfNext();
        }
        EXPECT_EQ(ids(MCObIterator(holder.get())), (std::vector<double>{10, 11, 30, 31, 50, 51}));
        // The loop head has no step, because each removal moves on by itself until the container
        // is empty.
        for (it.mfTop(); !it.mfIsOver();) {
            it.mfRemove(true);
        }
        EXPECT_EQ(IteratorCountedItem::live, 0);
    }
}

TEST(IteratorEdit, ReplaceSwapAndDeleteOnlyTheLastOccurrence)
{
    for (const Walkable& w : kWalkables) {
        SCOPED_TRACE(w.kind);
        const std::unique_ptr<CObject> holder = w.make();
        auto* twice = new IteratorCountedItem(1);
        fill(holder.get(), {twice, twice});
        MCObIterator it(holder.get());
        // The same object is still held at the second position: not deleted yet.
        it.mfRemove(true);
        EXPECT_EQ(IteratorCountedItem::live, 1);
        // The iterator now stands on the remaining occurrence. Although deletion is asked for,
        // setting the same object must not delete it, or the container would hold a dangling
        // pointer.
        it.mfSet(twice, true);
        EXPECT_EQ(IteratorCountedItem::live, 1) << "setting the item that is already there changes nothing";
        auto* replacement = new IteratorCountedItem(2);
        // Two items live for a moment, the old one and its replacement. The old one is held
        // nowhere else any more, so it is deleted and the count returns to 1.
        it.mfSet(replacement, true);
        EXPECT_EQ(IteratorCountedItem::live, 1) << "the replaced item is deleted";
        EXPECT_EQ(it.mfGetObject(), replacement);

        MCIdObject a(10), b(20);
        CObList other;
        other.AddTail(&a);
        other.AddTail(&b);
        MCObIterator there(&other);
        there.mfNext();
        // The two iterators may stand in containers of different kinds. Each position receives the
        // other's object, so b comes into the tested container and the replacement goes to the
        // tail of the other list.
        it.mfExchangeObject(there);
        EXPECT_EQ(it.mfGetObject(), &b);
        EXPECT_EQ(other.GetTail(), replacement);
        // An exchange with itself leaves the object in place.
        it.mfExchangeObject(it);
        EXPECT_EQ(it.mfGetObject(), &b);
        there.mfSetOver();
        // If either side is over there is nothing to swap, and neither container changes.
        it.mfExchangeObject(there);
        EXPECT_EQ(it.mfGetObject(), &b);
        // The replacement now sits in the bare list, which does not delete its items, so the test
        // does it. This also brings the count back to zero for the next kind.
        delete replacement;
    }
}

TEST(IteratorEdit, OnNothingEverythingIsANoOp)
{
    MCObIterator none;
    MCIdObject item(1);
    EXPECT_TRUE(none.mfIsOver());
    EXPECT_EQ(none.mfGetEntry(), 0);
    none.mfTop();
    none.mfAddTail(&item);
    none.mfAddAfter(&item);
    none.mfRemove(true);
    EXPECT_EQ(none.mfGetObject(), nullptr);
    EXPECT_EQ(none.mfSearch(1.0, true).mfGetSts(), 1);
    // The callback would return 5, so the result 1 shows that it was not called.
    EXPECT_EQ(none.mfEnumObject([](CObject*, void*) { return 5; }, nullptr, true), 1);
    EXPECT_FALSE(MCObIterator::MfIsIteration(nullptr));
    EXPECT_FALSE(MCObIterator::MfIsIteration(&item));
}

namespace {

// outer (list): [id 1 "first", inner collection id 50 over an array [id 2 "abc", id 3 "x"],
//                id 2 "outer two", sorted collection id 60 [id 4], string object "s"]
struct Nested
{
    // The items are declared before the collections that point to them. Members are destroyed in
    // reverse order, so the collections go first and do not outlive their items.
    MCIdNamedObject first{"first", 1};
    MCIdNamedObject innerTwo{"abc", 2};
    MCIdNamedObject innerThree{"x", 3};
    MCIdNamedObject outerTwo{"outer two", 2};
    MCIdObject sortedFour{4};
    MCStringObject text;
    MCObCollection inner{std::make_unique<CObArray>(), 50, "inner", false};
    MCObSortedCollection sorted{std::make_unique<CObList>(10), 1, 60, "sorted", false};
    MCObCollection outer{std::make_unique<CObList>(10), 70, "outer", false};

    Nested()
    {
        text.m_str = "s";
        inner.mfAdd(&innerTwo);
        inner.mfAdd(&innerThree);
        sorted.mfAdd(&sortedFour);
        // The items have different classes, and the casts give the list in braces one common
        // element type.
        for (CObject* item :
             {static_cast<CObject*>(&first), static_cast<CObject*>(&inner), static_cast<CObject*>(&outerTwo),
              static_cast<CObject*>(&sorted), static_cast<CObject*>(&text)}) {
            outer.mfAdd(item);
        }
    }
};

} // namespace

TEST(IteratorSearch, FindsDepthFirstAndOnlyWhereAsked)
{
    Nested n;
    MCObIterator it(&n.outer);
    // The iterator starts on the last item. Finding objects that come before it shows that a
    // search covers the whole container and does not begin at the current position.
    it.mfLast();
    // Id 2 occurs twice: a recursive search enters the inner collection first and finds innerTwo,
    // a flat one sees only outerTwo. The class searches accept derived classes, so id 4, a plain
    // MCIdObject, matches its own class but not MCIdNamedObject. The cast on the null name picks
    // the overload for names.
    const struct
    {
        const char* name;
        std::function<MCResCObjectPtr()> search;
        const CObject* expected;
    } cases[] = {
        {"id, recursive: inner item before the outer third", [&] { return it.mfSearch(2.0, true); },
         &n.innerTwo},
        {"id, flat", [&] { return it.mfSearch(2.0, false); }, &n.outerTwo},
        {"id, nested sorted collection", [&] { return it.mfSearch(4.0, true); }, &n.sortedFour},
        {"id of a container itself", [&] { return it.mfSearch(60.0, false); }, &n.sorted},
        {"id, absent", [&] { return it.mfSearch(99.0, true); }, nullptr},
        {"name, case-insensitive", [&] { return it.mfSearch("ABC", true); }, &n.innerTwo},
        {"name, flat", [&] { return it.mfSearch("ABC", false); }, nullptr},
        {"name of a text object", [&] { return it.mfSearch("S", false); }, &n.text},
        {"null name", [&] { return it.mfSearch(static_cast<const char*>(nullptr), true); }, nullptr},
        {"id and class", [&] { return it.mfSearch(2.0, RUNTIME_CLASS(MCIdNamedObject), true); }, &n.innerTwo},
        {"id and class, derived only", [&] { return it.mfSearch(4.0, RUNTIME_CLASS(MCIdNamedObject), true); },
         nullptr},
        {"id and base class", [&] { return it.mfSearch(4.0, RUNTIME_CLASS(MCIdObject), true); },
         &n.sortedFour},
    };
    for (const auto& c : cases) {
        const MCResCObjectPtr result = c.search();
        EXPECT_EQ(result.mfGetPtr(), c.expected) << c.name;
        EXPECT_EQ(result.mfGetSts(), c.expected ? 0 : 1) << c.name;
        // Nothing found is reported as status 1 with detail 1003 and a null pointer; a hit gives 0
        // for both.
        EXPECT_EQ(result.mfGetDtl(), c.expected ? 0 : 1003) << c.name;
    }
    EXPECT_EQ(it.mfGetObject(), &n.text) << "searches do not move the iterator";
}

TEST(IteratorSearch, PositionsPointIntoTheContainerThatHoldsTheObject)
{
    Nested n;
    MCObIterator it(&n.outer);
    MCResMCObIterator inInner = it.mfGetObjectPos(&n.innerThree, true);
    ASSERT_EQ(inInner.mfGetSts(), 0);
    EXPECT_EQ(inInner.mfGetIterator().mfGetObject(), &n.innerThree);
    // The inner collection holds 2 items and the outer one 5, so the count tells which container
    // the returned iterator walks.
    EXPECT_EQ(inInner.mfGetIterator().mfGetEntry(), 2);
    inInner.mfGetIterator().mfPrev();
    EXPECT_EQ(inInner.mfGetIterator().mfGetObject(), &n.innerTwo);

    // A flat search looks only at the outer collection's own items, and innerThree is one level
    // down.
    EXPECT_EQ(it.mfGetObjectPos(&n.innerThree, false).mfGetSts(), 1);
    const MCResMCObIterator container = it.mfGetObjectPos(&n.inner, true);
    EXPECT_EQ(container.mfGetIterator().mfGetEntry(), 5) << "the container is matched before its content";

    const MCResMCObIterator byName = it.mfSearchPos("X", true);
    EXPECT_EQ(byName.mfGetIterator().mfGetObject(), &n.innerThree);
    const MCResMCObIterator byClass = it.mfSearchPos(2.0, RUNTIME_CLASS(MCIdNamedObject), false);
    EXPECT_EQ(byClass.mfGetIterator().mfGetObject(), &n.outerTwo);
    // The copy of a result walks on its own.
    MCResMCObIterator copy = byClass;
    // Moves the copy from outerTwo to the next item of the outer collection, the sorted
    // collection, while the original result stays where it was.
    copy.mfGetIterator().mfNext();
    EXPECT_EQ(byClass.mfGetIterator().mfGetObject(), &n.outerTwo);
    EXPECT_EQ(copy.mfGetIterator().mfGetObject(), &n.sorted);

    const MCResMCObIterator missing = it.mfSearchPos(99.0, true);
    EXPECT_EQ(missing.mfGetSts(), 1);
    EXPECT_EQ(missing.mfGetDtl(), 1003);
    // A result without a hit still carries an iterator, which is over, so a caller may ask it for
    // its state without checking the status first.
    EXPECT_TRUE(missing.mfGetIterator().mfIsOver());
    EXPECT_EQ(it.mfGetObjectPos(nullptr, true).mfGetSts(), 1);
}

TEST(IteratorSearch, EnumerationVisitsContainersBeforeTheirContentAndStopsAtZero)
{
    Nested n;
    MCObIterator it(&n.outer);
    struct Visit
    {
        std::vector<const CObject*> seen;
        // Counting starts at 1 with the first visited object, so the default 0 matches no visit
        // and the walk runs to the end.
        size_t stopAt = 0;
        int result = 1;
    };
    // The lambda captures nothing, so it can be passed as a plain function, and its state travels
    // through the data pointer. It returns 0 on the chosen visit to stop the walk.
    const auto record = [](CObject* object, void* data) {
        auto* visit = static_cast<Visit*>(data);
        visit->seen.push_back(object);
        return visit->seen.size() == visit->stopAt ? 0 : visit->result;
    };

    Visit all;
    all.result = 7;
    // A walk that is not stopped returns what the callback returned, here 7.
    EXPECT_EQ(it.mfEnumObject(record, &all, true), 7);
    EXPECT_EQ(all.seen, (std::vector<const CObject*>{&n.first, &n.inner, &n.innerTwo, &n.innerThree,
                                                     &n.outerTwo, &n.sorted, &n.sortedFour, &n.text}));
    Visit flat;
    it.mfEnumObject(record, &flat, false);
    EXPECT_EQ(flat.seen.size(), 5u);
    Visit second;
    second.stopAt = 2;
    EXPECT_EQ(it.mfEnumObject(record, &second, true), 0);
    EXPECT_EQ(second.seen.size(), 2u);
    Visit insideInner;
    // The third visit is innerTwo, after first and the inner collection itself. Neither innerThree
    // nor the rest of the outer collection may follow.
    insideInner.stopAt = 3;
    EXPECT_EQ(it.mfEnumObject(record, &insideInner, true), 0);
    EXPECT_EQ(insideInner.seen.size(), 3u) << "a stop inside a nested container ends the whole walk";

    CObArray empty;
    Visit none;
    // With no object to visit, the result is 1, the same as for an iterator on nothing.
    EXPECT_EQ(MCObIterator(&empty).mfEnumObject(record, &none, true), 1);
    EXPECT_TRUE(none.seen.empty());
}

// A container or object of the wrong class is a programming error the user can still recover from:
// the catch ladder shows it, the wrong container is deleted, and the program goes on.
TEST(IteratorWrongClass, RaisesInvalidArgumentShownInTheErrorBox)
{
    // Both cases use the counted item as the wrong object, so the count after the ladder shows
    // whether it was destroyed on the way out. In the first case the collection's constructor has
    // taken it over; in the second it is a local that goes when the exception unwinds the stack.
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char* text;
    } cases[] = {
        {"collection over an id object",
         [] { MCObCollection collection(std::make_unique<IteratorCountedItem>(4)); },
         "Invalid argument: a collection's container of class IteratorCountedItem is neither an object "
         "array nor a list"},
        {"iterator over an id object",
         [] {
             IteratorCountedItem item(5);
             MCObIterator iterator(&item);
         },
         "Invalid argument: an object of class IteratorCountedItem cannot be iterated"},
    };
    for (const auto& c : cases) {
        TestPrompter().Clear();
        EXPECT_FALSE(MfCatchLadder(c.make)) << c.name;
        EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{QString::fromUtf8(c.text)}) << c.name;
        EXPECT_EQ(IteratorCountedItem::live, 0) << c.name;
    }
}
