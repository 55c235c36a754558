// The walk keeps to libjpeg's reading of the codes (its canonical tables, its count of blocks per
// MCU, its loop over the coefficients of a block), so that where it accepts, libjpeg's decode reads
// the same codes and meets neither a bad code nor a marker before the data it needs.
//
// It is the per-page cost of writing JPEG pages into a PDF, so it is built for speed, as fast Huffman
// decoders are: one table look-up takes a whole symbol (its code and the extra bits after it, which
// the walk only skips) and the symbols after it that fit in the bits looked at, a block's DC symbol
// with its first AC symbols; the bits come from a 64-bit buffer filled eight bytes at a time, and
// the stuffed zeros are taken out as the buffer fills, not in a copy of the data beforehand.
#include "platform/imagekit/JpegScanWalk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Bits looked at at once: a code of up to this many bits is taken, with its extra bits, in one step,
// and with it the symbols after it that fit in these bits too.
constexpr int kLookBits = 11;
constexpr uint32_t kLookMask = (1u << kLookBits) - 1;
// libjpeg's limit of blocks in one MCU.
constexpr int kMaxBlocksInMcu = 10;
// The most bits one symbol takes: a 16-bit code and 15 extra bits.
constexpr int kMaxSymbolBits = 31;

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

// One Huffman table as libjpeg reads it, and its symbols by their first kLookBits bits.
struct CodeTable
{
    // By code length: where the codes of that length and all shorter ones end, as 16-bit numbers
    // (the bits that follow taken as zeros); the first length whose end lies past the next 16 bits
    // is the code's length, as libjpeg's search of its largest codes finds it.
    uint32_t ends[17] = {};
    int32_t valoffset[18] = {};
    uint8_t huffval[256] = {};
    bool dc = false;
    // By the next kLookBits bits: the bits of the symbol with its extra bits, 0 for a longer code or
    // none; its step.
    std::array<uint8_t, 1 << kLookBits> bits{};
    std::array<uint8_t, 1 << kLookBits> step{};
};

// The bits one symbol at the top of window takes (its code and extra bits) and its step; 0 bits for
// bits that are no code. window holds at least 16 bits.
int passOne(const CodeTable& table, uint64_t window, uint8_t& step)
{
    const auto index = static_cast<uint32_t>(window >> (64 - kLookBits));
    if (table.bits[index]) {
        step = table.step[index];
        return table.bits[index];
    }
    // A longer code: its length is one more than the number of ends it is at or past.
    const auto next = static_cast<uint32_t>(window >> 48);
    int length = kLookBits + 1;
    for (int l = kLookBits + 1; l <= 16; ++l) {
        length += next >= table.ends[l];
    }
    if (length > 16) {
        return 0;
    }
    const uint8_t symbol =
        table.huffval[(static_cast<int32_t>(next >> (16 - length)) + table.valoffset[length]) & 0xFF];
    step = stepOf(symbol, table.dc);
    return length + extraBitsOf(symbol, table.dc);
}

// False where libjpeg refuses the table too (too many codes, a code of all ones, a DC size above 15)
// or the table is missing (libjpeg would put a standard one in its place: left to the decode).
bool buildTable(const JHUFF_TBL* table, bool dc, CodeTable& out)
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
            if (length > kLookBits) {
                continue;
            }
            const uint8_t symbol = table->huffval[p];
            const int shift = kLookBits - length;
            for (uint32_t fill = 0; fill < (1u << shift); ++fill) {
                out.bits[(code << shift) | fill] = static_cast<uint8_t>(length + extraBitsOf(symbol, dc));
                out.step[(code << shift) | fill] = stepOf(symbol, dc);
            }
        }
        if (code >= (1u << length)) {
            return false;
        }
        out.ends[length] = code << (16 - length);
        code <<= 1;
    }
    return true;
}

// By the next kLookBits bits, several symbols at once: the bits they take, the steps they make
// together, and the steps of all but the last (the index must stay within the block before the
// last). bits 0: the first code is longer than kLookBits, or no code; its before is then kNoRun.
struct RunEntry
{
    uint8_t bits = 0;
    uint8_t step = 0;
    uint8_t before = 0;
    // Four bytes an entry, for the look-up's addressing.
    uint8_t unused = 0;
};

