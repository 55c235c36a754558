// Markers: figures to rows and back, the figure palettes and the marker criterion.
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/ColorRef.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/tests/StoreRecordFixtures.h"
#include "tests/support/ImageFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The four edges in the order left, top, right, bottom, which is also the order of the items in a
// marker's value text, so the two can be compared as strings.
std::string rectText(const CRect& r)
{
    return CString::Formatted("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom).str();
}

// One text per figure lets a single comparison cover kind, rectangle, colour, width and file. The
// folder is cut off the file name, so the expected texts don't depend on where the test tree lies.
// The colour prints as the stored number with red in the lowest byte: RGB(0x12, 0x34, 0x56) reads
// 563412.
std::string figureText(QRVKIDDrawfigure& f)
{
    return CString::Formatted("kind %08X %s colour %06X width %d file '%s'", static_cast<uint32_t>(f.mfGetKind()),
                              rectText(f.mfGetRect()).c_str(), f.mfGetColor(), f.mfGetLineWidth(),
                              MfPathGetFileName(f.mfGetFileName()).GetString())
        .str();
}

// The two marker folders are static settings of the marker class and outlive a test, so the
// fixture points them into its own tree and puts the earlier values back afterwards.
class MarkerTest : public StoreRecordTest
{
protected:
    void SetUp() override
    {
        StoreRecordTest::SetUp();
        // Both old paths must be read before the setters below replace them.
        m_savedImages = QRVKDI_T_Marker::MfGetImageMarkerPath();
        m_savedStamps = QRVKDI_T_Marker::MfGetStampMarkerPath();
        QRVKDI_T_Marker::MfSetImageMarkerPath(m_tree.Location("Marker"));
        QRVKDI_T_Marker::MfSetStampMarkerPath(m_tree.Location("Stamp"));
    }
    void TearDown() override
    {
        QRVKDI_T_Marker::MfSetImageMarkerPath(m_savedImages);
        QRVKDI_T_Marker::MfSetStampMarkerPath(m_savedStamps);
        StoreRecordTest::TearDown();
    }

    CString m_savedImages;
    CString m_savedStamps;
};

} // namespace

TEST_F(MarkerTest, RectangleTextsReadEveryMissingOrBadItemAsZero)
{
    // Each pair is a value text and the rectangle read from it. An empty item keeps its place:
    // "1,,3" gives 1,0,3,0, the second item being empty and the fourth missing. Blanks around a
    // number don't count, and a fifth item is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"10,20", "10,20,0,0"},      {"1,2,3,4", "1,2,3,4"},   {" 5 , 6 ,7,8 ", "5,6,7,8"},
        {"", "0,0,0,0"},             {"a,b,c,d", "0,0,0,0"},   {"1,,3", "1,0,3,0"},
        {"-4,-3,9,12,99", "-4,-3,9,12"},
    };
    for (const auto& [value, expected] : cases) {
        QRVKDI_T_Marker marker(m_id);
        marker.m_numKind = QRVKID_KIND_LINE;
        marker.m_strValue = value;
        std::unique_ptr<QRVKIDDrawfigure> figure(marker.mfCreateDrawfigure());
        ASSERT_TRUE(figure);
        // The rectangle is read from the marker; the figure only has to exist, even for a value
        // without one usable number.
        EXPECT_EQ(rectText(marker.mfGetRect()), expected) << value;
    }
}

