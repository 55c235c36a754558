#include "COMDLL/mc/MCStringIdObject.h"

#include "COMDLL/mc/MCObSortedCollection.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObList.h"

#include <map>
#include <string>

IMPLEMENT_SERIAL(MCStringIdObject, MCStringObject, 1)

namespace {

// The folded text's code units as bytes: a key that keeps damaged texts apart as the fold does.
std::string foldKeyBytes(const CString& text)
{
    const QString key = MfNameFoldKey(text);
    return std::string(reinterpret_cast<const char*>(key.utf16()), static_cast<size_t>(key.size()) * 2);
}

} // namespace

void MCStringIdObject::Serialize(CArchive& ar)
{
    MCStringObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_dId;
    } else {
        ar >> m_dId;
    }
}

void MCStringIdObject::MfMargeCount(MCObCollection* collection, BOOL ignoreCase)
{
    if (!collection) {
        return;
    }
    // The temporary sorted collection deletes the old items only when they were the collection's to
    // delete: a collection that merely views items owned elsewhere must not free them.
    MCObSortedCollection sorted(std::make_unique<CObList>(10), 0, 0, nullptr, collection->mfIsAutoDelete());
    sorted.mfMoveAdd(collection);

    // Merged entries by the key their texts match on. A map rather than "the previous entry": texts
    // that are equal byte for byte need not lie side by side in a case-insensitive order.
    std::map<std::string, MCStringIdObject*> merged;
    const auto* list = static_cast<const CObList*>(sorted.mfGetContain());
    for (POSITION p = list->GetHeadPosition(); p;) {
        const CObject* item = list->GetNext(p);
        if (!item->IsKindOf(RUNTIME_CLASS(MCStringIdObject))) {
            continue;
        }
        const auto* counted = static_cast<const MCStringIdObject*>(item);
        const std::string key = ignoreCase ? foldKeyBytes(counted->m_str) : counted->m_str.str();
        const auto at = merged.find(key);
        if (at != merged.end()) {
            at->second->m_dId += counted->m_dId;
            continue;
        }
        std::unique_ptr<CObject> made(item->GetRuntimeClass()->CreateObject());
        if (!made) {
            throw CMemoryException();
        }
        auto* entry = static_cast<MCStringIdObject*>(made.get());
        entry->m_dId = counted->m_dId;
        entry->m_str = counted->m_str;
        collection->mfAdd(entry);
        made.release();
        merged.emplace(key, entry);
    }
}
