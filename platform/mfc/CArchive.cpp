/*
 * Moves typed data between memory and a CFile through one buffer, and stores and rebuilds objects
 * that refer to each other. Storing collects bytes in the buffer until it is full or flushed;
 * loading refills it from the file when it runs out. Classes and objects draw numbers from one
 * counter, so both sides must enter them in the same order: class, object, then whatever its
 * Serialize handles. That Serialize may call back into the archive for nested objects. End storing
 * with Close, because the destructor hides a failed last write.
 */
#include "platform/mfc/CArchive.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t wNullTag = 0;
constexpr uint16_t wNewClassTag = 0xFFFF;
constexpr uint16_t wClassTag = 0x8000;
constexpr uint32_t dwBigClassTag = 0x80000000u;
constexpr uint16_t wBigObjectTag = 0x7FFF;
// Keeps every index clear of the dwBigClassTag bit, which tells a class from an object in the
// DWORD form.
constexpr uint32_t nMaxMapCount = 0x3FFFFFFEu;
// Sizes the name buffer in readClassAfterTag; a class with a longer name cannot be loaded back.
constexpr uint16_t kMaxClassName = 64;

} // namespace

CArchive::CArchive(CFile* file, Mode mode, int bufferSize)
    : m_file(file), m_mode(mode), m_buffer(static_cast<size_t>(std::max(bufferSize, 512)))
{
    // Slot 0 stays empty because index 0 means null, so the next slot to be added matches
    // m_nMapCount, which starts at 1.
    m_loadArray.resize(1);
}

CArchive::~CArchive()
{
    try {
        if (!m_closed && IsStoring()) {
            Flush();
        }
    } catch (...) {
        // A destructor must not throw; Close reports write failures to callers who want them.
    }
}

void CArchive::Close()
{
    // If Flush throws, m_closed stays false and the destructor tries once more. A second Close
    // after a success writes nothing.
    if (!m_closed && IsStoring()) {
        Flush();
    }
    m_closed = true;
}

void CArchive::Flush()
{
    if (IsStoring() && m_bufferPos > 0) {
        m_file->Write(m_buffer.data(), static_cast<uint32_t>(m_bufferPos));
        m_bufferPos = 0;
    }
}

void CArchive::fail(int cause) const
{
    throw CArchiveException(static_cast<CArchiveException::Cause>(cause),
                            m_file ? m_file->GetFilePath() : CString());
}

void CArchive::requireStoring() const
{
    if (!IsStoring() || m_closed) {
        fail(CArchiveException::readOnly);
    }
}

void CArchive::requireLoading() const
{
    if (!IsLoading() || m_closed) {
        fail(CArchiveException::writeOnly);
    }
}

void CArchive::Write(const void* data, uint32_t count)
{
    requireStoring();
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A full buffer is flushed only when more bytes arrive. With 4000 of 4096 bytes used, writing
    // 200 copies 96, flushes, then copies 104.
    while (count > 0) {
        if (m_bufferPos == m_buffer.size()) {
            Flush();
        }
        const size_t n = std::min<size_t>(count, m_buffer.size() - m_bufferPos);
        std::memcpy(m_buffer.data() + m_bufferPos, bytes, n);
        m_bufferPos += n;
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
}

void CArchive::fillBuffer()
{
    // The file position now runs ahead of the archive's by the bytes still unread in the buffer;
    // Remaining adds them back.
    m_bufferEnd = m_file->Read(m_buffer.data(), static_cast<uint32_t>(m_buffer.size()));
    m_bufferPos = 0;
}

void CArchive::Read(void* data, uint32_t count)
{
    requireLoading();
    auto* bytes = static_cast<uint8_t*>(data);
    while (count > 0) {
        if (m_bufferPos == m_bufferEnd) {
            fillBuffer();
            // Both positions start at 0, so the first read also comes through here. On end of
            // file, the caller's memory already holds the bytes copied so far.
            if (m_bufferEnd == 0) {
                fail(CArchiveException::endOfFile);
            }
        }
        const size_t n = std::min<size_t>(count, m_bufferEnd - m_bufferPos);
        std::memcpy(bytes, m_buffer.data() + m_bufferPos, n);
        m_bufferPos += n;
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
}

uint64_t CArchive::Remaining() const
{
    requireLoading();
    const uint64_t length = m_file->GetLength();
    const uint64_t position = m_file->GetPosition();
    // For a 10000-byte file with 4096 bytes buffered and 100 consumed, this gives 5904 + 3996 =
    // 9900. The comparison keeps the unsigned subtraction from wrapping when the position is past
    // the end.
    return (length > position ? length - position : 0) + (m_bufferEnd - m_bufferPos);
}

void CArchive::CheckRemaining(uint64_t count) const
{
    if (Remaining() < count) {
        fail(CArchiveException::endOfFile);
    }
}

CArchive& CArchive::operator<<(const CString& text)
{
    const uint32_t length = static_cast<uint32_t>(text.GetLength());
    // Each limit leaves out the values that act as markers in the shorter form. Length 300 is
    // written as FF 2C 01; 65534 needs the DWORD form, since the reader takes the WORD 0xFFFE for
    // a UTF-16 marker.
    if (length < 255) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
    } else {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << length;
    }
    Write(text.GetString(), length);
    return *this;
}

CArchive& CArchive::operator>>(CString& text)
{
    uint8_t b = 0;
    *this >> b;
    uint32_t length = b;
    if (b == 0xFF) {
        uint16_t w = 0;
        *this >> w;
        length = w;
        if (w == 0xFFFE) {
            // The marker of a UTF-16 string: not a form this system writes.
            fail(CArchiveException::genericException);
        }
        if (w == 0xFFFF) {
            *this >> length;
        }
    }
    // Checked before the allocation, so a damaged length cannot ask for gigabytes. The caller's
    // text is assigned only after the whole read succeeds.
    CheckRemaining(length);
    std::string bytes(length, '\0');
    Read(bytes.data(), length);
    text = CString(std::move(bytes));
    return *this;
}

void CArchive::WriteCount(uint32_t count)
{
    // 65535 itself takes the long form, because that WORD announces the DWORD.
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
    } else {
        *this << static_cast<uint16_t>(0xFFFF) << count;
    }
}

