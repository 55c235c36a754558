/*
 * Drives the dialog that saves scanned pages through its own widgets and judges it by the files it
 * leaves. ScannedPages writes TIFF pages with thumbnails, open() passes their list to a new dialog
 * together with a target folder and a list file, and the tests then choose a format, type a name
 * and click the save button. What was saved is read back from the dialog's public members, the
 * folder and the page files, partly with outside readers such as tiffinfo and pdfinfo. The tests
 * declare the pages before the dialog, so the list it points to outlives it.
 */
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/QRVKIMTwain.h"
#include "imaging/QRVKIMTwainDlg.h"
#include "imaging/tests/ImageTestSupport.h"
#include "imaging/tests/plugin/StandInThumbnailView.h"
#include "platform/imagekit/ImageKit.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The pages of one scan: TIFF files with their thumbnails, as the acquisition leaves them.
class ScannedPages
{
public:
    // Pages count from 1 and their files carry no extension: three pages give ZYVpage1 to
    // ZYVpage3, and page 2's thumbnail is ZYVpage2.tml. The thumbnail is made from the file just
    // written, so a page that cannot be read back already fails here.
    ScannedPages(int count, int bits)
    {
        for (int page = 1; page <= count; ++page) {
            const QString file = m_dir.filePath(QString("ZYVpage%1").arg(page));
            // Group 4 coding exists for one-bit images only, so deeper pages are stored
            // uncompressed. The TIFF save cases look for exactly these two schemes again in the
            // saved files.
            const uint16_t compression = bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE;
            EXPECT_TRUE(MfWriteTestTiff(file, {TiffPageLayout{80, 60, bits, compression, 200, 200}}));
            struct_LEAD_Bitmap bitmap;
            EXPECT_EQ(ImageKit::Load(local(file), bitmap, 0, nullptr), 1);
            EXPECT_EQ(QRVKIMTwain::MfSaveThumbnail(std::move(bitmap), CString::FromQString(file)), 1);
            auto* entry = new MCStringObject;
            entry->m_str = CString::FromQString(file);
            m_list.mfAdd(entry);
            m_files << file;
        }
    }
    MCObCollection* List() { return &m_list; }
    QString File(int page) const { return m_files[page - 1]; }

private:
    QTemporaryDir m_dir;
    MCObCollection m_list;
    QStringList m_files;
};

// Gives width x length as tiffinfo reports them, such as 80x60, for the first image in the file.
// Without a match the captures are empty and the result is a bare x, which equals no expected
// size.
QString tiffSize(const QString& file)
{
    const auto match = QRegularExpression("Image Width: (\\d+) Image Length: (\\d+)")
                           .match(MfRunChecker("tiffinfo", {file}));
    return match.captured(1) + "x" + match.captured(2);
}

std::vector<std::string> saved(const QRVKIMTwainDlg& dialog)
{
    std::vector<std::string> paths;
    for (int32_t i = 0; i < dialog.m_colSaved.mfGetEntry(); ++i) {
        paths.push_back(static_cast<const MCStringObject*>(dialog.m_colSaved[i])->m_str.str());
    }
    return paths;
}

class TwainDlgTest : public ::testing::Test
{
protected:
    // The quality file and the plugin have to be in the program tree before a test opens a dialog.
    // Clearing the prompter keeps messages from an earlier test out of the counts here.
    void SetUp() override
    {
        // The quality choices come from the program folder's system file.
        writeJpegQualities(m_tree.ProgramFolder().ToQString());
        MfInstallPlugin(m_tree, "QRVKTestThumbnailView.so");
        TestPrompter().Clear();
    }

    // A shown dialog over the pages, saving into the folder, its list file "combination.lst".
    std::unique_ptr<QRVKIMTwainDlg> open(ScannedPages& pages)
    {
        auto dialog = std::make_unique<QRVKIMTwainDlg>();
        dialog->mfSetup(local(m_folder.path() + "/"), pages.List(), local(listFile()));
        // show() returns at once where exec() would wait in its own event loop, so the test keeps
        // control and can click and inspect.
        dialog->show();
        return dialog;
    }