using RunTable = std::array<RunEntry, 1 << kLookBits>;

// Keeps the walk from taking an entry with no symbols: no index plus it stays within a block.
constexpr uint8_t kNoRun = 255;

// Adds to entry the AC symbols that follow in window after the bits it has taken, while the index,
// from k, stays within the block. Only the entry's first symbol may reach past the window with its
// extra bits; the others must fit in it.
void addAcRun(const CodeTable& ac, uint32_t window, int k, RunEntry& entry)
{
    int used = entry.bits;
    int steps = 0;
    int before = 0;
    while (k + steps < DCTSIZE2 && used < kLookBits) {
        const uint32_t index = (window << used) & kLookMask;
        const int bits = ac.bits[index];
        if (bits == 0 || (used > 0 && used + bits > kLookBits)) {
            break;
        }
        before = steps;
        steps += ac.step[index];
        used += bits;
    }
    entry.bits = static_cast<uint8_t>(used);
    entry.step = static_cast<uint8_t>(entry.step + steps);
    entry.before = static_cast<uint8_t>(before);
}

// Within a block's coefficients, from an index not known beforehand: an entry is taken whole where
// the index plus its before stays below 64, else its first symbol alone.
void buildAcRuns(const CodeTable& ac, RunTable& out)
{
    for (uint32_t window = 0; window <= kLookMask; ++window) {
        RunEntry entry;
        // The index is at least 1 within the coefficients.
        addAcRun(ac, window, 1, entry);
        if (entry.bits == 0) {
            entry.before = kNoRun;
        }
        out[window] = entry;
    }
}

// At the start of a block: the DC symbol and the AC symbols after it that fit, with the index they
// bring the block to as the step.
void buildBlockStarts(const CodeTable& dc, const CodeTable& ac, RunTable& out)
{
    for (uint32_t window = 0; window <= kLookMask; ++window) {
        RunEntry entry;
        entry.bits = dc.bits[window];
        if (entry.bits > 0) {
            entry.step = 1;
            addAcRun(ac, window, 1, entry);
        }
        out[window] = entry;
    }
}

// True when one of the eight bytes of word is 0xFF.
bool holdsFF(uint64_t word)
{
    const uint64_t inverted = ~word;
    return ((inverted - 0x0101010101010101u) & word & 0x8080808080808080u) != 0;
}

// Reads the symbols of one interval of entropy-coded data after another, taking the stuffed zeros
// out. A marker ends an interval: from there the buffer fills with zeros, and the interval's bits
// are counted, so that the walk can tell whether it read past them.
class ScanReader
{
public:
    ScanReader(const uint8_t* data, size_t size) : m_next(data), m_end(data + size) {}

    // Passes one block of the scan, its DC symbol and its AC symbols to the block's end: starts and
    // runs are the RunTables of dc and ac. False for a code that is not in the tables.
    bool mfPassBlock(const RunTable& starts, const RunTable& runs, const CodeTable& dc, const CodeTable& ac)
    {
        mfMakeRoom();
        int k = 1;
        if (const RunEntry start = starts[m_bits >> (64 - kLookBits)]; start.bits) {
            mfSkip(start.bits);
            k = start.step;
        } else if (!mfPassOne(dc, k)) {
            return false;
        }
        while (k < DCTSIZE2) {
            mfMakeRoom();
            if (const RunEntry run = runs[m_bits >> (64 - kLookBits)]; k + run.before < DCTSIZE2) {
                mfSkip(run.bits);
                k += run.step;
            } else if (!mfPassOne(ac, k)) {
                return false;
            }
        }
        return true;
    }

    // Past the interval's own bits: they all have been read, and more.
    bool mfPastEnd() const { return mfUsed() > m_dataBits; }

