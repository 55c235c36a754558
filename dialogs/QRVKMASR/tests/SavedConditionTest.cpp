// Saved search conditions as the user meets them: saved and picked again, an existing name asked
// about, names that cannot be file names, damaged and foreign files, a condition saved by the older
// form, keywords deleted since, and deletion.
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASRSave_As.h"
#include "dialogs/QRVKMASR/QRVKMASRSavedConditions.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "dialogs/QRVKMASR/tests/SearchFixture.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIColorButton.h"
#include "store/QRVKDIColorPalette.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIMarkerCombo.h"
#include "store/QRVKDI_T_Keyword.h"

#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps line ends as they are, so two reads can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string readBytes(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// can be read back as soon as this returns.
void writeBytes(const CString& path, const std::string& bytes)
{
    std::ofstream(path.GetString(), std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test one folder with one document and three master keywords, Tax, Bank and Archive,
// and drives the dialog through its controls. Fill sets a known condition, SaveAs and Pick write
// and load it, and Shown turns the dialog into text, so that two states can be compared as
// strings.
class SavedCondition : public SearchTest
{
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        m_folder = Folder("docs");
        Document(m_folder, "a.tif", {"Tax"}, "paid");
        // The keys of Tax and Bank are kept because the master list is selected by key. Archive is
        // never chosen by a test, so it shows what stays behind in the master list.
        m_tax = MasterKeyword("Tax");
        m_bank = MasterKeyword("Bank");
        MasterKeyword("Archive");
        TestPrompter().Clear();
    }

    std::unique_ptr<QRVKMASearchDialog> Open()
    {
        // Every call builds a new dialog on the same rule folder, so what a second dialog knows of
        // the first can only have come from disk. It is shown because the tests check visibility
        // and press its buttons.
        auto dialog = std::make_unique<QRVKMASearchDialog>();
        dialog->mfSetup(RuleFolder(), &Ids({m_folder}));
        dialog->show();
        return dialog;
    }
    CString File(const char* name) const { return MfGetConditionPath(RuleFolder(), name); }
    // Fills every criterion: patterns, dates, tag and text words with their lists, the keywords
    // Bank and Tax (any), a line marker in row 2's colour and a stamp-less second marker row.
    void Fill(QRVKMASearchDialog& dialog)
    {
        // IDC_USETEXT is left out on purpose: the text words are filled in below while their box
        // stays unticked, so the flags read "111110". Saving has to keep those words although the
        // criterion is not used.
        for (const int use : {QRVKMASearchDialog::IDC_USEFILE, QRVKMASearchDialog::IDC_USEDATE,
                              QRVKMASearchDialog::IDC_USETAG, QRVKMASearchDialog::IDC_USEKEYWORD,
                              QRVKMASearchDialog::IDC_USEMARKER}) {
            Control<QCheckBox>(&dialog, use)->setChecked(true);
        }
        Control<QLineEdit>(&dialog, QRVKMASearchDialog::IDC_FILEPATTERN)->setText("*.tif;*.pdf");
        Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATEFROM)->setDate(QDate(2026, 1, 5));
        Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATETO)->setDate(QDate(2026, 2, 7));
        Control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText("paid\nlate");
        Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_TAGANDOR)->setCurrentIndex(1);
        Control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TEXTEDIT)->setPlainText("invoice");
        Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_KEYANDOR)->setCurrentIndex(1);
        IQRVKOXIL* master = dialog.mfGetMasterList();
        // The dialog opens with the first master keyword, Archive, already selected. Without
        // clearing the selection, Archive would be moved along with Tax and Bank.
        master->SelectAll(0);
        for (const double key : {m_tax, m_bank}) {
            master->SelectItem(QRVKDIDirSpace::kMasterDirSpaceId, key, 1);
        }
        // Moves the selected keywords out of the master list into the chosen one, so only Archive
        // is left in the master list.
        Click(&dialog, QRVKMASearchDialog::IDC_ADDKEYBT);
        // Row 2: the fourth line figure, coloured through the palette with swatch 10.
        Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_MARKER1 + 1)->setCurrentIndex(4);
        // Rows count from 1 here but from 0 in the control ids: 2 and IDC_MARKER1 + 1 mean the
        // same row.
        dialog.mfOpenPalette(2);
        PostedMessage<QRVKDIColorPaletteNotice> chosen(QRVKMASearchDialog::kPaletteMessage, {10, 1});
        // sendEvent delivers at once and does not take the event over, so an event on the stack is
        // fine. When it returns, row 2 has its colour and shows as "4:255".
        QCoreApplication::sendEvent(&dialog, &chosen);
    }
    // What the dialog shows, one line per criterion.
    static std::string Shown(QRVKMASearchDialog& dialog)
    {
        // The tests rely on this layout. The six flags come first, in the order file, date, tag,
        // keyword, marker, text, so substr(0, 6) cuts them out. The markers come last with no line
        // end, so they can be cut off by length.
        std::string out;
        for (const int use : {QRVKMASearchDialog::IDC_USEFILE, QRVKMASearchDialog::IDC_USEDATE,
                              QRVKMASearchDialog::IDC_USETAG, QRVKMASearchDialog::IDC_USEKEYWORD,
                              QRVKMASearchDialog::IDC_USEMARKER, QRVKMASearchDialog::IDC_USETEXT}) {
            out += Control<QCheckBox>(&dialog, use)->isChecked() ? "1" : "0";
        }
        out += "\npattern " +
               Control<QLineEdit>(&dialog, QRVKMASearchDialog::IDC_FILEPATTERN)->text().toStdString();
        out += "\ndates " +
               Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATEFROM)
                   ->date()
                   .toString(Qt::ISODate)
                   .toStdString() +
               " " +
               Control<QDateEdit>(&dialog, QRVKMASearchDialog::IDC_DATETO)
                   ->date()
                   .toString(Qt::ISODate)
                   .toStdString();
        // The all-or-any lists are written with their text rather than their index, so a test can
        // look for "tags paid / All Words".
        out +=
            "\ntags " +
            Control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TAGEDIT)->toPlainText().toStdString() +
            " / " +
            Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_TAGANDOR)->currentText().toStdString();
        out +=
            "\ntext " +
            Control<QPlainTextEdit>(&dialog, QRVKMASearchDialog::IDC_TEXTEDIT)->toPlainText().toStdString();
        out += "\nkeywords";
        MCObCollection& chosen = dialog.mfGetChosenKeywords();
        // Keywords appear in the order of the chosen collection, so a change of order counts as a
        // difference as well.
        for (int32_t i = 0; i < chosen.mfGetEntry(); ++i) {
            out += " " + static_cast<QRVKDI_T_Keyword*>(chosen[i])->m_strViewName.str();
        }
        out += " / " +
               Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_KEYANDOR)->currentText().toStdString();
        out += "\nmarkers";
        for (int row = 0; row < QRVKMASearchDialog::kRows; ++row) {
            auto* combo = Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_MARKER1 + row);
            auto* color = Control<QRVKDIColorButton>(&dialog, QRVKMASearchDialog::IDC_COLOR1 + row);
            // Each row is the index of its line figure, a colon and its colour number; a row not
            // in use reads "0:0".
            out += " " + std::to_string(combo->currentIndex()) + ":" + std::to_string(color->mfGetColor());
        }
        return out;
    }
    // Saves through "Save" with no name picked: the "SAVE AS" dialog is answered with name.
    void SaveAs(QRVKMASearchDialog& dialog, const char* name, int button = QRVKMASearchDialog::IDC_SAVEBUT)
    {
        // Put in place before the click, because the modal dialog runs inside it. With IDC_SAVEBUT
        // this works only while no condition is current: once there is a current name, Save asks
        // about replacing it and never asks for a name.
        MfAnswerNextModal([name](QWidget* ask) {
            Control<QLineEdit>(ask, QRVKMASRSave_As::IDC_NAME)->setText(name);
            Click(ask, IDOK);
        });
        Click(&dialog, button);
    }
    // Picks a saved condition in the list as the user does.
    static void Pick(QRVKMASearchDialog& dialog, const char* name)
    {
        auto* list = Control<QComboBox>(&dialog, QRVKMASearchDialog::IDC_SRCONDCOB);
        const int at = list->findText(name);
        // findText gives -1 for a name not in the list. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_GE(at, 0) << name;
        list->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt sends only when the user picks an
        // item, so it is emitted by hand.
        emit list->activated(at);
    }

    WORD m_folder = 0;
    double m_tax = 0;
    double m_bank = 0;
};

} // namespace