uint32_t CArchive::ReadCount()
{
    uint16_t w = 0;
    *this >> w;
    if (w != 0xFFFF) {
        return w;
    }
    uint32_t count = 0;
    *this >> count;
    return count;
}

uint32_t CArchive::ReadCount(uint32_t bytesPerItem)
{
    const uint32_t count = ReadCount();
    // The product is taken in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and
    // pass. An item size of 0 counts as 1, so the count never exceeds the bytes left.
    CheckRemaining(static_cast<uint64_t>(count) * std::max<uint32_t>(bytesPerItem, 1));
    return count;
}

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    requireStoring();
    if (!cls->IsSerializable()) {
        fail(CArchiveException::badClass);
    }
    const auto known = m_storeMap.find(cls);
    if (known != m_storeMap.end()) {
        // Index 5 becomes 0x8005 and 0x7FFE becomes 0xFFFE. Index 0x7FFF would give 0xFFFF, the
        // new-class tag, so it goes out as 0x7FFF followed by 0x80007FFF.
        if (known->second < wBigObjectTag) {
            *this << static_cast<uint16_t>(wClassTag | known->second);
        } else {
            *this << wBigObjectTag << (dwBigClassTag | known->second);
        }
        return;
    }
    const auto nameLength = static_cast<uint16_t>(std::strlen(cls->m_lpszClassName));
    *this << wNewClassTag << static_cast<uint16_t>(cls->m_wSchema & 0xFFFF) << nameLength;
    Write(cls->m_lpszClassName, nameLength);
    if (m_nMapCount >= nMaxMapCount) {
        fail(CArchiveException::badIndex);
    }
    m_storeMap.emplace(cls, m_nMapCount++);
}

void CArchive::WriteObject(const CObject* object)
{
    requireStoring();
    if (!object) {
        *this << wNullTag;
        return;
    }
    // Objects are recognised by address, so a stored object must stay alive until the archive is
    // finished; another one created at the same address would be written as a reference to it.
    const auto known = m_storeMap.find(object);
    if (known != m_storeMap.end()) {
        if (known->second < wBigObjectTag) {
            *this << static_cast<uint16_t>(known->second);
        } else {
            *this << wBigObjectTag << known->second;
        }
        return;
    }
    WriteClass(object->GetRuntimeClass());
    if (m_nMapCount >= nMaxMapCount) {
        fail(CArchiveException::badIndex);
    }
    // Numbered after its class and before its contents, as ReadObject does. The first object of an
    // archive gets 2, after its class at 1. An object that refers back to itself is stored as an
    // index, which ReadObject refuses.
    m_storeMap.emplace(object, m_nMapCount++);
    // Serialize is not const in the class library's model; storing does not change the object.
    const_cast<CObject*>(object)->Serialize(*this);
}

