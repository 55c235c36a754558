// Archive round trips for the collection, iterator and array tests: an object written as the
// system writes it (WriteObject) and read back with the class the reader expects.
#pragma once

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

inline std::vector<uint8_t> ArchiveBytes(const CObject* object)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(object);
        ar.Close();
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Raises what the archive raises for damaged bytes.
template <class T> std::unique_ptr<T> ArchiveLoad(const std::vector<uint8_t>& bytes)
{
    CMemFile file;
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    return std::unique_ptr<T>(ar.ReadObjectAs<T>());
}

// Builds hand-written archive bytes field by field, little-endian.
class ArchiveBytesBuilder
{
public:
    ArchiveBytesBuilder& u8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ArchiveBytesBuilder& u16(uint16_t v)
    {
        return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8));
    }
    ArchiveBytesBuilder& u32(uint32_t v)
    {
        return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
    }
    ArchiveBytesBuilder& f64(double v)
    {
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof v);
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
    // A new class: 0xFFFF, schema, name length, name.
    ArchiveBytesBuilder& newClass(const char* name, uint16_t schema)
    {
        u16(0xFFFF).u16(schema).u16(static_cast<uint16_t>(std::strlen(name)));
        return raw(name, std::strlen(name));
    }
    ArchiveBytesBuilder& knownClass(uint16_t index) { return u16(static_cast<uint16_t>(0x8000 | index)); }
    // A short string: length byte and bytes.
    ArchiveBytesBuilder& text(const char* s)
    {
        u8(static_cast<uint8_t>(std::strlen(s)));
        return raw(s, std::strlen(s));
    }
    // A 32-byte name field: the name, then zeros.
    ArchiveBytesBuilder& name32(const char* s)
    {
        const size_t n = std::strlen(s);
        raw(s, n);
        for (size_t i = n; i < 32; ++i) {
            u8(0);
        }
        return *this;
    }
    ArchiveBytesBuilder& raw(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
