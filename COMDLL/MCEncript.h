// The value scrambler of the settings: hides a short text behind a key and a checksum frame that
// tells a wrong key or damaged bytes. Not a cipher; it keeps a value from standing readable.
//
// Frame: S, the text's bytes, S, where S is the 8-bit sum of the text's bytes; every frame byte j is
// combined by exclusive or with key stream byte j mod key length; key stream byte i is key byte i as a
// signed 8-bit value shifted right arithmetically by i mod 4 bits.
#pragma once

#include "platform/mfc/CObArray.h"
#include "platform/mfc/CString.h"

class MCEncript
{
public:
    // An empty key raises CInvalidArgException: it would leave values readable.
    explicit MCEncript(const CString& key);
    MCEncript(const MCEncript&) = default;
    MCEncript& operator=(const MCEncript&) = default;
    virtual ~MCEncript() = default;

    // Appends the scrambled frame of text to target (text length + 2 bytes).
    void mfEncript(CByteArray& target, const char* text) const;
    // The text, or "" when the bytes do not unscramble into a valid frame. Never throws.
    CString mfDecript(const CByteArray& bytes) const;

    // Two upper-case hexadecimal digits per byte ("%02X"), as scrambled values are stored.
    static CString mfToHex(const CByteArray& bytes);
    // The bytes of a stored text, read pair by pair; a pair that is no hexadecimal number is skipped
    // and an odd last character ignored.
    static CByteArray mfFromHex(std::string_view hex);

protected:
    void mfEncriptBody(CByteArray& target, const CByteArray& source) const;

private:
    CString m_strKey;
};
