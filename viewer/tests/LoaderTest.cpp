// Opening a document as both viewer programs do: its record made when it has none, a combination's
// members from its list file, and the member the command line asks for.
#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/common/QRVKDWDocumentLoader.h"
#include "viewer/common/QRVKDWMemberNumber.h"
#include "viewer/tests/ViewerFixture.h"

#include <QFile>

namespace {

std::vector<std::string> namesOf(MCObCollection& files)
{
    std::vector<std::string> names;
    for (int i = 0; i < files.mfGetEntry(); ++i) {
        names.push_back(static_cast<QRVKDI_T_File*>(files[i])->mfGetPureFileName().str());
    }
    return names;
}

} // namespace

TEST(MemberNumber, TheLastArgumentIsReadAsANumberAndCorrectedIntoTheMembers)
{
    const struct
    {
        QStringList arguments;
        int32_t count;
        int32_t expected;
    } cases[] = {
        {{"/f/a.tif"}, 5, 1},      // no number: a lone path is never read as one
        {{"/f/a.tif", "3"}, 5, 3}, // the number asked for
        {{"/f/a.tif", "0"}, 5, 1}, // 0 and below show the first
        {{"/f/a.tif", "-7"}, 5, 1},
        {{"/f/a.tif", "5"}, 5, 5},           // the last
        {{"/f/a.tif", "99"}, 5, 5},          // more than the members: the last
        {{"/f/a.tif", "99999999999"}, 5, 5}, // past 32 bits
        {{"/f/a.tif", "2x"}, 5, 2},          // read as far as it is a number
        {{"/f/a.tif", "x2"}, 5, 1},          // not a number
        {{"/f/a.tif", "3"}, 0, 0},           // no member at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MfMemberNumberFromArguments(c.arguments, c.count), c.expected)
            << c.arguments.join(' ').toStdString() << " of " << c.count;
    }
}

TEST_F(ViewerTest, AFileGetsItsRecordOnceAndKeepsItsExactName)
{
    const CString file = tiff("Scan 1.TIF", 2);
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    QRVKDWDocumentLoader::MfLoadMembers(file, space, files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    EXPECT_EQ(namesOf(files), std::vector<std::string>{"Scan 1.TIF"});
    EXPECT_EQ(column("SELECT STR_FILENAME FROM T_FILE"), std::vector<std::string>{"Scan 1.TIF"});
    const double key = static_cast<QRVKDI_T_File*>(files[0])->mfGetPrimaryKey();

    // Opened again, the same record is loaded and none is added.
    QRVKDWDocumentLoader::MfLoadMembers(file, space, files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    EXPECT_EQ(static_cast<QRVKDI_T_File*>(files[0])->mfGetPrimaryKey(), key);
    EXPECT_EQ(column("SELECT COUNT(*) FROM T_FILE"), std::vector<std::string>{"1"});
}

TEST_F(ViewerTest, AListFileLoadsItsMembersInListOrderAndKeepsTheList)
{
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        QRVKDWDocumentLoader::MfLoadMembers(tiff(name, 1), space, files);
    }
    const QString listName = QString(".20260101120000.1") + QRVKDIDirSpace::MMVCFILE_EXT;
    // A line that names no file of the folder, and one that climbs out of it, name no member.
    const CString list = text(listName, "c.tif\nnothing.tif\n../a.tif\na.tif\n");
    QRVKDWDocumentLoader::MfLoadMembers(list, space, files);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"c.tif", "a.tif"}));
    EXPECT_TRUE(QFile::exists(list.ToQString()));

    // A list that names nothing that is there loads no member, and stays.
    const CString empty = text(QString(".20260101120000.2") + QRVKDIDirSpace::MMVCFILE_EXT, "gone.tif\n");
    QRVKDWDocumentLoader::MfLoadMembers(empty, space, files);
    EXPECT_EQ(files.mfGetEntry(), 0);
    EXPECT_TRUE(QFile::exists(empty.ToQString()));
}

TEST_F(ViewerTest, AMissingListFileRaisesAndLoadsNothing)
{
    QRVKDIDirSpacePtr space;
    MCObCollection files;
    QRVKDWDocumentLoader::MfLoadMembers(tiff("a.tif", 1), space, files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    const CString missing = path(QString(".missing") + QRVKDIDirSpace::MMVCFILE_EXT);
    EXPECT_THROW(QRVKDWDocumentLoader::MfLoadMembers(missing, space, files), CException);
    EXPECT_EQ(files.mfGetEntry(), 0);
}