    QString listFile() const { return m_folder.filePath("combination.lst"); }
    // Hidden files are included so that a leftover with a leading dot is noticed. QDir returns the
    // names sorted, so expected lists have to be sorted too.
    QStringList folderFiles() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Controls are found by their id as decimal object name, so id 1 looks for a widget named 1. A
    // missing one is recorded with its id and null is returned; ASSERT cannot be used in a
    // function with a return value.
    template <class W> static W* child(QDialog& dialog, int id)
    {
        W* widget = dialog.findChild<W*>(QString::number(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // The format id is the item's data, so the choice depends neither on the order nor on the
    // texts. findData gives -1 for a format that is not offered, which leaves nothing selected.
    static void choose(QDialog& dialog, int format)
    {
        auto* list = child<QComboBox>(dialog, QRVKIMTwainDlg::IDC_IMAGEFORMAT);
        list->setCurrentIndex(list->findData(format));
    }
    static void name(QDialog& dialog, const QString& text)
    {
        child<QLineEdit>(dialog, QRVKIMTwainDlg::IDC_DOCNAME)->setText(text);
    }
    // click() runs the connected handlers before it returns, so the result can be read at once.
    // False covers a refused save as well as a disabled button, on which click() does nothing.
    static bool save(QDialog& dialog)
    {
        child<QPushButton>(dialog, 1)->click();
        return dialog.result() == QDialog::Accepted;
    }
    static IStandInThumbnailView* view(QDialog& dialog)
    {
        return dynamic_cast<IStandInThumbnailView*>(child<QWidget>(dialog, QRVKIMTwainDlg::IDC_IMAGE));
    }

    TempProgramTree m_tree;
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(TwainDlgTest, TheTemplateShowsItsControlsAndChoices)
{
    ScannedPages pages(3, 24);
    auto dialog = open(pages);
    EXPECT_EQ(dialog->windowTitle(), "TWAIN");
    EXPECT_EQ(dialog->objectName(), "6000");
    auto* format = child<QComboBox>(*dialog, QRVKIMTwainDlg::IDC_IMAGEFORMAT);
    std::vector<int> formats;
    for (int i = 0; i < format->count(); ++i) {
        formats.push_back(format->itemData(i).toInt());
    }
    EXPECT_EQ(formats, (std::vector<int>{QRVKIM_IDS_TIFF, QRVKIM_IDS_PNG, QRVKIM_IDS_BMP, QRVKIM_IDS_JPEG,
                                         QRVKIM_IDS_MULTITIFF, QRVKIM_IDS_PDF}));
    EXPECT_EQ(format->currentText(), "TIFF");
    auto* rotation = child<QComboBox>(*dialog, QRVKIMTwainDlg::IDC_ROTATIONANGLE);
    EXPECT_EQ(rotation->itemText(0), "90° (Right)");
    EXPECT_EQ(rotation->currentIndex(), 0);
    EXPECT_TRUE(child<QCheckBox>(*dialog, QRVKIMTwainDlg::IDC_COMBINATION)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*dialog, QRVKIMTwainDlg::IDC_OCR)->isChecked());
    EXPECT_EQ(view(*dialog)->ItemCount(), 3);
    EXPECT_TRUE(child<QLineEdit>(*dialog, QRVKIMTwainDlg::IDC_DOCNAME)
                    ->text()
                    .contains(QRegularExpression("^QRVK_\\d{14}1$")));

    // The quality choices only for JPEG and PDF, with a choice whenever they are offered.
    auto* quality = child<QComboBox>(*dialog, QRVKIMTwainDlg::IDC_COMPRESSION);
    // Formats with and without quality alternate: from TIFF to JPEG the box goes on, at PNG off,
    // at PDF on and at BMP off again. Both switches are thereby seen twice.
    const std::vector<std::pair<int, bool>> qualities = {
        {QRVKIM_IDS_TIFF, false}, {QRVKIM_IDS_JPEG, true}, {QRVKIM_IDS_PNG, false},
        {QRVKIM_IDS_PDF, true},   {QRVKIM_IDS_BMP, false}, {QRVKIM_IDS_MULTITIFF, false}};
    for (const auto& [chosen, enabled] : qualities) {
        SCOPED_TRACE(chosen);
        choose(*dialog, chosen);
        EXPECT_EQ(quality->isEnabled(), enabled);
        EXPECT_EQ(quality->currentIndex(), enabled ? 0 : -1);
    }
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
}

// Each case types the name with blanks around it and expects files that begin with n. Several
// files are numbered from 1, as n_1.jpg and n_2.jpg, while a single page, a PDF or a multi-page
// TIFF gets the plain name, as n.jpg or n.pdf.
TEST_F(TwainDlgTest, PagesAreSavedUnderTheDocumentName)
{
    struct Case
    {
        int pages;
        int bits;
        int format;
        // Expected in m_nSaveType, and not tied to the position in the format list: PNG stands
        // second there but is 3 here. TIFF is 0, JPEG 1, BMP 2, multi-page TIFF 5 and PDF 6.
        int saveType;
        QStringList files;
        // What an independent reader finds in the first file.
        std::function<void(const QString& file)> check;
    };
    const auto contains = [](const char* program, const char* text) {
        return [=](const QString& file) {
            EXPECT_TRUE(MfRunChecker(program, {file}).contains(text)) << program << " " << text;
        };
    };
    const std::vector<Case> cases = {
        // Line art becomes grey JPEG.
        {3,
         1,
         QRVKIM_IDS_JPEG,
         1,
         {"n_1.jpg", "n_2.jpg", "n_3.jpg"},
         [](const QString& file) { EXPECT_EQ(QImage(file, "JPEG").format(), QImage::Format_Grayscale8); }},
        {1,
         24,
         QRVKIM_IDS_JPEG,
         1,
         {"n.jpg"},
         [](const QString& file) { EXPECT_EQ(QImage(file, "JPEG").format(), QImage::Format_RGB32); }},
        {2,
         24,
         QRVKIM_IDS_PNG,
         3,
         {"n_1.png", "n_2.png"},
         [](const QString& file) { EXPECT_EQ(QImage(file, "PNG").size(), QSize(80, 60)); }},
        {2,
         8,
         QRVKIM_IDS_BMP,
         2,
         {"n_1.bmp", "n_2.bmp"},
         [](const QString& file) { EXPECT_EQ(QImage(file, "BMP").size(), QSize(80, 60)); }},
        // TIFF keeps the page files as they are: G4 for line art, none at 24 bits.
        {2, 1, QRVKIM_IDS_TIFF, 0, {"n_1.tif", "n_2.tif"}, contains("tiffinfo", "CCITT Group 4")},
        {2, 24, QRVKIM_IDS_TIFF, 0, {"n_1.tif", "n_2.tif"}, contains("tiffinfo", "Compression Scheme: None")},
        {3,
         1,
         QRVKIM_IDS_MULTITIFF,
         5,
         {"n.tif"},
         [](const QString& file) {
             EXPECT_EQ(MfRunChecker("tiffinfo", {file}).count("TIFF Directory at offset"), 3);
         }},
        {3, 24, QRVKIM_IDS_PDF, 6, {"n.pdf"}, contains("pdfinfo", "Pages:           3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages of " << c.bits << " bits as " << c.format);
        // The cases share one folder and one name. Without this the second TIFF case would find
        // n_1.tif from the first and be refused as an existing name.
        for (const QString& file : folderFiles()) {
            QFile::remove(m_folder.filePath(file));
        }
        ScannedPages pages(c.pages, c.bits);
        // Read before the save, because saving as TIFF moves the page file away.
        const QByteArray firstPage = fileBytes(pages.File(1));
        auto dialog = open(pages);
        choose(*dialog, c.format);
        name(*dialog, "  n ");
        ASSERT_TRUE(save(*dialog));
        EXPECT_EQ(dialog->m_nSaveType, c.saveType);
        std::vector<std::string> expected;
        for (const QString& file : c.files) {
            expected.push_back(m_folder.filePath(file).toStdString());
        }
        EXPECT_EQ(saved(*dialog), expected);
        c.check(m_folder.filePath(c.files[0]));
        // A single page, one PDF or one multi-page TIFF is no combination.
        const bool combined = c.pages > 1 && c.format != QRVKIM_IDS_MULTITIFF && c.format != QRVKIM_IDS_PDF;
        EXPECT_EQ(dialog->m_bCombination, combined ? 1 : 0);
        QStringList expectedFiles = c.files;
        if (combined) {
            expectedFiles << "combination.lst";
        }
        expectedFiles.sort();
        EXPECT_EQ(folderFiles(), expectedFiles);
        // Saved as TIFF, the page file itself is the document.
        const bool moved = c.format == QRVKIM_IDS_TIFF;
        EXPECT_EQ(QFileInfo::exists(pages.File(1)), !moved);
        if (moved) {
            EXPECT_EQ(fileBytes(m_folder.filePath(c.files[0])), firstPage);
        }
        EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    }
}

TEST_F(TwainDlgTest, AnExistingNameStopsTheSaveBeforeAnythingIsWritten)
{
    ScannedPages pages(3, 24);
    // Page 2's name is taken, not page 1's: a check made while writing would already have left
    // n_1.jpg in the folder.
    QFile existing(m_folder.filePath("n_2.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    auto dialog = open(pages);
    choose(*dialog, QRVKIM_IDS_JPEG);
    name(*dialog, "n");
    EXPECT_FALSE(save(*dialog));
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{m_folder.filePath("n_2.jpg") + " has already existed."});
    EXPECT_EQ(folderFiles(), QStringList{"n_2.jpg"});
    EXPECT_EQ(fileBytes(m_folder.filePath("n_2.jpg")), "mine");
    EXPECT_TRUE(saved(*dialog).empty());
    EXPECT_TRUE(dialog->isVisible());

    // Another name then saves.
    TestPrompter().Clear();
    name(*dialog, "m");
    EXPECT_TRUE(save(*dialog));
    EXPECT_EQ(saved(*dialog).size(), 3u);
}

TEST_F(TwainDlgTest, TheListFileNamesTheSavedFilesInOrder)
{
    ScannedPages pages(3, 1);
    auto dialog = open(pages);
    choose(*dialog, QRVKIM_IDS_PNG);
    name(*dialog, "Invoice 7");
    ASSERT_TRUE(save(*dialog));
    // One name per line without its folder, in page order, each line ended by a newline. The blank
    // inside the document name is kept and not quoted.
    EXPECT_EQ(fileBytes(listFile()), "Invoice 7_1.png\nInvoice 7_2.png\nInvoice 7_3.png\n");

    // Unchecked: no list file.
    QFile::remove(listFile());
    ScannedPages more(2, 1);
    auto second = open(more);
    child<QCheckBox>(*second, QRVKIMTwainDlg::IDC_COMBINATION)->setChecked(false);
    name(*second, "single");
    ASSERT_TRUE(save(*second));
    EXPECT_EQ(second->m_bCombination, 0);
    EXPECT_FALSE(QFileInfo::exists(listFile()));
}

TEST_F(TwainDlgTest, TheCombinationIsOfferedForSeveralSingleFiles)
{
    struct Case
    {
        int pages;
        int format;
        // True needs more than one page and a format with one file per page: 2 pages as JPEG
        // qualify, 3 as PDF or 1 as TIFF do not.
        bool enabled;
    };
    const std::vector<Case> cases = {
        {3, QRVKIM_IDS_TIFF, true},       {2, QRVKIM_IDS_JPEG, true},  {3, QRVKIM_IDS_PDF, false},
        {3, QRVKIM_IDS_MULTITIFF, false}, {1, QRVKIM_IDS_TIFF, false}, {1, QRVKIM_IDS_PNG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages as " << c.format);
        ScannedPages pages(c.pages, 24);
        auto dialog = open(pages);
        choose(*dialog, c.format);
        auto* combination = child<QCheckBox>(*dialog, QRVKIMTwainDlg::IDC_COMBINATION);
        EXPECT_EQ(combination->isEnabled(), c.enabled);
        EXPECT_TRUE(combination->isChecked());
        // The folder is not emptied between cases, so the format goes into the name. TIFF comes
        // twice but does not clash, as three pages get numbers and one page gets none.
        name(*dialog, QString("doc%1").arg(c.format));
        ASSERT_TRUE(save(*dialog));
        // Checked but disabled writes nothing.
        EXPECT_EQ(QFileInfo::exists(listFile()), c.enabled);
        QFile::remove(listFile());
    }
}

TEST_F(TwainDlgTest, ANameOfBlanksOnlyCannotBeSaved)
{
    ScannedPages pages(2, 24);
    auto dialog = open(pages);
    auto* saveButton = child<QPushButton>(*dialog, 1);
    EXPECT_TRUE(saveButton->isEnabled());
    // U+3000 is the ideographic space, so blanks beyond ASCII count as blanks too. One other
    // character is enough for a name, and blanks around it do no harm.
    const std::vector<std::pair<QString, bool>> names = {{"", false},
                                                         {"   ", false},
                                                         {"\t ", false},
                                                         {QString::fromUtf8("\u3000 \u3000"), false},
                                                         {" a ", true}};
    for (const auto& [text, enabled] : names) {
        SCOPED_TRACE(text.toStdString());
        name(*dialog, text);
        EXPECT_EQ(saveButton->isEnabled(), enabled);
    }
}

TEST_F(TwainDlgTest, ATypedNameStaysInTheTargetFolder)
{
    // Slashes would lead to another folder. The dot names contain none, so they need refusing on
    // their own, and the last one becomes such a name once its blanks are trimmed.
    for (const char* typed : {"../escaped", "sub/name", ".", "..", " .. "}) {
        SCOPED_TRACE(typed);
        TestPrompter().Clear();
        ScannedPages pages(2, 24);
        auto dialog = open(pages);
        choose(*dialog, QRVKIM_IDS_PNG);
        name(*dialog, typed);
        EXPECT_FALSE(save(*dialog));
        EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
        EXPECT_TRUE(folderFiles().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(m_folder.filePath("../escaped_1.png")));
        EXPECT_TRUE(QFileInfo::exists(pages.File(1)));
    }
}

TEST_F(TwainDlgTest, RotationTurnsTheChosenPagesAndTheirThumbnailsOnce)
{
    ScannedPages pages(3, 24);
    const QByteArray untouched = fileBytes(pages.File(1));
    auto dialog = open(pages);
    auto* rotation = child<QPushButton>(*dialog, QRVKIMTwainDlg::IDC_ROTATION);
    auto* angle = child<QComboBox>(*dialog, QRVKIMTwainDlg::IDC_ROTATIONANGLE);
    // Nothing chosen: nothing to turn.
    EXPECT_FALSE(rotation->isEnabled());
    EXPECT_FALSE(angle->isEnabled());

    // Page 2 was never drawn: its thumbnail was never loaded.
    ASSERT_EQ(view(*dialog)->DrawCount(2), 0);
    // The view counts from 1 like File(), so this is page 2. Turning it now covers a page whose
    // thumbnail exists on disk but has not been loaded by the view.
    view(*dialog)->UserSelect({2});
    EXPECT_TRUE(rotation->isEnabled());
    angle->setCurrentIndex(0);
    rotation->click();
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    EXPECT_EQ(tiffSize(pages.File(2)), "60x80");
    EXPECT_EQ(tiffSize(pages.File(1)), "80x60");
    EXPECT_EQ(fileBytes(pages.File(1)), untouched);
    // A right turn takes the black top-left quarter to the top right and white to the bottom left, in
    // the page and its thumbnail.
    struct_LEAD_Bitmap pageBitmap;
    ASSERT_EQ(ImageKit::Load(local(pages.File(2)), pageBitmap, 24, nullptr), 1);
    const QImage page = pageBitmap.image;
    const QImage thumbnail = QImage::fromData(fileBytes(pages.File(2) + ".tml"), "JPEG");
    for (const QImage& turned : {page, thumbnail}) {
        // Exact for both images: the page is 60 x 80 and 60 * 4 = 80 * 3 = 240, the thumbnail 96 x
        // 128 and 96 * 4 = 128 * 3 = 384.
        ASSERT_EQ(turned.width() * 4, turned.height() * 3);
        // The size is the same after a right or a left turn, so the corners decide. They are
        // probed one pixel inside the edge, at 58,1 and 1,78 in the page.
        EXPECT_TRUE(isBlack(turned, turned.width() - 2, 1));
        EXPECT_TRUE(isWhite(turned, 1, turned.height() - 2));
    }

    // Drawn now, the thumbnail shows the page as it is.
    const QImage shown = dialog->grab().toImage();
    // grab() paints the dialog and its children at once, so the view has drawn the item without
    // the event loop running.
    EXPECT_GE(view(*dialog)->DrawCount(2), 1);
    EXPECT_FALSE(shown.isNull());

    // Left again, with the thumbnail drawn: the page and its thumbnail come back as they were.
    angle->setCurrentIndex(1);
    rotation->click();
    EXPECT_EQ(tiffSize(pages.File(2)), "80x60");
    const QImage back = QImage::fromData(fileBytes(pages.File(2) + ".tml"), "JPEG");
    EXPECT_EQ(back.size(), QSize(128, 96));
    EXPECT_TRUE(isBlack(back, 1, 1));
}

TEST_F(TwainDlgTest, TheDefaultNameCountsUpPastNamesThatAreTaken)
{
    const CString folder = CString::FromQString(m_folder.path() + "/");
    // The name holds the time to the second, so two calls are comparable only within one second;
    // otherwise the test tries again, three times at most. Files from an earlier attempt do not
    // disturb, as their names have an older time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const CString first = QRVKIMTwainDlg::MfGetDefaultDocName(folder);
        ASSERT_TRUE(first.ToQString().contains(QRegularExpression("^QRVK_\\d{14}1$"))) << first.str();
        // Both files carry the number 1, one as .tif and one without extension, so the next name
        // must end in 2, not 3.
        for (const char* taken : {".tif", ""}) {
            QFile file(m_folder.filePath(first.ToQString() + taken));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const CString second = QRVKIMTwainDlg::MfGetDefaultDocName(folder);
        if (second.Left(19) != first.Left(19)) {
            continue; // the clock went on to the next second
        }
        EXPECT_EQ(second, first.Left(19) + "2");
        return;
    }
    FAIL() << "the clock moved on three times";
}

TEST_F(TwainDlgTest, TheRecognitionBoxFollowsTheSetting)
{
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    for (const auto& [value, checked] : std::vector<std::pair<const char*, bool>>{
             {"true", true}, {"FALSE", false}, {"TRUE", true}, {"yes", false}}) {
        SCOPED_TRACE(value);
        QRVKEVIF settings;
        ASSERT_EQ(settings.mfSet(QRVKEVKey::OCRWithTWAIN, env), 1);
        ASSERT_EQ(settings.mfWrite(QRVKEVKey::OCRWithTWAIN, value), 1);
        ScannedPages pages(1, 24);
        auto dialog = open(pages);
        auto* box = child<QCheckBox>(*dialog, QRVKIMTwainDlg::IDC_OCR);
        EXPECT_EQ(box->isChecked(), checked);
        // Turned against the setting, so that m_bOCR can only agree if it is taken from the box.
        box->setChecked(!checked);
        name(*dialog, value);
        ASSERT_TRUE(save(*dialog));
        EXPECT_EQ(dialog->m_bOCR, checked ? 0 : 1);
    }
}

TEST_F(TwainDlgTest, WithoutTheThumbnailViewThePagesCanStillBeSaved)
{
    // The program folder text already ends in a slash. SetUp has installed the plugin, so it is
    // deleted here and the registry scanned again to forget it.
    QFile::remove(m_tree.ProgramFolder().ToQString() + "QRVKTestThumbnailView.so");
    ComClassRegistry::Instance().Rescan();
    ScannedPages pages(2, 24);
    auto dialog = open(pages);
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_FALSE(child<QPushButton>(*dialog, QRVKIMTwainDlg::IDC_ROTATION)->isEnabled());
    name(*dialog, "n");
    ASSERT_TRUE(save(*dialog));
    EXPECT_EQ(saved(*dialog).size(), 2u);
}
