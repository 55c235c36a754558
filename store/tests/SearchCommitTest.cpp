// Recording the results found only on disk: rows for them in their folders' databases, checked with
// raw SQLite; cancelling part way; and a database error part way, after which the records of the
// rolled-back transaction are disk-only again and no progress dialog is left open.
#include "COMDLL/MCProgressDlg.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/MfCatchLadder.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/tests/StoreRecordFixtures.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds lists of search results that have no database row yet, passes them to
// MfSearchRecordsDummyCommit, then compares the keys in the records with the rows in each folder's
// database. SearchOf supplies the results and mfMoveAdd joins those of several folders, while
// KeysOf and RowsIn turn memory and disk into short texts such as a1.tif=2. Files must be written
// before SearchOf runs, as only files it finds reach the commit. openProgressDialog serves both to
// reach the dialog during a commit and to check that none is visible after it.
MCProgressDlg* openProgressDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A hidden dialog does not count, so a null result means none is showing, not that none
        // exists.
        if (auto* dialog = dynamic_cast<MCProgressDlg*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

class SearchCommitTest : public StoreRecordTest
{
protected:
    // The results of a plain search of a folder.
    std::unique_ptr<QRVKDISearch> SearchOf(WORD space)
    {
        auto search = std::make_unique<QRVKDISearch>();
        search->mfSearch(space);
        return search;
    }
    static std::vector<std::string> KeysOf(MCObCollection* results)
    {
        std::vector<std::string> keys;
        for (int32_t i = 0; i < results->mfGetEntry(); ++i) {
            // The cast is unchecked, so the list may hold nothing but QRVKDI_T_File records.
            auto* file = static_cast<QRVKDI_T_File*>((*results)[i]);
            const double key = file->mfGetPrimaryKey();
            // Going through int64_t gives "=2", where to_string of the double would give
            // "=2.000000".
            keys.push_back(file->mfGetFileName().str() + "=" +
                           (key == QRVKDISearch::kDiskOnlyKey ? std::string("disk")
                                                              : std::to_string(static_cast<int64_t>(key))));
        }
        return keys;
    }
    static std::string RowsIn(const CString& database)
    {
        // Stays empty when T_FILE has no rows, which the rollback test relies on.
        std::string rows;
        for (const std::string& row :
             SqlTexts(database, "SELECT STR_FILENAME || '=' || CAST(DBL_ID AS integer) FROM T_FILE ORDER BY DBL_ID", 0)) {
            rows += (rows.empty() ? "" : " ") + row;
        }
        return rows;
    }
};

TEST_F(SearchCommitTest, DiskOnlyResultsOfTwoFoldersGetKeysAndRowsRunByRun)
{
    NewFile("recorded.tif");
    for (const char* name : {"a1.tif", "a2.tif", "a3.tif"}) {
        WriteFile(m_folder + "/" + name);
    }
    const WORD other = OtherSpace("other");
    QRVKDIDirSpacePtr otherSpace = QRVKDIDirSpace::MfGetDirSpace(other);
    CString otherFolder;
    otherSpace->mfGetDir(otherFolder);
    WriteFile(otherFolder + "/b1.tif");

    // Results of this folder, then the other's, then this folder's again: three runs.
    std::unique_ptr<QRVKDISearch> mine = SearchOf(m_id);
    std::unique_ptr<QRVKDISearch> theirs = SearchOf(other);
    MCObCollection results;
    MCObCollection* from = mine->mfGetResults();
    // Index 3 is a3.tif, after recorded.tif, a1.tif and a2.tif. It is taken out here and added
    // again behind b1.tif, so the removal must leave the object alive.
    CObject* last = (*from)[3];
    from->mfRemove(last, false);
    results.mfMoveAdd(from);
    results.mfMoveAdd(theirs->mfGetResults());
    results.mfAdd(last);
    ASSERT_EQ(KeysOf(&results),
              (std::vector<std::string>{"recorded.tif=1", "a1.tif=disk", "a2.tif=disk", "b1.tif=disk", "a3.tif=disk"}));

    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(&results, nullptr), 1);
    // Each folder numbers its own files: b1.tif gets 1 in the other database, and a3.tif goes on
    // with 4 although b1.tif came between.
    EXPECT_EQ(KeysOf(&results),
              (std::vector<std::string>{"recorded.tif=1", "a1.tif=2", "a2.tif=3", "b1.tif=1", "a3.tif=4"}));
    EXPECT_EQ(RowsIn(Database()), "recorded.tif=1 a1.tif=2 a2.tif=3 a3.tif=4");
    EXPECT_EQ(RowsIn(otherFolder + "/" + QRVKDIDirSpace::kDatabaseFileName), "b1.tif=1");
    EXPECT_EQ(openProgressDialog(), nullptr);

    // Run again, nothing is left to record: no key drawn, no row written.
    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(&results, nullptr), 1);
    // The seed holds the last key given out, 4 for a3.tif, so a key drawn by the second run would
    // show here.
    EXPECT_EQ(SqlScalar(Database(), "SELECT CAST(DBL_SEED AS integer) FROM T_PMASTER WHERE STR_TBLNAME = 'T_FILE'"),
              "4");
    MCObCollection none;
    // An empty list and a null one both count as success.
    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(&none, nullptr), 1);
    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(nullptr, nullptr), 1);
}

