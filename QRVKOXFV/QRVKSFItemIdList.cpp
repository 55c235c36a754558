/*
 * Converts item id lists between the vector of items and the packed byte form, and joins or cuts
 * lists. In bytes an item is a 2-byte size that counts itself, a kind byte and the text; a size of
 * 0 ends the list. Reader, writer and size calculation all rely on this layout and must change
 * together.
 */
#include "QRVKOXFV/QRVKSFItemIdList.h"

#include "platform/com/TaskMemory.h"

#include <cstring>
#include <new>

namespace {

// Far beyond any path: a list read from bytes that claims more is not one of ours.
constexpr size_t kMaxItems = 4096;
// Size field, kind byte and up to 4096 bytes of text, so the largest accepted item is 4099 bytes.
constexpr size_t kMaxItemBytes = 2 + 1 + 4096;

bool isKnownKind(uint8_t kind)
{
    return kind >= 1 && kind <= 4;
}

} // namespace

std::optional<QRVKSFItemIdList> QRVKSFItemIdList::MfFromBytes(LPCITEMIDLIST list)
{
    // A null pointer gives no list at all, while a lone terminator gives a valid empty list.
    if (!list) {
        return std::nullopt;
    }
    std::vector<Item> items;
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    for (;;) {
        uint16_t cb = 0;
        std::memcpy(&cb, bytes, sizeof cb);
        if (cb == 0) {
            return QRVKSFItemIdList(std::move(items));
        }
        // The order matters: the kind byte is read only once the size is known to cover it. The
        // terminator was tested earlier, so a list of exactly 4096 items passes and a further one
        // is refused.
        if (cb < 3 || cb > kMaxItemBytes || items.size() >= kMaxItems || !isKnownKind(bytes[2])) {
            return std::nullopt;
        }
        items.push_back(
            Item{static_cast<Kind>(bytes[2]), std::string(reinterpret_cast<const char*>(bytes + 3), cb - 3)});
        bytes += cb;
    }
}

size_t QRVKSFItemIdList::mfSize() const
{
    // One Name item "ab" takes 3 + 2 bytes, 7 with the terminator.
    size_t size = 2;
    for (const Item& item : m_items) {
        size += 3 + item.text.size();
    }
    return size;
}

// The caller owns the block and releases it with CoTaskMemFree.
LPITEMIDLIST QRVKSFItemIdList::mfCopyOut() const
{
    auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(mfSize()));
    if (!block) {
        throw std::bad_alloc();
    }
    uint8_t* out = block;
    for (const Item& item : m_items) {
        const auto cb = static_cast<uint16_t>(3 + item.text.size());
        std::memcpy(out, &cb, sizeof cb);
        out[2] = static_cast<uint8_t>(item.kind);
        std::memcpy(out + 3, item.text.data(), item.text.size());
        out += cb;
    }
    return reinterpret_cast<LPITEMIDLIST>(block); // the terminator is the allocator's zero fill
}

QRVKSFItemIdList QRVKSFItemIdList::mfFirst() const
{
    return m_items.empty() ? QRVKSFItemIdList() : QRVKSFItemIdList({m_items.front()});
}

QRVKSFItemIdList QRVKSFItemIdList::mfConcat(const QRVKSFItemIdList& other) const
{
    std::vector<Item> items = m_items;
    items.insert(items.end(), other.m_items.begin(), other.m_items.end());
    return QRVKSFItemIdList(std::move(items));
}
