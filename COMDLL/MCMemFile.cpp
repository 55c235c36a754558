/*
 * Lets a memory file use a caller's MCMemory as its storage, and builds on that to copy objects
 * through an archive. The file's allocation hooks pass each request on to the block and return its
 * current address, which may change with every resize.
 */
#include "COMDLL/MCBuffer.h"
#include "COMDLL/MCMemFile.h"
#include "COMDLL/MCMemory.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

#include <climits>

MCBuffer::MCBuffer(uint32_t bytes) : m_heap(1), m_length(bytes)
{
    // Heap allocation of 0 bytes returns null, so an empty buffer takes 16 to have a usable
    // address.
    m_heap.mfAlloc(bytes == 0 ? 16 : bytes);
}

MCMemFile::MCMemFile(MCMemory* block, uint32_t growBytes) : CMemFile(growBytes), m_block(block)
{
    if (!block) {
        throw CMemoryException();
    }
    m_block->mfFree();
}

MCMemFile::~MCMemFile()
{
    try {
        m_block->mfReAlloc(static_cast<int32_t>(m_nFileSize));
    } catch (...) {
        // Shrinking cannot fail for want of memory; a destructor must not throw either way.
    }
    Detach();
    m_block = nullptr;
}

uint8_t* MCMemFile::Alloc(size_t bytes)
{
    if (!m_block || bytes > INT32_MAX) {
        return nullptr;
    }
    m_block->mfAlloc(static_cast<int32_t>(bytes));
    return m_block->mfGetPtr();
}

uint8_t* MCMemFile::Realloc(uint8_t*, size_t bytes)
{
    if (!m_block || bytes > INT32_MAX) {
        return nullptr;
    }
    m_block->mfReAlloc(static_cast<int32_t>(bytes));
    return m_block->mfGetPtr();
}

void MCMemFile::Free(uint8_t*)
{
    if (m_block) {
        m_block->mfFree();
    }
}

std::unique_ptr<CObject> MfArchiveCopy(const CObject& object)
{
    // Declared before the file, because the file's destructor still resizes this block.
    MCBigMemory block(1);
    MCMemFile file(&block, 2048);
    {
        CArchive store(&file, CArchive::store, 4096);
        store.WriteObject(&object);
        // Closing flushes the archive's buffer into the file, which must happen before reading
        // starts.
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(&file, CArchive::load, 4096);
    return std::unique_ptr<CObject>(load.ReadObject(object.GetRuntimeClass()));
}
