// A text of UTF-8 bytes with the class library's string operations. Lengths, positions and cuts are
// in bytes; Format is type-checked and ignores the process locale.
#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace qrvk_format {

// One argument of Format, reduced to what printf conversions distinguish.
struct Arg
{
    // Names the one member that carries the value; the others keep their defaults.
    enum Kind { Signed, Unsigned, Double, Text, Pointer } kind;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    // Refers to bytes owned elsewhere, so they must outlive the formatting call.
    std::string_view s;
    const void* p = nullptr;
};

// Picks the kind at compile time, and the order of the tests matters. bool also counts as an
// integral type, so it comes first. Char pointers come before the string_view test, which would
// build a view from a null, and before the general pointer test, which they would also match. A
// string literal decays to char* and lands in the text branch.
template <class T> Arg makeArg(const T& value)
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return Arg{Arg::Signed, value ? 1 : 0};
    } else if constexpr (std::is_enum_v<U>) {
        // Scoped and unscoped enums both go out as their number, as Signed even when the
        // underlying type is unsigned.
        return Arg{Arg::Signed, static_cast<long long>(value)};
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        return Arg{Arg::Signed, static_cast<long long>(value)};
    } else if constexpr (std::is_integral_v<U>) {
        Arg a{Arg::Unsigned};
        a.u = value;
        return a;
    } else if constexpr (std::is_floating_point_v<U>) {
        Arg a{Arg::Double};
        a.d = static_cast<double>(value);
        return a;
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        Arg a{Arg::Text};
        const char* text = value;
        a.s = text ? std::string_view(text) : std::string_view("(null)");
        return a;
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        Arg a{Arg::Text};
        a.s = std::string_view(value);
        return a;
    } else if constexpr (std::is_pointer_v<U>) {
        Arg a{Arg::Pointer};
        a.p = static_cast<const void*>(value);
        return a;
    } else {
        // The condition depends on U, so it fires only when a type reaches this branch.
        static_assert(!sizeof(U), "type cannot be formatted");
    }
}

// Formats printf-style under the C locale; a conversion that does not match its argument, a missing
// argument or an unsupported conversion raises CInvalidArgException.
std::string format(std::string_view fmt, std::span<const Arg> args);

} // namespace qrvk_format

// Wraps a single std::string. Constructors and operators that take a char pointer read null as
// empty text. Pointers and views obtained from an object are valid only until its text changes or
// it is destroyed.
class CString
{
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    // Copies exactly length bytes, zero bytes included; text must hold that many, and length must
    // not be negative.
    CString(const char* text, int length) : m_text(text ? std::string(text, length) : std::string()) {}
    CString(std::string text) : m_text(std::move(text)) {}
    CString(std::string_view text) : m_text(text) {}
    // A count of zero or less gives an empty text.
    CString(char c, int count) : m_text(count > 0 ? count : 0, c) {}

    static CString FromQString(const QString& text) { return CString(text.toStdString()); }
    QString ToQString() const { return QString::fromStdString(m_text); }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    operator std::string_view() const { return m_text; }
    const std::string& str() const { return m_text; }
    std::string& str() { return m_text; }

    // Unlike the cuts, this does not clamp: at() raises std::out_of_range for an index equal to
    // the length, and for a negative one, which becomes a huge size_t.
    char GetAt(int index) const { return m_text.at(index); }
    void SetAt(int index, char c) { m_text.at(index) = c; }

    // Byte cuts; out-of-range arguments are clamped as the class library clamps them.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    int Find(char c, int start = 0) const;
    int Find(std::string_view sub, int start = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(std::string_view chars) const;

    int Replace(std::string_view from, std::string_view to);
    int Remove(char c);
    int Insert(int index, std::string_view text);
    int Delete(int index, int count = 1);

    // ASCII letters only: the single-byte letters of the Windows code pages.
    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    // Trimming the right end first leaves TrimLeft fewer bytes to shift.
    CString& Trim() { return TrimRight().TrimLeft(); }
    CString& TrimLeft(std::string_view chars);
    CString& TrimRight(std::string_view chars);

    // string_view::compare may return any magnitude; sign reduces it to -1, 0 or 1.
    int Compare(std::string_view other) const { return sign(std::string_view(m_text).compare(other)); }
    int CompareNoCase(std::string_view other) const;

    template <class... A> void Format(std::string_view fmt, const A&... args)
    {
        // The spare Arg keeps the array from having zero length when there are no arguments; the
        // span counts only the real ones.
        const qrvk_format::Arg list[] = {qrvk_format::makeArg(args)..., qrvk_format::Arg{}};
        // Assigned after formatting has finished, so the text may be one of its own arguments, and
        // it stays as it was when format throws.
        m_text = qrvk_format::format(fmt, std::span<const qrvk_format::Arg>(list, sizeof...(A)));
    }
    template <class... A> void AppendFormat(std::string_view fmt, const A&... args)
    {
        const qrvk_format::Arg list[] = {qrvk_format::makeArg(args)..., qrvk_format::Arg{}};
        m_text += qrvk_format::format(fmt, std::span<const qrvk_format::Arg>(list, sizeof...(A)));
    }
    template <class... A> static CString Formatted(std::string_view fmt, const A&... args)
    {
        CString s;
        s.Format(fmt, args...);
        return s;
    }

    CString& operator+=(std::string_view text)
    {
        m_text += text;
        return *this;
    }
    CString& operator+=(const char* text)
    {
        m_text += text ? text : "";
        return *this;
    }
    // A CString converts to both string_view and const char*, so += would be ambiguous without
    // this exact match.
    CString& operator+=(const CString& text)
    {
        m_text += text.m_text;
        return *this;
    }
    CString& operator+=(char c)
    {
        m_text += c;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_text + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_text); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_text + b); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    // A null pointer equals an empty text.
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
    // Orders by unsigned byte value, which for valid UTF-8 is code point order; letter case
    // counts.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b)
    {
        return a.m_text <=> b.m_text;
    }

private:
    static int sign(int v) { return (v > 0) - (v < 0); }
    std::string m_text;
};