    // Ends an interval: true when nothing but under a byte of padding is left before its marker and
    // the marker is the one given. From there, the next interval begins.
    bool mfEndInterval(uint8_t expected)
    {
        // The rest of the interval's bytes are counted, not taken (a few, when the data is whole).
        const uint64_t used = mfUsed();
        while (!m_marker && m_dataBits - used < 8) {
            mfTakeByte();
        }
        if (!m_marker || used > m_dataBits || m_dataBits - used >= 8 || m_marker[1] != expected) {
            return false;
        }
        m_next = m_marker + 2;
        m_marker = nullptr;
        m_bits = 0;
        m_count = 0;
        m_filled = 0;
        m_dataBits = 0;
        return true;
    }

private:
    // The interval's bits read so far.
    uint64_t mfUsed() const { return m_filled - static_cast<uint64_t>(m_count); }

    // Fills the buffer to at least 56 bits: eight bytes at once when none of them is 0xFF, else byte
    // by byte.
    void mfFill()
    {
        if (!m_marker && m_end - m_next >= 8) {
            uint64_t word;
            std::memcpy(&word, m_next, sizeof word);
            if (!holdsFF(word)) {
                // The bytes past the whole ones taken land in the low bits, where the next fill puts
                // the same bytes again.
                m_bits |= __builtin_bswap64(word) >> m_count;
                const int taken = (63 - m_count) >> 3;
                m_next += taken;
                m_dataBits += static_cast<uint64_t>(taken) * 8;
                m_filled += static_cast<uint64_t>(taken) * 8;
                m_count += taken * 8;
                return;
            }
        }
        while (m_count <= 56) {
            m_bits |= static_cast<uint64_t>(mfTakeByte()) << (56 - m_count);
            m_count += 8;
            m_filled += 8;
        }
    }

    // The next byte of data, and 0 from the marker on.
    uint8_t mfTakeByte()
    {
        if (m_marker) {
            return 0;
        }
        if (m_next >= m_end || (m_next[0] == 0xFF && (m_end - m_next < 2 || m_next[1] != 0))) {
            // The end of the data counts as a marker that ends nothing.
            m_marker = m_end - m_next >= 2 ? m_next : kNoMarker.data();
            return 0;
        }
        const uint8_t byte = *m_next;
        m_next += byte == 0xFF ? 2 : 1;
        m_dataBits += 8;
        return byte;
    }

    // Room in the buffer for the longest symbol.
    void mfMakeRoom()
    {
        if (m_count < kMaxSymbolBits) {
            mfFill();
        }
    }

    void mfSkip(int bits)
    {
        m_bits <<= bits;
        m_count -= bits;
    }

    // One symbol, the slow way; k moves by its step.
    bool mfPassOne(const CodeTable& table, int& k)
    {
        uint8_t step = 0;
        const int bits = passOne(table, m_bits, step);
        if (bits == 0) {
            return false;
        }
        mfSkip(bits);
        k += step;
        return true;
    }

    // Stands for the marker when the data ends without one: no marker code is 0.
    static constexpr std::array<uint8_t, 2> kNoMarker{0xFF, 0x00};

