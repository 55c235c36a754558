/*
 * Hands out pointers 16 bytes past the start of a calloc block, whose first bytes hold the
 * requested size. The set of live user pointers decides ownership: ReAlloc, Free and Size look a
 * pointer up there before they touch its header, so null or a foreign pointer is refused without
 * being read.
 */
#include "platform/win/PrivateHeap.h"

#include <cstdlib>
#include <cstring>

namespace {

// The header keeps the user size and keeps the user block 16-byte aligned.
constexpr size_t kHeader = 16;

size_t& sizeOf(void* raw)
{
    return *static_cast<size_t*>(raw);
}

void* userOf(void* raw)
{
    return static_cast<char*>(raw) + kHeader;
}

void* rawOf(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - kHeader;
}

} // namespace

PrivateHeap::~PrivateHeap()
{
    // Takes no lock, so no other thread may still be using the heap.
    for (const void* block : m_blocks) {
        std::free(rawOf(block));
    }
}

void* PrivateHeap::Alloc(size_t bytes)
{
    // Without this the sum below would wrap: SIZE_MAX - 15 plus 16 gives 0.
    if (bytes > SIZE_MAX - kHeader) {
        return nullptr;
    }
    void* raw = std::calloc(1, kHeader + (bytes ? bytes : 1));
    if (!raw) {
        return nullptr;
    }
    sizeOf(raw) = bytes;
    void* user = userOf(raw);
    const std::lock_guard lock(m_mutex);
    m_blocks.insert(user);
    return user;
}

void* PrivateHeap::ReAlloc(void* block, size_t bytes)
{
    if (bytes > SIZE_MAX - kHeader) {
        return nullptr;
    }
    const std::lock_guard lock(m_mutex);
    if (!m_blocks.contains(block)) {
        return nullptr;
    }
    void* raw = rawOf(block);
    const size_t old = sizeOf(raw);
    void* grown = std::realloc(raw, kHeader + (bytes ? bytes : 1));
    if (!grown) {
        return nullptr;
    }
    // realloc leaves the growth unset; from 10 to 30 bytes, bytes 10 to 29 are cleared.
    if (bytes > old) {
        std::memset(static_cast<char*>(grown) + kHeader + old, 0, bytes - old);
    }
    sizeOf(grown) = bytes;
    // Erase comes before insert because realloc may return the same address, which the reverse
    // order would drop from the set.
    m_blocks.erase(block);
    void* user = userOf(grown);
    m_blocks.insert(user);
    return user;
}

void PrivateHeap::Free(void* block)
{
    const std::lock_guard lock(m_mutex);
    if (block && m_blocks.erase(block) > 0) {
        std::free(rawOf(block));
    }
}

size_t PrivateHeap::Size(const void* block) const
{
    const std::lock_guard lock(m_mutex);
    // A block requested with 0 bytes reports 0, though one was taken.
    return m_blocks.contains(block) ? sizeOf(rawOf(block)) : static_cast<size_t>(-1);
}

size_t PrivateHeap::Count() const
{
    const std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

PrivateHeap& PrivateHeap::Process()
{
    // Never destroyed: blocks of static objects may still be freed during process exit.
    static PrivateHeap* const heap = new PrivateHeap;
    return *heap;
}