// A full round trip: fill, save, open a second dialog and pick the name. The two dialogs have to
// show the same text, except for the marker rows, which move up on loading.
TEST_F(SavedCondition, ASavedConditionFillsTheDialogAgainWhenItsNameIsPicked)
{
    std::string filled;
    {
        const auto dialog = Open();
        Fill(*dialog);
        filled = Shown(*dialog);
        SaveAs(*dialog, "Monthly bills");
        EXPECT_TRUE(QFile::exists(File("Monthly bills").ToQString()));
        EXPECT_EQ(dialog->mfGetCurrentName(), "Monthly bills");
        EXPECT_EQ(Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_SRCONDCOB)->currentText(),
                  "Monthly bills");
        EXPECT_TRUE(Control<QWidget>(dialog.get(), QRVKMASearchDialog::IDC_DELETEFILE)->isEnabled());
    }
    const std::string rowTwoRed = "markers 0:0 4:255 0:0 0:0";
    // Makes sure that Fill really put its marker in the second row. Otherwise the check for the
    // move to the first row would prove nothing.
    ASSERT_EQ(filled.substr(filled.size() - rowTwoRed.size()), rowTwoRed);

    const auto dialog = Open();
    auto* list = Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_SRCONDCOB);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentIndex(), -1) << "nothing is picked when the dialog opens";
    Pick(*dialog, "Monthly bills");
    // The saved markers fill the rows from the first on.
    const std::string loaded = Shown(*dialog);
    // Everything before the markers has to match. The same length can be cut from both texts,
    // because "0:0 4:255 0:0 0:0" and "4:255 0:0 0:0 0:0" hold the same characters in another
    // order.
    EXPECT_EQ(loaded.substr(0, loaded.size() - rowTwoRed.size()),
              filled.substr(0, filled.size() - rowTwoRed.size()));
    EXPECT_EQ(loaded.substr(loaded.size() - rowTwoRed.size()), "markers 4:255 0:0 0:0 0:0");

    // Picking the current name again does not read the file again.
    QFile::remove(File("Monthly bills").ToQString());
    Pick(*dialog, "Monthly bills");
    // The file is gone by now, so an attempt to read it would have brought up an error text.
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << TestPrompter().ShownTexts().join("|").toStdString();

    // Saving again under the picked name asks first; No keeps the disk as it is.
    TestPrompter().PlanAnswers({IDNO});
    // Save goes by the picked name, not by what is on disk: the question comes although the file
    // was just removed. That removal also makes the answer visible, since No must leave the file
    // absent and Yes must write it anew.
    Click(dialog.get(), QRVKMASearchDialog::IDC_SAVEBUT);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Are you sure you want to replace it?"});
    EXPECT_FALSE(QFile::exists(File("Monthly bills").ToQString()));
    TestPrompter().PlanAnswers({IDYES});
    Click(dialog.get(), QRVKMASearchDialog::IDC_SAVEBUT);
    EXPECT_TRUE(QFile::exists(File("Monthly bills").ToQString()));
}

