/*
 * Drives the format change dialog as a user would: it picks list entries, presses the buttons and
 * then inspects the converted files on disk. Controls are found by their numeric ids, and choosing
 * a format refills or disables the depth and quality lists, so the format has to be chosen before
 * the depth. Sources are handed over before OK, and the paths made are read back from the dialog.
 * The remembered choices outlive a dialog and are shared by the tests in one process, so the test
 * that expects the defaults has to run first. The last test checks the choice of a free file name
 * without a dialog.
 */
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMFormatChangeDlg.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/tests/ImageTestSupport.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The controls carry their id as object name, in decimal text. An unknown id gives null, which the
// callers here do not test for.
QComboBox* combo(QDialog& dialog, int id)
{
    return dialog.findChild<QComboBox*>(QString::number(id));
}

// The item data of a list, in order.
std::vector<int> itemData(const QComboBox* list)
{
    std::vector<int> data;
    for (int i = 0; i < list->count(); ++i) {
        data.push_back(list->itemData(i).toInt());
    }
    return data;
}

// Gives -1 when nothing is selected; the data of an empty selection would otherwise read as 0.
int selected(const QComboBox* list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

// Selects by item data, not by position, so the order of a list does not matter. Changing the
// index also sets off the dialog's own reaction, such as refilling the depths. A failed assertion
// leaves this helper but not the calling test.
void choose(QDialog& dialog, int id, int value)
{
    QComboBox* list = combo(dialog, id);
    const int index = list->findData(value);
    ASSERT_GE(index, 0) << id << " has no " << value;
    list->setCurrentIndex(index);
}

std::vector<std::string> savedPaths(const QRVKIMFormatChangeDlg& dialog)
{
    std::vector<std::string> paths;
    // The iterator wants a pointer to a non-const collection; the cast is for reading alone.
    for (MCObIterator it(const_cast<MCObCollection*>(&dialog.m_colSaved)); !it.mfIsOver(); it.mfNext()) {
        paths.push_back(static_cast<MCStringObject*>(it.mfGetObject())->m_str.str());
    }
    return paths;
}

class FormatChangeDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The quality choices come from the program folder's system file.
        writeJpegQualities(tree.ProgramFolder().ToQString());
        // The prompter is shared, so texts from an earlier test are dropped before shown messages
        // are counted.
        TestPrompter().Clear();
    }

    QString path(const char* name) const { return folder.path() + "/" + name; }

    // The collection lives only until this returns, while the conversion starts later in clickOk,
    // so mfSetup has to take over what it needs during the call.
    void setSources(QRVKIMFormatChangeDlg& dialog, std::initializer_list<QString> paths)
    {
        MCObCollection sources;
        for (const QString& p : paths) {
            auto* entry = new MCStringObject;
            entry->m_str = CString::FromQString(p);
            sources.mfAdd(entry);
        }
        dialog.mfSetup(&sources);
    }

    // Presses the button with id 1. The click runs the handler before it returns, so the result is
    // known at once: Accepted after a full conversion, anything else when a source failed.
    bool clickOk(QRVKIMFormatChangeDlg& dialog)
    {
        dialog.findChild<QPushButton*>("1")->click();
        return dialog.result() == QDialog::Accepted;
    }

    // The program folder with the system file is kept apart from the folder for sources and
    // results, and both are new for each test.
    TempProgramTree tree;
    QTemporaryDir folder;
};

} // namespace