TEST_F(MarkerTest, TenLineFiguresRoundTripThroughMarkerRows)
{
    MCObCollection palette;
    // Type 1 gives the line palette, ten figures that share the rectangle and colour passed in and
    // differ in kind and width.
    QRVKDI_T_Marker::MfCreateMarkerFigures(1, CRect(10, 8, 40, 8), RGB(0x12, 0x34, 0x56), palette);
    ASSERT_EQ(palette.mfGetEntry(), 10);
    std::vector<std::string> before;
    auto markers = std::make_unique<MCObCollection>();
    for (int32_t i = 0; i < palette.mfGetEntry(); ++i) {
        auto* figure = static_cast<QRVKIDDrawfigure*>(palette[i]);
        // Described before anything is stored, so that the rows read back are compared with the
        // palette's own figures by index.
        before.push_back(figureText(*figure));
        auto* marker = new QRVKDI_T_Marker(m_id);
        // The reverse of mfCreateDrawfigure: it fills the marker's fields from the figure.
        marker->mfSetDrawfigureFieldValue(figure);
        markers->mfAdd(marker);
    }
    EXPECT_EQ(before[0], "kind 80000000 10,8,40,8 colour 563412 width 1 file ''");
    EXPECT_EQ(before[1], "kind 80000000 10,8,40,8 colour 563412 width 3 file ''");
    EXPECT_EQ(before[9], "kind 80000004 10,8,40,8 colour 563412 width 3 file ''");

    const auto file = NewFile("lines.tif");
    {
        LockedWrite write(Connection());
        // The page is given here for the whole collection, not set on the markers one by one.
        file->mfDoUpdateMarkersSQL(markers.get(), 2);
        write.Commit();
    }
    file->mfLoadLinkDatas(1);
    MCObCollection stored;
    file->mfGetMarkers(stored, 2);
    ASSERT_EQ(stored.mfGetEntry(), 10);
    for (int32_t i = 0; i < stored.mfGetEntry(); ++i) {
        std::unique_ptr<QRVKIDDrawfigure> figure(static_cast<QRVKDI_T_Marker*>(stored[i])->mfCreateDrawfigure());
        EXPECT_EQ(figureText(*figure), before[i]) << i;
    }
    // The same collection is used again: it held ten markers and must now hold none, so
    // mfGetMarkers empties it first.
    file->mfGetMarkers(stored, 1);
    EXPECT_EQ(stored.mfGetEntry(), 0) << "a page without markers";
    // No marker was stored with page -1, yet all ten come back: -1 asks for the markers without
    // regard to page.
    file->mfGetMarkers(stored, -1);
    EXPECT_EQ(stored.mfGetEntry(), 10);
    // DISTINCT folds the ten rows into one value, so a row on another page would add a second
    // number to the text.
    EXPECT_EQ(SqlScalar(Database(), "SELECT group_concat(DISTINCT NUM_PAGE) FROM T_MARKER"), "2");

    // The other palettes: one figure per image file of their folder, none for an unknown type.
    ASSERT_TRUE(MfWriteTestPng(m_tree.Location("Marker").ToQString() + "/Tick.png", MfTestPattern(16, 16, 24)));
    WriteFile(m_tree.Location("Marker") + "/notes.txt", "no image");
    // A folder with an image's extension must be passed over just like the text file.
    ASSERT_TRUE(QDir().mkpath(m_tree.Location("Marker").ToQString() + "/Folder.png"));
    ASSERT_TRUE(MfWriteTestPng(m_tree.Location("Stamp").ToQString() + "/Paid.png", MfTestPattern(20, 10, 24)));
    // Type 2 reads the marker folder and type 3 the stamp folder. The figures take the rectangle
    // passed in, not the image's size: Paid.png is 20 by 10, but its figure is 16 by 16. The texts
    // are joined, so one figure too many breaks the comparison.
    for (const auto& [type, expected] : std::vector<std::pair<int, std::string>>{
             {2, "kind 00000001 0,0,16,16 colour 0000FF width 1 file 'Tick.png'"},
             {3, "kind 00000002 0,0,16,16 colour 0000FF width 1 file 'Paid.png'"},
             {4, ""}}) {
        MCObCollection figures;
        QRVKDI_T_Marker::MfCreateMarkerFigures(type, CRect(0, 0, 16, 16), RGB(0xFF, 0, 0), figures);
        std::string all;
        for (int32_t i = 0; i < figures.mfGetEntry(); ++i) {
            all += figureText(*static_cast<QRVKIDDrawfigure*>(figures[i]));
        }
        EXPECT_EQ(all, expected) << type;
    }
}

TEST_F(MarkerTest, ImageMarkersKeepTheirFilesExactNameAndFindItInTheirFolder)
{
    ASSERT_TRUE(MfWriteTestPng(m_tree.Location("Marker").ToQString() + "/Tick.png", MfTestPattern(16, 16, 24)));
    QRVKDI_T_Marker marker(m_id);
    marker.m_numKind = QRVKID_KIND_IMAGEMARKER;
    marker.m_strFileName = "Tick.png";
    marker.m_strValue = "1,2,17,18";
    std::unique_ptr<QRVKIDDrawfigure> figure(marker.mfCreateDrawfigure());
    // The row holds the bare file name, while the figure gets the full path, built from the folder
    // that is set when the figure is made.
    EXPECT_EQ(figure->mfGetFileName(), MfPathAdd(m_tree.Location("Marker"), "Tick.png"));

    // A row that names something outside the folder gives a figure without a file.
    for (const char* name : {"../Stamp/Paid.png", "/etc/passwd", ".."}) {
        marker.m_strFileName = name;
        figure.reset(marker.mfCreateDrawfigure());
        EXPECT_EQ(figure->mfGetFileName(), CString()) << name;
    }
    // An unknown kind is a plain figure of kind 0.
    marker.m_numKind = 7;
    figure.reset(marker.mfCreateDrawfigure());
    EXPECT_EQ(figure->mfGetKind(), 0);
}

