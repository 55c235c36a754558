// The commands that go through a modal dialog with the bars in place, as the user meets them: the
// managed-folder bar searches the folder chosen in it, or every managed folder from its root, through
// the search dialog; the keyword bar searches the managed folders for the chosen keywords, asking all
// or any of several in its dialog; what is found goes to a search-result window, and a cancelled
// dialog opens none. A folder window's Property opens the property dialog over the master keywords of
// every folder the managed-folder bar manages.
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPKeywordDlg.h"
#include "dialogs/QRVKMASR/QRVKMASRKeywordSearchDlg.h"
#include "dialogs/QRVKMASR/QRVKMASearchDialog.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "store/QRVKDINotify.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The dialogs name their controls by the decimal text of their id, so a control with id 1001 is
// found as "1001" at any depth below the dialog. A wrong type counts as not found, and the failure
// names the id.
template <class T> T* control(QWidget* dialog, int id)
{
    T* found = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// The first file with exactly this name, still owned by the collection; null when there is none or
// the collection itself is null.
QRVKDI_T_File* named(MCObCollection* files, const std::string& name)
{
    for (MCObIterator it(files); files && !it.mfIsOver(); it.mfNext()) {
        auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (file->mfGetFileName().str() == name) {
            return file;
        }
    }
    return nullptr;
}

// Puts a recorder in place of the hook that opens search results, so a test sees what a search
// found without a result window. In m_opened no value means the hook was not called, while an
// empty list would mean it was called with nothing found; the cancelled cases rest on that
// difference.
class BarModalCommands : public BarsTest
{
protected:
    void SetUp() override
    {
        BarsTest::SetUp();
        // Kept so that TearDown can put it back: the hooks outlive this fixture, and the recorder
        // below captures it.
        m_savedOpener = MfGetBarHooks().openSearchResults;
        MfGetBarHooks().openSearchResults = [this](MCObCollection* results) {
            Names names;
            // Copies the names out, so nothing of the collection is needed once the hook returns.
            for (MCObIterator it(results); results && !it.mfIsOver(); it.mfNext()) {
                names.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str());
            }
            // The order of the hits is not under test; the expected lists are written in sorted
            // order.
            std::sort(names.begin(), names.end());
            m_opened = names;
        };
        // Invoices: a.tif (Tax, Paid; "tax 2026"), b.tif (Tax; "holiday"); Letters: c.tif (Paid,
        // Letter; "tax 2025"). Both managed.
        // The folder window's list control and the property dialog's panel and figure controls.
        for (const char* plugin : {"QRVKOXLV.so", "QRVKOXFP.so", "QRVKOXRF.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        m_invoices = MakeFolder("Invoices");
        m_letters = MakeFolder("Letters");
        // The documents are filed before the folders come under management, so their keywords are
        // already in the folder databases when the bar takes them in.
        MfFileDocument(m_invoices.ToQString(), "a.tif", {"Tax", "Paid"}, "tax 2026");
        MfFileDocument(m_invoices.ToQString(), "b.tif", {"Tax"}, "holiday");
        MfFileDocument(m_letters.ToQString(), "c.tif", {"Paid", "Letter"}, "tax 2025");
        MakeFrame();
        for (const CString& folder : {m_invoices, m_letters}) {
            ASSERT_TRUE(Managed()->mfAddControlFolder(folder, 0, false));
        }
        // Drops whatever the preparation showed, since the tests expect an empty prompter at their
        // end.
        TestPrompter().Clear();
    }
    void TearDown() override
    {
        // SetUp can stop at a fatal assertion before there is a frame, and TearDown runs even
        // then.
        if (m_frame) {
            for (QMdiSubWindow* window : m_frame->mfGetMdiArea()->subWindowList()) {
                if (auto* child = qobject_cast<CChildFrame*>(window)) {
                    child->mfDestroyFrame();
                }
            }
            // The windows may leave the MDI area only once events are processed, so the templates
            // they were opened from are held until the list is empty.
            MfWaitFor([&] { return m_frame->mfGetMdiArea()->subWindowList().isEmpty(); });
        }
        m_templates.clear();
        // Restored while the fixture still exists; a later call of the recorder would reach a dead
        // object.
        MfGetBarHooks().openSearchResults = m_savedOpener;
        BarsTest::TearDown();
    }
    // A folder window on folder in the frame, opened as the program opens them.
    QRVKMAThumbnailView* OpenWindow(const CString& folder)
    {
        auto made = std::make_unique<QRVKMADocTemplate>(
            106, [] { return std::make_unique<QRVKMADocument>(); },
            [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
                return new QRVKDINotifyOf<QRVKMAThumbnailView>(&document, parent);
            });
        CChildFrame* child = made->OpenDocumentFile(folder, *m_frame->mfGetMdiArea());
        // Kept for the life of the test, also when no window came of it, so the template outlives
        // the window it opened. The local pointer is empty from here on.
        m_templates.push_back(std::move(made));
        if (!child) {
            ADD_FAILURE() << "no window on " << folder.GetString();
            return nullptr;
        }
        // Lets the new window work off its pending events before it is asked for its active view.
        QCoreApplication::processEvents();
        return dynamic_cast<QRVKMAThumbnailView*>(child->GetActiveView());
    }
    // Selects exactly the master keywords of these names in the keyword bar.
    void SelectKeywords(const Names& names)
    {
        IQRVKOXIL* list = Keywords()->mfGetIconList();
        // Clears what an earlier case selected; otherwise its keywords would join this search.
        list->SelectAll(VARIANT_FALSE);
        MCObCollection& keywords = Keywords()->mfGetKeywords();
        int selected = 0;
        for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
            auto* keyword = static_cast<QRVKDI_T_Keyword*>(keywords[i]);
            if (std::find(names.begin(), names.end(), keyword->m_strViewName.str()) != names.end()) {
                int32_t space = 0;
                double key = 0;
                // The list knows an item by the pair of space id and record key, not by its name.
                keyword->mfGetItemId(space, key);
                list->SelectItem(space, key, VARIANT_TRUE);
                ++selected;
            }
        }
        // Catches a name the bar does not hold, and one it holds twice: for {"Tax", "Paid"}
        // exactly two items must have been selected.
        ASSERT_EQ(selected, static_cast<int>(names.size()));
    }

    CString m_invoices;
    CString m_letters;
    std::optional<Names> m_opened;
    std::function<void(MCObCollection*)> m_savedOpener;
    std::vector<std::unique_ptr<QRVKMADocTemplate>> m_templates;
};

} // namespace

