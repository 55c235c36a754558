// The keyword dialog over the master database and the managed folders: new keywords, renames and
// merges written at once, links made on OK.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPKeywordDlg.h"
#include "dialogs/QRVKMAFP/tests/PropertyFixture.h"
#include "platform/mfc/MfcTypes.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/ScriptedPrompter.h"

#include <QPushButton>

namespace {

using KeywordDialog = QRVKDINotifyOf<CQRVKMAFPKeywordDlg>;

// Reads the dialog's collection, not the items of its icon list. Sorting here, regardless of case,
// keeps the expectations independent of the order in which keywords were loaded or added.
QStringList listed(const CQRVKMAFPKeywordDlg& dialog)
{
    QStringList names;
    for (MCObIterator it(dialog.mfGetKeywords()); !it.mfIsOver(); it.mfNext()) {
        names << static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strViewName.ToQString();
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Compares with exact case, so after a rename from Tax to TAX the old spelling is no longer found.
// Returns null when there is no such keyword.
QRVKDI_T_Keyword* find(const CQRVKMAFPKeywordDlg& dialog, const char* name)
{
    for (MCObIterator it(dialog.mfGetKeywords()); !it.mfIsOver(); it.mfNext()) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        if (keyword->m_strViewName == name) {
            return keyword;
        }
    }
    return nullptr;
}

// Renames as the list's editor reports it; whether the edit was accepted.
bool rename(CQRVKMAFPKeywordDlg& dialog, const char* from, const char* to)
{
    QRVKDI_T_Keyword* keyword = find(dialog, from);
    EXPECT_TRUE(keyword) << from;
    // EXPECT_TRUE only records the failure and goes on, so null still has to be handled.
    if (!keyword) {
        return false;
    }
    int32_t id1 = 0;
    double id2 = 0;
    keyword->mfGetItemId(id1, id2);
    // Starts as false, so an edit that the dialog leaves undecided, as after a failure, counts as
    // refused.
    VARIANT_BOOL ok = VARIANT_FALSE;
    dialog.EndOfLabelEdit(id1, id2, to, ok);
    return ok == VARIANT_TRUE;
}

// Each name has to be in the dialog, because the result of find is used at once. ChangeSelected is
// called by hand, so that the OK button is up to date whether or not the list reports a selection
// made by code.
void select(CQRVKMAFPKeywordDlg& dialog, std::initializer_list<const char*> names)
{
    dialog.mfGetKeywordList()->SelectAll(VARIANT_FALSE);
    for (const char* name : names) {
        int32_t id1 = 0;
        double id2 = 0;
        find(dialog, name)->mfGetItemId(id1, id2);
        dialog.mfGetKeywordList()->SelectItem(id1, id2, VARIANT_TRUE);
    }
    dialog.ChangeSelected();
}

// Gives one row for each link of kind 1, with the keyword on the left side and the file on the
// right. A keyword linked twice to a file would therefore appear twice.
const char* kLinksOf = "SELECT K.STR_VIEWNAME FROM T_FILE F, T_LINK L, T_KEYWORD K WHERE L.NUM_LKIND = 1 AND "
                       "L.DBL_LID = K.DBL_ID AND L.DBL_RID = F.DBL_ID";

class KeywordDialogTest : public PropertyFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: it sets the paths of the master and template databases that the calls
        // below rely on.
        PropertyFixture::SetUp();
        m_a = mfMakeFolder("A");
        m_b = mfMakeFolder("B");
        // The document in A has Tax alone and the one in B has both names, so a rename of Tax
        // meets a folder without the target name and a folder with it.
        m_fileA = mfMakeDocument(m_a, "scan 1.tif", {"Tax"}, nullptr);
        m_fileB = mfMakeDocument(m_b, "scan 2.tif", {"Taxes", "Tax"}, nullptr);
        // The dialog lists the master database, so its keywords are entered separately. Bank is
        // linked to no document.
        mfMakeMasterKeywords({"Tax", "Taxes", "Bank"});
        TestPrompter().Clear();
    }

    // Folders are numbered in the order they were made: 0 is A and 1 is B.
    CString folder(int i) const { return CString::FromQString(m_folders[i]); }

    WORD m_a = 0;
    WORD m_b = 0;
    std::unique_ptr<QRVKDI_T_File> m_fileA;
    std::unique_ptr<QRVKDI_T_File> m_fileB;
};

} // namespace

TEST_F(KeywordDialogTest, ListsTheMasterKeywordsWithTheFirstSelected)
{
    KeywordDialog dialog;
    dialog.mfInitDialog(m_fileA.get(), 1, mfFolderPaths().get());
    EXPECT_EQ(listed(dialog), (QStringList{"Bank", "Tax", "Taxes"}));
    EXPECT_EQ(dialog.mfGetKeywordList()->GetSelectedCount(), 1);
    EXPECT_TRUE(dialog.mfGetOKButton()->isEnabled());
    EXPECT_EQ(dialog.mfGetKeywordList()->GetEditable(), VARIANT_TRUE);
    EXPECT_FALSE(dialog.mfGetNewButton()->isHidden());
    dialog.mfGetKeywordList()->SelectAll(VARIANT_FALSE);
    dialog.ChangeSelected();
    EXPECT_FALSE(dialog.mfGetOKButton()->isEnabled());

    // Mode 0 (the viewer): no New, no renaming in the list.
    KeywordDialog viewer;
    viewer.mfInitDialog(m_fileA.get(), 0, nullptr);
    EXPECT_TRUE(viewer.mfGetNewButton()->isHidden());
    EXPECT_EQ(viewer.mfGetKeywordList()->GetEditable(), VARIANT_FALSE);
}