TEST_F(MarkerTest, CriteriaMatchByKindFileColourAndWidthButNeverByPage)
{
    struct Stored
    {
        const char* file;
        int32_t kind;
        const char* name;
        uint32_t color;
        BYTE width;
        int32_t page;
    };
    // The rows come in near pairs: a and b differ in colour, c and d too, e and f in width only, e
    // and g in the line kind's low bits only. Pages vary as well, to show that they don't matter.
    const Stored stored[] = {
        {"a.tif", QRVKID_KIND_IMAGEMARKER, "Tick.png", 0x0000FF, 1, 1},
        {"b.tif", QRVKID_KIND_IMAGEMARKER, "Tick.png", 0x00FF00, 1, 2},
        {"c.tif", QRVKID_KIND_STAMP, "Paid.png", 0x0000FF, 1, 1},
        {"d.tif", QRVKID_KIND_STAMP, "Paid.png", 0xFF0000, 1, 3},
        {"e.tif", QRVKID_KIND_LINE | 2, "", 0x0000FF, 3, 1},
        {"f.tif", QRVKID_KIND_LINE | 2, "", 0x0000FF, 1, 1},
        {"g.tif", QRVKID_KIND_LINE | 1, "", 0x0000FF, 3, 1},
    };
    // Turns the keys a search returns back into file names.
    std::map<double, std::string> names;
    for (const Stored& s : stored) {
        const auto file = NewFile(s.file);
        names[file->m_dblId] = s.file;
        auto markers = std::make_unique<MCObCollection>();
        auto* marker = new QRVKDI_T_Marker(m_id);
        marker->m_numKind = s.kind;
        marker->m_strFileName = s.name;
        marker->m_color = s.color;
        marker->m_numPoint = s.width;
        markers->mfAdd(marker);
        LockedWrite write(Connection());
        file->mfDoUpdateMarkersSQL(markers.get(), s.page);
        write.Commit();
    }
    struct Case
    {
        int32_t kind;
        const char* name;
        uint32_t color;
        BYTE width;
        const char* expected;
    };
    // What counts depends on the kind. An image marker needs name and colour: width 9 still finds
    // a.tif, but TICK.PNG finds nothing, as case matters. A stamp needs only its name, so colour
    // 0x123456 finds both c.tif and d.tif. A line needs its exact kind, colour and width and
    // ignores the name "x". Kinds 0 and 3 are no criterion.
    const Case cases[] = {
        {QRVKID_KIND_IMAGEMARKER, "Tick.png", 0x0000FF, 9, "a.tif"},
        {QRVKID_KIND_IMAGEMARKER, "TICK.PNG", 0x0000FF, 1, ""},
        {QRVKID_KIND_STAMP, "Paid.png", 0x123456, 9, "c.tif d.tif"},
        {QRVKID_KIND_LINE | 2, "x", 0x0000FF, 3, "e.tif"},
        {QRVKID_KIND_LINE | 1, "", 0x0000FF, 3, "g.tif"},
        {0, "", 0, 1, "unchanged"},
        {3, "Paid.png", 0x0000FF, 1, "unchanged"},
    };
    for (const Case& c : cases) {
        QRVKDI_T_Marker criterion(m_id);
        criterion.m_numKind = c.kind;
        criterion.m_strFileName = c.name;
        criterion.m_color = c.color;
        criterion.m_numPoint = c.width;
        const auto keys = NewKeys();
        // A key that belongs to no file. A search that runs replaces it, even with an empty
        // result, while a criterion that can't be searched leaves it, which tells "" from
        // "unchanged".
        keys->mfAdd(-7.0);
        criterion.mfSearchT_FILE_Prime(*keys, 0);
        std::string found;
        for (const double key : KeysOf(*keys)) {
            found += (found.empty() ? "" : " ") + (key == -7.0 ? std::string("unchanged") : names[key]);
        }
        EXPECT_EQ(found, c.expected) << c.kind << " " << c.name;
    }
}
