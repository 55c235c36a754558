/*
 * Keeps objects in one container, an array or a list, and frees them when owning. Once
 * construction succeeds, exactly one of m_pArray and m_pList is set and points to the object held
 * by m_pContain, so methods need to test only m_pArray. Adding, detaching and removing each raise
 * the change count. Members take items out of the container before deleting them, and loading
 * builds the new contents completely before the old ones are given up.
 */
#include "COMDLL/mc/MCObCollection.h"

#include "COMDLL/MCMemFile.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObList.h"

#include <algorithm>
#include <unordered_set>

IMPLEMENT_SERIAL(MCObCollection, MCIdNamedObject, 1)

namespace {

// Deletes each distinct object of items once.
void deleteOnce(std::vector<CObject*> items)
{
    // Sorting by address brings repeats together: A, B, A becomes A, A, B and then A, B.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (CObject* item : items) {
        delete item;
    }
}

// A container being loaded, with the items it has taken so far; frees both unless released.
struct PendingContainer
{
    std::unique_ptr<CObject> container;
    std::vector<CObject*> owned;

    PendingContainer() = default;
    PendingContainer(const PendingContainer&) = delete;
    PendingContainer& operator=(const PendingContainer&) = delete;
    ~PendingContainer()
    {
        // Each created object is in owned once, however often the container repeats it, so none is
        // deleted twice.
        for (CObject* item : owned) {
            delete item;
        }
    }
    std::unique_ptr<CObject> release()
    {
        // Cleared first, so that the destructor leaves the items to the new holder.
        owned.clear();
        return std::move(container);
    }
};

// Reads the container object and its items. The items are read here rather than by the container
// itself, because only here is it known who owns them: an item may be repeated within this
// container, but a reference to an object read anywhere else would give it two owners and is
// refused, as are null items and containers other than an object array or list.
void loadContainer(CArchive& ar, PendingContainer& pending)
{
    const CRuntimeClass* cls = ar.ReadClass(RUNTIME_CLASS(CObject));
    CObArray* array = nullptr;
    CObList* list = nullptr;
    // The class must match exactly; one derived from CObArray or CObList is refused as well.
    if (cls == RUNTIME_CLASS(CObArray)) {
        auto made = std::make_unique<CObArray>();
        made->SetSize(0, MCObCollection::kArrayGrowStep);
        array = made.get();
        pending.container = std::move(made);
    } else if (cls == RUNTIME_CLASS(CObList)) {
        auto made = std::make_unique<CObList>(10);
        list = made.get();
        pending.container = std::move(made);
    } else {
        throw CArchiveException(CArchiveException::badClass);
    }
    // Registered before its items are read, because the archive numbers objects in the order they
    // were stored and the container came first.
    ar.MapObject(pending.container.get());

    // Each item takes at least its two-byte tag.
    const uint32_t count = ar.ReadCount(2);
    std::unordered_set<const CObject*> mine;
    for (uint32_t i = 0; i < count; ++i) {
        bool created = false;
        CObject* item = ar.ReadObject(RUNTIME_CLASS(CObject), created);
        if (!item) {
            throw CArchiveException(CArchiveException::genericException);
        }
        // Recorded before it is added to the container, so it is freed if adding fails. A stored
        // X, Y, X gives created true, true, false: owned holds X and Y, the container all three.
        if (created) {
            pending.owned.push_back(item);
            mine.insert(item);
        } else if (!mine.contains(item)) {
            throw CArchiveException(CArchiveException::badIndex);
        }
        if (array) {
            array->Add(item);
        } else {
            list->AddTail(item);
        }
    }
}

} // namespace

MCObCollection::MCObCollection() : MCObCollection(std::make_unique<CObList>(10))
{
}

MCObCollection::MCObCollection(std::unique_ptr<CObject> container, uint32_t id, const char* name, BOOL owning)
    : MCIdNamedObject(name, static_cast<double>(id)), m_bAutoDelete(owning)
{
    if (!container) {
        throw CMemoryException();
    }
    mfTakeContainer(std::move(container));
}

