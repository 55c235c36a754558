// A managed folder scanned by a user who cannot read one of its control files, made by another user:
// a folder whose lock file cannot be taken is not written, with a text naming the folder and the
// reason; a list file that cannot be read leaves its combination as it is and the rest scans; a
// database that cannot be opened gets a text as clear as a damaged one's. The scans run as the user
// "nobody", so these tests need root.
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDI_T_File.h"
#include "store/tests/StoreRecordFixtures.h"
#include "tests/support/HelperProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Scans a folder the way the folder view does and says what it found or what it raised.
const HelperRegistration scanAndSay("scan-and-say", [](const QStringList& args) {
    std::string said;
    try {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        MCObCollection files;
        QRVKDBTrans write(space->mfGetConnection());
        write.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
        write.mfCommitTrans();
        said = "scanned";
        for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
            said += " " + static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str();
        }
    } catch (const CException& e) {
        said = "raised " + e.GetMessageText().str();
    } catch (const CComError& e) {
        said = "raised " + e.Description().str();
    }
    std::printf("%s\n", said.c_str());
    std::fflush(stdout);
    return 0;
});

using UnreadableControlFileTest = StoreRecordTest;

} // namespace

TEST_F(UnreadableControlFileTest, EachControlFileThatCannotBeReadHasOneRule)
{
    if (const QString unavailable = MfOtherUserUnavailable(); !unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    const std::string listName = std::string(".combined.1") + QRVKDIDirSpace::MMVCFILE_EXT;
    struct Case
    {
        const char* what;
        // The control file this user makes and the other may not read, relative to the folder.
        std::string file;
        // What the other user's scan says; "<folder>" stands for the folder.
        std::string said;
        // The folder's documents with a row afterwards.
        const char* rows;
    };
    const Case cases[] = {
        {"lock file", QRVKDIDirSpaceLockFile::kLockFileName,
         "raised The folder \"<folder>\" is not written: its lock file cannot be taken (Permission denied).",
         "kept.tif"},
        // The owner file only tells peers on the network of a local holder; the lock file is held.
        {"owner file", QRVKDIDirSpaceLockFile::kOwnerFileName, "scanned a.tif b.tif kept.tif new.tif",
         "a.tif b.tif kept.tif new.tif"},
        {"list file", listName, "scanned a.tif b.tif kept.tif new.tif", "a.tif b.tif kept.tif new.tif"},
        {"database", QRVKDIDirSpace::kDatabaseFileName,
         "raised The database of the folder \"<folder>\" cannot be opened (Permission denied). Nothing is "
         "read from it or written to it.",
         "kept.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of the other user with a document that has its row and three that have none yet.
        const CString folder = CString::FromQString(MfMakeOtherUserFolder());
        {
            const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
            space->mfGetConnection();
            NewFile("kept.tif", space->mfGetId());
        }
        for (const char* name : {"new.tif", "a.tif", "b.tif"}) {
            WriteFile(folder + "/" + name, "content");
        }
        for (const std::string& name : NamesIn(folder)) {
            ASSERT_EQ(::chown((folder + "/" + name.c_str()).GetString(), MfOtherUserUid(), MfOtherUserGid()),
                      0);
        }
        // The one file this user keeps to itself.
        const CString own = folder + "/" + c.file.c_str();
        if (c.file == listName) {
            WriteFile(own, "a.tif\nb.tif\n"); // a.tif and b.tif combined
        } else if (!Exists(own)) {
            WriteFile(own, "");
        }
        ASSERT_EQ(::chown(own.GetString(), 0, 0), 0);
        ASSERT_EQ(::chmod(own.GetString(), 0600), 0);
        const std::string database = (folder + "/" + QRVKDIDirSpace::kDatabaseFileName).str();

        HelperProcess scan("scan-and-say", {folder.ToQString()},
                           HelperProcess::AsOtherUser{MfMakeOtherUserFolder()});
        std::string said = scan.ReadLine().toStdString();
        EXPECT_EQ(scan.Wait(), 0);
        std::string expected = c.said;
        if (const size_t at = expected.find("<folder>"); at != std::string::npos) {
            expected.replace(at, 8, folder.str());
        }
        EXPECT_EQ(said, expected);
        std::string rows;
        for (const std::string& row :
             SqlTexts(CString(database), "SELECT STR_FILENAME FROM T_FILE ORDER BY STR_FILENAME", 0)) {
            rows += (rows.empty() ? "" : " ") + row;
        }
        EXPECT_EQ(rows, c.rows) << "what the scan wrote";
        struct stat st = {};
        EXPECT_EQ(::stat(own.GetString(), &st), 0) << "the other user's file stays";
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(SqlScalar(CString(database), "PRAGMA integrity_check"), "ok");
    }
}
