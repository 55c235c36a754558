// The walk keeps to libjpeg's reading of the codes (its canonical tables, its count of blocks per
// MCU, its loop over the coefficients of a block), so that where it accepts, libjpeg's decode reads
// the same codes and meets neither a bad code nor a marker before the data it needs.
#include "platform/imagekit/JpegScanWalk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bits looked at at once: a code of up to this many bits, with its extra bits when they fit too, is
// taken in one step.
constexpr int kLookBits = 12;
// Bytes of zeros after the data: a block reads at most 64 codes of 16 bits and 15 extra bits each
// before its end is checked.
constexpr size_t kPadding = 512;
// libjpeg's limit of blocks in one MCU.
constexpr int kMaxBlocksInMcu = 10;

// One Huffman table, for walking.
struct WalkTable
{
    // By the next kLookBits bits: the bits the whole symbol takes (code and extra bits) when they
    // fit, else 0; how far it moves the coefficient index; the code's own length when the code fits.
    std::array<uint8_t, 1 << kLookBits> symbolBits{};
    std::array<uint8_t, 1 << kLookBits> step{};
    std::array<uint8_t, 1 << kLookBits> codeBits{};
    std::array<uint8_t, 1 << kLookBits> symbol{};
    // Longer codes, decoded bit by bit as libjpeg does.
    int32_t maxcode[18] = {};
    int32_t valoffset[18] = {};
    uint8_t huffval[256] = {};
    bool dc = false;
};

// How far a symbol moves the index in a block's coefficients: AC run and size move past the run and
// the coefficient, ZRL by 16, end of block to the end; DC symbols stand for the first coefficient.
uint8_t stepOf(uint8_t symbol, bool dc)
{
    if (dc) {
        return 0;
    }
    const int run = symbol >> 4;
    if (symbol & 15) {
        return static_cast<uint8_t>(run + 1);
    }
    return run == 15 ? 16 : 64;
}

int extraBitsOf(uint8_t symbol, bool dc)
{
    return dc ? symbol : (symbol & 15);
}

// False where libjpeg refuses the table too (too many codes, a code of all ones, a DC size above 15)
// or the table is missing (libjpeg would put a standard one in its place: left to the decode).
bool buildTable(const JHUFF_TBL* table, bool dc, WalkTable& out)
{
    if (!table) {
        return false;
    }
    out.dc = dc;
    int count = 0;
    for (int length = 1; length <= 16; ++length) {
        count += table->bits[length];
    }
    if (count > 256) {
        return false;
    }
    std::memcpy(out.huffval, table->huffval, sizeof out.huffval);
    for (int i = 0; dc && i < count; ++i) {
        if (table->huffval[i] > 15) {
            return false;
        }
    }
    uint32_t code = 0;
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        out.valoffset[length] = p - static_cast<int32_t>(code);
        for (int n = table->bits[length]; n > 0; --n, ++p, ++code) {
            const uint8_t symbol = table->huffval[p];
            if (length > kLookBits) {
                continue;
            }
            const int shift = kLookBits - length;
            const int whole = length + extraBitsOf(symbol, dc);
            for (uint32_t fill = 0; fill < (1u << shift); ++fill) {
                const uint32_t index = (code << shift) | fill;
                out.codeBits[index] = static_cast<uint8_t>(length);
                out.symbol[index] = symbol;
                if (whole <= kLookBits) {
                    out.symbolBits[index] = static_cast<uint8_t>(whole);
                    out.step[index] = stepOf(symbol, dc);
                }
            }
        }
        out.maxcode[length] = table->bits[length] ? static_cast<int32_t>(code) - 1 : -1;
        if (code >= (1u << length)) {
            return false;
        }
        code <<= 1;
    }
    out.maxcode[17] = INT32_MAX;
    return true;
}