// A condition is saved with Bank and Tax, Bank then leaves the master, and the condition is loaded
// again. The load has to succeed without Bank and keep the rest.
TEST_F(SavedCondition, KeywordsDeletedFromTheMasterSinceAreDropped)
{
    {
        const auto dialog = Open();
        Fill(*dialog);
        SaveAs(*dialog, "kw");
    }
    // A null new name takes Bank out of the master instead of renaming it.
    QRVKDI_T_Keyword::MfDoRenameKeywordSQL(QRVKDIDirSpace::kMasterDirSpaceId, "Bank", nullptr);
    const auto dialog = Open();
    Pick(*dialog, "kw");
    const std::string shown = Shown(*dialog);
    // The line ends are part of the text looked for, so Tax must be the only keyword left, while
    // the choice "Any Keyword" survives the loss of the other.
    EXPECT_NE(shown.find("\nkeywords Tax / Any Keyword\n"), std::string::npos) << shown;
    // Of the three master keywords Bank is deleted and Tax has moved to the chosen list, which
    // leaves one.
    EXPECT_EQ(dialog->mfGetMasterKeywords().mfGetEntry(), 1) << "Archive stays in the master list";
}

TEST_F(SavedCondition, SavingAsAnExistingNameAsksAndNoKeepsTheDialogOpenForAnother)
{
    const auto dialog = Open();
    Fill(*dialog);
    SaveAs(*dialog, "first");
    const std::string before = readBytes(File("first"));
    // Changes the condition after the first save. Without a change, overwriting "first" by mistake
    // would write the same bytes and the comparison below could not notice it.
    Control<QLineEdit>(dialog.get(), QRVKMASearchDialog::IDC_FILEPATTERN)->setText("*.jpg");

    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDNO});
    // One modal dialog gets two attempts. "  first " is trimmed before it is compared, so it meets
    // the existing file and the planned No; "second" is free and is saved without a question,
    // which is why one planned answer is enough.
    MfAnswerNextModal([&](QWidget* ask) {
        Control<QLineEdit>(ask, QRVKMASRSave_As::IDC_NAME)->setText("  first ");
        Click(ask, IDOK);
        EXPECT_TRUE(ask->isVisible()) << "No keeps the dialog open";
        Control<QLineEdit>(ask, QRVKMASRSave_As::IDC_NAME)->setText("second");
        Click(ask, IDOK);
    });
    // Save As asks for a name even though "first" is current, where Save would ask to replace it.
    Click(dialog.get(), QRVKMASearchDialog::IDC_SAVEASBUT);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Do you want to save changes to first?"});
    EXPECT_EQ(readBytes(File("first")), before) << "the first condition is untouched";
    EXPECT_TRUE(QFile::exists(File("second").ToQString()));
    auto* list = Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_SRCONDCOB);
    EXPECT_EQ(list->itemText(0), "first");
    EXPECT_EQ(list->itemText(1), "second");
    EXPECT_EQ(list->currentText(), "second");
}

