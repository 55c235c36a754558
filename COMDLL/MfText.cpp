/*
 * Converts text between UTF-8 and a pure ASCII code, and adds ASCII case helpers and a number
 * formatter. Encoding reads one UTF-8 character at a time and writes it as itself or as "*XXXX"
 * units. Both public decoders go through decodeChecked, which decodes and then encodes the result
 * again, so only text that the encoder itself produces is accepted. No state is kept between
 * calls.
 */
#include "COMDLL/MfText.h"

#include "platform/mfc/CException.h"

#include <cstdint>
#include <optional>

namespace {

// The code point of the UTF-8 character at text[at] and its length; nullopt for a byte that starts
// no valid character (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
std::optional<std::pair<char32_t, size_t>> decodeUtf8(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return std::make_pair(char32_t{lead}, size_t{1});
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        value = (value << 6) | (c & 0x3F);
    }
    // minimum catches overlong forms that the lead byte lets through: E0 80 AF yields 0x2F, below
    // 0x800. Surrogates are refused because their values serve as byte escapes in the code.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::make_pair(value, length);
}

// c is not checked here; decode passes neither surrogates nor values above 0x10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUnit(std::string& out, unsigned unit)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '*';
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[(unit >> shift) & 0xF];
    }
}

// The unit of "*XXXX" at code[at], or nullopt when it is not exactly that with upper-case digits.
std::optional<unsigned> readUnit(std::string_view code, size_t at)
{
    // The length test comes first, so at may equal code.size(), as happens when decode looks for a
    // low surrogate after the last unit.
    if (at + 5 > code.size() || code[at] != '*') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (size_t i = 1; i <= 4; ++i) {
        const char c = code[at + i];
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

// Decodes code into out; the fault in words, or nullptr when the code is well formed.
const char* decode(std::string_view code, std::string& out)
{
    size_t at = 0;
    while (at < code.size()) {
        const auto c = static_cast<unsigned char>(code[at]);
        if (c != '*') {
            if (c >= 0x80) {
                return "a character that the code never holds";
            }
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        const auto unit = readUnit(code, at);
        if (!unit) {
            return "\"*\" without four upper-case hexadecimal digits";
        }
        at += 5;
        // "*" is itself below 0x80, so it must be accepted before the next branch refuses ASCII in
        // code form.
        if (*unit == '*') {
            out += '*';
        } else if (*unit < 0x80) {
            return "an ASCII character in code form";
        } else if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
            out += static_cast<char>(*unit - 0xDC00);
        } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            const auto low = readUnit(code, at);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return "a high surrogate without its low surrogate";
            }
            at += 5;
            // *D83D*DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            return "a low surrogate without its high surrogate";
        } else {
            appendUtf8(out, *unit);
        }
    }
    return nullptr;
}

// decode, refusing also escaped bytes that together form valid UTF-8: the encoder would have coded
// them as one character, so such code is not the exact form of any name.
const char* decodeChecked(std::string_view code, std::string& out)
{
    if (const char* fault = decode(code, out)) {
        return fault;
    }
    // *DCC3*DCA9 decodes to the bytes C3 A9, which encode as *00E9, so the comparison fails. By
    // then out already holds the refused text, which is why both callers decode into a local
    // string.
    if (MfEncodeZenkakuToCode(CString(out)).str() != code) {
        return "escaped bytes that form a character";
    }
    return nullptr;
}

} // namespace

CString MfMakeUpperHankakuOnly(const CString& text)
{
    CString upper = text;
    return upper.MakeUpper();
}

int MfCompareNoCaseHankakuOnly(const CString& a, const CString& b)
{
    return MfMakeUpperHankakuOnly(a).Compare(MfMakeUpperHankakuOnly(b));
}

CString MfEncodeZenkakuToCode(const CString& text)
{
    const std::string_view in = text;
    std::string out;
    size_t at = 0;
    while (at < in.size()) {
        const auto decoded = decodeUtf8(in, at);
        if (!decoded) {
            // Only bytes from 0x80 up get here, since ASCII always decodes, so the unit stays
            // within DC80-DCFF. Advancing by a single byte lets a valid character start right
            // after the bad one.
            appendUnit(out, 0xDC00 + static_cast<unsigned char>(in[at]));
            ++at;
            continue;
        }
        const auto [c, length] = *decoded;
        at += length;
        if (c == '*') {
            appendUnit(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            appendUnit(out, c);
        } else {
            // The inverse of the pair handling in decode: for U+1F600 the offset 0xF600 splits
            // into 0x3D and 0x200, giving D83D and DE00.
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return CString(std::move(out));
}

bool MfTryDecodeCodeToZenkaku(const CString& code, CString& out)
{
    std::string text;
    if (decodeChecked(code, text) != nullptr) {
        return false;
    }
    out = CString(std::move(text));
    return true;
}

CString MfDecodeCodeToZenkaku(const CString& code)
{
    std::string text;
    if (const char* fault = decodeChecked(code, text)) {
        throw CInvalidArgException(CString::Formatted("stored name \"%s\" holds %s", code, fault));
    }
    return CString(std::move(text));
}

CString MfFormatSizeString(double value)
{
    const CString whole = CString::Formatted("%.f", value);
    const bool negative = whole.GetLength() > 0 && whole.GetAt(0) == '-';
    const std::string digits = whole.str().substr(negative ? 1 : 0);
    // Infinity and NaN print as words and are returned without grouping.
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return whole;
    }
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the number of digits left is a multiple of three: in 1234567 before
        // the 2 (six left) and the 5 (three left). i > 0 keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return CString((negative ? "-" : "") + grouped);
}
