// Checking that a G4 strip passed through into a PDF codes its whole page, without decoding it: the
// strip comes from any file, so every code is looked up in the tables below and every position is
// checked against the page width before it is used. Nothing is written but the changing elements of
// two rows, which CCITT T.6 needs as the reference for the next row.
#include "platform/pdfkit/PdfPageEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The terminating and make-up codes of CCITT T.4 (section 4.1), most significant bit first.
struct RunCode
{
    const char* bits;
    int16_t run;
};

constexpr RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr RunCode kBlackCodes[] = {
    {"0000110111", 0},      {"010", 1},             {"11", 2},              {"10", 3},
    {"011", 4},             {"0011", 5},            {"0010", 6},            {"00011", 7},
    {"000101", 8},          {"000100", 9},          {"0000100", 10},        {"0000101", 11},
    {"0000111", 12},        {"00000100", 13},       {"00000111", 14},       {"000011000", 15},
    {"0000010111", 16},     {"0000011000", 17},     {"0000001000", 18},     {"00001100111", 19},
    {"00001101000", 20},    {"00001101100", 21},    {"00000110111", 22},    {"00000101000", 23},
    {"00000010111", 24},    {"00000011000", 25},    {"000011001010", 26},   {"000011001011", 27},
    {"000011001100", 28},   {"000011001101", 29},   {"000001101000", 30},   {"000001101001", 31},
    {"000001101010", 32},   {"000001101011", 33},   {"000011010010", 34},   {"000011010011", 35},
    {"000011010100", 36},   {"000011010101", 37},   {"000011010110", 38},   {"000011010111", 39},
    {"000001101100", 40},   {"000001101101", 41},   {"000011011010", 42},   {"000011011011", 43},
    {"000001010100", 44},   {"000001010101", 45},   {"000001010110", 46},   {"000001010111", 47},
    {"000001100100", 48},   {"000001100101", 49},   {"000001010010", 50},   {"000001010011", 51},
    {"000000100100", 52},   {"000000110111", 53},   {"000000111000", 54},   {"000000100111", 55},
    {"000000101000", 56},   {"000001011000", 57},   {"000001011001", 58},   {"000000101011", 59},
    {"000000101100", 60},   {"000001011010", 61},   {"000001100110", 62},   {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// The make-up codes both colours share, for runs beyond 1728.
constexpr RunCode kLongMakeUpCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Codes of up to kWhiteBits (white) and kBlackBits (black) bits are looked up in one step: an entry
// holds the code's length in its low 4 bits (0: no code starts so) and its run above them. Runs
// below 64 end a run length; the others are make-up codes that more codes follow.
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;

template <size_t N, size_t M>
void enter(std::array<uint16_t, N>& table, int bits, const RunCode (&codes)[M])
{
    for (const RunCode& code : codes) {
        const int length = static_cast<int>(std::strlen(code.bits));
        uint32_t value = 0;
        for (int i = 0; i < length; ++i) {
            value = (value << 1) | (code.bits[i] == '1' ? 1U : 0U);
        }
        const uint32_t first = value << (bits - length);
        for (uint32_t i = 0; i < (1U << (bits - length)); ++i) {
            table[first + i] = static_cast<uint16_t>((code.run << 4) | length);
        }
    }
}

struct RunTables
{
    std::array<uint16_t, 1U << kWhiteBits> white{};
    std::array<uint16_t, 1U << kBlackBits> black{};
    RunTables()
    {
        enter(white, kWhiteBits, kWhiteCodes);
        enter(white, kWhiteBits, kLongMakeUpCodes);
        enter(black, kBlackBits, kBlackCodes);
        enter(black, kBlackBits, kLongMakeUpCodes);
    }
};

const RunTables& runTables()
{
    static const RunTables tables;
    return tables;
}

// The two-dimensional mode codes of T.4 (section 4.2.2), looked up by their first 7 bits. An entry
// holds the code's length (bits 0-2; 0: no code the page may hold, such as an extension into
// uncompressed data or an EOL), its mode (bits 3-4) and, for vertical modes, a1 - b1 + 3 (bits 5-7).
enum Mode : uint8_t
{
    kVertical = 0,
    kPass = 1,
    kHorizontal = 2,
};

constexpr uint8_t modeCode(int length, Mode mode, int shift)
{
    return static_cast<uint8_t>(length | (mode << 3) | ((shift + 3) << 5));
}

constexpr std::array<uint8_t, 128> modeTable()
{
    std::array<uint8_t, 128> table{};
    for (int v = 0; v < 128; ++v) {
        uint8_t code = 0;
        if (v >= 64) {
            code = modeCode(1, kVertical, 0); // 1
        } else if (v >= 48) {
            code = modeCode(3, kVertical, 1); // 011
        } else if (v >= 32) {
            code = modeCode(3, kVertical, -1); // 010
        } else if (v >= 16) {
            code = modeCode(3, kHorizontal, 0); // 001
        } else if (v >= 8) {
            code = modeCode(4, kPass, 0); // 0001
        } else if (v >= 6) {
            code = modeCode(6, kVertical, 2); // 000011
        } else if (v >= 4) {
            code = modeCode(6, kVertical, -2); // 000010
        } else if (v == 3) {
            code = modeCode(7, kVertical, 3); // 0000011
        } else if (v == 2) {
            code = modeCode(7, kVertical, -3); // 0000010
        }
        table[static_cast<size_t>(v)] = code;
    }
    return table;
}

constexpr std::array<uint8_t, 128> kModes = modeTable();

// The strip's bits from the first, most significant first, held in a word that Fill tops up. Past
// the end they read as zeros, which start no code: a page that needs more bits than there are
// fails at the first code that begins after the last bit (one that begins before it ends in zeros).
class BitReader
{
public:
    explicit BitReader(std::string_view bytes)
        : m_next(reinterpret_cast<const uint8_t*>(bytes.data())), m_end(m_next + bytes.size())
    {
    }

    // At least 56 bits in the word.
    void Fill()
    {
        if (m_end - m_next >= 8) {
            uint64_t word;
            std::memcpy(&word, m_next, 8);
            // The bits of a partly taken byte are or-ed in again at the same place next time.
            m_word |= __builtin_bswap64(word) >> m_avail;
            const int bytes = (63 - m_avail) >> 3;
            m_next += bytes;
            m_avail += 8 * bytes;
            return;
        }
        while (m_avail <= 56) {
            const uint64_t byte = m_next < m_end ? *m_next++ : 0U;
            m_word |= byte << (56 - m_avail);
            m_avail += 8;
        }
    }

    // The next n (1..56) bits, without taking them; Fill first.
    uint32_t Peek(int n) const { return static_cast<uint32_t>(m_word >> (64 - n)); }

    void Take(int n)
    {
        m_word <<= n;
        m_avail -= n;
    }

    int Available() const { return m_avail; }

private:
    const uint8_t* m_next;
    const uint8_t* m_end;
    uint64_t m_word = 0;
    int m_avail = 0; // bits in m_word, of data or of the zeros after it
};

// One run length of the given colour (make-up codes, then one terminating code); -1 when the bits
// are no such codes or the run goes beyond limit.
inline int32_t readRun(BitReader& bits, const uint16_t* table, int tableBits, int32_t limit)
{
    int32_t run = 0;
    for (;;) {
        if (bits.Available() < tableBits) {
            bits.Fill();
        }
        const uint16_t entry = table[bits.Peek(tableBits)];
        const int length = entry & 0xF;
        if (length == 0) {
            return -1;
        }
        bits.Take(length);
        run += entry >> 4;
        if (run > limit) {
            return -1;
        }
        if ((entry >> 4) < 64) {
            return run;
        }
    }
}

} // namespace

int32_t PdfPageEncoder::G4WholeRows(std::string_view strip, int32_t width, int32_t height)
{
    if (strip.empty() || width <= 0 || height <= 0) {
        return 0;
    }
    const RunTables& tables = runTables();
    // A row of more changes than twice its pixels rounded up to 32 is damage, as libtiff takes it;
    // and as each change takes a bit at least, no row holds more than the strip has bits.
    const size_t limit = 2 * ((static_cast<size_t>(width) + 1 + 31) / 32 * 32);
    const size_t capacity = std::min(limit, 8 * strip.size() + 2) + 8;
    // The changing elements of the reference row and of the row being read, each after a 0 that
    // stands for the row's first pixel (the element before the first, as b1 may step back to it).
    // The reference row ends at its element at the width, which follows its last change; codes may
    // refer to that one, not beyond it (readers would take the elements beyond from whatever
    // follows the row).
    std::vector<int32_t> referenceRow(capacity, 0);
    std::vector<int32_t> currentRow(capacity, 0);
    int32_t* reference = referenceRow.data() + 1;
    int32_t* current = currentRow.data() + 1;
    reference[0] = width; // the row above the first is white
    reference[1] = width;
    reference[2] = width;
    ptrdiff_t end = 1; // index of the reference row's element at the width
    BitReader bits(strip);
    for (int32_t row = 0; row < height; ++row) {
        int32_t a0 = 0;
        bool black = false;
        bool coded = false; // whether this row has a changing element yet
        ptrdiff_t b = 0;    // index of b1 in the reference row
        size_t count = 0;
        while (a0 < width) {
            if (count >= limit) {
                return row;
            }
            if (bits.Available() < 32) {
                bits.Fill();
            }
            const uint8_t code = kModes[bits.Peek(7)];
            const int length = code & 7;
            if (length == 0) {
                return row;
            }
            bits.Take(length);
            const int mode = (code >> 3) & 3;
            if (mode == kHorizontal) {
                const uint16_t* first = black ? tables.black.data() : tables.white.data();
                const uint16_t* second = black ? tables.white.data() : tables.black.data();
                const int32_t run1 = readRun(bits, first, black ? kBlackBits : kWhiteBits, width - a0);
                const int32_t run2 =
                    run1 < 0 ? -1 : readRun(bits, second, black ? kWhiteBits : kBlackBits, width - a0 - run1);
                if (run2 < 0) {
                    return row;
                }
                current[count++] = a0 + run1;
                current[count++] = a0 + run1 + run2;
                a0 += run1 + run2;
                coded = true;
                continue;
            }
            // b1: the first changing element of the reference row right of a0 and of the other
            // colour; before the row has one, the first after the last pass.
            if (coded) {
                while (reference[b] <= a0 && reference[b] < width) {
                    b += 2;
                }
            }
            if (mode == kPass) {
                if (b + 1 > end) {
                    return row;
                }
                a0 = reference[b + 1];
                b += 2;
                continue;
            }
            const int shift = (code >> 5) - 3;
            const int32_t a1 = reference[b] + shift;
            if (a1 < a0 || a1 > width) {
                return row;
            }
            current[count++] = a1;
            a0 = a1;
            black = !black;
            coded = true;
            // The next b1 lies after this one; left of it, the element before may be it.
            b += shift < 0 ? -1 : 1;
        }
        if (a0 != width) {
            return row;
        }
        if (count == 0 || current[count - 1] != width) {
            current[count++] = width; // a row that ended in a pass
        }
        current[count] = width;
        current[count + 1] = width;
        std::swap(reference, current);
        end = static_cast<ptrdiff_t>(count);
    }
    return height;
}

bool PdfPageEncoder::G4StripIsWhole(std::string_view strip, int32_t width, int32_t height)
{
    return height > 0 && G4WholeRows(strip, width, height) == height;
}
