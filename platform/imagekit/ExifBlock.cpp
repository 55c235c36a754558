// Layout: "Exif\0\0", then a TIFF header at T (byte order "II" or "MM", 42, the offset of IFD0 from
// T), IFD0 at T + offset: a 16-bit count of 12-byte entries (tag, type, count, value or the offset
// of the value from T). Values of 4 bytes or fewer sit in the entry itself.
#include "platform/imagekit/ExifBlock.h"

#include <cstring>

namespace {

constexpr int kTiffStart = 6;
constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagXResolution = 0x011A;
constexpr uint16_t kTagYResolution = 0x011B;
constexpr uint16_t kTagResolutionUnit = 0x0128;
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeSByte = 6;
constexpr uint16_t kTypeSShort = 8;
constexpr uint16_t kTypeSLong = 9;
constexpr uint32_t kMaxEntries = 1000;

// The TIFF structure of the block: bounds-checked reads relative to its start.
class Tiff
{
public:
    explicit Tiff(const QByteArray& exif) : m_data(exif)
    {
        if (exif.size() < kTiffStart + 8 || std::memcmp(exif.constData(), "Exif\0\0", 6) != 0) {
            return;
        }
        const char* p = exif.constData() + kTiffStart;
        if (p[0] == 'I' && p[1] == 'I') {
            m_little = true;
        } else if (p[0] != 'M' || p[1] != 'M') {
            return;
        }
        m_size = static_cast<size_t>(exif.size() - kTiffStart);
        m_valid = u16(2) == 42;
    }

    // The bytes from the TIFF header on; none until the header has been seen.
    size_t Size() const { return m_size; }
    bool Fits(uint64_t at, uint64_t n) const { return at <= Size() && n <= Size() - at; }

    uint16_t u16(uint64_t at) const
    {
        if (!Fits(at, 2)) {
            return 0;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData()) + kTiffStart + at;
        return m_little ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                        : static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t u32(uint64_t at) const
    {
        const uint32_t a = u16(at);
        const uint32_t b = u16(at + 2);
        return m_little ? a | (b << 16) : (a << 16) | b;
    }
    bool little() const { return m_little; }
    uint8_t u8(uint64_t at) const
    {
        return Fits(at, 1) ? static_cast<uint8_t>(m_data.constData()[kTiffStart + at]) : 0;
    }

    // Calls visit(tag, type, count, entryOffset) for each entry of IFD0 that lies inside the block.
    template <typename Visit> void EachEntry(Visit visit) const
    {
        if (!m_valid) {
            return;
        }
        const uint64_t ifd = u32(4);
        if (!Fits(ifd, 2)) {
            return;
        }
        const uint32_t count = u16(ifd);
        for (uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
            const uint64_t entry = ifd + 2 + uint64_t(i) * 12;
            if (!Fits(entry, 12)) {
                return;
            }
            visit(u16(entry), u16(entry + 2), u32(entry + 4), entry);
        }
    }

private:
    const QByteArray& m_data;
    size_t m_size = 0;
    bool m_little = false;
    bool m_valid = false;
};

// Bytes of one value of an integer type; 0 for the other types.
int integerWidth(uint16_t type)
{
    switch (type) {
    case kTypeByte:
    case kTypeSByte:
        return 1;
    case kTypeShort:
    case kTypeSShort:
        return 2;
    case kTypeLong:
    case kTypeSLong:
        return 4;
    default:
        return 0;
    }
}

// The single integer value of an entry, whichever integer type a camera chose for it.
int64_t integerAt(const Tiff& tiff, uint16_t type, uint64_t at)
{
    switch (type) {
    case kTypeByte:
        return tiff.u8(at);
    case kTypeSByte:
        return static_cast<int8_t>(tiff.u8(at));
    case kTypeShort:
        return tiff.u16(at);
    case kTypeSShort:
        return static_cast<int16_t>(tiff.u16(at));
    case kTypeLong:
        return tiff.u32(at);
    default:
        return static_cast<int32_t>(tiff.u32(at));
    }
}

double rationalAt(const Tiff& tiff, uint64_t at)
{
    if (!tiff.Fits(at, 8)) {
        return 0;
    }
    const uint32_t num = tiff.u32(at);
    const uint32_t den = tiff.u32(at + 4);
    return den == 0 ? 0 : static_cast<double>(num) / den;
}

} // namespace

ExifFacts ExifBlock::Read(const QByteArray& exif)
{
    ExifFacts facts;
    const Tiff tiff(exif);
    // A damaged block may name a field twice: the first counts, here and in SetOrientation.
    bool oriented = false;
    tiff.EachEntry([&](uint16_t tag, uint16_t type, uint32_t count, uint64_t entry) {
        if (count != 1) {
            return;
        }
        if (tag == kTagOrientation && integerWidth(type) > 0 && !oriented) {
            const int64_t value = integerAt(tiff, type, entry + 8);
            facts.orientation = value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
            oriented = true;
        } else if (tag == kTagResolutionUnit && type == kTypeShort) {
            const uint16_t unit = tiff.u16(entry + 8);
            facts.unit = unit == 1   ? ResolutionUnit::None
                         : unit == 3 ? ResolutionUnit::Centimetre
                                     : ResolutionUnit::Inch;
        } else if ((tag == kTagXResolution || tag == kTagYResolution) && type == kTypeRational) {
            const double value = rationalAt(tiff, tiff.u32(entry + 8));
            (tag == kTagXResolution ? facts.xResolution : facts.yResolution) = value;
        }
    });
    return facts;
}

bool ExifBlock::SetOrientation(QByteArray& exif, uint16_t value)
{
    int64_t at = -1;
    int width = 0;
    {
        const Tiff tiff(exif);
        tiff.EachEntry([&](uint16_t tag, uint16_t type, uint32_t count, uint64_t entry) {
            if (tag == kTagOrientation && integerWidth(type) > 0 && count == 1 && at < 0) {
                at = static_cast<int64_t>(entry + 8);
                width = integerWidth(type);
            }
        });
        if (at < 0) {
            return false;
        }
        // The field keeps its type, so readers of any kind find the value where it was.
        const bool little = tiff.little();
        char* p = exif.data() + kTiffStart + at;
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (little ? i : width - 1 - i);
            p[i] = static_cast<char>(shift < 16 ? (value >> shift) & 0xFF : 0);
        }
    }
    return true;
}
