// A memory file whose storage is a byte block (not owned): an archive written through it leaves
// exactly the written bytes in the block.
#pragma once

#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CObject.h"

#include <memory>

class MCMemory;

class MCMemFile : public CMemFile
{
public:
    // The file starts empty, whatever the block held. Raises CMemoryException without a block.
    MCMemFile(MCMemory* block, uint32_t growBytes);
    // Sizes the block to the file's length and leaves the bytes with it.
    ~MCMemFile() override;

protected:
    uint8_t* Alloc(size_t bytes) override;
    uint8_t* Realloc(uint8_t* buffer, size_t bytes) override;
    void Free(uint8_t* buffer) override;

private:
    MCMemory* m_block;
};

// A new, independent object of the same class: written into an archive over a heap-1 block and
// read back.
std::unique_ptr<CObject> MfArchiveCopy(const CObject& object);
