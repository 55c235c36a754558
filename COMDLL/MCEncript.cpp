/*
 * Scrambles a text into bytes under a key and back, and turns such bytes into hexadecimal text and
 * back. Encoding puts the byte sum on both sides of the text and passes the frame through the key
 * step; decoding runs the same step first, then checks both sums before it gives out any text. The
 * hexadecimal pair knows nothing of the key.
 */
#include "COMDLL/MCEncript.h"

#include "platform/mfc/CException.h"

#include <cstdint>

namespace {

// Gives the value 0 to 15 of one digit in either case, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

MCEncript::MCEncript(const CString& key) : m_strKey(key)
{
    if (key.IsEmpty()) {
        throw CInvalidArgException("empty scrambling key");
    }
}

// Exclusive or is its own inverse, so this one routine both scrambles and unscrambles. The
// constructor refuses an empty key, which keeps the modulo below from dividing by zero.
void MCEncript::mfEncriptBody(CByteArray& target, const CByteArray& source) const
{
    const int keyLength = m_strKey.GetLength();
    for (int j = 0; j < source.GetSize(); ++j) {
        const int i = j % keyLength;
        const auto keyByte = static_cast<int8_t>(m_strKey.GetAt(i));
        // Arithmetic shift: the sign bit is copied in.
        const auto stream = static_cast<uint8_t>(static_cast<int8_t>(keyByte >> (i % 4)));
        target.Add(static_cast<BYTE>(source[j] ^ stream));
    }
}

void MCEncript::mfEncript(CByteArray& target, const char* text) const
{
    const std::string_view body = text ? std::string_view(text) : std::string_view();
    uint8_t sum = 0;
    for (const char c : body) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    CByteArray frame;
    frame.Add(sum);
    for (const char c : body) {
        frame.Add(static_cast<BYTE>(c));
    }
    frame.Add(sum);
    mfEncriptBody(target, frame);
}

CString MCEncript::mfDecript(const CByteArray& bytes) const
{
    CByteArray frame;
    mfEncriptBody(frame, bytes);
    const int size = frame.GetSize();
    // The two sum bytes alone need this much; an empty text gives exactly two.
    if (size < 2) {
        return CString();
    }
    uint8_t sum = 0;
    std::string text;
    for (int j = 1; j < size - 1; ++j) {
        sum = static_cast<uint8_t>(sum + frame[j]);
        // A zero byte counts in the sum but cannot stand in a text.
        if (frame[j] != 0) {
            text += static_cast<char>(frame[j]);
        }
    }
    if (sum != frame[0] || sum != frame[size - 1]) {
        return CString();
    }
    return CString(std::move(text));
}

CString MCEncript::mfToHex(const CByteArray& bytes)
{
    CString hex;
    for (int j = 0; j < bytes.GetSize(); ++j) {
        hex.AppendFormat("%02X", static_cast<unsigned>(bytes[j]));
    }
    return hex;
}

CByteArray MCEncript::mfFromHex(std::string_view hex)
{
    CByteArray bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        const int high = hexDigit(hex[at]);
        const int low = hexDigit(hex[at + 1]);
        // "4G7F" yields the single byte 0x7F.
        if (high >= 0 && low >= 0) {
            bytes.Add(static_cast<BYTE>(high * 16 + low));
        }
    }
    return bytes;
}
