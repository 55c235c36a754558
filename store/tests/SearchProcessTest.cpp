// Searches of a folder while another process rewrites it: the helper replaces the comment and the
// search text of every one of 1,000 documents in one locked transaction, again and again; each
// search from this process must succeed and see the folder as one write left it, never part of one.
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreRecordFixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kDocuments = 1000;

void tellParent(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Replaces the comment and the search text of every document of the folder by text, in one locked
// transaction: every old record and link goes, then new ones are inserted and linked. A reader that
// looked between these statements would see documents without comments, or a comment and a text
// that differ.
void retagAll(QRVKDIDirSpace* space, const char* text)
{
    QRVKDBConnection* connection = space->mfGetConnection();
    QRVKDBTrans trans(connection);
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    const CString comment = QRVKDIField::MfLiteral(CString(text));
    const CString upper = QRVKDIField::MfLiteral(CString(text).MakeUpper());
    connection->mfExecute("DELETE FROM T_LINK WHERE NUM_LKIND = 2");
    connection->mfExecute("DELETE FROM T_TAG");
    connection->mfExecute("INSERT INTO T_TAG (DBL_ID, STR_TAG, STR_TAG_SEARCH) SELECT DBL_ID, " + comment + ", " +
                          upper + " FROM T_FILE");
    connection->mfExecute("INSERT INTO T_LINK (NUM_LKIND, NUM_RKIND, DBL_LID, DBL_RID) SELECT 2, 5, DBL_ID, DBL_ID "
                          "FROM T_FILE");
    connection->mfExecute("DELETE FROM T_LINK WHERE NUM_LKIND = 6");
    connection->mfExecute("DELETE FROM T_SRCHTXT");
    connection->mfExecute("INSERT INTO T_SRCHTXT (DBL_ID, STR_SRCHTXT, STR_SRCHTXT_SEARCH) SELECT DBL_ID, " +
                          comment + ", " + upper + " FROM T_FILE");
    connection->mfExecute("INSERT INTO T_LINK (NUM_LKIND, NUM_RKIND, DBL_LID, DBL_RID) SELECT 6, 5, DBL_ID, DBL_ID "
                          "FROM T_FILE");
    trans.mfCommitTrans();
}

// args: template folder, managed folder, milliseconds to go on for, pause between writes. Writes
// "odd" and "even" comments by turns, printing "wrote" after each commit; "done" at the end.
const HelperRegistration retagFolder("retag-folder", [](const QStringList& args) {
    const CString failure = MfCatchToText([&] {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(args.value(2).toInt());
        tellParent("started");
        for (int generation = 1; std::chrono::steady_clock::now() < end; ++generation) {
            retagAll(space, generation % 2 ? "odd" : "even");
            tellParent("wrote");
            std::this_thread::sleep_for(std::chrono::milliseconds(args.value(3).toInt()));
        }
        tellParent("done");
    });
    if (!failure.IsEmpty()) {
        std::fprintf(stderr, "retag-folder: %s\n", failure.GetString());
        return 1;
    }
    return 0;
});

class SearchProcessTest : public StoreRecordTest
{
};

TEST_F(SearchProcessTest, SearchesDuringAnotherProcesssWritesSeeEachWriteWholeAndNeverFail)
{
    for (int n = 0; n < kDocuments; ++n) {
        WriteFile(m_folder + CString::Formatted("/doc-%04d.tif", n), "page");
    }
    {
        LockedWrite write(Connection());
        for (int n = 0; n < kDocuments; ++n) {
            QRVKDI_T_File file(m_id);
            file.mfSetFileName(CString::Formatted("doc-%04d.tif", n).GetString());
            file.mfDoCreateOrLoadFileInfoSQL();
        }
        write.Commit();
    }
    retagAll(m_space, "even");

    HelperProcess writer("retag-folder", {m_tree.Location("Template").ToQString(), m_folder.ToQString(), "6000", "100"});
    ASSERT_EQ(writer.ReadLine().toStdString(), "started");

    // A comment and a text to look for, each as several items read one statement apiece, so that a
    // run lasts long enough for writes to fall inside it.
    const auto searchFor = [&](const char* comment, const char* text, int& count) {
        QRVKDISearch search;
        MCObCollection tags;
        MCObCollection texts;
        for (int i = 0; i < 4; ++i) {
            auto* tag = new QRVKDI_T_Tag(m_id);
            tag->m_strTag = comment;
            tags.mfAdd(tag);
            auto* searchText = new QRVKDI_T_SearchText(m_id);
            searchText->m_strSrchTxt = text;
            texts.mfAdd(searchText);
        }
        search.mfSetTags(&tags);
        search.m_bTagsEnable = 1;
        search.mfSetSearchTexts(&texts);
        search.m_bSearchTextsEnable = 1;
        const CString error = MfCatchToText([&] { search.mfSearch(m_id); });
        count = search.mfGetResults()->mfGetEntry();
        return error;
    };
    int searches = 0;
    int whole = 0;
    int none = 0;
    while (writer.Process().state() != QProcess::NotRunning || searches == 0) {
        // The same word in both: every document or none. Two words: never a document, as every write
        // gives each document one word for both.
        const bool same = searches % 2 == 0;
        int count = 0;
        const CString error = same ? searchFor("odd", "odd", count) : searchFor("odd", "even", count);
        ++searches;
        ASSERT_TRUE(error.IsEmpty()) << "search " << searches << ": " << error.GetString();
        if (same) {
            EXPECT_TRUE(count == 0 || count == kDocuments) << "search " << searches << " saw " << count;
            (count == 0 ? none : whole) += 1;
        } else {
            EXPECT_EQ(count, 0) << "search " << searches << " saw a comment and a text of two writes";
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(writer.Wait(), 0);
    const QString output = QString::fromLocal8Bit(writer.Process().readAllStandardOutput());
    const int writes = static_cast<int>(output.count(QStringLiteral("wrote")));
    EXPECT_TRUE(output.contains(QStringLiteral("done")));
    // Enough to mean something: several writes with searches between them. Which state each search
    // met is up to the scheduler (on a busy machine searches can fall in step with the writes and meet
    // one word only), so the last write shows that a search finds every document and nothing else.
    EXPECT_GE(writes, 3);
    EXPECT_GE(searches, 6);
    int odd = -1;
    int even = -1;
    EXPECT_TRUE(searchFor("odd", "odd", odd).IsEmpty());
    EXPECT_TRUE(searchFor("even", "even", even).IsEmpty());
    EXPECT_EQ(std::min(odd, even), 0);
    EXPECT_EQ(std::max(odd, even), kDocuments);
    std::printf("%d writes of %d comments, %d searches (%d whole, %d empty)\n", writes, kDocuments, searches,
                whole, none);
}

} // namespace