// First in this file: the remembered choices belong to the process.
TEST_F(FormatChangeDlgTest, ChoicesAreRememberedOnlyAfterOk)
{
    {
        // Each dialog has its own block, so it is gone before the next one is built and reads the
        // remembered choices.
        QRVKIMFormatChangeDlg first;
        EXPECT_EQ(first.windowTitle(), "Format Change");
        EXPECT_EQ(itemData(combo(first, 6007)),
                  (std::vector<int>{QRVKIM_IDS_TIFF, QRVKIM_IDS_PNG, QRVKIM_IDS_BMP, QRVKIM_IDS_JPEG,
                                    QRVKIM_IDS_PDF}));
        EXPECT_EQ(selected(combo(first, 6007)), QRVKIM_IDS_PNG);
        EXPECT_EQ(selected(combo(first, 6008)), QRVKIM_IDS_24BIT);
        // These are the values that the fixture wrote to the system file, in the order of that
        // file.
        EXPECT_EQ(itemData(combo(first, 6009)), (std::vector<int>{2, 20, 80}));
        EXPECT_EQ(combo(first, 6009)->itemText(1), "GOOD");
        // Chosen but cancelled: forgotten.
        choose(first, 6007, QRVKIM_IDS_JPEG);
        choose(first, 6008, QRVKIM_IDS_8BIT);
        first.findChild<QPushButton*>("2")->click();
        EXPECT_EQ(first.result(), QDialog::Rejected);
    }
    // OK has to convert something for the choices to be kept, so a real picture is needed from
    // here on.
    ASSERT_TRUE(MfWriteTestJpeg(path("photo.jpg"), MfTestPattern(40, 30, 24), 80));
    {
        QRVKIMFormatChangeDlg second;
        EXPECT_EQ(selected(combo(second, 6007)), QRVKIM_IDS_PNG);
        EXPECT_EQ(selected(combo(second, 6008)), QRVKIM_IDS_24BIT);
        choose(second, 6007, QRVKIM_IDS_JPEG);
        choose(second, 6008, QRVKIM_IDS_8BIT);
        choose(second, 6009, 80);
        setSources(second, {path("photo.jpg")});
        ASSERT_TRUE(clickOk(second));
    }
    {
        QRVKIMFormatChangeDlg third;
        EXPECT_EQ(selected(combo(third, 6007)), QRVKIM_IDS_JPEG);
        EXPECT_EQ(selected(combo(third, 6008)), QRVKIM_IDS_8BIT);
        EXPECT_EQ(selected(combo(third, 6009)), 80);
        // A failed OK changes nothing that is remembered.
        choose(third, 6007, QRVKIM_IDS_BMP);
        setSources(third, {path("missing.tif")});
        // The source does not exist, so the dialog stays unaccepted, and the fourth dialog must
        // still open with JPEG and not BMP.
        EXPECT_FALSE(clickOk(third));
    }
    {
        QRVKIMFormatChangeDlg fourth;
        EXPECT_EQ(selected(combo(fourth, 6007)), QRVKIM_IDS_JPEG);
        // TIFF comes first because the JPEG list, which is showing now, has no 1-bit entry to
        // choose.
        choose(fourth, 6007, QRVKIM_IDS_TIFF);
        choose(fourth, 6008, QRVKIM_IDS_1BIT);
        setSources(fourth, {path("photo.jpg")});
        ASSERT_TRUE(clickOk(fourth));
    }
    // A remembered 1 bit shows as such for TIFF, and as 24 bits once JPEG is chosen.
    QRVKIMFormatChangeDlg fifth;
    EXPECT_EQ(selected(combo(fifth, 6007)), QRVKIM_IDS_TIFF);
    EXPECT_EQ(selected(combo(fifth, 6008)), QRVKIM_IDS_1BIT);
    EXPECT_FALSE(combo(fifth, 6009)->isEnabled());
    choose(fifth, 6007, QRVKIM_IDS_JPEG);
    EXPECT_EQ(selected(combo(fifth, 6008)), QRVKIM_IDS_24BIT);
    // The 80 accepted in the second dialog is not brought back after the TIFF run: the quality
    // starts at the first entry again.
    EXPECT_EQ(selected(combo(fifth, 6009)), 2);
}

