// Import Text and Text Recognition over a real managed folder, its database file read back with
// SQLite, the engine loaded from the program folder as the program loads it.
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "mainapp/filing/QRVKMASearchTextCommands.h"
#include "mainapp/filing/tests/ScanTextFixtures.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "platform/mfc/MfcTypes.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_FileVC.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextPages.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Boxes are compared with these texts exactly, so they repeat the program's wording letter for
// letter, spelling included.
const QString kPerform = "Perform text extraction on selected file(s) ?";
const QString kSomeCannot =
    "There are object(s) which can't recgnize character in the selected object(s).\nAre "
    "you sure you want to recognize character the selected object? ";
// Import shows this as it stands; recognition adds the file name, as in kReplace + "(a.png)".
const QString kReplace = "Do you want to replace the searchable text?";

QStringList words(const std::optional<QString>& text)
{
    return text ? MfWordsOf(*text) : QStringList{"<none>"};
}

// Runs each command on a new selection taken from the folder scan. Answers to message boxes have
// to be planned before Import() or Recognize() is called, since the command asks while it runs;
// the boxes shown add up over several calls until TestPrompter().Clear().
class SearchTextCommands : public ScanTextTest
{
protected:
    // A text file outside the folder, as the user picks one.
    QString TextFile(const QByteArray& bytes)
    {
        const QString path = m_outside.filePath(QString("import-%1.txt").arg(++m_nFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    void Import(const QString& document, const QString& chosen)
    {
        MCObCollection selection;
        Select(selection, {document});
        // The path answers the file chooser; an empty one stands for a chooser closed without a
        // choice.
        TestPrompter().PlanPaths({chosen});
        MfImportText(nullptr, &selection, &m_notify);
    }
    void Recognize(const QStringList& documents)
    {
        MCObCollection selection;
        Select(selection, documents);
        MfRecognizeText(nullptr, &selection, &m_notify);
    }
    bool CanRecognize(const QStringList& documents)
    {
        MCObCollection selection;
        Select(selection, documents);
        return MfCanRecognizeText(&selection, selection.mfGetEntry());
    }

    QTemporaryDir m_outside;
    int m_nFiles = 0;
};

} // namespace

TEST_F(SearchTextCommands, ImportTakesTextFilesUpToTheLimitAndRefusesLarger)
{
    WriteTextDocument("fresh.png", {"Fresh"});
    WriteTextDocument("kept.png", {"Kept"});
    StoreText("kept.png", "the old text");
    // Exactly kMaxImportTextBytes long: one byte less of x, then the line end. Appending "y" below
    // makes it one byte too long.
    const QByteArray limit = QByteArray(kMaxImportTextBytes - 1, 'x') + "\n";

    Import("fresh.png", TextFile(limit));
    // A document without a text is given one without a question.
    EXPECT_TRUE(Boxes().isEmpty());
    ASSERT_TRUE(StoredText("fresh.png"));
    EXPECT_EQ(StoredText("fresh.png")->toUtf8(), limit);
    EXPECT_EQ(m_notify.broadcasts, 1);

    // No answer is planned: kept.png has a text, yet the size is refused without the question
    // about replacing it.
    Import("kept.png", TextFile(limit + "y"));
    EXPECT_EQ(Boxes(), QStringList{"File size is too big."});
    EXPECT_EQ(BoxRequests().back().icon, PromptIcon::Error);
    EXPECT_EQ(StoredText("kept.png"), "the old text");
    EXPECT_EQ(m_notify.broadcasts, 1);
}

TEST_F(SearchTextCommands, ImportAsksBeforeReplacingAndReadsTheTextAsItIsWritten)
{
    WriteTextDocument("a.png", {"A"});
    StoreText("a.png", "the old text");
    // Shift_JIS from an older system, with Windows line ends.
    const QString file = TextFile("\x93\xfa\x96\x7b\r\nsecond line\r\n");

    TestPrompter().PlanAnswers({IDNO});
    Import("a.png", file);
    EXPECT_EQ(Boxes(), QStringList{kReplace});
    EXPECT_EQ(StoredText("a.png"), "the old text");

    // With no file chosen the replace question does not come up, so no answer is planned.
    TestPrompter().Clear();
    Import("a.png", "");
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(StoredText("a.png"), "the old text");

    TestPrompter().PlanAnswers({IDYES});
    Import("a.png", file);
    // The four Shift_JIS bytes come back as two characters, six bytes in UTF-8, and each \r\n as a
    // single \n.
    EXPECT_EQ(StoredText("a.png"), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\nsecond line\n"));
}

TEST_F(SearchTextCommands, AFileThatCannotBeReadIsReportedAndStoresNothing)
{
    WriteTextDocument("a.png", {"A"});
    StoreText("a.png", "the old text");
    const int before = m_notify.broadcasts;
    for (const QString& chosen : {m_outside.path(), m_outside.filePath("gone.txt")}) {
        TestPrompter().Clear();
        // Yes is ready in case the replace question comes first; the checks look at the last box,
        // which must name the file.
        TestPrompter().PlanAnswers({IDYES});
        Import("a.png", chosen);
        ASSERT_FALSE(Boxes().isEmpty()) << chosen.toStdString();
        EXPECT_TRUE(Boxes().back().contains(QFileInfo(chosen).fileName())) << Boxes().back().toStdString();
        EXPECT_EQ(StoredText("a.png"), "the old text");
    }
    EXPECT_EQ(m_notify.broadcasts, before);
}

TEST_F(SearchTextCommands, RecognitionIsOfferedForOneRecognisableDocument)
{
    WriteTextDocument("page.png", {"Page"});
    WriteTextDocument("one.png", {"One"});
    WriteTextDocument("two.png", {"Two"});
    // The content is no real document, and the table below still expects an offer: it does not
    // depend on the file being readable.
    WriteFile("letter.doc", "not really a letter");
    WriteFile("scan.pdf", "%PDF-1.4\n%%EOF\n");
    WriteFile("notes.txt", "notes\n");
    WriteFile("member.txt", "notes\n");
    WriteCombination({"member.txt", "one.png", "two.png"});
    // Each row writes the setting, then asks about the selection. page.png and scan.pdf are each
    // offered alone but not together, and an empty selection is refused. Both member.txt rows use
    // the same scanned record, so a changed setting must take effect without a new scan.
    const struct
    {
        const char* vcSetting;
        QStringList selected;
        bool enabled;
    } cases[] = {
        {"ALL", {"page.png"}, true},
        {"ALL", {"letter.doc"}, true},
        {"ALL", {"scan.pdf"}, true},
        {"ALL", {"notes.txt"}, false},
        {"ALL", {"page.png", "scan.pdf"}, false},
        {"ALL", {}, false},
        // A combination whose current member is a text file: any member counts under "ALL".
        {"ALL", {"member.txt"}, true},
        {"CUR", {"member.txt"}, false},
    };
    for (const auto& c : cases) {
        SetEnv(QRVKEVKey::VirtualMargeToOCR, c.vcSetting);
        EXPECT_EQ(CanRecognize(c.selected), c.enabled)
            << c.vcSetting << " " << c.selected.join(",").toStdString();
    }
}

TEST_F(SearchTextCommands, RecognitionReadsEachImageOfTheSelection)
{
    WriteTextDocument("invoice.png", {"INVOICE 2024"});
    WriteTextDocument("delivery.tif", {"Delivery note 17"});
    WriteFile("letter.doc", "not an image");
    TestPrompter().PlanAnswers({IDYES});
    Recognize({"invoice.png", "letter.doc", "delivery.tif"});
    EXPECT_EQ(Boxes(), QStringList{kPerform});
    EXPECT_EQ(words(StoredText("invoice.png")), QStringList({"INVOICE", "2024"}));
    EXPECT_EQ(words(StoredText("delivery.tif")), QStringList({"Delivery", "note", "17"}));
    // letter.doc lies between the two images and is passed over without a box of its own; the
    // image after it is still read. The two broadcasts match the two texts stored.
    EXPECT_FALSE(StoredText("letter.doc"));
    EXPECT_EQ(m_notify.broadcasts, 2);
}

TEST_F(SearchTextCommands, RecognitionAsksAboutWhatItCannotReadAndEndsAtNo)
{
    WriteTextDocument("good.png", {"Good"});
    WriteFile("damaged.tif", "II*\0 this is no picture");
    WriteFile("scan.pdf", "%PDF-1.4\n%%EOF\n");

    // No at this box ends the command for good.png too, although that one could be read.
    TestPrompter().PlanAnswers({IDNO});
    Recognize({"good.png", "damaged.tif"});
    EXPECT_EQ(Boxes(), QStringList{kSomeCannot});
    EXPECT_FALSE(StoredText("good.png"));

    // A PDF is offered but holds no picture to read.
    TestPrompter().Clear();
    // Nothing is planned, as no question is expected: with nothing readable in the selection, the
    // warning takes the place of kPerform.
    Recognize({"scan.pdf"});
    EXPECT_EQ(Boxes(), QStringList{"Non of the file(s) selected contain extractable characters"});
    EXPECT_EQ(BoxRequests().back().icon, PromptIcon::Warning);
}

TEST_F(SearchTextCommands, AnOldTextIsReplacedOnlyWhenTheUserSaysSo)
{
    WriteTextDocument("a.png", {"Alpha"});
    WriteTextDocument("b.png", {"Bravo"});
    StoreText("a.png", "old alpha");
    StoreText("b.png", "old bravo");
    // The answers are used in the order asked: Yes to kPerform, No for a.png, Yes for b.png. A No
    // about one document does not stop the rest of the selection.
    TestPrompter().PlanAnswers({IDYES, IDNO, IDYES});
    Recognize({"a.png", "b.png"});
    EXPECT_EQ(Boxes(), QStringList({kPerform, kReplace + "(a.png)", kReplace + "(b.png)"}));
    EXPECT_EQ(StoredText("a.png"), "old alpha");
    EXPECT_EQ(words(StoredText("b.png")), QStringList{"Bravo"});
}

TEST_F(SearchTextCommands, AFailedRecognitionSaysWhyAndKeepsTheOldText)
{
    // Taller than any page the engine reads.
    QImage tall(8, 40000, QImage::Format_Grayscale8);
    tall.fill(255);
    // Saved without the fixture's helpers, so no new scan is requested; the file is found because
    // the first scan comes later, in StoreText().
    ASSERT_TRUE(tall.save(Folder() + "tall.png"));
    WriteTextDocument("after.png", {"After"});
    StoreText("tall.png", "old text");
    // Yes to kPerform and to replacing the text of tall.png. after.png has no text to replace, so
    // the third box is the failure message.
    TestPrompter().PlanAnswers({IDYES, IDYES});
    Recognize({"tall.png", "after.png"});
    const std::vector<PromptRequest> shown = BoxRequests();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[2].text.contains("too large")) << shown[2].text.toStdString();
    EXPECT_EQ(shown[2].icon, PromptIcon::Information);
    EXPECT_EQ(StoredText("tall.png"), "old text");
    // The documents after it are read.
    EXPECT_EQ(words(StoredText("after.png")), QStringList{"After"});
}

TEST_F(SearchTextCommands, ACombinationGivesEveryMemberItsOwnTextOrOnlyTheCurrentOne)
{
    const struct
    {
        const char* setting;
        // Under "CUR" only the first member, the current one here, is read; the others must have
        // no text at all.
        std::vector<QStringList> expected;
    } cases[] = {
        {"ALL", {{"Alpha", "one"}, {"Bravo", "two"}, {"Charlie", "three"}}},
        {"CUR", {{"Alpha", "one"}, {"<none>"}, {"<none>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting in the names keeps the two rounds apart, as both write into one folder:
        // ALL-1.png, then CUR-1.png.
        WriteTextDocument(QString("%1-1.png").arg(c.setting), {"Alpha one"});
        WriteTextDocument(QString("%1-2.png").arg(c.setting), {"Bravo two"});
        WriteTextDocument(QString("%1-3.png").arg(c.setting), {"Charlie three"});
        const QStringList members = {QString("%1-1.png").arg(c.setting), QString("%1-2.png").arg(c.setting),
                                     QString("%1-3.png").arg(c.setting)};
        WriteCombination(members);
        SetEnv(QRVKEVKey::VirtualMargeToOCR, c.setting);
        QRVKDI_T_File* combination = Record(members[0]);
        // Without this check, a scan that left the files single would pass the "CUR" round, where
        // only the first has a text.
        ASSERT_TRUE(combination && combination->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC)));
        TestPrompter().Clear();
        TestPrompter().PlanAnswers({IDYES});
        Recognize({members[0]});
        EXPECT_EQ(Boxes(), QStringList{kPerform});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(words(StoredText(members[i])), c.expected[i]) << i;
        }
    }
}

TEST_F(SearchTextCommands, EveryPageOfAMultiPageDocumentIsRead)
{
    WriteTextDocument("p1.tif", {"First page"});
    WriteTextDocument("p2.tif", {"Second page"});
    MCObCollection pages;
    for (const char* name : {"p1.tif", "p2.tif"}) {
        auto* page = new MCStringObject;
        page->m_str = CString::FromQString(Folder() + name);
        pages.mfAdd(page);
    }
    // The pages are joined in the order they were added, which the expected words follow. This
    // call does not clear the scan flag either, so it has to come before the first lookup, here
    // inside Recognize().
    QRVKIMImage::MfCreateMultipageTiff((Folder() + "both.tif").toUtf8().constData(), &pages);
    TestPrompter().PlanAnswers({IDYES});
    Recognize({"both.tif"});
    EXPECT_EQ(words(StoredText("both.tif")), QStringList({"First", "page", "Second", "page"}));
}

TEST_F(SearchTextCommands, WithoutEngineOrLanguageDataTheProgramSaysSoOnceAndOffersNoRecognition)
{
    WriteTextDocument("a.png", {"Alpha"});
    // Another program folder without the engine, as an installation without it.
    QRVKMAOcrEngine::MfIOCRClose();
    ASSERT_TRUE(QFile::remove(m_tree.ProgramFolder().ToQString() + "libQRVKIOCR.so"));
    // Still offered: that the engine is gone shows only once a recognition has tried to use it.
    EXPECT_TRUE(CanRecognize({"a.png"}));
    // Yes and OK serve the first run, for kPerform and the message; the last Yes serves the second
    // run, which does not repeat the message. Two runs thus show three boxes.
    TestPrompter().PlanAnswers({IDYES, IDOK, IDYES});
    Recognize({"a.png"});
    Recognize({"a.png"});
    const QStringList shown = Boxes();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], kPerform);
    EXPECT_TRUE(shown[1].startsWith("Text recognition is not available: The text recognition engine "
                                    "(libQRVKIOCR.so) is not installed"))
        << shown[1].toStdString();
    EXPECT_EQ(shown[2], kPerform);
    EXPECT_FALSE(StoredText("a.png"));
    EXPECT_FALSE(CanRecognize({"a.png"}));
    EXPECT_FALSE(QRVKMAOcrEngine::MfIsLoaded());

    // Language data that is not installed: the same, for that language only.
    MfInstallPlugin(m_tree, "libQRVKIOCR.so");
    // The failure remembered above is cleared once the file is back, so that the engine can be
    // tried again.
    QRVKMAOcrEngine::MfResetFailures();
    TestPrompter().Clear();
    SetEnv(QRVKEVKey::OCRLanguage, "OTH");
    SetEnv(QRVKEVKey::OCROtherLanguage, "zzz");
    TestPrompter().PlanAnswers({IDYES, IDOK});
    Recognize({"a.png"});
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes()[1].contains("\"zzz\" is not installed")) << Boxes()[1].toStdString();
    EXPECT_FALSE(CanRecognize({"a.png"}));
    // No reset comes before this: the failure belongs to zzz alone, so switching to ENG is enough
    // to have recognition offered and working again.
    SetEnv(QRVKEVKey::OCRLanguage, "ENG");
    EXPECT_TRUE(CanRecognize({"a.png"}));
    TestPrompter().PlanAnswers({IDYES});
    Recognize({"a.png"});
    EXPECT_EQ(words(StoredText("a.png")), QStringList{"Alpha"});
}
