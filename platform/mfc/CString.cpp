/*
 * Implements a type-checked printf engine, then cuts, searches and edits on the underlying
 * std::string. Format, AppendFormat and Formatted pack their arguments into an array that format
 * walks in step with the format text, rebuilding each directive and handing it to snprintf under a
 * temporary C locale. A mismatch goes to badFormat, which throws before the caller's text is
 * touched. The cuts and Insert clamp out-of-range arguments, while Find answers -1 and Delete
 * changes nothing. Letter case and default white space are judged on ASCII bytes, so multi-byte
 * UTF-8 characters stay intact.
 */
#include "platform/mfc/CString.h"

#include "platform/mfc/CException.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Switches the calling thread to the C locale for one formatting call.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // Created once, on first use, and kept for the life of the process, since a thread may be
        // using it at any moment.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        m_previous = uselocale(cLocale);
    }
    // Runs on exceptions too, so a rejected format does not leave the thread in the C locale.
    // Scopes may nest, as when badFormat formats its message inside format.
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

[[noreturn]] void badFormat(std::string_view fmt, const char* why)
{
    // The rejected format goes in as a %s argument, so its own percent signs are not interpreted
    // again.
    throw CInvalidArgException(CString::Formatted("format \"%s\": %s", std::string(fmt), why));
}

} // namespace

std::string qrvk_format::format(std::string_view fmt, std::span<const Arg> args)
{
    const CLocaleScope cLocale;
    std::string out;
    size_t next = 0;
    // Hands out arguments strictly left to right. Stars draw from the same sequence, so "%*.*f"
    // consumes three: width, precision, value.
    auto take = [&]() -> const Arg& {
        if (next >= args.size()) {
            badFormat(fmt, "too few arguments");
        }
        return args[next++];
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Rebuild one conversion as a printf directive with a normalised length modifier.
        std::string directive = "%";
        size_t j = i + 1;
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos) {
            directive += fmt[j++];
        }
        // Reads a width or a precision. A star is replaced by the argument's digits, so a width of
        // -8 turns "%*d" into a directive starting "%-8", which aligns left.
        auto number = [&]() {
            if (j < fmt.size() && fmt[j] == '*') {
                const Arg& a = take();
                if (a.kind != Arg::Signed && a.kind != Arg::Unsigned) {
                    badFormat(fmt, "'*' needs an integer");
                }
                directive += std::to_string(a.kind == Arg::Signed ? a.i : static_cast<long long>(a.u));
                ++j;
                return;
            }
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
                directive += fmt[j++];
            }
        };
        number();
        if (j < fmt.size() && fmt[j] == '.') {
            directive += fmt[j++];
            number();
        }
        // Length letters are collected but not copied into the directive. Integers are already
        // widened to 64 bits, so only h and hh are looked at again.
        std::string length;
        while (j < fmt.size() && std::string_view("hlLqjzt").find(fmt[j]) != std::string_view::npos) {
            length += fmt[j++];
        }
        if (j >= fmt.size()) {
            badFormat(fmt, "incomplete conversion");
        }
        const char conv = fmt[j];
        i = j;
        const Arg& a = take();
        char buffer[512];
        int written = 0;
        std::string big;
        // snprintf takes the value as a variadic argument, so its type must match the directive
        // exactly; each call below passes the type its directive names.
        auto appendConversion = [&](auto value) {
            written = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
            if (written < 0) {
                badFormat(fmt, "conversion failed");
            }
            // snprintf returns the full length without the terminator. A width of 600 yields 600,
            // so the second pass gets 601 bytes and 600 are appended.
            if (static_cast<size_t>(written) >= sizeof buffer) {
                big.resize(static_cast<size_t>(written) + 1);
                std::snprintf(big.data(), big.size(), directive.c_str(), value);
                out.append(big.data(), static_cast<size_t>(written));
            } else {
                out.append(buffer, static_cast<size_t>(written));
            }
        };
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            if (a.kind != Arg::Signed && a.kind != Arg::Unsigned) {
                badFormat(fmt, "integer conversion without an integer");
            }
            const bool isSigned = conv == 'd' || conv == 'i';
            // The argument's own C++ type decides the width; h and hh cut as printf does, and a
            // negative 32-bit value printed unsigned reads as Windows prints it.
            unsigned long long bits = a.kind == Arg::Signed ? static_cast<unsigned long long>(a.i) : a.u;
            if (length == "hh") {
                bits &= 0xFFu;
            } else if (length == "h") {
                bits &= 0xFFFFu;
            } else if (a.kind == Arg::Signed && a.i < 0 && a.i >= INT32_MIN) {
                // -1 with %x gives ffffffff instead of sixteen f digits; a value below INT32_MIN
                // keeps all 64 bits.
                bits &= 0xFFFFFFFFu;
            }
            if (conv == 'c') {
                directive += 'c';
                appendConversion(static_cast<int>(static_cast<unsigned char>(bits)));
                break;
            }
            directive += "ll";
            directive += conv;
            if (isSigned && a.kind == Arg::Signed) {
                long long value = a.i;
                if (length == "hh") {
                    // Sign-extended from the cut bits: 200 with %hhd prints -56.
                    value = static_cast<signed char>(bits);
                } else if (length == "h") {
                    value = static_cast<int16_t>(bits);
                }
                appendConversion(value);
            } else if (isSigned) {
                // An unsigned argument under %d is printed as unsigned, so 3000000000u does not
                // turn negative.
                directive.back() = 'u';
                appendConversion(bits);
            } else {
                appendConversion(bits);
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (a.kind != Arg::Double) {
                badFormat(fmt, "floating conversion without a floating value");
            }
            directive += conv;
            appendConversion(a.d);
            break;
        case 's': {
            if (a.kind != Arg::Text) {
                badFormat(fmt, "%s without a text");
            }
            // %s needs a terminating zero byte, which a view need not have, so the text is copied.
            const std::string text(a.s);
            directive += 's';
            appendConversion(text.c_str());
            break;
        }
        case 'p':
            if (a.kind != Arg::Pointer) {
                badFormat(fmt, "%p without a pointer");
            }
            directive += 'p';
            appendConversion(a.p);
            break;
        default:
            // %n ends up here as well, so a format cannot make snprintf write through an argument.
            badFormat(fmt, "unsupported conversion");
        }
    }
    // Stricter than printf, which ignores surplus arguments.
    if (next != args.size()) {
        badFormat(fmt, "too many arguments");
    }
    return out;
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    // first is clamped before count, which keeps the upper bound of the second clamp from going
    // negative. Mid(4, 10) of "abcdef" cuts count to 2 and returns "ef".
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(char c, int start) const
{
    if (start < 0 || start > GetLength()) {
        return -1;
    }
    const size_t at = m_text.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(std::string_view sub, int start) const
{
    // A start equal to the length is valid; an empty sub is found there.
    if (start < 0 || start > GetLength()) {
        return -1;
    }
    const size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const
{
    const size_t at = m_text.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(std::string_view chars) const
{
    const size_t at = m_text.find_first_of(chars);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(std::string_view from, std::string_view to)
{
    // An empty pattern would match without advancing, and the loop below would not end.
    if (from.empty()) {
        return 0;
    }
    int count = 0;
    std::string result;
    size_t pos = 0;
    // Inserted text is not searched again: replacing "aa" by "a" in "aaa" gives "aa" and returns
    // 1. m_text stays unchanged until the loop is done, so from and to may be views into it.
    for (size_t at; (at = m_text.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        result.append(m_text, pos, at - pos);
        result += to;
        ++count;
    }
    result.append(m_text, pos, std::string::npos);
    m_text = std::move(result);
    return count;
}

int CString::Remove(char c)
{
    const auto before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), c), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, std::string_view text)
{
    index = std::clamp(index, 0, GetLength());
    m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // count may reach past the end; erase stops there.
    if (index >= 0 && index < GetLength() && count > 0) {
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

CString& CString::MakeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), asciiUpper);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), asciiLower);
    return *this;
}