TEST_F(FormatChangeDlgTest, TheFormatDecidesTheDepthsAndTheQuality)
{
    struct Case
    {
        int format;
        // Chosen while PNG is the format; depthAfter is what remains selected once the format
        // under test is set, with -1 for no selection.
        int depthBefore;
        std::vector<int> depths;
        bool depthEnabled;
        int depthAfter;
        bool qualityEnabled;
    };
    const std::vector<Case> cases = {
        {QRVKIM_IDS_JPEG, QRVKIM_IDS_1BIT, {QRVKIM_IDS_8BIT, QRVKIM_IDS_24BIT}, true, QRVKIM_IDS_24BIT, true},
        {QRVKIM_IDS_JPEG, QRVKIM_IDS_8BIT, {QRVKIM_IDS_8BIT, QRVKIM_IDS_24BIT}, true, QRVKIM_IDS_8BIT, true},
        {QRVKIM_IDS_TIFF,
         QRVKIM_IDS_1BIT,
         {QRVKIM_IDS_1BIT, QRVKIM_IDS_8BIT, QRVKIM_IDS_24BIT},
         true,
         QRVKIM_IDS_1BIT,
         false},
        {QRVKIM_IDS_BMP,
         QRVKIM_IDS_8BIT,
         {QRVKIM_IDS_1BIT, QRVKIM_IDS_8BIT, QRVKIM_IDS_24BIT},
         true,
         QRVKIM_IDS_8BIT,
         false},
        {QRVKIM_IDS_PDF, QRVKIM_IDS_1BIT, {}, false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " after depth " << c.depthBefore);
        QRVKIMFormatChangeDlg dialog;
        // PNG offers the depths that the cases start from, 1 bit included, so depthBefore can be
        // chosen before the switch. A depth that the new format lacks becomes 24 bits, as 1 bit
        // does for JPEG; one that it has stays.
        choose(dialog, 6007, QRVKIM_IDS_PNG);
        choose(dialog, 6008, c.depthBefore);
        choose(dialog, 6007, c.format);
        EXPECT_EQ(itemData(combo(dialog, 6008)), c.depths);
        EXPECT_EQ(combo(dialog, 6008)->isEnabled(), c.depthEnabled);
        EXPECT_EQ(selected(combo(dialog, 6008)), c.depthAfter);
        EXPECT_EQ(combo(dialog, 6009)->isEnabled(), c.qualityEnabled);
        // An enabled quality list always has a choice, a disabled one none.
        EXPECT_EQ(selected(combo(dialog, 6009)), c.qualityEnabled ? 2 : -1);
    }
    // From PDF, whose depth list is empty, back to TIFF: 24 bits again.
    QRVKIMFormatChangeDlg dialog;
    choose(dialog, 6007, QRVKIM_IDS_PDF);
    choose(dialog, 6007, QRVKIM_IDS_TIFF);
    EXPECT_EQ(selected(combo(dialog, 6008)), QRVKIM_IDS_24BIT);
}

TEST_F(FormatChangeDlgTest, NewFilesGoBesideTheSourceUnderFreeNames)
{
    ASSERT_TRUE(MfWriteTestTiff(path("name.tif"), {{64, 48, 24, 1, 300, 300}}));
    // Kept from before the first run, to compare with the file after the last.
    const QByteArray source = fileBytes(path("name.tif"));
    struct Run
    {
        int depth;
        const char* expectedName;
        const char* compression;
        // Bits for each sample, not each pixel, so a 24-bit picture with three samples also reads
        // as 8.
        const char* bits;
    };
    const Run runs[] = {
        {QRVKIM_IDS_1BIT, "name.1.tif", "CCITT Group 4", "1"},
        {QRVKIM_IDS_8BIT, "name.2.tif", "PackBits", "8"},
        {QRVKIM_IDS_24BIT, "name.3.tif", "None", "8"},
    };
    // The runs depend on their order. The source holds name.tif, and each run leaves its result
    // behind, so the next one has to move on to the following number.
    for (const Run& run : runs) {
        SCOPED_TRACE(run.expectedName);
        QRVKIMFormatChangeDlg dialog;
        choose(dialog, 6007, QRVKIM_IDS_TIFF);
        choose(dialog, 6008, run.depth);
        setSources(dialog, {path("name.tif")});
        ASSERT_TRUE(clickOk(dialog));
        // A new dialog starts with an empty list, so just this run's file is in it.
        ASSERT_EQ(savedPaths(dialog), std::vector<std::string>{path(run.expectedName).toStdString()});
        const QString info = MfRunChecker("tiffinfo", {path(run.expectedName)});
        EXPECT_TRUE(info.contains(QRegularExpression(QString("Compression Scheme: ") + run.compression)))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QString("Bits/Sample: ") + run.bits)))
            << info.toStdString();
    }
    // The source itself is never touched.
    EXPECT_EQ(fileBytes(path("name.tif")), source);
}