TEST_F(SearchCommitTest, CancellingAtTheThirdResultKeepsTheFirstTwo)
{
    for (const char* name : {"p1.tif", "p2.tif", "p3.tif", "p4.tif", "p5.tif"}) {
        WriteFile(m_folder + "/" + name);
    }
    std::unique_ptr<QRVKDISearch> search = SearchOf(m_id);
    ASSERT_EQ(search->mfGetResults()->mfGetEntry(), 5);

    // The user presses Cancel while the dialog shows the third result.
    QTimer watcher;
    int shownWhenCancelled = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        MCProgressDlg* dialog = openProgressDialog();
        auto* bar = dialog ? dialog->findChild<QProgressBar*>("5000") : nullptr;
        // The zero check limits this to one click, since the timer may fire again while the bar
        // still shows 3.
        if (bar && bar->value() == 3 && shownWhenCancelled == 0) {
            shownWhenCancelled = bar->value();
            QTest::mouseClick(dialog->findChild<QPushButton*>("5002"), Qt::LeftButton);
        }
    });
    // The commit below blocks this thread, so the watcher can fire only while events are processed
    // during the commit. An interval of 0 makes it fire at each such chance.
    watcher.start(0);
    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(search->mfGetResults(), nullptr), 0);
    watcher.stop();
    EXPECT_EQ(shownWhenCancelled, 3);
    EXPECT_EQ(KeysOf(search->mfGetResults()),
              (std::vector<std::string>{"p1.tif=1", "p2.tif=2", "p3.tif=disk", "p4.tif=disk", "p5.tif=disk"}));
    // The bar reaches 3 before p3.tif is recorded, so cancelling there commits two rows and leaves
    // the third result untouched.
    EXPECT_EQ(RowsIn(Database()), "p1.tif=1 p2.tif=2");
    EXPECT_EQ(openProgressDialog(), nullptr);
}

TEST_F(SearchCommitTest, ADatabaseErrorRollsItsRunBackAndLeavesThoseRecordsDiskOnly)
{
    for (const char* name : {"ok1.tif", "ok2.tif", "refused.tif"}) {
        WriteFile(m_folder + "/" + name);
    }
    const WORD other = OtherSpace("first");
    QRVKDIDirSpacePtr otherSpace = QRVKDIDirSpace::MfGetDirSpace(other);
    CString otherFolder;
    otherSpace->mfGetDir(otherFolder);
    WriteFile(otherFolder + "/early.tif");
    // The folder's database refuses one name, as a damaged or foreign database might.
    SqlExec(Database(), "CREATE TRIGGER refuse BEFORE INSERT ON T_FILE WHEN NEW.STR_FILENAME = 'refused.tif' "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the database'); END");

    std::unique_ptr<QRVKDISearch> first = SearchOf(other);
    std::unique_ptr<QRVKDISearch> mine = SearchOf(m_id);
    MCObCollection results;
    // The other folder goes first so that its run is finished before the refused name is met.
    results.mfMoveAdd(first->mfGetResults());
    results.mfMoveAdd(mine->mfGetResults());
    ASSERT_EQ(results.mfGetEntry(), 4);
    // In SQLite, RAISE(ABORT) undoes just the failing INSERT and keeps the transaction open, so
    // the rows of ok1.tif and ok2.tif disappear only through a rollback of the whole run.
    const CString error = MfCatchToText([&] { QRVKDISearch::MfSearchRecordsDummyCommit(&results, nullptr); });
    EXPECT_NE(error.Find("refused by the database"), -1) << error.GetString();
    EXPECT_EQ(KeysOf(&results),
              (std::vector<std::string>{"early.tif=1", "ok1.tif=disk", "ok2.tif=disk", "refused.tif=disk"}));
    EXPECT_EQ(RowsIn(Database()), "");
    EXPECT_EQ(RowsIn(otherFolder + "/" + QRVKDIDirSpace::kDatabaseFileName), "early.tif=1");
    EXPECT_EQ(openProgressDialog(), nullptr);

    // Once the database takes the name, the same results are recorded.
    SqlExec(Database(), "DROP TRIGGER refuse");
    EXPECT_EQ(QRVKDISearch::MfSearchRecordsDummyCommit(&results, nullptr), 1);
    // Keys start at 1, so the failed attempt used none up. early.tif already has its key and is
    // passed over.
    EXPECT_EQ(RowsIn(Database()), "ok1.tif=1 ok2.tif=2 refused.tif=3");
}

} // namespace
