// The stored form of figures, byte for byte, and what a reader does with damaged or foreign bytes.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "COMDLL/tests/CollectionTestArchive.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/QRVKIDDrawLine.h"
#include "figures/tests/FigureTestSupport.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/ColorRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (const char* p = text; *p; ++p) {
        if (std::isxdigit(static_cast<unsigned char>(*p))) {
            digits += *p;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Reads bytes as a reader from outside does.
template <class Read> auto ReadWith(const std::vector<uint8_t>& bytes, Read read)
{
    CMemFile file;
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    return read(ar);
}

std::unique_ptr<QRVKIDDrawfigure> ReadFigure(const std::vector<uint8_t>& bytes)
{
    return ReadWith(bytes, QRVKIDDrawfigure::MfReadFigure);
}

std::unique_ptr<MCObCollection> ReadList(const std::vector<uint8_t>& bytes)
{
    return ReadWith(bytes, QRVKIDDrawfigure::MfReadFigureCollection);
}

// Every shorter copy, and copies with a length or a class name spoiled, give an archive exception.
void ExpectDamagedCopiesRefused(const std::vector<uint8_t>& good)
{
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(ReadFigure(cut), CArchiveException) << "cut at " << n;
    }
    std::vector<uint8_t> badName = good;
    badName[6] = 'X'; // first letter of the class name
    EXPECT_THROW(ReadFigure(badName), CArchiveException);
    std::vector<uint8_t> badSchema = good;
    badSchema[2] = 2;
    EXPECT_THROW(ReadFigure(badSchema), CArchiveException);
    // Coordinates no page has: the rectangle's right edge, then the line width, set to 2^31 - 1.
    const size_t fields = good[4] + 6;
    for (const size_t at : {fields + 12, fields + 20}) {
        std::vector<uint8_t> huge = good;
        huge[at] = 0xFF;
        huge[at + 1] = 0xFF;
        huge[at + 2] = 0xFF;
        huge[at + 3] = 0x7F;
        EXPECT_THROW(ReadFigure(huge), CArchiveException) << "at " << at;
    }
}

// The 14-byte class header and the 60 bytes every figure stores.
constexpr const char* kLineHex = "FFFF 0100 0E00 5152564B4944447261774C696E65" // new class QRVKIDDrawLine
                                 "02000080"                                    // kind 0x80000002
                                 "0A000000 14000000 1E000000 28000000"         // rect (10, 20, 30, 40)
                                 "03000000"                                    // line width 3
                                 "FF000000 FF000000"                           // line and fill colour: red
                                 "00000000"                                    // not filled
                                 "1E000000 28000000"                           // start (30, 40)
                                 "0A000000 14000000"                           // end (10, 20)
                                 "02000000"                                    // pen style 2
                                 "01000000";                                   // selected

TEST(FigureArchive, DottedLineBytesAndBack)
{
    const auto line = MakeFigure(static_cast<int32_t>(0x80000002u), CRect(30, 40, 10, 20), RGB(255, 0, 0), 3);
    line->mfSetSelectcon(1);
    const std::vector<uint8_t> expected = Hex(kLineHex);
    ASSERT_EQ(expected.size(), 20u + 60u);
    EXPECT_EQ(ArchiveBytes(line.get()), expected);

    const auto back = ReadFigure(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetRuntimeClass(), RUNTIME_CLASS(QRVKIDDrawLine));
    EXPECT_EQ(back->mfGetKind(), static_cast<int32_t>(0x80000002u));
    EXPECT_EQ(back->mfGetStyle(), 2);
    EXPECT_EQ(back->mfGetStartPoint(), CPoint(30, 40));
    EXPECT_EQ(back->mfGetSelectcon(), 1);
    EXPECT_EQ(ArchiveBytes(back.get()), expected);
    ExpectDamagedCopiesRefused(expected);
}

struct NameCase
{
    size_t length;
    const char* lengthHex; // the archived string's length form
};