TEST_F(FormatChangeDlgTest, EverySourceBecomesItsOwnPdf)
{
    // Two pages of different depth in one TIFF have to end up in one PDF, hence the 2 in the page
    // counts below.
    ASSERT_TRUE(MfWriteTestTiff(path("a.tif"), {{64, 48, 1, 4, 200, 200}, {64, 48, 8, 1, 200, 200}}));
    ASSERT_TRUE(MfWriteTestJpeg(path("b.jpg"), MfTestPattern(40, 30, 24), 80));
    ASSERT_TRUE(MfWriteTestPng(path("c.png"), MfTestPattern(30, 20, 8)));
    QRVKIMFormatChangeDlg dialog;
    choose(dialog, 6007, QRVKIM_IDS_PDF);
    setSources(dialog, {path("a.tif"), path("b.jpg"), path("c.png")});
    ASSERT_TRUE(clickOk(dialog));
    ASSERT_EQ(savedPaths(dialog),
              (std::vector<std::string>{path("a.pdf").toStdString(), path("b.pdf").toStdString(),
                                        path("c.pdf").toStdString()}));
    const int pages[] = {2, 1, 1};
    const char* names[] = {"a.pdf", "b.pdf", "c.pdf"};
    for (int i = 0; i < 3; ++i) {
        const QString info = MfRunChecker("pdfinfo", {path(names[i])});
        // The line end in the pattern keeps a count of 1 from matching 10 or more.
        EXPECT_TRUE(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages[i])))) << names[i];
    }
}

TEST_F(FormatChangeDlgTest, AFailedRunStopsAtTheBadSourceAndKeepsWhatItMade)
{
    ASSERT_TRUE(MfWriteTestPng(path("good.png"), MfTestPattern(30, 20, 24)));
    QRVKIMFormatChangeDlg dialog;
    choose(dialog, 6007, QRVKIM_IDS_BMP);
    setSources(dialog, {path("good.png"), path("gone.png"), path("later.png")});
    // This source is made before OK, so a missing later.bmp shows that the run stopped early and
    // not that this file failed too.
    ASSERT_TRUE(MfWriteTestPng(path("later.png"), MfTestPattern(30, 20, 24)));
    EXPECT_FALSE(clickOk(dialog));
    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(path("gone.png"))) << shown[0].toStdString();
    EXPECT_EQ(savedPaths(dialog), std::vector<std::string>{path("good.bmp").toStdString()});
    EXPECT_FALSE(QFile::exists(path("later.bmp")));

    // The second OK converts every source again under new names and lists both runs.
    ASSERT_TRUE(MfWriteTestPng(path("gone.png"), MfTestPattern(30, 20, 24)));
    ASSERT_TRUE(clickOk(dialog));
    // The first run left good.bmp, so the second makes good.1.bmp, while gone and later still find
    // their plain names free. The list has 1 + 3 entries, for the dialog adds to it and does not
    // start anew.
    EXPECT_EQ(savedPaths(dialog),
              (std::vector<std::string>{path("good.bmp").toStdString(), path("good.1.bmp").toStdString(),
                                        path("gone.bmp").toStdString(), path("later.bmp").toStdString()}));
}

TEST(FormatChangeFreeTarget, NumbersBeforeTheExtensionUntilAPathIsFree)
{
    QTemporaryDir dir;
    const CString folder = CString::FromQString(dir.path());
    // Only the existence of a path counts, so empty files are enough to occupy the names.
    for (const char* existing : {"name.tif", "name.1.tif", "a.b.jpg", "plain.pdf"}) {
        QFile file(dir.path() + "/" + existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char* source;
        const char* ext;
        const char* target;
    };
    // The extension is swapped first and a number is added only when that path is taken. A source
    // without an extension simply gets the new one: plain becomes plain.pdf, which exists, and so
    // plain.1.pdf.
    const Case cases[] = {
        {"name.tif", ".tif", "name.2.tif"}, // name.tif and name.1.tif are taken
        {"name.tif", ".pdf", "name.pdf"},
        {"a.b.jpg", ".jpg", "a.b.1.jpg"}, // only the last extension gives way
        {"plain", ".pdf", "plain.1.pdf"},
        {"new.png", ".bmp", "new.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(QRVKIMFormatChangeDlg::MfGetFreeTarget(folder + "/" + c.source, c.ext),
                  folder + "/" + c.target);
    }
}
