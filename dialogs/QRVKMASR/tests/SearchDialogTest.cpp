// The search dialog as a user fills it: which buttons a condition enables, tag words searched for
// all or any over two folders, keywords moved to the chosen list, reversed dates, a search that
// finds nothing, and a folder that cannot be read.
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "dialogs/QRVKMASR/tests/SearchFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

namespace {

// Two folders with four documents, spread so that all-of and any-of searches differ. The tag word
// "paid" is on a and b, "urgent" on a and d; the keyword Tax is on a and c, Bank on c and, in
// lower case, on d. Tests open a dialog over both folders, set its controls, press Search and
// compare the names found.
class SearchDialog : public SearchTest
{
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        m_first = Folder("first");
        Document(m_first, "a.tif", {"Tax"}, "paid urgent");
        Document(m_first, "b.tif", {}, "paid in March");
        Document(m_first, "c.tif", {"Tax", "Bank"});
        m_second = Folder("second");
        Document(m_second, "d.tif", {"bank"}, "urgent");
        MasterKeyword("Tax");
        MasterKeyword("Bank");
        MasterKeyword("Archive");
        TestPrompter().Clear();
    }

    std::unique_ptr<QRVKMASearchDialog> Open()
    {
        auto dialog = std::make_unique<QRVKMASearchDialog>();
        dialog->mfSetup(RuleFolder(), &Ids({m_first, m_second}));
        dialog->show();
        return dialog;
    }

    WORD m_first = 0;
    WORD m_second = 0;
};

// A control that is not found counts as disabled, so a positive check also proves that the control
// exists.
bool enabled(QWidget* dialog, int id)
{
    QWidget* widget = Control<QWidget>(dialog, id);
    return widget && widget->isEnabled();
}

// Declared ahead because the tests use it before its definition at the end.
std::vector<std::string> viewNames(MCObCollection& keywords);

// Selects the master keywords at these places of the list, and no other.
void selectMaster(QRVKMASearchDialog& dialog, std::initializer_list<int> places)
{
    IQRVKOXIL* list = dialog.mfGetMasterList();
    // The dialog selects the first keyword when it opens, so the selection is cleared before the
    // wanted places are added.
    list->SelectAll(0);
    for (const int place : places) {
        // A place counts in the master collection, which is sorted by name, while the list selects
        // by directory space and key. With the three keywords of the set-up, places 1 and 2 are
        // Bank and Tax.
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(dialog.mfGetMasterKeywords()[place]);
        list->SelectItem(keyword->mfGetDirSpace(), keyword->mfGetPrimaryKey(), 1);
    }
}

} // namespace

// The three buttons are off while no criterion is ticked, and any single one of the six turns them
// on.
TEST_F(SearchDialog, SaveSaveAsAndSearchNeedATickedCriterion)
{
    const auto dialog = Open();
    const int buttons[] = {QRVKMASearchDialog::IDC_SAVEBUT, QRVKMASearchDialog::IDC_SAVEASBUT,
                           QRVKMASearchDialog::IDC_SEARCH};
    for (const int id : buttons) {
        EXPECT_FALSE(enabled(dialog.get(), id)) << id;
    }
    EXPECT_FALSE(enabled(dialog.get(), QRVKMASearchDialog::IDC_TAGEDIT));
    EXPECT_FALSE(enabled(dialog.get(), QRVKMASearchDialog::IDC_DELETEFILE)) << "no saved condition is picked";
    const int uses[] = {QRVKMASearchDialog::IDC_USEFILE,   QRVKMASearchDialog::IDC_USEDATE,
                        QRVKMASearchDialog::IDC_USETAG,    QRVKMASearchDialog::IDC_USEKEYWORD,
                        QRVKMASearchDialog::IDC_USEMARKER, QRVKMASearchDialog::IDC_USETEXT};
    for (const int use : uses) {
        // setChecked emits toggled but not clicked, so the buttons have to follow the state of the
        // box rather than a mouse click.
        Control<QCheckBox>(dialog.get(), use)->setChecked(true);
        for (const int id : buttons) {
            EXPECT_TRUE(enabled(dialog.get(), id)) << "ticked " << use << ", button " << id;
        }
        // Unticked again before the next round, so that each criterion is shown to be enough by
        // itself.
        Control<QCheckBox>(dialog.get(), use)->setChecked(false);
    }
    // Ticking a criterion enables its own fields only: the tag fields open while the text field
    // stays closed.
    Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USETAG)->setChecked(true);
    EXPECT_TRUE(enabled(dialog.get(), QRVKMASearchDialog::IDC_TAGEDIT));
    EXPECT_TRUE(enabled(dialog.get(), QRVKMASearchDialog::IDC_TAGANDOR));
    EXPECT_FALSE(enabled(dialog.get(), QRVKMASearchDialog::IDC_TEXTEDIT));
}

