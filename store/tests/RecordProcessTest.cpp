// Records between processes: what one writes another reads whole, a writer killed inside its
// transaction leaves nothing, and writers in several processes never share a key.
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/RecordFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Output to a pipe is buffered in blocks, so without the flush the parent would sit in ReadLine
// while the line waits here.
void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Since 7 is odd, the bytes pass through all 256 values before repeating: 0, 7, 14, up to 252 at i
// = 36, then 3. The zero at the very start would expose any handling of the block as text. Writer
// and reader each build it, so the expected bytes need not be passed between them.
std::string blockBytes()
{
    std::string bytes;
    for (int i = 0; i < 70000; ++i) {
        bytes += static_cast<char>((i * 7) & 0xFF);
    }
    return bytes;
}

// A document with its comment, search text and thumbnail, and count more comments linked to it, in
// one update-locked transaction: committed with args[2] "commit", or held open until the process is
// killed with "hold". Under a comma-decimal locale, like the test that reads it.
const HelperRegistration writeRecords("write-records", [](const QStringList& args) {
    const CommaDecimalLocale locale;
    // Exit codes tell the parent what happened: 3 for a missing locale, 1 for an exception, 4 for
    // a held transaction whose input ended before the kill.
    if (!locale.Active()) {
        return 3;
    }
    try {
        // The path set by the fixture belongs to the parent process, so a helper has to set its
        // own before it asks for a space.
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        const WORD id = space->mfGetId();
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        StandInFile file(id);
        file.m_strFileName = "SCAN 0001.TIF";
        file.mfSetAutoPrimaryKey();
        // The document's row goes in first because the links below are written to it and need its
        // key.
        file.mfDoInsertSQL();
        QRVKDI_T_Tag tag(id);
        tag.m_strTag = "O'Brien's contract, page 2";
        QRVKDI_T_SearchText text(id);
        text.m_strSrchTxt = "Total: 1.234,56 EUR";
        QRVKDI_T_Blob blob(id);
        blob.m_numKind = 1;
        blob.m_strAttr = "0.5;2023";
        const std::string bytes = blockBytes();
        // The memory must have its full 70000 bytes before the copy, which does not enlarge it.
        blob.m_memBlob.mfAlloc(static_cast<int32_t>(bytes.size()));
        std::memcpy(blob.m_memBlob.mfGetPtr(), bytes.data(), bytes.size());
        // The reading test takes the linked records by position as comment, search text, block, so
        // this order matters to it.
        for (QRVKDIContentsBaseOnDBSimplePrime* record :
             std::initializer_list<QRVKDIContentsBaseOnDBSimplePrime*>{&tag, &text, &blob}) {
            record->mfSetAutoPrimaryKey();
            record->mfDoInsertSQL();
            QRVKDI_T_Link::MfDoInsertLinkSQL(record, &file);
        }
        // A missing argument converts to 0, and then no further comments are written.
        for (int i = 0, count = args.value(3).toInt(); i < count; ++i) {
            QRVKDI_T_Tag more(id);
            more.m_strTag = CString::Formatted("more %d", i);
            more.mfSetAutoPrimaryKey();
            more.mfDoInsertSQL();
            QRVKDI_T_Link::MfDoInsertLinkSQL(&more, &file);
        }
        if (args.value(2) == "hold") {
            // Reported while the transaction is still open. The read that follows blocks until the
            // parent kills the process; if the input closes instead, the helper leaves without
            // committing.
            say("written");
            std::string line;
            std::getline(std::cin, line);
            return 4;
        }
        trans.mfCommitTrans();
        // Said after the commit, so a parent that has read this line can count on the rows being
        // there.
        say("committed");
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "write-records: %s\n", e.GetMessageText().GetString());
        return 1;
    } catch (const CComError& e) {
        std::fprintf(stderr, "write-records: %s\n", e.Description().GetString());
        return 1;
    }
});

// After "go", args[2] comments, each with a new key in an update-locked transaction of its own.
const HelperRegistration drawKeys("draw-keys", [](const QStringList& args) {
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
    // Opens the connection before "ready", so the cost of opening falls outside the contest for
    // keys.
    space->mfGetConnection();
    say("ready");
    std::string line;
    std::getline(std::cin, line);
    try {
        for (int i = 0, count = args.value(2).toInt(); i < count; ++i) {
            // A transaction for each comment gives the lock up between keys, so the writers can
            // interleave instead of running one after another.
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            QRVKDI_T_Tag tag(space->mfGetId());
            // The process id marks who wrote the row; the test counts the distinct texts to see
            // that every writer took part.
            tag.m_strTag = CString::Formatted("%d", static_cast<int>(::getpid()));
            tag.mfSetAutoPrimaryKey();
            tag.mfDoInsertSQL();
            trans.mfCommitTrans();
        }
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "draw-keys: %s\n", e.GetMessageText().GetString());
        return 1;
    } catch (const CComError& e) {
        std::fprintf(stderr, "draw-keys: %s\n", e.Description().GetString());
        return 1;
    }
});