    const uint8_t* m_next;
    const uint8_t* const m_end;
    // Where the marker that ends the interval starts, once the fill has come to it.
    const uint8_t* m_marker = nullptr;
    // The bits waiting, from the top; m_count of them are the interval's (or zeros past its marker).
    uint64_t m_bits = 0;
    int m_count = 0;
    // The bits put into the buffer in this interval, zeros past the marker too, and the interval's own
    // bits met so far.
    uint64_t m_filled = 0;
    uint64_t m_dataBits = 0;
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

// The tables of one scan, each built once however many components share it.
struct ScanTables
{
    std::array<std::unique_ptr<CodeTable>, NUM_HUFF_TBLS> dc;
    std::array<std::unique_ptr<CodeTable>, NUM_HUFF_TBLS> ac;
    std::array<std::unique_ptr<RunTable>, NUM_HUFF_TBLS> runs;
    std::array<std::unique_ptr<RunTable>, NUM_HUFF_TBLS * NUM_HUFF_TBLS> starts;
};

// The tables of a block of one component of the scan.
struct BlockTables
{
    const RunTable* starts = nullptr;
    const RunTable* runs = nullptr;
    const CodeTable* dc = nullptr;
    const CodeTable* ac = nullptr;
};

// The code table of number; null where it is missing or refused.
const CodeTable* codeTableOf(const jpeg_decompress_struct& c, ScanTables& tables, int number, bool dc)
{
    if (number < 0 || number >= NUM_HUFF_TBLS) {
        return nullptr;
    }
    std::unique_ptr<CodeTable>& table = (dc ? tables.dc : tables.ac)[static_cast<size_t>(number)];
    if (!table) {
        auto built = std::make_unique<CodeTable>();
        if (!buildTable(dc ? c.dc_huff_tbl_ptrs[number] : c.ac_huff_tbl_ptrs[number], dc, *built)) {
            return nullptr;
        }
        table = std::move(built);
    }
    return table.get();
}

// False where a table is missing or refused.
bool blockTablesOf(const jpeg_decompress_struct& c, const jpeg_component_info& comp, ScanTables& tables,
                   BlockTables& out)
{
    out.dc = codeTableOf(c, tables, comp.dc_tbl_no, true);
    out.ac = codeTableOf(c, tables, comp.ac_tbl_no, false);
    if (!out.dc || !out.ac) {
        return false;
    }
    std::unique_ptr<RunTable>& runs = tables.runs[static_cast<size_t>(comp.ac_tbl_no)];
    if (!runs) {
        runs = std::make_unique<RunTable>();
        buildAcRuns(*out.ac, *runs);
    }
    std::unique_ptr<RunTable>& starts =
        tables.starts[static_cast<size_t>(comp.dc_tbl_no * NUM_HUFF_TBLS + comp.ac_tbl_no)];
    if (!starts) {
        starts = std::make_unique<RunTable>();
        buildBlockStarts(*out.dc, *out.ac, *starts);
    }
    out.runs = runs.get();
    out.starts = starts.get();
    return true;
}

} // namespace

bool JpegScanDataIsWhole(const jpeg_decompress_struct& c)
{
    if (!supportedForm(c) || !c.src || !c.src->next_input_byte) {
        return false;
    }
    ScanTables tables;
    // The tables of each block of one MCU, in the scan's order.
    std::array<BlockTables, kMaxBlocksInMcu> blockTables{};
    int blocks = 0;
    for (int n = 0; n < c.comps_in_scan; ++n) {
        const jpeg_component_info* comp = c.cur_comp_info[n];
        BlockTables own;
        if (!comp || !blockTablesOf(c, *comp, tables, own)) {
            return false;
        }
        const int count = c.comps_in_scan == 1 ? 1 : comp->h_samp_factor * comp->v_samp_factor;
        for (int b = 0; b < count; ++b) {
            if (blocks == kMaxBlocksInMcu) {
                return false;
            }
            blockTables[static_cast<size_t>(blocks++)] = own;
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
    if (mcus <= 0) {
        return false;
    }
    const int64_t interval = c.restart_interval ? c.restart_interval : mcus;

    ScanReader reader(c.src->next_input_byte, c.src->bytes_in_buffer);
    int restart = 0;
    for (int64_t mcu = 0; mcu < mcus;) {
        for (const int64_t last = std::min(mcus, mcu + interval); mcu < last; ++mcu) {
            for (int b = 0; b < blocks; ++b) {
                const BlockTables& own = blockTables[static_cast<size_t>(b)];
                if (!reader.mfPassBlock(*own.starts, *own.runs, *own.dc, *own.ac)) {
                    return false;
                }
            }
            // Past the interval's end the buffer holds zeros: a damaged interval stops here, within
            // one MCU of its end.
            if (reader.mfPastEnd()) {
                return false;
            }
        }
        // Restart markers come in turn between intervals; the end of the image follows the last.
        const bool lastInterval = mcu == mcus;
        if (!reader.mfEndInterval(lastInterval ? 0xD9 : static_cast<uint8_t>(0xD0 + restart))) {
            return false;
        }
        restart = (restart + 1) & 7;
    }
    return true;
}