TEST_F(SearchDialog, TagWordsFindDocumentsCarryingAllOrAnyOfThemInBothFolders)
{
    // The words are split at any run of white space, so two blanks and a CR LF both separate two
    // words without giving an empty one. "paid" and "urgent" meet only on a.tif, so All gives one
    // document and Any gives three.
    const struct
    {
        const char* text;
        int list; // 0 "All Words", 1 "Any Word"
        std::vector<std::string> found;
    } cases[] = {
        {"paid  urgent", 0, {"a.tif"}},
        {"paid\r\nurgent", 1, {"a.tif", "b.tif", "d.tif"}},
        {"urgent", 0, {"a.tif", "d.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs its own dialog, because a successful search accepts and ends it.
        const auto dialog = Open();
        Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USETAG)->setChecked(true);
        Control<QPlainTextEdit>(dialog.get(), QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText(c.text);
        Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_TAGANDOR)->setCurrentIndex(c.list);
        Click(dialog.get(), QRVKMASearchDialog::IDC_SEARCH);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(NamesOf(dialog->mfGetSearchResults()), c.found);
    }
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty()) << TestPrompter().ShownTexts().join("|").toStdString();
}

// Follows the keywords there and back: moved to the chosen list, searched with any and with all,
// and returned to the master list by Remove.
TEST_F(SearchDialog, ChosenKeywordsAreSearchedAndMoveBackOnRemove)
{
    const auto dialog = Open();
    EXPECT_EQ(viewNames(dialog->mfGetMasterKeywords()), (std::vector<std::string>{"Archive", "Bank", "Tax"}))
        << "the master keywords, by name";
    ASSERT_NE(dialog->mfGetMasterList(), nullptr) << "the icon list is installed";
    Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USEKEYWORD)->setChecked(true);
    EXPECT_TRUE(enabled(dialog.get(), QRVKMASearchDialog::IDC_ADDKEYBT)) << "the first keyword is selected";
    EXPECT_FALSE(enabled(dialog.get(), QRVKMASearchDialog::IDC_DELKEYBT));

    selectMaster(*dialog, {1, 2});
    Click(dialog.get(), QRVKMASearchDialog::IDC_ADDKEYBT);
    EXPECT_EQ(viewNames(dialog->mfGetChosenKeywords()), (std::vector<std::string>{"Bank", "Tax"}));
    EXPECT_EQ(viewNames(dialog->mfGetMasterKeywords()), (std::vector<std::string>{"Archive"}));
    EXPECT_EQ(dialog->mfGetChosenList()->GetSelectedCount(), 2) << "the moved keywords are selected";
    EXPECT_TRUE(enabled(dialog.get(), QRVKMASearchDialog::IDC_DELKEYBT));

    // Index 1 is "any": a.tif has Tax, c.tif both, and d.tif has "bank", which matches Bank
    // without regard to case. b.tif has no keyword and stays out.
    Control<QComboBox>(dialog.get(), QRVKMASearchDialog::IDC_KEYANDOR)->setCurrentIndex(1);
    Click(dialog.get(), QRVKMASearchDialog::IDC_SEARCH);
    EXPECT_EQ(NamesOf(dialog->mfGetSearchResults()), (std::vector<std::string>{"a.tif", "c.tif", "d.tif"}))
        << "any of Bank and Tax";

    // A new dialog starts again with all three keywords in the master list, so places 1 and 2 mean
    // Bank and Tax once more. Its all-or-any list is left at "all", which only c.tif meets.
    const auto again = Open();
    selectMaster(*again, {1, 2});
    Control<QCheckBox>(again.get(), QRVKMASearchDialog::IDC_USEKEYWORD)->setChecked(true);
    Click(again.get(), QRVKMASearchDialog::IDC_ADDKEYBT);
    Click(again.get(), QRVKMASearchDialog::IDC_SEARCH);
    EXPECT_EQ(NamesOf(again->mfGetSearchResults()), (std::vector<std::string>{"c.tif"})) << "all of them";

    // -1 selects every entry, where 0 clears the selection. Remove then moves both keywords back
    // and, with nothing left to select, is disabled again.
    again->mfGetChosenList()->SelectAll(-1);
    Click(again.get(), QRVKMASearchDialog::IDC_DELKEYBT);
    EXPECT_EQ(again->mfGetChosenKeywords().mfGetEntry(), 0);
    EXPECT_EQ(again->mfGetMasterKeywords().mfGetEntry(), 3);
    EXPECT_FALSE(enabled(again.get(), QRVKMASearchDialog::IDC_DELKEYBT));
}