const CRuntimeClass* CArchive::readClassAfterTag(uint32_t tag, const CRuntimeClass* expected,
                                                 uint32_t* schema)
{
    const CRuntimeClass* cls = nullptr;
    uint32_t storedSchema = 0;
    if (tag == wNewClassTag) {
        uint16_t wSchema = 0;
        uint16_t nameLength = 0;
        *this >> wSchema >> nameLength;
        // The name is read into a fixed array, so its length must be checked first.
        if (nameLength == 0 || nameLength > kMaxClassName) {
            fail(CArchiveException::badClass);
        }
        char name[kMaxClassName] = {};
        Read(name, nameLength);
        cls = CRuntimeClass::FromName(std::string_view(name, nameLength));
        if (!cls || !cls->IsSerializable()) {
            fail(CArchiveException::badClass);
        }
        storedSchema = wSchema;
        const uint32_t current = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        // Only a versionable class may load data of another schema; its Serialize learns the
        // stored one from GetObjectSchema.
        if (storedSchema != current && !(cls->m_wSchema & VERSIONABLE_SCHEMA)) {
            fail(CArchiveException::badSchema);
        }
        if (m_nMapCount >= nMaxMapCount) {
            fail(CArchiveException::badIndex);
        }
        m_loadArray.push_back(Loaded{cls, nullptr});
        ++m_nMapCount;
    } else {
        const uint32_t index = tag & ~dwBigClassTag;
        // The index must name a class entry; object entries have a null cls and are refused here.
        if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].cls ||
            m_loadArray[index].object) {
            fail(CArchiveException::badIndex);
        }
        cls = m_loadArray[index].cls;
        storedSchema = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
    }
    if (expected && !cls->IsDerivedFrom(expected)) {
        fail(CArchiveException::badClass);
    }
    // An empty set means no restriction. The match is exact, so a derived class must be listed
    // itself.
    if (!m_allowed.empty() && !m_allowed.contains(cls)) {
        fail(CArchiveException::badClass);
    }
    if (schema) {
        *schema = storedSchema;
    }
    return cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, uint32_t* schema)
{
    requireLoading();
    uint16_t w = 0;
    *this >> w;
    uint32_t tag = w;
    if (w == wBigObjectTag) {
        *this >> tag;
        if (!(tag & dwBigClassTag)) {
            fail(CArchiveException::badClass);
        }
    } else if (w != wNewClassTag) {
        if (!(w & wClassTag)) {
            fail(CArchiveException::badClass);
        }
        // Widens the short form to the long one, so that 0x8005 becomes 0x80000005 and one decoder
        // handles both.
        tag = dwBigClassTag | (w & ~wClassTag);
    }
    return readClassAfterTag(tag, expected, schema);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    bool created = false;
    return ReadObject(expected, created);
}

void CArchive::MapObject(const CObject* object)
{
    if (m_nMapCount >= nMaxMapCount) {
        fail(CArchiveException::badIndex);
    }
    if (IsStoring()) {
        // An object already in the map keeps its number here, while loading adds an entry on every
        // call, so map each object once on both sides.
        if (m_storeMap.emplace(object, m_nMapCount).second) {
            ++m_nMapCount;
        }
        return;
    }
    // Marked complete at once, so references to it resolve even while the caller is still reading
    // its contents.
    m_loadArray.push_back(Loaded{nullptr, const_cast<CObject*>(object), true});
    ++m_nMapCount;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected, bool& created)
{
    requireLoading();
    created = false;
    uint16_t w = 0;
    *this >> w;
    uint32_t tag = 0;
    if (w == wBigObjectTag) {
        *this >> tag;
    } else if (w == wNewClassTag) {
        tag = wNewClassTag;
    } else if (w & wClassTag) {
        tag = dwBigClassTag | (w & ~wClassTag);
    } else {
        tag = w;
    }

    if (tag != wNewClassTag && !(tag & dwBigClassTag)) {
        // A null or a reference to an object read before.
        if (tag == wNullTag) {
            return nullptr;
        }
        // An object whose Serialize is still running is not complete, so a reference from inside
        // it fails.
        if (tag >= m_loadArray.size() || !m_loadArray[tag].object || !m_loadArray[tag].complete) {
            fail(CArchiveException::badIndex);
        }
        CObject* object = m_loadArray[tag].object;
        if (expected && !object->IsKindOf(expected)) {
            fail(CArchiveException::badClass);
        }
        return object;
    }

    uint32_t schema = 0;
    const CRuntimeClass* cls = readClassAfterTag(tag, expected, &schema);
    // Bounds the recursion through Serialize: 256 nested objects load and the next one fails,
    // before anything is created that would need freeing.
    if (m_depth >= kMaxDepth) {
        fail(CArchiveException::genericException);
    }
    CObject* object = cls->CreateObject();
    if (!object) {
        fail(CArchiveException::badClass);
    }
    if (m_nMapCount >= nMaxMapCount) {
        delete object;
        fail(CArchiveException::badIndex);
    }
    // Kept as an index because nested reads grow the vector and may move its entries.
    const size_t slot = m_loadArray.size();
    m_loadArray.push_back(Loaded{nullptr, object});
    ++m_nMapCount;
    // Nested reads replace the schema, so the outer object's value is put back on both ways out.
    const uint32_t outerSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        m_nObjectSchema = outerSchema;
        // The number stays taken, but the pointer is cleared so that no later reference can return
        // the deleted object.
        m_loadArray[slot].object = nullptr;
        delete object;
        throw;
    }
    --m_depth;
    m_nObjectSchema = outerSchema;
    m_loadArray[slot].complete = true;
    created = true;
    return object;
}

uint32_t CArchive::GetObjectSchema()
{
    const uint32_t schema = m_nObjectSchema;
    // Reading the schema uses it up: a second call gets 0xFFFFFFFF, so Serialize should keep the
    // value in a local variable.
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}

void CArchive::SetAllowedClasses(std::vector<const CRuntimeClass*> classes)
{
    // Replaces the earlier list instead of adding to it.
    m_allowed = std::unordered_set<const CRuntimeClass*>(classes.begin(), classes.end());
}
