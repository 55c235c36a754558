/*
 * Checks how MCEncript turns text into bytes and hex digits and back. The two helpers chain the
 * steps in each direction: key and text to bytes to hex, and hex to bytes to text. The tests
 * compare fixed byte sequences, run round trips with damaged input, and feed the hex reader digits
 * it cannot use.
 */
#include "COMDLL/MCEncript.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <random>

namespace {

CString scrambledHex(const char* key, const char* text)
{
    CByteArray bytes;
    MCEncript(key).mfEncript(bytes, text);
    return MCEncript::mfToHex(bytes);
}

CString unscrambled(const char* key, const CString& hex)
{
    return MCEncript(key).mfDecript(MCEncript::mfFromHex(hex.str()));
}

} // namespace

TEST(Scrambler, FramesAndKeyStreamGiveTheseBytes)
{
    // Expected bytes worked out by hand from the frame (S, text, S) and the key stream.
    struct Case
    {
        const char* key;
        const char* text;
        const char* hex;
    };
    // Seven letters make nine frame bytes, so frame bytes six to nine meet the stream bytes 41 21
    // 10 08 again. That is why 40 71 appears twice: the same letter meets the same stream bytes 21
    // 10.
    const Case cases[] = {
        {"K", "", "4B4B"},
        {"K", "ab", "882A2988"},
        // Stream 41 21 10 08 45, repeated from the sixth frame byte.
        {"ABCDE", "", "4121"},
        {"ABCDE", "aaaaaaa", "E640716924204071AF"},
        // Key bytes above 0x7F are signed: C3 A9 C3 A9 give the stream C3 D4 F0 F5.
        {"éé", "", "C3D4"},
        {"éé", "A", "8295B1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrambledHex(c.key, c.text), CString(c.hex)) << c.key << " / " << c.text;
        EXPECT_EQ(unscrambled(c.key, c.hex), CString(c.text)) << c.key << " / " << c.text;
    }
}

TEST(Scrambler, ValuesRoundTripAndDamageReadsEmpty)
{
    const char* key = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
    for (const char* text : {"Administrator", "", "p@ss w0rd;=,", "日本語のユーザー", "x"}) {
        const CString hex = scrambledHex(key, text);
        // The length counts UTF-8 bytes, not characters, and the two frame bytes add four digits.
        // "x" gives 6 digits, and the eight three-byte Japanese characters give 52.
        EXPECT_EQ(hex.GetLength(), 2 * static_cast<int>(std::string_view(text).size()) + 4) << text;
        EXPECT_EQ(hex, scrambledHex(key, text)) << "no salt: " << text;
        EXPECT_EQ(unscrambled(key, hex), CString(text)) << text;
        EXPECT_EQ(hex.FindOneOf("abcdef"), -1) << "upper-case digits: " << hex;
        if (*text) {
            EXPECT_EQ(unscrambled("another key of the same system", hex), CString()) << text;
        }
        CByteArray bytes = MCEncript::mfFromHex(hex.str());
        // The loop covers the two frame bytes as well as the text, each time on a fresh copy so
        // that exactly one bit differs.
        for (int i = 0; i < bytes.GetSize(); ++i) {
            CByteArray flipped = bytes;
            flipped[i] = static_cast<BYTE>(flipped[i] ^ 0x01);
            EXPECT_EQ(MCEncript(key).mfDecript(flipped), CString()) << text << " byte " << i;
        }
        bytes.RemoveAt(bytes.GetUpperBound());
        if (*text) {
            EXPECT_EQ(MCEncript(key).mfDecript(bytes), CString()) << "shortened: " << text;
        }
    }
    EXPECT_EQ(MCEncript(key).mfDecript(CByteArray()), CString());
    EXPECT_THROW(MCEncript(""), CInvalidArgException);
}

TEST(Scrambler, HexReaderSkipsWhatIsNoNumber)
{
    struct Case
    {
        const char* hex;
        std::vector<BYTE> bytes;
    };
    // Digits are read in pairs. In "0G12" the pair "0G" is dropped and reading goes on with "12";
    // in "123" the single last digit gives no byte.
    const Case cases[] = {
        {"00FFa1", {0x00, 0xFF, 0xA1}}, {"0G12", {0x12}}, {"123", {0x12}}, {"", {}}, {"UnKnown", {}},
    };
    for (const Case& c : cases) {
        const CByteArray bytes = MCEncript::mfFromHex(c.hex);
        EXPECT_EQ(std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetSize()), c.bytes) << c.hex;
    }
    // Never scrambled: the default "UnKnown" of a missing key reads as empty.
    EXPECT_EQ(unscrambled("K", "UnKnown"), CString());
}