// The same reversed pair is tried with the date box ticked and unticked. The order of the days is
// checked only when the dates take part in the search.
TEST_F(SearchDialog, ReversedDatesAreRefusedOnlyWhileTheDatesAreUsed)
{
    for (const bool useDates : {true, false}) {
        SCOPED_TRACE(useDates ? "Date ticked" : "Date not ticked");
        TestPrompter().Clear();
        const auto dialog = Open();
        Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USEFILE)->setChecked(true);
        Control<QLineEdit>(dialog.get(), QRVKMASearchDialog::IDC_FILEPATTERN)->setText("*.tif");
        Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USEDATE)->setChecked(useDates);
        Control<QDateEdit>(dialog.get(), QRVKMASearchDialog::IDC_DATEFROM)->setDate(QDate(2030, 5, 2));
        Control<QDateEdit>(dialog.get(), QRVKMASearchDialog::IDC_DATETO)->setDate(QDate(2030, 5, 1));
        Click(dialog.get(), QRVKMASearchDialog::IDC_SEARCH);
        if (useDates) {
            EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"The end day is earlier than the start day."});
            // The condition is still null, so the dates are checked before any search is set up.
            // The dialog stays open for the user to correct them.
            EXPECT_EQ(dialog->mfGetSearchCondition(), nullptr) << "nothing was searched";
            EXPECT_TRUE(dialog->isVisible());
        } else {
            // The unticked dates have no effect at all: every document that fits the pattern is
            // found, in both folders.
            EXPECT_EQ(NamesOf(dialog->mfGetSearchResults()),
                      (std::vector<std::string>{"a.tif", "b.tif", "c.tif", "d.tif"}));
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        }
    }
}

// An empty result does not end the dialog, so the user can change the condition and try again. The
// result collection exists but holds nothing.
TEST_F(SearchDialog, ASearchThatFindsNothingSaysSoAndStaysOpen)
{
    const auto dialog = Open();
    Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USETEXT)->setChecked(true);
    Control<QPlainTextEdit>(dialog.get(), QRVKMASearchDialog::IDC_TEXTEDIT)->setPlainText("nowhere");
    Click(dialog.get(), QRVKMASearchDialog::IDC_SEARCH);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"The search result did not exist."});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->mfGetSearchResults()->mfGetEntry(), 0);
}

TEST_F(SearchDialog, DocumentsWithoutARowGetOneBeforeTheDialogEnds)
{
    // Written straight to disk and not through Document, so the folder's database has no row for
    // new.pdf when the search starts.
    std::ofstream((FolderPath("second") + "/new.pdf").GetString()) << "dropped in by another program";
    const auto dialog = Open();
    Control<QCheckBox>(dialog.get(), QRVKMASearchDialog::IDC_USEFILE)->setChecked(true);
    // The blank after the semicolon is not part of the second pattern, otherwise "d.*" would not
    // find d.tif.
    Control<QLineEdit>(dialog.get(), QRVKMASearchDialog::IDC_FILEPATTERN)->setText("*.pdf; d.*");
    Click(dialog.get(), QRVKMASearchDialog::IDC_SEARCH);
    // Fixes both the number and the order of the results, because the next line takes new.pdf from
    // index 1.
    ASSERT_EQ(NamesOf(dialog->mfGetSearchResults()), (std::vector<std::string>{"d.tif", "new.pdf"}));
    auto* added = static_cast<QRVKDI_T_File*>((*dialog->mfGetSearchResults())[1]);
    // A document known only from disk has kDiskOnlyKey as its key during the search. Once the
    // dialog has ended, the record must hold a real key, so that callers can use it like any
    // other.
    EXPECT_NE(added->mfGetPrimaryKey(), QRVKDISearch::kDiskOnlyKey) << "the new file got its row and key";
}

namespace {

// Keeps the order of the collection, so comparing the names also checks the sorting.
std::vector<std::string> viewNames(MCObCollection& keywords)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
        names.push_back(static_cast<QRVKDI_T_Keyword*>(keywords[i])->m_strViewName.str());
    }
    return names;
}

} // namespace