TEST(FigureArchive, StampWithLongUtf8NameBytesAndBack)
{
    // The length form switches at 255 and at 0xFFFE bytes.
    const NameCase cases[] = {
        {254, "FE"}, {255, "FF FF00"}, {261, "FF 0501"}, {0xFFFD, "FF FDFF"}, {0xFFFE, "FF FFFF FEFF0000"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.length);
        std::string name = "/home/scan/Stamp/";
        while (name.size() + 3 <= c.length - 4) {
            name += "\xE6\xB8\x88"; // a three-byte character
        }
        name.append(c.length - 4 - name.size(), 'a');
        name += ".png";
        ASSERT_EQ(name.size(), c.length);

        const auto stamp = MakeFigure(2, CRect(5, 6, 105, 56), RGB(0, 0, 255), 1, name.c_str());
        std::vector<uint8_t> expected =
            Hex("FFFF 0100 0F00 5152564B494444726177496D616765" // new class QRVKIDDrawImage
                "02000000"                                      // kind 2: stamp
                "05000000 06000000 69000000 38000000"           // rect (5, 6, 105, 56)
                "01000000"                                      // line width 1
                "0000FF00 0000FF00"                             // line and fill colour: blue
                "00000000"                                      // not filled
                "05000000 06000000 69000000 38000000"           // start (5, 6), end (105, 56)
                "00000000 00000000");                           // solid, not selected
        const std::vector<uint8_t> length = Hex(c.lengthHex);
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), name.begin(), name.end());
        EXPECT_EQ(ArchiveBytes(stamp.get()), expected);

        const auto back = ReadFigure(expected);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetRuntimeClass(), RUNTIME_CLASS(QRVKIDDrawImage));
        EXPECT_EQ(back->mfGetFileName(), CString(name));
        EXPECT_EQ(back->mfGetKind(), 2);
        EXPECT_EQ(ArchiveBytes(back.get()), expected);
        if (c.length == 261) {
            ExpectDamagedCopiesRefused(expected);
            // A name length that runs past the end.
            std::vector<uint8_t> longer = expected;
            longer[81] = 0xFF;
            longer[82] = 0xFF;
            EXPECT_THROW(ReadFigure(longer), CArchiveException);
        }
    }
}

TEST(FigureArchive, ForeignClassesAreRefused)
{
    // A string object where a figure is expected, and inside a figure list.
    MCStringObject text;
    text.m_str = "not a figure";
    EXPECT_THROW(ReadFigure(ArchiveBytes(&text)), CArchiveException);

    MCObCollection list;
    list.mfAdd(MakeFigure(1, CRect(0, 0, 10, 10)).release());
    list.mfAdd(new MCStringObject());
    EXPECT_THROW(ReadList(ArchiveBytes(&list)), CArchiveException);

    MCObCollection nested;
    nested.mfAdd(new MCObCollection());
    EXPECT_THROW(ReadList(ArchiveBytes(&nested)), CArchiveException);
}

TEST(FigureArchive, FigureListRoundTrip)
{
    MCObCollection list;
    list.mfAdd(MakeFigure(static_cast<int32_t>(0x80000001u), CRect(1, 2, 3, 4), RGB(1, 1, 1), 2).release());
    list.mfAdd(MakeFigure(1, CRect(5, 5, 50, 50), RGB(2, 2, 2), 1, "/m/check.png").release());
    auto* rect = new QRVKIDDrawRect(0);
    rect->mfSetRect(CRect(7, 8, 9, 10));
    list.mfAdd(rect);
    const std::vector<uint8_t> bytes = ArchiveBytes(&list);
    const auto back = ReadList(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->mfGetEntry(), 3);
    EXPECT_EQ((*back)[2]->GetRuntimeClass(), RUNTIME_CLASS(QRVKIDDrawRect));
    EXPECT_EQ(ArchiveBytes(back.get()), bytes);
    for (size_t n = 0; n < bytes.size(); n += 7) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(ReadList(cut), CArchiveException) << "cut at " << n;
    }
}

} // namespace