// The entropy-coded data without its stuffed zeros, one interval after another, each at whole bytes.
struct Intervals
{
    std::vector<uint8_t> bytes;
    // Where each interval starts in bytes; the last entry is the end of the last interval.
    std::vector<size_t> starts;
};

// Takes the data up to the end-of-image marker. False when the data ends first, or a marker other
// than the next restart marker or the end of the image comes in it, or 0xFF fill bytes do (legal,
// rare, left to the decode).
bool unstuff(const uint8_t* data, size_t size, bool restarts, Intervals& out)
{
    out.bytes.reserve(size + kPadding);
    out.starts.push_back(0);
    int next = 0;
    size_t at = 0;
    for (;;) {
        const auto* ff = static_cast<const uint8_t*>(std::memchr(data + at, 0xFF, size - at));
        const size_t found = ff ? static_cast<size_t>(ff - data) : size;
        out.bytes.insert(out.bytes.end(), data + at, data + found);
        if (found + 1 >= size) {
            return false;
        }
        const uint8_t marker = data[found + 1];
        at = found + 2;
        if (marker == 0) {
            out.bytes.push_back(0xFF);
            continue;
        }
        out.starts.push_back(out.bytes.size());
        if (marker == 0xD9) {
            out.bytes.resize(out.bytes.size() + kPadding, 0);
            return true;
        }
        if (!restarts || marker != 0xD0 + next) {
            return false;
        }
        next = (next + 1) & 7;
    }
}

uint64_t bigEndian64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return __builtin_bswap64(value);
}

// Reads codes from the unstuffed data; the position is in bits.
class CodeReader
{
public:
    explicit CodeReader(const uint8_t* data) : m_data(data) {}

    void mfSeek(size_t bit) { m_bit = bit; }
    size_t mfPosition() const { return m_bit; }

    // Passes one symbol and its extra bits; its step, or -1 for a code that is not in the table.
    int mfPassSymbol(const WalkTable& table)
    {
        const uint64_t bits = bigEndian64(m_data + (m_bit >> 3)) << (m_bit & 7);
        const uint32_t index = static_cast<uint32_t>(bits >> (64 - kLookBits));
        if (const int whole = table.symbolBits[index]) {
            m_bit += static_cast<size_t>(whole);
            return table.step[index];
        }
        uint8_t symbol = 0;
        int length = table.codeBits[index];
        if (length == 0) {
            length = kLookBits + 1;
            while (static_cast<int32_t>(bits >> (64 - length)) > table.maxcode[length]) {
                if (++length > 16) {
                    return -1;
                }
            }
            symbol =
                table.huffval[(static_cast<int32_t>(bits >> (64 - length)) + table.valoffset[length]) & 0xFF];
        } else {
            symbol = table.symbol[index];
        }
        m_bit += static_cast<size_t>(length + extraBitsOf(symbol, table.dc));
        return stepOf(symbol, table.dc);
    }

private:
    const uint8_t* m_data;
    size_t m_bit = 0;
};