CString& CString::TrimLeft()
{
    const auto first = std::find_if_not(m_text.begin(), m_text.end(), isAsciiSpace);
    m_text.erase(m_text.begin(), first);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_text.empty() && isAsciiSpace(m_text.back())) {
        m_text.pop_back();
    }
    return *this;
}

CString& CString::TrimLeft(std::string_view chars)
{
    // When every byte is in chars the search gives npos, which min turns into the full length,
    // leaving an empty text.
    m_text.erase(0, std::min(m_text.find_first_not_of(chars), m_text.size()));
    return *this;
}

CString& CString::TrimRight(std::string_view chars)
{
    const size_t last = m_text.find_last_not_of(chars);
    // last is the final byte kept: trimming "-" from "ab--" finds last 1 and cuts at 2.
    m_text.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

int CString::CompareNoCase(std::string_view other) const
{
    const size_t n = std::min(m_text.size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII. Folding to lower case puts
        // '_' (0x5F) before the letters.
        const auto a = static_cast<unsigned char>(asciiLower(m_text[i]));
        const auto b = static_cast<unsigned char>(asciiLower(other[i]));
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    // With an equal common part the shorter text comes first: "ab" against "ABC" gives -1.
    return sign(static_cast<int>(m_text.size() > other.size()) - static_cast<int>(m_text.size() < other.size()));
}