// Searches the comments for "tax". The tags "tax 2026" of a.tif and "tax 2025" of c.tif match and
// "holiday" of b.tif does not, so Invoices alone gives a.tif and the root gives a.tif and c.tif.
TEST_F(BarModalCommands, TheManagedFolderBarSearchesTheChosenFolderOrFromItsRootEveryManagedFolder)
{
    const struct
    {
        const char* name;
        bool root;
        bool cancel;
        std::optional<Names> opened;
    } cases[] = {
        {"one folder", false, false, Names{"a.tif"}},
        {"the root", true, false, Names{"a.tif", "c.tif"}},
        {"cancelled", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the cancelled case would still see the hits of the case before it.
        m_opened.reset();
        SelectManaged(c.root ? CString() : m_invoices);
        // Planned ahead because Run does not return until the modal dialog has closed. The
        // captured case is still alive then, as the answer is given within the same pass of the
        // loop.
        MfAnswerNextModal([&](QWidget* dialog) {
            if (c.cancel) {
                control<QPushButton>(dialog, IDCANCEL)->click();
                return;
            }
            control<QCheckBox>(dialog, QRVKMASearchDialog::IDC_USETAG)->setChecked(true);
            control<QPlainTextEdit>(dialog, QRVKMASearchDialog::IDC_TAGEDIT)->setPlainText("tax");
            control<QPushButton>(dialog, QRVKMASearchDialog::IDC_SEARCH)->click();
        });
        Run(Managed(), QRVKMACmd::kSearch);
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    }
}

// Tax is on a.tif and b.tif, Paid on a.tif and c.tif. Both together leave a.tif, either one gives
// all three, and Tax alone gives a.tif and b.tif without a question. c.tif lies in the other
// folder, so finding it shows that the search is not held to one folder.
TEST_F(BarModalCommands, TheKeywordBarSearchesEveryManagedFolderForOneKeywordOrAllOrAnyOfSeveral)
{
    // method: the item chosen in the dialog, -1 to cancel it; no dialog for one keyword.
    const struct
    {
        const char* name;
        Names keywords;
        int method;
        std::optional<Names> opened;
    } cases[] = {
        {"one keyword", {"Tax"}, 0, Names{"a.tif", "b.tif"}},
        {"all of two", {"Tax", "Paid"}, 0, Names{"a.tif"}},
        {"any of two", {"Tax", "Paid"}, 1, Names{"a.tif", "b.tif", "c.tif"}},
        {"cancelled", {"Tax", "Paid"}, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.reset();
        SelectKeywords(c.keywords);
        // An answer is planned just where a dialog is due; a single keyword has to reach the hook
        // without one.
        if (c.keywords.size() > 1) {
            MfAnswerNextModal([&](QWidget* dialog) {
                // Handled before the combo box is touched, where an index of -1 would mean no
                // item. Otherwise 0 asks for documents with all the keywords and 1 for those with
                // any of them.
                if (c.method < 0) {
                    control<QPushButton>(dialog, QRVKMASRKeywordSearchDlg::IDC_CANCEL)->click();
                    return;
                }
                control<QComboBox>(dialog, QRVKMASRKeywordSearchDlg::IDC_METHOD)->setCurrentIndex(c.method);
                control<QPushButton>(dialog, QRVKMASRKeywordSearchDlg::IDC_SEARCH)->click();
            });
        }
        Run(Keywords(), QRVKMACmd::kSearch);
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    }
}

// Selects a.tif alone, checks that Property is enabled, then runs it and answers two nested
// dialogs: the property dialog and, from within it, the keyword dialog. What the dialogs showed is
// gathered on the way and compared after both have closed; what was saved is read from the
// database of Invoices.
TEST_F(BarModalCommands, PropertyFromAFolderWindowEditsTheDocumentWithTheKeywordsOfEveryManagedFolder)
{
    QRVKMAThumbnailView* view = OpenWindow(m_invoices);
    ASSERT_NE(view, nullptr);
    QRVKMAILVControlBase& items = view->mfGetCurrentControl();
    // Leaves a.tif as the sole selection, so the command has one document to work on.
    items.SelectAll(VARIANT_FALSE);
    QRVKDI_T_File* const page = named(view->mfGetFileCollection(), "a.tif");
    ASSERT_NE(page, nullptr);
    int32_t id1 = 0;
    double id2 = 0;
    page->mfGetItemId(id1, id2);
    items.SelectItem(id1, id2, VARIANT_TRUE);
    QRVKMACmdUI ui(QRVKMACmd::kProperty);
    // Asks for the command's state the way a menu does before it offers it; a disabled Property
    // would make the rest of the test pointless.
    view->mfOnCmdMsg(QRVKMACmd::kProperty, QRVKMACmdTarget::Code::Update, &ui);
    ASSERT_TRUE(ui.m_bEnabled);

    // Declared outside the answers because the dialogs and their controls may be gone by the time
    // these are checked.
    std::string shownComment;
    Names offered;
    MfAnswerNextModal([&](QWidget* dialog) {
        auto* comment = control<QPlainTextEdit>(dialog, IDC_QRVKMAFP_TAG);
        // Read before it is overwritten: this is the proof that the dialog loaded the stored
        // comment.
        shownComment = comment->toPlainText().toStdString();
        comment->setPlainText("tax 2026, paid in March");
        // The keywords offered are the master's, which holds those of both managed folders; the
        // first of them by name, "Letter" from the other folder, is chosen as it comes.
        MfAnswerNextModal([&](QWidget* keywords) {
            // The planned answer takes whatever dialog comes next, so its type is checked before
            // its keywords are read.
            auto* offer = dynamic_cast<CQRVKMAFPKeywordDlg*>(keywords);
            ASSERT_NE(offer, nullptr);
            for (MCObIterator it(offer->mfGetKeywords()); !it.mfIsOver(); it.mfNext()) {
                offered.push_back(static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strViewName.str());
            }
            for (QPushButton* button : keywords->findChildren<QPushButton*>()) {
                if (button->text() == "OK") {
                    button->click();
                }
            }
        });
        // Opens the keyword dialog and returns when that has closed, which is why its answer had
        // to be planned above.
        control<QPushButton>(dialog, IDC_QRVKMAFP_KEYWORDADD)->click();
        // No OK is clicked here: closing is expected to keep the edits, as the queries below
        // check.
        dialog->close();
    });
    view->mfOnCmdMsg(QRVKMACmd::kProperty, QRVKMACmdTarget::Code::Command, nullptr);

    EXPECT_EQ(shownComment, "tax 2026");
    // Compared unsorted, so the dialog has to offer the names in this order. "Letter" comes from
    // c.tif in Letters.
    EXPECT_EQ(offered, (Names{"Letter", "Paid", "Tax"}));
    const CString database = m_invoices + "/" + QRVKDIDirSpace::kDatabaseFileName;
    // The tail of a subquery that follows a.tif's links: DBL_RID holds the file's key and DBL_LID
    // that of the linked record. Each query below appends its own NUM_LKIND, 2 to look the key up
    // in T_TAG and 1 for T_KEYWORD, and closes the parenthesis.
    const std::string links = " FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID = (SELECT DBL_ID FROM T_FILE "
                              "WHERE STR_FILENAME = 'a.tif')";
    // Exactly one row is expected: the new comment takes the place of "tax 2026" and does not
    // stand beside it.
    EXPECT_EQ(SqlColumn(database, "SELECT STR_TAG FROM T_TAG WHERE DBL_ID IN (SELECT DBL_LID" + links +
                                      " AND NUM_LKIND = 2)"),
              Names{"tax 2026, paid in March"});
    // "Letter" joins the two keywords a.tif was filed with. As the query sees just the Invoices
    // database, the keyword must have been added to that folder's own table and not merely linked
    // from the master.
    EXPECT_EQ(SqlColumn(database, "SELECT STR_VIEWNAME FROM T_KEYWORD WHERE DBL_ID IN (SELECT DBL_LID" + links +
                                      " AND NUM_LKIND = 1) ORDER BY STR_VIEWNAME"),
              (Names{"Letter", "Paid", "Tax"}));
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
}