TEST_F(KeywordDialogTest, NewMakesNumberedNamesNotYetUsed)
{
    KeywordDialog dialog;
    // No file and no folders are needed here, since New writes to the master database alone.
    dialog.mfInitDialog(nullptr, 1, nullptr);
    dialog.OnKeywordNew();
    dialog.OnKeywordNew();
    // Nothing is reloaded between the calls, so the new names can have reached the collection only
    // through the broadcasts.
    EXPECT_EQ(listed(dialog), (QStringList{"Bank", "New Keyword 1", "New Keyword 2", "Tax", "Taxes"}));
    EXPECT_EQ(mfQuery(CString(), "SELECT STR_VIEWNAME FROM T_KEYWORD WHERE STR_VIEWNAME LIKE 'New%'"),
              (QStringList{"New Keyword 1", "New Keyword 2"}));
    // The newest alone is selected, for its name to be typed.
    EXPECT_EQ(dialog.mfGetKeywordList()->GetSelectedCount(), 1);
    int32_t id1 = 0;
    double id2 = 0;
    find(dialog, "New Keyword 2")->mfGetItemId(id1, id2);
    EXPECT_EQ(dialog.mfGetKeywordList()->GetIsSelected(id1, id2), VARIANT_TRUE);
}

TEST_F(KeywordDialogTest, RenamingOntoAnotherKeywordAsksAndMergesInEveryFolder)
{
    KeywordDialog dialog;
    dialog.mfInitDialog(nullptr, 1, mfFolderPaths().get());

    // No keeps everything as it was.
    TestPrompter().PlanAnswers({IDNO});
    EXPECT_FALSE(rename(dialog, "Tax", "TAXES"));
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{"The same keyword exists.  Do you want to merge them?"});
    EXPECT_EQ(listed(dialog), (QStringList{"Bank", "Tax", "Taxes"}));
    // The link in folder A still has the old name, so the refusal came before any write.
    EXPECT_EQ(mfQuery(folder(0), kLinksOf), QStringList{"Tax"});

    // Yes merges where both names exist (the master, folder B, whose document had both and keeps
    // one) and renames where only the old one did (folder A).
    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDYES});
    EXPECT_TRUE(rename(dialog, "Tax", "TAXES"));
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_EQ(listed(dialog), (QStringList{"Bank", "Taxes"}));
    EXPECT_EQ(mfQuery(CString(), "SELECT STR_VIEWNAME FROM T_KEYWORD"), (QStringList{"Bank", "Taxes"}));
    // Folder A had no Taxes, so its keyword takes the name as typed, TAXES. Where Taxes already
    // existed, in the master database and in folder B, the existing spelling stays.
    EXPECT_EQ(mfQuery(folder(0), kLinksOf), QStringList{"TAXES"});
    EXPECT_EQ(mfQuery(folder(1), kLinksOf), QStringList{"Taxes"});
}

TEST_F(KeywordDialogTest, RenamingToADifferentCaseOrAFreeNameAsksNothing)
{
    KeywordDialog dialog;
    dialog.mfInitDialog(nullptr, 1, mfFolderPaths().get());
    // The two cases that pass without a question: TAX finds the renamed keyword itself, and
    // Banking finds none.
    EXPECT_TRUE(rename(dialog, "Tax", "TAX"));
    EXPECT_TRUE(rename(dialog, "Bank", "Banking"));
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
    EXPECT_EQ(listed(dialog), (QStringList{"Banking", "TAX", "Taxes"}));
    EXPECT_EQ(mfQuery(folder(0), kLinksOf), QStringList{"TAX"});
    EXPECT_EQ(mfQuery(folder(1), kLinksOf), (QStringList{"TAX", "Taxes"}));
}

TEST_F(KeywordDialogTest, OkLinksTheSelectedKeywordsToTheFile)
{
    // Counts the broadcasts: linking two keywords in one OK has to give a single one.
    QRVKDINotifyOf<BroadcastCounter> counter;
    KeywordDialog dialog;
    dialog.mfInitDialog(m_fileA.get(), 1, mfFolderPaths().get());
    select(dialog, {"Bank", "Tax"});
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Tax was linked before OK was pressed and still appears once, so choosing a linked keyword
    // again adds no second link.
    EXPECT_EQ(mfQuery(folder(0), kLinksOf), (QStringList{"Bank", "Tax"}));
    EXPECT_EQ(counter.updates, 1);

    // Without a file it links nothing and closes.
    KeywordDialog none;
    none.mfInitDialog(nullptr, 1, nullptr);
    select(none, {"Taxes"});
    none.OnOK();
    EXPECT_EQ(none.result(), QDialog::Accepted);
    EXPECT_EQ(mfQuery(folder(0), kLinksOf), (QStringList{"Bank", "Tax"}));
    // The count stays at 1, because OK without a file returns before the broadcast.
    EXPECT_EQ(counter.updates, 1);
}
