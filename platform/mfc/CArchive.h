// The class library's archive: binary serialisation in its wire format, little-endian.
//
// Reading is where the care belongs: an archive may come from a damaged file, the clipboard or
// another program. Every length and count is checked against the bytes that remain, only classes
// derived from the one the caller expects (and, when set, on its allow-list) are created, and nesting
// is bounded, so bad input raises CArchiveException and never crashes.
//
// Wire format of objects (WriteObject / ReadObject):
//   null object           WORD 0x0000
//   known object          WORD index (1..0x7FFE), or WORD 0x7FFF + DWORD index
//   new class + object    WORD 0xFFFF, WORD schema, WORD name length, ASCII name, then the object
//   known class + object  WORD 0x8000 | class index, or WORD 0x7FFF + DWORD 0x80000000 | index
// Classes and objects share one index counter that starts at 1.
// Counts: WORD (< 0xFFFF), else WORD 0xFFFF + DWORD.
// Strings: BYTE length (< 255), else 0xFF + WORD (< 0xFFFE), else 0xFF 0xFFFF + DWORD; UTF-8 bytes.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CFile;

class CArchive
{
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* file, Mode mode, int bufferSize = 4096);
    // Flushes a storing archive that was not closed; a failure there is swallowed (call Close to
    // see it).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CFile* GetFile() const { return m_file; }
    // Writes what is buffered; the archive can no longer be used.
    void Close();
    void Flush();

    void Write(const void* data, uint32_t count);
    // Reads exactly count bytes or raises CArchiveException (end of file).
    void Read(void* data, uint32_t count);
    // Bytes still readable; raises when fewer than count remain.
    uint64_t Remaining() const;
    void CheckRemaining(uint64_t count) const;

    CArchive& operator<<(uint8_t v) { return put(v); }
    CArchive& operator<<(int8_t v) { return put(v); }
    CArchive& operator<<(uint16_t v) { return put(v); }
    CArchive& operator<<(int16_t v) { return put(v); }
    CArchive& operator<<(uint32_t v) { return put(v); }
    CArchive& operator<<(int32_t v) { return put(v); }
    CArchive& operator<<(uint64_t v) { return put(v); }
    CArchive& operator<<(int64_t v) { return put(v); }
    CArchive& operator<<(float v) { return put(v); }
    CArchive& operator<<(double v) { return put(v); }
    CArchive& operator<<(const CString& text);
    CArchive& operator<<(const CObject* object)
    {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(uint8_t& v) { return get(v); }
    CArchive& operator>>(int8_t& v) { return get(v); }
    CArchive& operator>>(uint16_t& v) { return get(v); }
    CArchive& operator>>(int16_t& v) { return get(v); }
    CArchive& operator>>(uint32_t& v) { return get(v); }
    CArchive& operator>>(int32_t& v) { return get(v); }
    CArchive& operator>>(uint64_t& v) { return get(v); }
    CArchive& operator>>(int64_t& v) { return get(v); }
    CArchive& operator>>(float& v) { return get(v); }
    CArchive& operator>>(double& v) { return get(v); }
    CArchive& operator>>(CString& text);

    void WriteCount(uint32_t count);
    uint32_t ReadCount();
    // Reads a count and checks that count items of at least bytesPerItem bytes can still follow.
    uint32_t ReadCount(uint32_t bytesPerItem);

    void WriteObject(const CObject* object);
    // Reads an object that must be of class expected or derived from it (and on the allow-list
    // when one is set). A new object belongs to the caller; a back reference returns the object
    // read earlier in this archive (never one still being read, so no cycle can be built); owners
    // that may meet one object twice must delete it once. Null for a stored null.
    CObject* ReadObject(const CRuntimeClass* expected);
    template <class T> T* ReadObjectAs() { return static_cast<T*>(ReadObject(T::GetThisClass())); }
    // As ReadObject, and created tells whether this read made the object (false for a null or a
    // back reference), so that an owner can refuse to take an object some other owner holds.
    CObject* ReadObject(const CRuntimeClass* expected, bool& created);
    // Enters an object whose framing the caller reads or writes itself into the object map, so that
    // the indices of the objects after it stay in step with the other side.
    void MapObject(const CObject* object);

    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected, uint32_t* schema = nullptr);

    // The schema stored for the object being loaded (versionable classes); -1 when none applies.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t schema) { m_nObjectSchema = schema; }

    // Restricts the classes that may be created while loading to these (and nothing else).
    void SetAllowedClasses(std::vector<const CRuntimeClass*> classes);

    static constexpr int kMaxDepth = 256;

private:
    template <class T> CArchive& put(T v)
    {
        static_assert(std::endian::native == std::endian::little);
        Write(&v, sizeof v);
        return *this;
    }
    template <class T> CArchive& get(T& v)
    {
        Read(&v, sizeof v);
        return *this;
    }
    void requireStoring() const;
    void requireLoading() const;
    [[noreturn]] void fail(int cause) const;
    const CRuntimeClass* readClassAfterTag(uint32_t tag, const CRuntimeClass* expected, uint32_t* schema);
    void fillBuffer();

    CFile* m_file;
    Mode m_mode;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferPos = 0;  // storing: bytes buffered; loading: next unread byte
    size_t m_bufferEnd = 0;  // loading: bytes buffered
    bool m_closed = false;
    uint32_t m_nObjectSchema = 0xFFFFFFFFu;
    int m_depth = 0;

    // Storing: index of each class and object written so far.
    std::unordered_map<const void*, uint32_t> m_storeMap;
    // Loading: what each index stands for.
    struct Loaded
    {
        const CRuntimeClass* cls = nullptr;
        CObject* object = nullptr;
        bool complete = false;
    };
    std::vector<Loaded> m_loadArray;
    uint32_t m_nMapCount = 1;
    std::unordered_set<const CRuntimeClass*> m_allowed;
};
