/*
 * Keeps the process-wide registry of run-time class records and answers type questions about
 * objects. Each CRuntimeClass enters itself under its name and a hash of that name when
 * constructed, and FromName and FromIndex look it up later under the same mutex. IsKindOf starts
 * from the virtual GetRuntimeClass and follows the base links of the records.
 */
#include "platform/mfc/CObject.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct ClassRegistry
{
    std::mutex mutex;
    // The transparent comparison lets FromName search with a string_view without building a
    // std::string.
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
    std::unordered_map<uint32_t, const CRuntimeClass*> byIndex;
};

ClassRegistry& registry()
{
    // Class records are static objects of several source files, whose construction order is not
    // fixed. A function-local static exists as soon as the first record needs it.
    static ClassRegistry instance;
    return instance;
}

uint32_t nameHash(std::string_view name)
{
    // This is the 32-bit FNV-1a hash. Stored records contain its results, so a change here would
    // make existing class references unresolvable. A result of 0 is replaced by 1, so no class has
    // index 0.
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace

CRuntimeClass::CRuntimeClass(const char* name, int size, uint32_t schema, CObject* (*create)(),
                             const CRuntimeClass* base)
    : m_lpszClassName(name), m_nObjectSize(size), m_wSchema(schema), m_pfnCreateObject(create),
      m_pBaseClass(base == this ? nullptr : base), m_nIndex(nameHash(name))
{
    // The base record may not be constructed yet at this point; its address is only stored, never
    // read here.
    ClassRegistry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    const auto [at, inserted] = reg.byIndex.emplace(m_nIndex, this);
    if (!inserted && at->second != this) {
        // Two classes with one index would make stored class references ambiguous: refuse to run.
        std::fprintf(stderr, "class registry: %s and %s share index %08x\n", name,
                     at->second->m_lpszClassName, m_nIndex);
        std::abort();
    }
    reg.byName.emplace(name, this);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // A class counts as derived from itself. Records are compared by address, which works because
    // they cannot be copied; a null base gives false.
    for (const CRuntimeClass* cls = this; cls; cls = cls->m_pBaseClass) {
        if (cls == base) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    ClassRegistry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    const auto at = reg.byName.find(name);
    return at == reg.byName.end() ? nullptr : at->second;
}

const CRuntimeClass* CRuntimeClass::FromIndex(uint32_t index)
{
    ClassRegistry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    const auto at = reg.byIndex.find(index);
    return at == reg.byIndex.end() ? nullptr : at->second;
}

const CRuntimeClass CObject::classCObject("CObject", sizeof(CObject), QRVK_NO_SCHEMA, nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
