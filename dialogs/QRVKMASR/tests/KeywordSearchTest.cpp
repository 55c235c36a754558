// The keyword search as the keyword bar calls it: no keyword, one keyword searched at once, several
// with the all-or-any dialog, cancelling, and a folder that cannot be read beside one that can.
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASRKeywordSearchDlg.h"
#include "dialogs/QRVKMASR/tests/SearchFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/ScriptedPrompter.h"

#include <QComboBox>

#include <fstream>

namespace {

// Makes bare keyword records: each has the master directory-space id and a view name, and no key
// is set here. A search built on them therefore has to match by name, which is what lets "tax"
// find documents carrying "Tax" below. An empty list gives an empty collection, not a null
// pointer.
std::unique_ptr<MCObCollection> keywords(std::initializer_list<const char*> names)
{
    auto records = std::make_unique<MCObCollection>();
    for (const char* name : names) {
        auto keyword = std::make_unique<QRVKDI_T_Keyword>(QRVKDIDirSpace::kMasterDirSpaceId);
        keyword->m_strViewName = name;
        // release() gives up the record, so from here the collection is responsible for it.
        records->mfAdd(keyword.release());
    }
    return records;
}

class KeywordSearch : public SearchTest
{
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // a.tif carries both keywords, b.tif one and c.tif none, so "all of" and "any of" give
        // different results. d.tif carries "paid" in lower case and lies in the second folder, so
        // it turns up only if case is ignored and both folders are searched.
        m_first = Folder("first");
        Document(m_first, "a.tif", {"Tax", "Paid"});
        Document(m_first, "b.tif", {"Tax"});
        Document(m_first, "c.tif");
        m_second = Folder("second");
        Document(m_second, "d.tif", {"paid"});
        // Cleared last, so that a test counts only the messages of its own search.
        TestPrompter().Clear();
    }

    WORD m_first = 0;
    WORD m_second = 0;
};

} // namespace

TEST_F(KeywordSearch, FindsTheDocumentsOfOneKeywordOrOfAllOrAnyOfSeveral)
{
    // method: the item chosen in the dialog, -1 to cancel it; unused with fewer than two keywords.
    const struct
    {
        const char* name;
        std::initializer_list<const char*> words;
        int method;
        int result;
        std::vector<std::string> found;
        bool noResultShown;
    } cases[] = {
        {"no keyword", {}, 0, 3, {}, false},
        {"one keyword nobody carries", {"Urgent"}, 0, IDCANCEL, {}, true},
        {"one keyword", {"tax"}, 0, IDOK, {"a.tif", "b.tif"}, false},
        {"all of two", {"Tax", "Paid"}, 0, IDOK, {"a.tif"}, false},
        {"any of two", {"Tax", "Paid"}, 1, IDOK, {"a.tif", "b.tif", "d.tif"}, false},
        {"all of two nobody carries", {"Urgent", "Paid"}, 0, IDCANCEL, {}, true},
        {"cancelled", {"Tax", "Paid"}, -1, IDCANCEL, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrompter().Clear();
        QRVKMASRKeywordSearchDlg dialog;
        const auto words = keywords(c.words);
        dialog.mfSetup(words.get(), &Ids({m_first, m_second}));
        // The all-or-any dialog opens only for two or more keywords. Its answer has to be in place
        // before the search is called, because the modal dialog runs inside that call.
        if (c.words.size() > 1) {
            MfAnswerNextModal([&](QWidget* modal) {
                if (c.method < 0) {
                    Click(modal, QRVKMASRKeywordSearchDlg::IDC_CANCEL);
                    // Without this return the cancelled case would go on to set index -1 and press
                    // Search in a dialog already closed.
                    return;
                }
                Control<QComboBox>(modal, QRVKMASRKeywordSearchDlg::IDC_METHOD)->setCurrentIndex(c.method);
                Click(modal, QRVKMASRKeywordSearchDlg::IDC_SEARCH);
            });
        }
        // With no keyword the result is 3, which differs from both IDOK (1) and IDCANCEL (2), so a
        // caller can tell "nothing to search for" from the other two.
        EXPECT_EQ(MfQRVKMASRSearchKeyword(&dialog), c.result);
        if (c.result == IDOK) {
            EXPECT_EQ(NamesOf(dialog.mfGetSearchResults()), c.found);
        } else {
            EXPECT_TRUE(NamesOf(dialog.mfGetSearchResults()).empty());
        }
        // Cancelling and finding nothing both return IDCANCEL with empty results. Only this
        // message tells them apart, so each case states whether it is expected.
        EXPECT_EQ(TestPrompter().ShownTexts().contains("The search result did not exist."), c.noResultShown)
            << TestPrompter().ShownTexts().join("|").toStdString();
    }
}

TEST_F(KeywordSearch, AFolderThatCannotBeReadIsReportedAndTheOthersResultsStay)
{
    // The document in this folder carries Tax too, so x.tif would be among the results if the
    // folder could still be read.
    const WORD broken = Folder("broken");
    Document(broken, "x.tif", {"Tax"});
    m_spaces.clear();
    // The temporary stream closes at the end of the statement, so the overwritten database is on
    // disk before the search starts.
    std::ofstream(FolderPath("broken/" + std::string(QRVKDIDirSpace::kDatabaseFileName)).GetString(),
                  std::ios::trunc)
        << "this is no database, it was overwritten";

    QRVKMASRKeywordSearchDlg dialog;
    const auto words = keywords({"Tax"});
    dialog.mfSetup(words.get(), &Ids({m_first, broken}));
    // One unreadable folder does not turn the search into a failure: the two hits of the readable
    // folder are enough for IDOK.
    EXPECT_EQ(MfQRVKMASRSearchKeyword(&dialog), IDOK);
    EXPECT_EQ(NamesOf(dialog.mfGetSearchResults()), (std::vector<std::string>{"a.tif", "b.tif"}));
    const QStringList shown = TestPrompter().ShownTexts();
    // Stops the test here if the count is wrong, because the next lines read shown[0].
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Some folders could not be searched")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("broken")) << "the text names the folder: " << shown[0].toStdString();
}