bool supportedForm(const jpeg_decompress_struct& c)
{
    const bool grey = c.num_components == 1 && c.jpeg_color_space == JCS_GRAYSCALE;
    const bool ycc = c.num_components == 3 && c.jpeg_color_space == JCS_YCbCr;
    if ((!grey && !ycc) || c.progressive_mode || c.arith_code || c.data_precision != 8 ||
        c.comps_in_scan != c.num_components || c.Ss != 0 || c.Se != DCTSIZE2 - 1 || c.Ah != 0 || c.Al != 0 ||
        c.max_h_samp_factor <= 0 || c.max_v_samp_factor <= 0) {
        return false;
    }
    for (int n = 0; n < c.num_components; ++n) {
        const jpeg_component_info& comp = c.comp_info[n];
        if (comp.h_samp_factor <= 0 || comp.v_samp_factor <= 0 ||
            c.max_h_samp_factor % comp.h_samp_factor != 0 || c.max_v_samp_factor % comp.v_samp_factor != 0 ||
            comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS ||
            !c.quant_tbl_ptrs[comp.quant_tbl_no]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool JpegScanDataIsWhole(const jpeg_decompress_struct& c)
{
    if (!supportedForm(c) || !c.src || !c.src->next_input_byte) {
        return false;
    }
    std::array<WalkTable, MAX_COMPS_IN_SCAN> dcTables;
    std::array<WalkTable, MAX_COMPS_IN_SCAN> acTables;
    // The blocks of one MCU by the component (in scan order) whose tables they use.
    std::array<int, kMaxBlocksInMcu> owners{};
    int blocks = 0;
    for (int n = 0; n < c.comps_in_scan; ++n) {
        const jpeg_component_info* comp = c.cur_comp_info[n];
        if (!comp || comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
            comp->ac_tbl_no >= NUM_HUFF_TBLS ||
            !buildTable(c.dc_huff_tbl_ptrs[comp->dc_tbl_no], true, dcTables[n]) ||
            !buildTable(c.ac_huff_tbl_ptrs[comp->ac_tbl_no], false, acTables[n])) {
            return false;
        }
        const int own = c.comps_in_scan == 1 ? 1 : comp->h_samp_factor * comp->v_samp_factor;
        for (int b = 0; b < own; ++b) {
            if (blocks == kMaxBlocksInMcu) {
                return false;
            }
            owners[static_cast<size_t>(blocks++)] = n;
        }
    }
    int64_t mcusPerRow = 0;
    int64_t mcuRows = 0;
    const int64_t width = c.image_width;
    const int64_t height = c.image_height;
    if (c.comps_in_scan == 1) {
        const jpeg_component_info* comp = c.cur_comp_info[0];
        mcusPerRow = (width * comp->h_samp_factor + c.max_h_samp_factor * DCTSIZE - 1) /
                     (c.max_h_samp_factor * DCTSIZE);
        mcuRows = (height * comp->v_samp_factor + c.max_v_samp_factor * DCTSIZE - 1) /
                  (c.max_v_samp_factor * DCTSIZE);
    } else {
        mcusPerRow = (width + c.max_h_samp_factor * DCTSIZE - 1) / (c.max_h_samp_factor * DCTSIZE);
        mcuRows = (height + c.max_v_samp_factor * DCTSIZE - 1) / (c.max_v_samp_factor * DCTSIZE);
    }
    const int64_t mcus = mcusPerRow * mcuRows;
    const int64_t interval = c.restart_interval ? c.restart_interval : mcus;

    Intervals data;
    if (mcus <= 0 ||
        !unstuff(c.src->next_input_byte, c.src->bytes_in_buffer, c.restart_interval != 0, data) ||
        static_cast<int64_t>(data.starts.size()) - 1 != (mcus + interval - 1) / interval) {
        return false;
    }
    CodeReader reader(data.bytes.data());
    int64_t mcu = 0;
    for (size_t i = 0; i + 1 < data.starts.size(); ++i) {
        reader.mfSeek(data.starts[i] * 8);
        const size_t end = data.starts[i + 1] * 8;
        for (const int64_t last = std::min(mcus, mcu + interval); mcu < last; ++mcu) {
            for (int b = 0; b < blocks; ++b) {
                const size_t n = static_cast<size_t>(owners[static_cast<size_t>(b)]);
                if (reader.mfPassSymbol(dcTables[n]) < 0) {
                    return false;
                }
                for (int k = 1; k < DCTSIZE2;) {
                    const int step = reader.mfPassSymbol(acTables[n]);
                    if (step < 0) {
                        return false;
                    }
                    k += step;
                }
                if (reader.mfPosition() > end) {
                    return false;
                }
            }
        }
        // Less than a byte of padding: a whole byte more would be data the decoder reports.
        if (end - reader.mfPosition() >= 8) {
            return false;
        }
    }
    return true;
}
