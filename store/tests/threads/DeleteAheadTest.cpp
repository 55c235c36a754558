// Rows of files deleted on a thread of their own and committed only when told: what other
// connections read meanwhile, what each way of ending leaves in the database, and the folder's
// writer lock, which it waits for and lets go. Run under ThreadSanitizer too (label tsan).
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDeleteAhead.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreFixtures.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DeleteAheadTest : public StoreRecordTest
{
protected:
    void SetUp() override
    {
        StoreRecordTest::SetUp();
        for (const char* name : {"a.tif", "b.tif", "stays.tif"}) {
            m_files.push_back(NewFile(name));
            AttachKeywords(*m_files.back(), {"Tax"});
            LockedWrite write(Connection());
            QRVKDI_T_Tag tag(m_id);
            tag.m_strTag = std::string("comment of ") + name;
            m_files.back()->mfDoSetTagSQL(&tag);
            write.Commit();
        }
    }

    std::vector<QRVKDI_T_File*> Leaving() { return {m_files[0].get(), m_files[1].get()}; }

    // What the folder's database holds, read over a connection of its own.
    std::string Rows()
    {
        return SqlScalar(Database(), "SELECT (SELECT COUNT(*) FROM T_FILE) || ' files ' || (SELECT COUNT(*) FROM T_TAG) || "
                                     "' tags ' || (SELECT COUNT(*) FROM T_LINK) || ' links ' || "
                                     "(SELECT COUNT(*) FROM T_KEYWORD) || ' keywords'");
    }

    // Whether this thread gets the folder's writer lock at once (and lets it go again).
    bool LockIsFree()
    {
        QRVKDBTrans trans(Connection());
        return trans.mfBeginTransUpdateLock(0, false) != 0;
    }

    // Waits (up to 10 s) until the lock is held elsewhere, or free when free is set.
    bool AwaitLock(bool free)
    {
        const auto until = Clock::now() + 10s;
        while (LockIsFree() != free) {
            if (Clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    std::vector<std::unique_ptr<QRVKDI_T_File>> m_files;
};

const std::string kAll = "3 files 3 tags 6 links 1 keywords";

TEST_F(DeleteAheadTest, CommitsOnlyWhenToldWhileOthersReadTheRowsAsTheyWere)
{
    ASSERT_EQ(Rows(), kAll);
    QRVKDIDeleteAhead ahead(Leaving());
    EXPECT_EQ(ahead.mfGetDirSpace(), m_id);
    EXPECT_EQ(ahead.mfGetKeys().size(), 2u);
    ASSERT_TRUE(AwaitLock(false));
    std::this_thread::sleep_for(50ms); // the delete is done meanwhile, not yet committed
    EXPECT_EQ(Rows(), kAll);
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'a.tif'"), "1");

    const std::shared_ptr<MCObCollection> buckets = ahead.mfCommit();
    ASSERT_TRUE(buckets);
    // The shared keyword stays; what hangs on the two files alone goes with them.
    EXPECT_EQ(Rows(), "1 files 1 tags 2 links 1 keywords");
    EXPECT_EQ(SqlScalar(Database(), "SELECT STR_FILENAME FROM T_FILE"), "stays.tif");
    int files = 0;
    int tags = 0;
    for (int i = 0; i < Bucket(buckets, 2).mfGetEntry(); ++i) {
        files += dynamic_cast<QRVKDI_T_File*>(Bucket(buckets, 2)[i]) != nullptr;
        tags += dynamic_cast<QRVKDI_T_Tag*>(Bucket(buckets, 2)[i]) != nullptr;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(tags, 2);
    EXPECT_TRUE(LockIsFree());
    EXPECT_FALSE(ahead.mfCommit()) << "committed once";
}

TEST_F(DeleteAheadTest, EveryOtherEndLeavesAllRowsAndLetsTheLockGo)
{
    enum class End
    {
        Cancel,
        Destroy,
        NoAnswerWithinTheHold
    };
    for (const End end : {End::Cancel, End::Destroy, End::NoAnswerWithinTheHold}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto ahead = std::make_unique<QRVKDIDeleteAhead>(Leaving(), 150);
        ASSERT_TRUE(AwaitLock(false));
        const auto held = Clock::now();
        switch (end) {
        case End::Cancel:
            ahead->mfCancel();
            EXPECT_TRUE(LockIsFree());
            EXPECT_FALSE(ahead->mfCommit());
            break;
        case End::Destroy:
            ahead.reset();
            EXPECT_TRUE(LockIsFree());
            break;
        case End::NoAnswerWithinTheHold:
            ASSERT_TRUE(AwaitLock(true));
            EXPECT_GE(Clock::now() - held, 100ms);
            EXPECT_FALSE(ahead->mfCommit()) << "too late: rolled back";
            break;
        }
        EXPECT_EQ(Rows(), kAll);
    }
}

TEST_F(DeleteAheadTest, WaitsForTheWriterLockAndIsCancelledWhileWaiting)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        auto holder = std::make_unique<LockedWrite>(Connection());
        QRVKDIDeleteAhead ahead(Leaving());
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(Rows(), kAll);
        if (cancel) {
            const auto asked = Clock::now();
            ahead.mfCancel();
            EXPECT_LT(Clock::now() - asked, 5s);
            EXPECT_FALSE(ahead.mfCommit());
            holder.reset();
            EXPECT_EQ(Rows(), kAll);
        } else {
            holder.reset();
            EXPECT_TRUE(ahead.mfCommit());
            EXPECT_EQ(Rows(), "1 files 1 tags 2 links 1 keywords");
        }
    }
}

TEST_F(DeleteAheadTest, TakesTheFilesOfOneFolderOnly)
{
    const WORD other = OtherSpace("Other");
    const std::unique_ptr<QRVKDI_T_File> elsewhere = NewFile("x.tif", other);
    EXPECT_THROW(QRVKDIDeleteAhead({m_files[0].get(), elsewhere.get()}), CInvalidArgException);
    EXPECT_THROW(QRVKDIDeleteAhead({nullptr}), CInvalidArgException);
    QRVKDIDeleteAhead none({});
    EXPECT_FALSE(none.mfCommit());
    EXPECT_EQ(Rows(), kAll);
}

} // namespace