// Writes a comment with a new key under the update lock, then holds the lock for args[2] ms.
const HelperRegistration holdLock("hold-lock", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_Tag tag(space->mfGetId());
        tag.mfSetAutoPrimaryKey();
        tag.mfDoInsertSQL();
        // By now the key is drawn and the row inserted but not committed, so whoever waits for
        // this line finds the lock taken and the new row still invisible.
        say("locked");
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value(2).toInt()));
        trans.mfCommitTrans();
        say("committed");
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "hold-lock: %s\n", e.GetMessageText().GetString());
        return 1;
    } catch (const CComError& e) {
        std::fprintf(stderr, "hold-lock: %s\n", e.Description().GetString());
        return 1;
    }
});

// Places 0 and 1 are the template path and the folder for every helper, so the extra arguments
// start at args[2].
QStringList helperArgs(const TempProgramTree& tree, const CString& folder,
                       std::initializer_list<QString> more)
{
    QStringList args{tree.Location("Template").ToQString(), folder.ToQString()};
    for (const QString& arg : more) {
        args << arg;
    }
    return args;
}

} // namespace

TEST_F(RecordTest, ARecordWrittenByAnotherProcessIsReadBackWhole)
{
    HelperProcess writer("write-records", helperArgs(m_tree, m_folder, {"commit", "0"}));
    EXPECT_EQ(writer.ReadLine().toStdString(), "committed");
    ASSERT_EQ(writer.Wait(), 0);

    StandInFile file(m_id);
    // The writer's document was the first to draw a key in a fresh folder, hence 1.
    file.m_dblId = 1;
    ASSERT_EQ(file.mfLoad(), 1);
    EXPECT_EQ(file.m_strFileName, CString("SCAN 0001.TIF"));
    MCObCollection linked;
    QRVKDI_T_Link::MfLoadLeftRecords(linked, &file, 0, 0);
    // Comment, search text and block; the count of "0" passed above added no further comments.
    ASSERT_EQ(linked.mfGetEntry(), 3);
    const auto* tag = dynamic_cast<const QRVKDI_T_Tag*>(linked[0]);
    const auto* text = dynamic_cast<const QRVKDI_T_SearchText*>(linked[1]);
    const auto* blob = dynamic_cast<const QRVKDI_T_Blob*>(linked[2]);
    ASSERT_TRUE(tag && text && blob);
    EXPECT_EQ(tag->m_strTag, CString("O'Brien's contract, page 2"));
    // The writer set m_strTag alone, so this upper-case form has to come from the store.
    EXPECT_EQ(tag->m_strTagSearch, CString("O'BRIEN'S CONTRACT, PAGE 2"));
    EXPECT_EQ(text->m_strSrchTxt, CString("Total: 1.234,56 EUR"));
    EXPECT_EQ(blob->m_numKind, 1);
    EXPECT_EQ(blob->m_strAttr, CString("0.5;2023"));
    const std::string bytes = blockBytes();
    ASSERT_EQ(blob->m_memBlob.mfGetLength(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::memcmp(blob->m_memBlob.mfGetPtr(), bytes.data(), bytes.size()), 0);

    // This process draws the keys that follow the other's.
    LockedWrite write(Connection());
    QRVKDI_T_Tag next(m_id);
    // The writer drew key 1 for its single comment. The lock is held for the draw, and the
    // transaction ends without a commit because nothing is written.
    EXPECT_EQ(next.mfGetAutoPrimaryKey(), 2.0);
}

TEST_F(RecordTest, AWriterKilledInsideItsTransactionLeavesNoneOfItsRows)
{
    HelperProcess writer("write-records", helperArgs(m_tree, m_folder, {"hold", "400"}));
    ASSERT_EQ(writer.ReadLine().toStdString(), "written");
    // Its changes are in the database file already, with the journal that takes them back.
    EXPECT_TRUE(Exists(Database() + "-journal"));
    ::kill(static_cast<pid_t>(writer.Pid()), SIGKILL);
    // The process must be gone before the database is read, since until then it may still hold its
    // lock. Its exit status is of no interest after a kill.
    writer.Wait();

    // The first reader after the kill finds the leftover journal and rolls the database back, so
    // these counts also test that recovery.
    for (const char* table : {"T_FILE", "T_TAG", "T_SRCHTXT", "T_BLOB", "T_LINK"}) {
        EXPECT_EQ(SqlScalar(Database(), std::string("SELECT count(*) FROM ") + table), "0") << table;
    }
    // Key seeds are rolled back along with the rows: the tables the writer drew keys for have no
    // seed row again, and T_SRCHTXT is back at 0.
    EXPECT_EQ(SqlScalar(Database(), "SELECT group_concat(STR_TBLNAME || '=' || DBL_SEED) FROM T_PMASTER"),
              "T_SRCHTXT=0.0");
    EXPECT_EQ(SqlScalar(Database(), "PRAGMA integrity_check"), "ok");

    // The lock went with the process: the next writer gets it at once and starts at key 1.
    QRVKDBTrans trans(Connection());
    // The wait is limited here, so a lock left behind would fail the test instead of hanging it.
    ASSERT_TRUE(trans.mfBeginTransUpdateLock(5000, 0));
    QRVKDI_T_Tag tag(m_id);
    EXPECT_EQ(Insert(tag).m_dblId, 1.0);
    trans.mfCommitTrans();
}

TEST_F(RecordTest, WritersInSeveralProcessesNeverDrawTheSameKey)
{
    constexpr int kEach = 40;
    std::vector<std::unique_ptr<HelperProcess>> writers;
    // Each helper is started and heard as ready before any is told to go, so that neither finishes
    // its keys while the other is still starting.
    for (int i = 0; i < 2; ++i) {
        writers.push_back(std::make_unique<HelperProcess>(
            "draw-keys", helperArgs(m_tree, m_folder, {QString::number(kEach)})));
        ASSERT_EQ(writers.back()->ReadLine().toStdString(), "ready");
    }
    for (auto& writer : writers) {
        writer->Process().write("go\n");
    }
    // This process is the third writer, competing with the two helpers for the same lock.
    for (int i = 0; i < kEach; ++i) {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = "mine";
        Insert(tag);
        write.Commit();
    }
    // Both helpers must have ended before the rows are counted.
    for (auto& writer : writers) {
        EXPECT_EQ(writer->Wait(), 0);
    }
    // With 40 keys from each of three writers the text must be "120 120 1.0 120.0". Equal count
    // and distinct count rule out a shared key, and a range of 1 to 120 for 120 keys rules out
    // gaps.
    EXPECT_EQ(SqlScalar(Database(),
                        "SELECT count(*) || ' ' || count(DISTINCT DBL_ID) || ' ' || min(DBL_ID) || ' ' || "
                        "max(DBL_ID) FROM T_TAG"),
              CString::Formatted("%d %d 1.0 %d.0", 3 * kEach, 3 * kEach, 3 * kEach).str());
    // Two process ids and "mine".
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(DISTINCT STR_TAG) FROM T_TAG"), "3") << "all three wrote";
}

TEST_F(RecordTest, AKeyDrawnInsideAReadingTransactionWaitsForTheLockWithoutBlockingItsHolder)
{
    // Gives the reading transaction a row to load, written directly so that no key is drawn for
    // it.
    SqlExec(Database(), "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (1.0, 'A.TIF')");
    HelperProcess holder("hold-lock", helperArgs(m_tree, m_folder, {"1500"}));
    ASSERT_EQ(holder.ReadLine().toStdString(), "locked");

    // This transaction has read, so it shares the database with the holder, which cannot commit
    // while it does; the key draw must let go of its reads before it waits for the lock.
    QRVKDBTrans reading(Connection());
    reading.mfBeginTrans();
    StandInFile file(m_id);
    file.m_dblId = 1;
    ASSERT_EQ(file.mfLoad(), 1);
    // Guards the setup: had the holder committed already, the draw below would have nothing to
    // wait for and the test would prove nothing.
    ASSERT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "0") << "the holder still holds";
    QRVKDI_T_Tag tag(m_id);
    double key = 0;
    EXPECT_NO_THROW(key = tag.mfGetAutoPrimaryKey());
    // The holder drew 1. A seed read before the wait and used after it would have given 1 a second
    // time.
    EXPECT_EQ(key, 2.0) << "after the holder's key";
    // The draw leaves this transaction holding the update lock, so no other writer can draw until
    // it commits.
    EXPECT_TRUE(Connection()->mfHoldsUpdateLock());
    reading.mfCommitTrans();
    EXPECT_EQ(holder.ReadLine().toStdString(), "committed");
    EXPECT_EQ(holder.Wait(), 0);
}
