/*
 * Implements a tagged value whose factories set the tag together with the one member it uses, and
 * whose readers check that tag before returning the member. An object variant owns one reference:
 * factories and copies add it, moves hand it over, and Clear, which the destructor and move
 * assignment also call, gives it back. A by-reference pointer is never owned, so copies share its
 * target and clearing merely forgets it.
 */
#include "platform/com/Variant.h"

#include "platform/mfc/CException.h"

#include <utility>

Variant::Variant(const Variant& other)
    : m_vt(other.m_vt), m_integer(other.m_integer), m_double(other.m_double), m_text(other.m_text),
      m_bytes(other.m_bytes), m_punk(other.m_punk), m_byref(other.m_byref)
{
    // Tag and pointer are already copied here, so this tests the new variant; a null object needs
    // no reference.
    if (holdsObject()) {
        m_punk->AddRef();
    }
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // The copy takes its reference before the old value is released, so an object held by both
        // sides cannot reach zero in between. If copying throws, this variant is unchanged.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source is left empty with a null pointer, so its destructor releases nothing and the
// reference count stays as it was.
Variant::Variant(Variant&& other) noexcept
    : m_vt(std::exchange(other.m_vt, VT_EMPTY)), m_integer(std::exchange(other.m_integer, 0)),
      m_double(std::exchange(other.m_double, 0.0)), m_text(std::move(other.m_text)),
      m_bytes(std::move(other.m_bytes)), m_punk(std::exchange(other.m_punk, nullptr)),
      m_byref(std::exchange(other.m_byref, nullptr))
{
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    // Without this test, a self-move would clear the value before reading it.
    if (this != &other) {
        Clear();
        m_vt = std::exchange(other.m_vt, VT_EMPTY);
        m_integer = std::exchange(other.m_integer, 0);
        m_double = std::exchange(other.m_double, 0.0);
        m_text = std::move(other.m_text);
        m_bytes = std::move(other.m_bytes);
        m_punk = std::exchange(other.m_punk, nullptr);
        m_byref = std::exchange(other.m_byref, nullptr);
    }
    return *this;
}

Variant::~Variant()
{
    Clear();
}

void Variant::Clear()
{
    // Must run before the resets below, since holdsObject reads both the tag and the pointer.
    if (holdsObject()) {
        m_punk->Release();
    }
    m_vt = VT_EMPTY;
    m_integer = 0;
    m_double = 0;
    m_text.Empty();
    m_bytes.clear();
    m_punk = nullptr;
    m_byref = nullptr;
}

Variant Variant::Null()
{
    return Variant(VT_NULL);
}

Variant Variant::integer(VARTYPE vt, int64_t value)
{
    Variant v(vt);
    // 64 bits hold every integer type used here without loss: the VT_UI4 value 4294967295 stays
    // positive and ulVal narrows it back exactly.
    v.m_integer = value;
    return v;
}

Variant Variant::FromI2(int16_t value)
{
    return integer(VT_I2, value);
}

Variant Variant::FromI4(int32_t value)
{
    return integer(VT_I4, value);
}

Variant Variant::FromUI1(uint8_t value)
{
    return integer(VT_UI1, value);
}

Variant Variant::FromUI2(uint16_t value)
{
    return integer(VT_UI2, value);
}

Variant Variant::FromUI4(uint32_t value)
{
    return integer(VT_UI4, value);
}

Variant Variant::FromR8(double value)
{
    Variant v(VT_R8);
    v.m_double = value;
    return v;
}

Variant Variant::FromDate(const COleDateTime& value)
{
    Variant v = FromR8(value.m_dt);
    // Shares the double member with VT_R8, but the new tag makes dblVal refuse a date and date()
    // accept it.
    v.m_vt = VT_DATE;
    return v;
}

Variant Variant::FromBstr(const CString& value)
{
    Variant v(VT_BSTR);
    v.m_text = value;
    return v;
}

Variant Variant::FromBool(bool value)
{
    Variant v(VT_BOOL);
    // True is stored as -1, so callers of boolVal should compare with VARIANT_FALSE, not with 1.
    v.m_integer = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::object(VARTYPE vt, IUnknown* object)
{
    Variant v(vt);
    v.m_punk = object;
    // A null object keeps its tag without taking a reference, and punkVal then returns null.
    if (v.holdsObject()) {
        object->AddRef();
    }
    return v;
}

Variant Variant::FromDispatch(IDispatch* object)
{
    return Variant::object(VT_DISPATCH, object);
}

Variant Variant::FromUnknown(IUnknown* object)
{
    return Variant::object(VT_UNKNOWN, object);
}

Variant Variant::FromBytes(std::vector<uint8_t> bytes)
{
    Variant v(VT_ARRAY | VT_UI1);
    v.m_bytes = std::move(bytes);
    return v;
}

Variant Variant::FromByRef(void* reference)
{
    Variant v(VT_BYREF);
    v.m_byref = reference;
    return v;
}

void Variant::expect(VARTYPE type) const
{
    // Only an exact match passes: a VT_I2 value read through lVal raises, although it would fit.
    if (m_vt != type) {
        throw CInvalidArgException(CString::Formatted("variant of type %u read as type %u", m_vt, type));
    }
}

int16_t Variant::iVal() const
{
    expect(VT_I2);
    return static_cast<int16_t>(m_integer);
}

int32_t Variant::lVal() const
{
    expect(VT_I4);
    return static_cast<int32_t>(m_integer);
}

uint8_t Variant::bVal() const
{
    expect(VT_UI1);
    return static_cast<uint8_t>(m_integer);
}

uint16_t Variant::uiVal() const
{
    expect(VT_UI2);
    return static_cast<uint16_t>(m_integer);
}

uint32_t Variant::ulVal() const
{
    expect(VT_UI4);
    return static_cast<uint32_t>(m_integer);
}

double Variant::dblVal() const
{
    expect(VT_R8);
    return m_double;
}

COleDateTime Variant::date() const
{
    expect(VT_DATE);
    return COleDateTime(m_double);
}

const CString& Variant::bstrVal() const
{
    expect(VT_BSTR);
    // Returned by reference, so it is valid only until this variant is changed or destroyed.
    return m_text;
}

VARIANT_BOOL Variant::boolVal() const
{
    expect(VT_BOOL);
    return static_cast<VARIANT_BOOL>(m_integer);
}

IUnknown* Variant::punkVal() const
{
    if (m_vt != VT_DISPATCH && m_vt != VT_UNKNOWN) {
        throw CInvalidArgException(CString::Formatted("variant of type %u read as an object", m_vt));
    }
    // No reference is added; a caller that keeps the pointer beyond this variant's life must call
    // AddRef itself.
    return m_punk;
}

const std::vector<uint8_t>& Variant::bytes() const
{
    expect(VT_ARRAY | VT_UI1);
    return m_bytes;
}

void* Variant::byref() const
{
    expect(VT_BYREF);
    return m_byref;
}

bool operator==(const Variant& a, const Variant& b)
{
    // The tag counts, so FromI2(1) differs from FromI4(1). Objects are equal only when they are
    // the same pointer, and a NaN double is unequal even to itself.
    return a.m_vt == b.m_vt && a.m_integer == b.m_integer && a.m_double == b.m_double &&
           a.m_text == b.m_text && a.m_bytes == b.m_bytes && a.m_punk == b.m_punk && a.m_byref == b.m_byref;
}
