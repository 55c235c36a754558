// The OLE variant with exactly the types the system passes: a type tag and one value, never
// converted silently. Reading a value of another type raises CInvalidArgException; conversions
// are the callers' own (MfFromOleVariant), so each one states what it accepts.
#pragma once

#include "platform/com/IUnknown.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <vector>

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

class Variant
{
public:
    // Empty.
    Variant() = default;
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant Null();
    static Variant FromI2(int16_t value);
    static Variant FromI4(int32_t value);
    static Variant FromUI1(uint8_t value);
    static Variant FromUI2(uint16_t value);
    static Variant FromUI4(uint32_t value);
    static Variant FromR8(double value);
    static Variant FromDate(const COleDateTime& value);
    static Variant FromBstr(const CString& value);
    static Variant FromBool(bool value);
    // Takes a reference of its own on the object (VT_DISPATCH or VT_UNKNOWN).
    static Variant FromDispatch(IDispatch* object);
    static Variant FromUnknown(IUnknown* object);
    // A byte array (VT_ARRAY | VT_UI1): long binary values.
    static Variant FromBytes(std::vector<uint8_t> bytes);
    // A reference without a base type (VT_BYREF): valid only as long as what it points to.
    static Variant FromByRef(void* reference);

    VARTYPE vt() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    bool IsNull() const { return m_vt == VT_NULL; }

    int16_t iVal() const;
    int32_t lVal() const;
    uint8_t bVal() const;
    uint16_t uiVal() const;
    uint32_t ulVal() const;
    double dblVal() const;
    COleDateTime date() const;
    const CString& bstrVal() const;
    VARIANT_BOOL boolVal() const;
    IUnknown* punkVal() const;
    const std::vector<uint8_t>& bytes() const;
    void* byref() const;

    // Empties, releasing an object reference.
    void Clear();

    friend bool operator==(const Variant& a, const Variant& b);

private:
    explicit Variant(VARTYPE vt) : m_vt(vt) {}
    static Variant integer(VARTYPE vt, int64_t value);
    static Variant object(VARTYPE vt, IUnknown* object);
    void expect(VARTYPE type) const;
    bool holdsObject() const { return (m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN) && m_punk; }

    VARTYPE m_vt = VT_EMPTY;
    // Only the member of the type tag is meaningful; the others stay zero.
    int64_t m_integer = 0;
    double m_double = 0;
    CString m_text;
    std::vector<uint8_t> m_bytes;
    IUnknown* m_punk = nullptr;
    void* m_byref = nullptr;
};