// Names are checked twice: directly through MfIsValidConditionName, then through the dialog, where
// a refused name must leave nothing on disk.
TEST_F(SavedCondition, NamesThatCannotBeAFileNameOfTheFolderAreRefused)
{
    // The length limit is tested on both sides: 218 characters pass and 219 do not. A name in
    // non-Latin UTF-8 is fine, whereas a path separator, a leading dot, a control character or an
    // empty name is refused.
    const struct
    {
        std::string name;
        bool valid;
    } names[] = {
        {"Monthly bills", true},
        {"\xE8\xAB\x8B\xE6\xB1\x82\xE6\x9B\xB8", true},
        {std::string(218, 'n'), true},
        {std::string(219, 'n'), false},
        {"../outside", false},
        {"a/b", false},
        {".hidden", false},
        {"..", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(MfIsValidConditionName(n.name), n.valid) << n.name;
    }

    const auto dialog = Open();
    Fill(*dialog);
    // A refused name leaves the dialog open, so the answer has to end with Cancel; otherwise the
    // modal loop would not finish and the click below would not return.
    MfAnswerNextModal([&](QWidget* ask) {
        Control<QLineEdit>(ask, QRVKMASRSave_As::IDC_NAME)->setText("../escape");
        Click(ask, IDOK);
        EXPECT_TRUE(ask->isVisible());
        Click(ask, IDCANCEL);
    });
    Click(dialog.get(), QRVKMASearchDialog::IDC_SAVEBUT);
    // Has to hold before the text at index 0 is read.
    ASSERT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_TRUE(TestPrompter().ShownTexts()[0].startsWith("A search condition name may not"));
    // Hidden files are listed too, so that a file whose name starts with a dot would also be
    // noticed.
    EXPECT_TRUE(QDir(RuleFolder().ToQString()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // "../escape" would have been written outside the rule folder, where the listing above cannot
    // see it, so that place is checked by itself.
    EXPECT_FALSE(QFile::exists(FolderPath("escape." + std::string(kQRVKMASRConditionExt)).ToQString()));
    EXPECT_TRUE(dialog->mfGetCurrentName().IsEmpty());
}

// Five unreadable files are picked one after another in a dialog that shows a good condition.
// After each one the text, the current name, the list and the file itself have to be as before.
TEST_F(SavedCondition, ADamagedOrForeignFileGivesAnErrorAndChangesNothing)
{
    const auto dialog = Open();
    Fill(*dialog);
    SaveAs(*dialog, "good");
    const std::string good = readBytes(File("good"));
    const std::string shown = Shown(*dialog);

    std::string foreign;
    {
        // A keyword is one of a condition's classes, but not a condition.
        QRVKDI_T_Keyword keyword(QRVKDIDirSpace::kMasterDirSpaceId);
        keyword.m_strViewName = "not a condition";
        // The archive is written to a temporary name and removed again, so that it does not become
        // a condition of its own in the list.
        CFile file(File("tmp-foreign").GetString(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&keyword);
        // Closing the archive writes out what it still buffers, so it comes before closing the
        // file, and both come before the bytes are read.
        ar.Close();
        file.Close();
        foreign = readBytes(File("tmp-foreign"));
        QFile::remove(File("tmp-foreign").ToQString());
    }
    // The damaged files are cut from a real condition. With only 3 bytes gone nearly everything
    // reads well before the failure, so a loader that filled the dialog while reading would
    // already have changed it.
    const struct
    {
        const char* name;
        std::string bytes;
    } files[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut at the end", good.substr(0, good.size() - 3)},
        {"empty", ""},
        {"foreign", foreign},
        {"noise", std::string(300, '\xFF')},
    };
    for (const auto& f : files) {
        writeBytes(File(f.name), f.bytes);
    }
    // The files were written without the dialog, so the list has to be read again before they can
    // be picked.
    dialog->mfGetSearchConditionFiles();
    // "good" is still the current name, so this pick does not load the file. That matters for the
    // comparison: a load would move the marker from row 2 to row 1 and no longer match the text
    // taken above.
    Pick(*dialog, "good");
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TestPrompter().Clear();
        Pick(*dialog, f.name);
        const QStringList texts = TestPrompter().ShownTexts();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(
            texts[0].startsWith(QString("The search condition \"%1\" could not be read.").arg(f.name)))
            << texts[0].toStdString();
        EXPECT_EQ(Shown(*dialog), shown);
        EXPECT_EQ(dialog->mfGetCurrentName(), "good");
        // The list had moved to the damaged file's name when it was picked, so it has to be set
        // back to the condition that is really shown.
        EXPECT_EQ(Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_SRCONDCOB)->currentText(), "good");
        EXPECT_EQ(readBytes(File(f.name)), f.bytes) << "the file is left as it was";
    }
}

TEST_F(SavedCondition, DeletingThePickedConditionClearsTheDialog)
{
    const auto dialog = Open();
    Fill(*dialog);
    SaveAs(*dialog, "old");
    // Only the first click has a planned answer, No. The second relies on the prompter's own
    // answer letting the deletion go ahead.
    TestPrompter().PlanAnswers({IDNO});
    Click(dialog.get(), QRVKMASearchDialog::IDC_DELETEFILE);
    EXPECT_TRUE(QFile::exists(File("old").ToQString())) << "No keeps it";

    Click(dialog.get(), QRVKMASearchDialog::IDC_DELETEFILE);
    EXPECT_EQ(TestPrompter().ShownTexts().last(), "Are you sure you want to delete it?");
    EXPECT_FALSE(QFile::exists(File("old").ToQString()));
    auto* list = Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_SRCONDCOB);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_FALSE(Control<QWidget>(dialog.get(), QRVKMASearchDialog::IDC_DELETEFILE)->isEnabled());
    EXPECT_TRUE(dialog->mfGetCurrentName().IsEmpty());
    const std::string shown = Shown(*dialog);
    // All six criteria are unticked.
    EXPECT_EQ(shown.substr(0, 6), "000000") << shown;
    EXPECT_NE(shown.find("\nkeywords / All Keywords\nmarkers 0:0 0:0 0:0 0:0"), std::string::npos) << shown;
    // Bank and Tax go back from the chosen list to the master list, so with Archive there are
    // three again.
    EXPECT_EQ(dialog->mfGetMasterKeywords().mfGetEntry(), 3);
}

namespace {

// The bytes of an archive, put together by hand as the earlier program wrote them.
class Bytes
{
public:
    // Numbers are copied in the byte order of the machine, which is the archive's order on a
    // little-endian one. Each call returns the object, so a record can be written as a chain.
    Bytes& w16(uint16_t v) { return raw(&v, 2); }
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& u32(uint32_t v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    // One length byte, then the characters with no end mark: "Tax" becomes 03 54 61 78. This short
    // form holds for strings of fewer than 255 characters.
    Bytes& str(const std::string& s)
    {
        const auto n = static_cast<uint8_t>(s.size());
        raw(&n, 1);
        return raw(s.data(), s.size());
    }
    // The first object of a class starts with 0xFFFF, the schema number and the class name with a
    // 16-bit length. In the archive's count this uses two numbers, one for the class and one for
    // the object.
    Bytes& newClass(const std::string& name, uint16_t schema)
    {
        w16(0xFFFF).w16(schema).w16(static_cast<uint16_t>(name.size()));
        return raw(name.data(), name.size());
    }
    // A later object of a class already written names it by its number with the top bit set: class
    // 3 becomes 0x8003.
    Bytes& knownClass(uint16_t index) { return w16(static_cast<uint16_t>(0x8000 | index)); }
    // An id object's part: the id, then the 32-byte name field.
    Bytes& idNamed()
    {
        f64(0);
        const char field[32] = {};
        return raw(field, 32);
    }
    Bytes& raw(const void* data, size_t n)
    {
        m_bytes.append(static_cast<const char*>(data), n);
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace

// Builds the file byte by byte, so the test does not depend on what the present code writes. The
// order of the calls is the order of the format: moving one shifts everything that is read after
// it.
TEST_F(SavedCondition, AConditionSavedInTheOlderFormLoads)
{
    // Keyword Tax (as the master holds it), comment word "paid", the pattern "*.tif", from-bound
    // 2026-01-05, to-bound unset; no search-text part.
    Bytes b;
    // Classes and objects share one count that starts at 1. The numbers noted here are the ones
    // knownClass refers to later, so a new class put in before them would make 3 and 5 point at
    // something else.
    b.newClass("QRVKDISearch", 1);             // class 1, object 2
    b.newClass("MCObCollection", 1).idNamed(); // class 3, object 4
    b.newClass("CObList", 0).w16(1);           // class 5, container 6
    b.newClass("QRVKDI_T_Keyword", 1);         // class 7, object 8
    // The keyword's own part: directory space, key, the name as shown and the name in capitals.
    b.w16(QRVKDIDirSpace::kMasterDirSpaceId).f64(m_tax).str("Tax").str("TAX");
    b.i32(1);
    b.knownClass(3).idNamed(); // markers: none
    // A count of 0, so no objects follow and the next value belongs to the collection again.
    b.knownClass(5).w16(0);
    b.i32(1);
    b.knownClass(3).idNamed(); // tags
    b.knownClass(5).w16(1);
    b.newClass("QRVKDI_T_Tag", 1);
    b.w16(0).f64(0).str("paid").str("PAID");
    b.i32(1);
    b.newClass("MCArrayTCHARPATH", 1).idNamed();
    b.newClass("MCBigMemory", 1);
    b.i32(288).u32(0);
    char record[288] = {};
    // The array is all zero beforehand, so copying the 5 characters without an end mark still
    // leaves the pattern terminated.
    std::memcpy(record, "*.tif", 5);
    b.raw(record, sizeof record);
    b.u32(288).i32(10).i32(1);
    b.knownClass(3).idNamed(); // results: none
    b.knownClass(5).w16(0);
    b.i32(1);
    // Dates are day numbers counted from 1899-12-30: 46023 is 2026-01-01, so 46027 is 2026-01-05.
    // The 0 in the next line is the bound that is not set.
    b.i32(0).f64(46027.0);
    b.i32(0).f64(0);
    for (const int32_t flag : {1, 0, 1, 1, 1, 1, 1, 0}) {
        b.i32(flag);
    }
    // The file ends with these two strings. The loader has to accept that end and leave the search
    // text empty, which the "\ntext \n" check below confirms.
    b.str("paid").str("*.tif");
    writeBytes(File("older"), b.bytes());

    const auto dialog = Open();
    Pick(*dialog, "older");
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << TestPrompter().ShownTexts().join("|").toStdString();
    const std::string shown = Shown(*dialog);
    // File, date, tag and keyword are ticked, marker and text are not.
    EXPECT_EQ(shown.substr(0, 6), "111100") << shown;
    // The dates are compared only up to the blank after the first one, so the test leaves open
    // what the field of the unset bound shows.
    for (const char* part : {"\npattern *.tif\n", "\ndates 2026-01-05 ", "\ntags paid / All Words\n",
                             "\ntext \n", "\nkeywords Tax / All Keywords\n"}) {
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
    }
    EXPECT_EQ(dialog->mfGetCurrentName(), "older");
}
