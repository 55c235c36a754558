// The class-library object model: run-time class records, the process-wide class registry and the
// base of every serialisable object.
#pragma once

#include <cstdint>
#include <string_view>

class CArchive;
class CObject;

// Marks a schema whose older stored forms a class can still read (the stored schema is then handed
// to its Serialize through CArchive::GetObjectSchema).
constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of a class that is not serialisable.
constexpr uint32_t QRVK_NO_SCHEMA = 0xFFFFu;

struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    uint32_t m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    // Stable across processes and builds (a hash of the name, checked unique at registration), so
    // a record that stores a class stays readable by another process.
    uint32_t m_nIndex;

    CRuntimeClass(const char* name, int size, uint32_t schema, CObject* (*create)(),
                  const CRuntimeClass* base);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    // A new object of this class (the caller owns it), or null when the class is not creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsSerializable() const { return m_pfnCreateObject != nullptr && m_wSchema != QRVK_NO_SCHEMA; }

    // Registry lookups; null when no class of that name or index is registered.
    static const CRuntimeClass* FromName(std::string_view name);
    static const CRuntimeClass* FromIndex(uint32_t index);
};

class CObject
{
public:
    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}

    bool IsKindOf(const CRuntimeClass* cls) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                  \
public:                                                                                              \
    static const CRuntimeClass class##class_name;                                                    \
    static const CRuntimeClass* GetThisClass() { return &class##class_name; }                        \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                \
    DECLARE_DYNAMIC(class_name)                                                                      \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                          \
    const CRuntimeClass class_name::class##class_name(#class_name, sizeof(class_name), schema, create, \
                                                      RUNTIME_CLASS(base_class_name));               \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                               \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, QRVK_NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                             \
    CObject* class_name::CreateObject() { return new class_name; }                                   \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, QRVK_NO_SCHEMA, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                        \
    CObject* class_name::CreateObject() { return new class_name; }                                   \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject)