MCObCollection::~MCObCollection()
{
    try {
        // Copying the item pointers may fail to allocate. Called from a destructor, the virtual
        // mfEmpty is this class's version, not an override.
        mfEmpty();
    } catch (...) {
        // Nothing may leave a destructor; what could not be deleted is lost.
    }
}

void MCObCollection::mfTakeContainer(std::unique_ptr<CObject> container)
{
    // The raw pointers stay valid after the move below, since only ownership changes hands.
    // Replacing m_pContain deletes the former container but not its items, so mfEmpty has to run
    // before that.
    if (container->IsKindOf(RUNTIME_CLASS(CObArray))) {
        m_pArray = static_cast<CObArray*>(container.get());
        m_pArray->SetSize(m_pArray->GetSize(), kArrayGrowStep);
        m_pList = nullptr;
    } else if (container->IsKindOf(RUNTIME_CLASS(CObList))) {
        m_pList = static_cast<CObList*>(container.get());
        m_pArray = nullptr;
    } else {
        throw CInvalidArgException(
            CString::Formatted("a collection's container of class %s is neither an object array nor a list",
                               container->GetRuntimeClass()->m_lpszClassName));
    }
    m_pContain = std::move(container);
    mfCountChange();
}

void MCObCollection::Serialize(CArchive& ar)
{
    MCIdNamedObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pContain.get());
        ar << static_cast<int32_t>(m_bAutoDelete);
        return;
    }
    // Everything is read before mfEmpty, so a failed read leaves the old items in place, though
    // the id and name may already be replaced. The stored flag is read only to move past it.
    // mfEmpty still goes by the old flag, so the new one is set last.
    PendingContainer pending;
    loadContainer(ar, pending);
    int32_t storedOwning = 0;
    ar >> storedOwning;
    mfEmpty();
    mfTakeContainer(pending.release());
    m_bAutoDelete = true;
}

std::vector<CObject*> MCObCollection::mfItems() const
{
    std::vector<CObject*> items;
    if (m_pArray) {
        items.assign(m_pArray->GetData(), m_pArray->GetData() + m_pArray->GetSize());
    } else {
        items.reserve(static_cast<size_t>(m_pList->GetCount()));
        for (POSITION p = m_pList->GetHeadPosition(); p;) {
            items.push_back(m_pList->GetNext(p));
        }
    }
    return items;
}

void MCObCollection::mfDetachAll()
{
    mfCountChange();
    if (m_pArray) {
        m_pArray->RemoveAll();
    } else {
        m_pList->RemoveAll();
    }
}

// Calls drop once per entry in container order, which mfMoveAdd relies on for its counting. The
// change count rises even when nothing is dropped.
template <class Drop> void MCObCollection::mfRemoveWhere(Drop drop)
{
    mfCountChange();
    if (m_pArray) {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_pArray->GetSize(); ++i) {
            CObject* item = m_pArray->GetAt(i);
            if (!drop(item)) {
                // kept never passes i, so no unread entry is overwritten: dropping A from A, B, A,
                // C puts B at 0 and C at 1, and the size becomes 2.
                m_pArray->SetAt(kept++, item);
            }
        }
        m_pArray->SetSize(kept);
        return;
    }
    for (POSITION p = m_pList->GetHeadPosition(); p;) {
        // GetNext moves p on before the entry is removed, so the walk never continues from a
        // removed position.
        const POSITION at = p;
        if (drop(m_pList->GetNext(p))) {
            m_pList->RemoveAt(at);
        }
    }
}

void MCObCollection::mfAdd(CObject* object)
{
    if (!object) {
        throw CMemoryException();
    }
    mfCountChange();
    if (m_pArray) {
        m_pArray->Add(object);
    } else {
        m_pList->AddTail(object);
    }
}

void MCObCollection::mfRemove(CObject* object, BOOL del)
{
    if (!object) {
        return;
    }
    bool found = false;
    mfRemoveWhere([&](const CObject* item) {
        const bool match = item == object;
        found = found || match;
        return match;
    });
    // The owning flag plays no part here; found keeps an object that was not in the collection
    // from being deleted.
    if (found && del) {
        delete object;
    }
}

int32_t MCObCollection::mfGetEntry() const
{
    return m_pArray ? m_pArray->GetSize() : m_pList->GetCount();
}

void MCObCollection::mfEmpty()
{
    if (!m_bAutoDelete) {
        mfDetachAll();
        return;
    }
    // If this copy fails, nothing has changed yet. Detaching before deleting lets an item's
    // destructor see an already empty collection.
    std::vector<CObject*> items = mfItems();
    mfDetachAll();
    deleteOnce(std::move(items));
}

CObject* MCObCollection::operator[](int32_t index) const
{
    if (index < 0 || index >= mfGetEntry()) {
        return nullptr;
    }
    return m_pArray ? m_pArray->GetAt(index) : m_pList->GetAt(m_pList->FindIndex(index));
}

std::unique_ptr<MCObCollection> MCObCollection::mfClone() const
{
    return std::unique_ptr<MCObCollection>(static_cast<MCObCollection*>(MfArchiveCopy(*this).release()));
}

void MCObCollection::mfRemove(const CRuntimeClass* cls, BOOL del)
{
    std::vector<CObject*> removed;
    for (CObject* item : mfItems()) {
        if (item->GetRuntimeClass() == cls) {
            removed.push_back(item);
        }
    }
    // This asks every item for its class again, so deleting has to wait until it is done.
    mfRemoveWhere([cls](const CObject* item) { return item->GetRuntimeClass() == cls; });
    if (del) {
        deleteOnce(std::move(removed));
    }
}

void MCObCollection::mfMove(MCObCollection* other)
{
    if (other == this) {
        return;
    }
    // A null other still empties this collection, as the null test is in mfMoveAdd.
    mfEmpty();
    mfMoveAdd(other);
}

void MCObCollection::mfMoveAdd(MCObCollection* other)
{
    if (!other || other == this) {
        return;
    }
    const std::vector<CObject*> items = other->mfItems();
    size_t added = 0;
    try {
        for (CObject* item : items) {
            mfAdd(item);
            ++added;
        }
    } catch (...) {
        // What was added belongs here now; leave the rest with other, so no item has two owners.
        size_t seen = 0;
        // With A, B, C in other and a failure on C, added is 2; seen runs 0, 1, 2, so A and B are
        // dropped and C stays.
        other->mfRemoveWhere([&](const CObject*) { return seen++ < added; });
        throw;
    }
    // Not mfEmpty, which would delete the items now held here if other is owning.
    other->mfDetachAll();
}

namespace {

bool idInRange(const CObject* item, double low, double high)
{
    const MCIdObjectBase* id = MCIdObjectBase::MfAsIdObject(item);
    // Both ends count: for 2 to 5, ids 2 and 5 match and 5.5 does not. A low above high matches
    // nothing.
    return id && id->mfGetId() >= low && id->mfGetId() <= high;
}

} // namespace

void MCObCollection::mfGetAddRange(MCObCollection* target, double low, double high) const
{
    if (!target || target == this) {
        return;
    }
    // Cleared before the first add, so a failure midway does not leave the shared items with two
    // owners.
    target->mfSetAutoDelete(false);
    for (CObject* item : mfItems()) {
        if (idInRange(item, low, high)) {
            target->mfAdd(item);
        }
    }
}

void MCObCollection::mfRemoveRange(double low, double high)
{
    mfRemoveWhere([low, high](const CObject* item) { return idInRange(item, low, high); });
}

void MCObCollection::mfGetAddClass(MCObCollection* target, const CRuntimeClass* cls) const
{
    if (!target || target == this) {
        return;
    }
    target->mfSetAutoDelete(false);
    for (CObject* item : mfItems()) {
        // Both tests are needed: with CObject as the class, a plain CObArray item passes IsKindOf
        // but is no id object.
        if (MCIdObjectBase::MfAsIdObject(item) && item->IsKindOf(cls)) {
            target->mfAdd(item);
        }
    }
}
