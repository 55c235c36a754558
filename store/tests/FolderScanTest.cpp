// The folder scan against a real folder and its database, the paste of a document's database
// information into another folder, and the upkeep of a shown list from a commit's buckets.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpaceLockFile.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreRecordFixtures.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the names in the collection's own order, without sorting, so a test that compares the
// result with a list also checks the order in which the scan lists its records. The cast is
// unchecked: each entry has to be a QRVKDI_T_File or a class derived from it. A combination counts
// as one entry and gives one name.
std::vector<std::string> scannedNames(MCObCollection& files)
{
    std::vector<std::string> names;
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        names.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().str());
    }
    return names;
}

// Goes through the collection from the front and returns the first record whose name matches
// exactly, or null when there is none. The pointer leads to the collection's own record, not to a
// copy, so use it only while that record is still in the collection.
QRVKDI_T_File* named(MCObCollection& files, const std::string& name)
{
    for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
        auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (file->mfGetFileName().str() == name) {
            return file;
        }
    }
    return nullptr;
}

// "name:key" of every row of T_FILE, in row order.
std::vector<std::string> rowsOf(const CString& database)
{
    // The cast prints the key as a whole number, so a row of key 7 reads "twice.tif:7". Ordering
    // by rowid gives the order of insertion rather than of keys, which the test of two rows with
    // one name relies on.
    return SqlTexts(database,
                    "SELECT STR_FILENAME || ':' || CAST(DBL_ID AS integer) FROM T_FILE ORDER BY rowid", 0);
}

// "kind:key" of each change record, sorted.
std::string changesOf(const MCArrayTOBJECT& changes)
{
    // Turns each record into text such as "1:5" for kind 1 and key 5. The sort makes the result
    // independent of the order in which the upkeep reported the changes. It compares text, not
    // numbers, so "1:10" comes before "1:9"; an expected string has to follow that order.
    std::vector<std::string> all;
    for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
        const TOBJECT change = changes[i];
        char one[64];
        std::snprintf(one, sizeof one, "%d:%.f", change.nKind, change.dKey);
        all.push_back(one);
    }
    std::sort(all.begin(), all.end());
    std::string text;
    for (const std::string& one : all) {
        text += (text.empty() ? "" : " ") + one;
    }
    return text;
}

// The last text each progress window showed, taken when it closes (the scan runs no event loop,
// so nothing else of the window is seen from outside while it works).
class ProgressTexts : public QObject
{
public:
    // A filter on the application sees the events of every object in it. That is needed because
    // the scan creates and closes its window itself and gives the test no pointer to it. The
    // object must therefore exist before the scan starts.
    ProgressTexts() { qApp->installEventFilter(this); }
    ~ProgressTexts() override { qApp->removeEventFilter(this); }
    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Hide is the last moment at which the line edit still holds its final text. The object
        // name picks this one field out of the other widgets whose events pass through here.
        if (event->type() == QEvent::Hide && watched->objectName() == "5001") {
            if (auto* line = qobject_cast<QLineEdit*>(watched)) {
                const std::string text = line->text().toStdString();
                // A text equal to the one just stored is left out, so several hide events of one
                // window count once. The same text coming back after a different one is stored
                // again.
                if (texts.empty() || texts.back() != text) {
                    texts.push_back(text);
                }
            }
        }
        // False passes the event on to its receiver, so watching does not alter how the window
        // closes.
        return false;
    }
};

// Makes a real JPEG of 48 by 32 pixels, white with a black quarter of 24 by 16 at the top left.
// JPEG is lossy, so a test that decodes it should look well inside each area and allow some
// tolerance, as the paste test does at (2, 2) and (40, 28).
QByteArray jpegBytes()
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A helper that scans a folder the way the folder view does and says how it ended.
const HelperRegistration scanFolder("scan-folder", [](const QStringList& args) {
    try {
        // The folder comes as the first argument. It is opened afresh in the helper's own process,
        // so the scan runs with the rights of the user the helper was started as.
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        MCObCollection files;
        LockedWrite write(space->mfGetConnection());
        // The three numbers ask the scan to delete rows of missing files, to add rows for new
        // files and to show no progress window.
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
        write.Commit();
        std::printf("scanned %d\n", files.mfGetEntry());
    } catch (const CException& e) {
        std::printf("raised %s\n", e.GetMessageText().GetString());
    }
    // The parent waits for one line from a pipe, where stdout is normally buffered; the flush
    // sends the line out before the helper returns.
    std::fflush(stdout);
    // The result is zero after a raised exception too. The outcome is in the printed line,
    // "scanned" with a count or "raised" with a message, so a nonzero exit code tells the parent
    // that the helper did not get this far.
    return 0;
});

} // namespace

// Adds to the record fixture a scan that runs in a transaction of its own, and a short way to name
// a path in the test folder. The paste, shown list and combination fixtures below derive from it.
class FolderScanTest : public StoreRecordTest
{
protected:
    // The scan as the folder view runs it: inside an update-locked transaction that is committed.
    std::shared_ptr<MCObCollection> Scan(MCObCollection& files, int deleteMissing = 1, int addNew = 1,
                                         int progress = 0, WORD space = 0)
    {
        // A space of 0 stands for the test's own folder, m_id. The same choice is made again for
        // the scan call, so the locked connection and the scanned folder belong together.
        QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(space ? space : m_id);
        LockedWrite write(dir->mfGetConnection());
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space ? space : m_id, files, deleteMissing, addNew,
                                                         progress);
        // Returns the change buckets of this commit. The tests read inserted records from bucket 0
        // and deleted ones from bucket 2. The transaction is already over when the caller sees
        // them.
        return write.Commit();
    }
    CString InFolder(const std::string& name) const { return m_folder + "/" + name.c_str(); }
};

TEST_F(FolderScanTest, AnEmptyFolderWithoutDatabaseStaysWithoutOne)
{
    const CString empty = m_tmp.Make("empty");
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(empty);
    MCObCollection files;
    // A stale record, put in to show that the scan empties the collection it is given instead of
    // adding to it.
    files.mfAdd(new QRVKDI_T_File(space->mfGetId()));
    // Called directly and not through Scan, which would first ask for the folder's connection and
    // open a transaction. This way the scan alone decides whether a database file comes into
    // being.
    QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 1);
    EXPECT_EQ(files.mfGetEntry(), 0) << "the old members go";
    EXPECT_FALSE(Exists(empty + "/" + QRVKDIDirSpace::kDatabaseFileName));
}

TEST_F(FolderScanTest, FirstScanMakesRowsAndARescanOfTheUnchangedFolderOnlyReadsThem)
{
    for (const char* name : {"b.tif", "A.pdf", "a.tif", "notes.txt"}) {
        WriteFile(InFolder(name), std::string("content of ") + name);
    }
    // Not documents: hidden, temporary and the store's own files.
    WriteFile(InFolder(".hidden.tif"));
    WriteFile(InFolder("upload.tmp"));
    m_tmp.Make("Docs/sub");

    MCObCollection files;
    Scan(files);
    EXPECT_EQ(scannedNames(files), (std::vector<std::string>{"A.pdf", "a.tif", "b.tif", "notes.txt"}));
    const std::vector<std::string> rows = rowsOf(Database());
    // Four documents make four rows. The hidden and the temporary file have neither a row nor a
    // place in the list.
    ASSERT_EQ(rows.size(), 4u);

    // Size, date and attributes come from the listing: nothing asks the disk for them again.
    QRVKDI_T_File* const notes = named(files, "notes.txt");
    ASSERT_NE(notes, nullptr);
    struct stat st = {};
    ASSERT_EQ(::stat(InFolder("notes.txt").GetString(), &st), 0);
    EXPECT_EQ(notes->m_bFileAttrLoaded, 1);
    EXPECT_EQ(notes->m_dblFileSize, static_cast<double>(st.st_size));
    EXPECT_NE(notes->m_dblFileDate, 0.0);
    EXPECT_EQ(notes->m_dwFileAttr & 0x20u, 0x20u);

    MCObCollection again;
    // The log starts after the first scan, so the inserts of that scan are not in it and the
    // comparison below covers the rescan alone.
    StatementLog log(Connection());
    const std::shared_ptr<MCObCollection> buckets = Scan(again);
    EXPECT_EQ(log.Statements(), (std::vector<std::string>{
                                    "SELECT  * FROM T_FILE ORDER BY rowid",
                                    "SELECT 1 FROM T_LINK WHERE NUM_RKIND = 5 AND NOT EXISTS (SELECT 1 FROM "
                                    "T_FILE WHERE T_FILE.DBL_ID = T_LINK.DBL_RID) LIMIT 1"}))
        << "the rows and the look for links to rows that are gone, and no write, for a folder that did not "
           "change";
    EXPECT_EQ(rowsOf(Database()), rows);
    EXPECT_EQ(scannedNames(again), scannedNames(files));
    // Empty buckets mean that the commit has nothing to announce, so views of an unchanged folder
    // get no work from a rescan.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(Bucket(buckets, n).mfGetEntry(), 0) << "bucket " << n;
    }
}

TEST_F(FolderScanTest, MissingFilesAndNewFilesFollowTheTwoOptions)
{
    struct Case
    {
        int deleteMissing;
        int addNew;
        std::vector<std::string> listed;
        std::vector<std::string> rows;
    };
    // Each case starts from a row without a file, gone.tif, and a file without a row, new.tif.
    // With 0 and 1 the row of gone.tif stays in the database, yet the record is not listed. With 1
    // and 0 new.tif is ignored and both results are empty. A document is listed when it has both a
    // file and a row after the scan.
    const Case cases[] = {
        {1, 1, {"new.tif"}, {"new.tif"}},
        {0, 1, {"new.tif"}, {"gone.tif", "new.tif"}},
        {1, 0, {}, {}},
        {0, 0, {}, {"gone.tif"}},
    };
    for (const Case& c : cases) {
        // Takes away the rows of the previous case, since each case expects exact table contents.
        SqlExec(Database(), "DELETE FROM T_FILE");
        ::unlink(InFolder("new.tif").GetString());
        // NewFile leaves both a file and a row. The unlink that follows removes the file alone,
        // which gives the row without a file that this case needs.
        NewFile("gone.tif");
        ::unlink(InFolder("gone.tif").GetString());
        WriteFile(InFolder("new.tif"));
        MCObCollection files;
        Scan(files, c.deleteMissing, c.addNew);
        EXPECT_EQ(scannedNames(files), c.listed) << c.deleteMissing << c.addNew;
        std::vector<std::string> names;
        for (const std::string& text :
             SqlTexts(Database(), "SELECT STR_FILENAME FROM T_FILE ORDER BY rowid", 0)) {
            names.push_back(text);
        }
        EXPECT_EQ(names, c.rows) << c.deleteMissing << c.addNew;
    }
}

TEST_F(FolderScanTest, ARenamedFileGetsANewKeyAndItsOldRowGoesWithWhatHangsOnIt)
{
    const auto file = NewFile("invoice.tif");
    AttachKeywords(*file, {"paid"});
    {
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = "March";
        file->mfDoSetTagSQL(&tag);
        write.Commit();
    }
    // Kept for the comparison after the scan. The record in memory is not touched by the rename on
    // disk.
    const double oldKey = file->m_dblId;
    // To the scan a rename looks like one missing file and one new file, because rows are matched
    // by name. Hence the new key and the loss of what was attached under the old one.
    ASSERT_EQ(::rename(InFolder("invoice.tif").GetString(), InFolder("invoice-2.tif").GetString()), 0);

    MCObCollection files;
    const std::shared_ptr<MCObCollection> buckets = Scan(files);
    ASSERT_EQ(scannedNames(files), (std::vector<std::string>{"invoice-2.tif"}));
    const double newKey = static_cast<QRVKDI_T_File*>(files[0])->m_dblId;
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_LINK"), "0")
        << "its keyword and comment do not follow";
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_TAG"), "0");
    EXPECT_EQ(KeywordsIn(Database()), "paid:1") << "the keyword itself stays in the folder";
    // The single insert is the row of invoice-2.tif. The row, comment and links that went belong
    // to bucket 2 and do not count here.
    EXPECT_EQ(Bucket(buckets, 0).mfGetEntry(), 1);
}

// Links to documents whose rows are gone, as a writer that lost a race with a delete left them
// before links were written only with their document's row: a rescan that deletes missing rows
// removes them; one that keeps missing rows keeps them too, and the keywords stay either way.
TEST_F(FolderScanTest, ARescanRemovesLinksToDocumentsWhoseRowIsGone)
{
    const auto file = NewFile("kept.tif");
    AttachKeywords(*file, {"paid", "Invoices from 2026"});
    const std::string kept = SqlScalar(Database(), "SELECT count(*) FROM T_LINK");
    ASSERT_EQ(kept, "2");
    // The values are left kind, right kind, left key and right key. Here keyword 1 is linked to a
    // document 991 that has no row. The next insert does the same with a comment, left kind 2, of
    // key 17. With the two real links and the one of right kind 4 the table holds five.
    SqlExec(Database(), "INSERT INTO T_LINK VALUES (1, 5, 1.0, 991.0)");
    SqlExec(Database(), "INSERT INTO T_LINK VALUES (2, 5, 17.0, 992.0)");
    // Not a document's link: another kind of right side is left to its own upkeep.
    SqlExec(Database(), "INSERT INTO T_LINK VALUES (1, 4, 1.0, 993.0)");

    MCObCollection files;
    Scan(files, 0, 1);
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK"), "5") << "a scan that keeps missing rows";
    const std::shared_ptr<MCObCollection> buckets = Scan(files);
    // Of the five links three are left: the two keyword links of kept.tif and the one of right
    // kind 4. The query reads them in rowid order, so the expected text also shows that the
    // surviving links kept their places.
    EXPECT_EQ(SqlScalar(Database(), "SELECT group_concat(NUM_RKIND || ':' || CAST(DBL_RID AS integer), ' ') "
                                    "FROM (SELECT * FROM T_LINK ORDER BY rowid)"),
              CString::Formatted("5:%.f 5:%.f 4:993", file->m_dblId, file->m_dblId).str());
    EXPECT_EQ(KeywordsIn(Database()), "paid:1 Invoices from 2026:2");
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(Bucket(buckets, n).mfGetEntry(), 0) << "nothing shown changed, bucket " << n;
    }
    EXPECT_EQ(SqlScalar(Database(), "PRAGMA integrity_check"), "ok");
}

TEST_F(FolderScanTest, OfTwoRowsOfOneNameTheFirstKeepsTheFileAndTheSecondGoes)
{
    WriteFile(InFolder("twice.tif"));
    // The row with the higher key is inserted first on purpose. The scan reads rows in rowid
    // order, so 7 wins over 3, which shows that the first row counts and not the smallest key.
    SqlExec(Database(), "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (7, 'twice.tif')");
    SqlExec(Database(), "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (3, 'twice.tif')");
    MCObCollection files;
    Scan(files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    EXPECT_EQ(static_cast<QRVKDI_T_File*>(files[0])->m_dblId, 7.0);
    EXPECT_EQ(rowsOf(Database()), (std::vector<std::string>{"twice.tif:7"}));
}

TEST_F(FolderScanTest, OnlyAFileThatIsNotThereLosesItsRow)
{
    // Each name has a row with a keyword; what stands under the name on the disk decides.
    struct Case
    {
        const char* name;
        const char* target; // of a symbolic link put under the name; none: nothing is there
        bool keeps;
    };
    WriteFile(InFolder("plain"));
    // The link targets are relative names, so they resolve inside the test folder. For instance
    // "plain/inside.tif" fails because plain is a regular file and cannot be passed through. A
    // name counts as gone when nothing can be behind it; the loop is a different error and keeps
    // its row.
    const Case cases[] = {
        {"deleted.tif", nullptr, false},
        {"dangling.tif", "nowhere.tif", false},            // ENOENT
        {"through-a-file.tif", "plain/inside.tif", false}, // ENOTDIR
        {"loop.tif", "loop.tif", true},                    // ELOOP: there, but unreadable
    };
    for (const Case& c : cases) {
        const auto file = NewFile(c.name);
        AttachKeywords(*file, {"kept"});
        ::unlink(InFolder(c.name).GetString());
        if (c.target) {
            ASSERT_EQ(::symlink(c.target, InFolder(c.name).GetString()), 0);
        }
    }
    // An unreadable name without a row gets none.
    ASSERT_EQ(::symlink("other-loop.tif", InFolder("other-loop.tif").GetString()), 0);

    MCObCollection files;
    Scan(files);
    for (const Case& c : cases) {
        const std::string rows = SqlScalar(
            Database(), std::string("SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = '") + c.name + "'");
        EXPECT_EQ(rows, c.keeps ? "1" : "0") << c.name;
        // The list has to agree with the table: a record is shown exactly when its row was kept.
        EXPECT_EQ(named(files, c.name) != nullptr, c.keeps) << c.name;
    }
    // Four rows started with one keyword link each. Three rows go with their links, so the one
    // left is that of loop.tif.
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_LINK"), "1") << "the kept row keeps its keyword";
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'other-loop.tif'"),
              "0");
    EXPECT_EQ(named(files, "plain") != nullptr, true);
}

// The boxes shown, and whether another writer could have had the folder's update lock meanwhile.
class LockProbingPrompter : public ScriptedPrompter
{
public:
    explicit LockProbingPrompter(CString database) : m_database(std::move(database)) {}
    int MessageBox(const PromptRequest& request) override
    {
        // Tries the lock over a second connection at the very moment the box would appear. BEGIN
        // IMMEDIATE asks for SQLite's write lock at once and no busy timeout is set, so it fails
        // immediately while another connection holds that lock.
        sqlite3* db = nullptr;
        bool free = false;
        if (sqlite3_open_v2(m_database.GetString(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            // Gives the lock back at once so that the probe does not block the store. If the BEGIN
            // failed there is no transaction, and the error of this call is ignored.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        // One entry per box, so lockFree has the same length and order as the boxes that the base
        // class records.
        lockFree.push_back(free);
        return ScriptedPrompter::MessageBox(request);
    }
    std::vector<bool> lockFree;

private:
    CString m_database;
};

// Installs the prompter for one test and gives the test program's own back.
class PrompterFor
{
public:
    explicit PrompterFor(std::shared_ptr<Prompter> prompter) { Prompter::Install(std::move(prompter)); }
    ~PrompterFor()
    {
        // The test program's prompter is not owned by this pointer, so the pointer gets a deleter
        // that does nothing. With the default one, the next Install could delete an object that
        // other tests still use.
        Prompter::Install(std::shared_ptr<Prompter>(&TestPrompter(), [](Prompter*) {}));
    }
    // Not copyable, because the destructor of a copy would put the old prompter back while the
    // test still needs its own.
    PrompterFor(const PrompterFor&) = delete;
    PrompterFor& operator=(const PrompterFor&) = delete;
};

TEST_F(FolderScanTest, AFailedDeleteOrInsertIsShownOnceAfterTheUpdateLockIsGiven)
{
    const auto gone = NewFile("gone.tif");
    const auto kept = NewFile("kept.tif");
    ::unlink(InFolder("gone.tif").GetString());
    WriteFile(InFolder("new.tif"));
    // RAISE(ABORT) makes the one statement fail and undoes it, but leaves the surrounding
    // transaction open. So the scan can go on after the failure, and the commit below still works.
    SqlExec(Database(), "CREATE TRIGGER refuse_delete BEFORE DELETE ON T_FILE "
                        "BEGIN SELECT RAISE(ABORT, 'the disk refused the delete'); END");
    SqlExec(Database(), "CREATE TRIGGER refuse_insert BEFORE INSERT ON T_FILE "
                        "BEGIN SELECT RAISE(ABORT, 'the disk refused the insert'); END");
    auto prompter = std::make_shared<LockProbingPrompter>(Database());
    const PrompterFor installed(prompter);

    MCObCollection files;
    {
        // The steps of Scan are written out here, because the test has to look at the prompter
        // between the end of the scan and the commit.
        QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(m_id);
        LockedWrite write(dir->mfGetConnection());
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(m_id, files, 1, 1, 0);
        EXPECT_TRUE(prompter->Shown().empty()) << "no box while the scan holds the lock";
        write.Commit();
    }
    // Two things fail in this scan: the delete of the row of gone.tif and the insert of new.tif.
    // The single box carries the text of the delete, so the delete was tried first and the later
    // failure adds no second box.
    ASSERT_EQ(prompter->Shown().size(), 1u) << "the first failure only";
    EXPECT_TRUE(prompter->Shown()[0].text.contains("the disk refused the delete"))
        << prompter->Shown()[0].text.toStdString();
    EXPECT_EQ(prompter->lockFree, std::vector<bool>{true});
    // Neither failed document is shown. The row of gone.tif is still there but its file is not,
    // and new.tif has a file but got no row. The two rows counted next are those of gone.tif and
    // kept.tif.
    EXPECT_EQ(scannedNames(files), std::vector<std::string>{"kept.tif"});
    EXPECT_EQ(rowsOf(Database()).size(), 2u);

    // A scan in a transaction that fails and rolls back shows its failure after the rollback.
    SqlExec(Database(), "DROP TRIGGER refuse_delete");
    // Both records are emptied, so the sizes and the first entries checked below belong to the
    // second scan alone.
    prompter->Clear();
    prompter->lockFree.clear();
    {
        QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(m_id);
        LockedWrite write(dir->mfGetConnection());
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(m_id, files, 1, 1, 0);
        EXPECT_TRUE(prompter->Shown().empty());
        // The rollback ends the lock just as a commit does, and the box has to follow it in the
        // same way. It also brings back the row of gone.tif, whose delete is no longer refused.
        write.Rollback();
    }
    ASSERT_EQ(prompter->Shown().size(), 1u);
    EXPECT_TRUE(prompter->Shown()[0].text.contains("the disk refused the insert"));
    EXPECT_EQ(prompter->lockFree, std::vector<bool>{true});
}

TEST_F(FolderScanTest, NewDocumentsGetTheKeysOneDrawEachWouldGive)
{
    // The seed as the table left it; a refused insert uses up its key, as its own draw would.
    struct Case
    {
        const char* seed;
        const char* refused;
        std::vector<std::string> keys;
        std::string lastSeed;
    };
    // The seed is the last key given out. From 41 the three files take 42, 43 and 44, and 44 is
    // stored. With b.tif refused its 43 is lost, c.tif still gets 44 and the stored seed is 44
    // too. Without a seed row the keys begin at 1.
    const Case cases[] = {
        {nullptr, nullptr, {"1.0 a.tif", "2.0 b.tif", "3.0 c.tif"}, "3.0"},
        {"41", nullptr, {"42.0 a.tif", "43.0 b.tif", "44.0 c.tif"}, "44.0"},
        {"41", "b.tif", {"42.0 a.tif", "44.0 c.tif"}, "44.0"},
    };
    // Written in the order c, a, b, while the keys are expected in the order of the names. So the
    // keys follow the sorted listing and not the order of creation.
    for (const char* name : {"c.tif", "a.tif", "b.tif"}) {
        WriteFile(InFolder(name));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.seed ? c.seed : "no seed") << " " << (c.refused ? c.refused : ""));
        // Each case sets up the table, the seed and the trigger from nothing, because what the
        // case before left behind would shift the keys.
        SqlExec(Database(), "DELETE FROM T_FILE");
        SqlExec(Database(), "DELETE FROM T_PMASTER WHERE STR_TBLNAME = 'T_FILE'");
        SqlExec(Database(), "DROP TRIGGER IF EXISTS refuse_one");
        if (c.seed) {
            SqlExec(Database(), std::string("INSERT INTO T_PMASTER VALUES ('T_FILE', ") + c.seed + ")");
        }
        if (c.refused) {
            SqlExec(Database(), std::string("CREATE TRIGGER refuse_one BEFORE INSERT ON T_FILE WHEN "
                                            "NEW.STR_FILENAME = '") +
                                    c.refused + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
        // Takes the box that the refused insert brings up, so it does not land in the test
        // program's own prompter.
        const PrompterFor quiet(std::make_shared<LockProbingPrompter>(Database()));
        MCObCollection files;
        Scan(files);
        EXPECT_EQ(
            SqlTexts(Database(), "SELECT printf('%.1f %s', DBL_ID, STR_FILENAME) FROM T_FILE ORDER BY 1", 0),
            c.keys);
        EXPECT_EQ(SqlTexts(Database(),
                           "SELECT printf('%.1f', DBL_SEED) FROM T_PMASTER WHERE STR_TBLNAME = 'T_FILE'", 0),
                  std::vector<std::string>{c.lastSeed});
    }
}

TEST_F(FolderScanTest, ARowAndWhatHangsOnItGoTogetherOrStay)
{
    // Each document has a keyword and a comment; the delete of what hangs on the second one fails
    // after its row has gone.
    std::vector<std::unique_ptr<QRVKDI_T_File>> documents;
    for (const char* name : {"first.tif", "second.tif", "third.tif"}) {
        documents.push_back(NewFile(name));
        AttachKeywords(*documents.back(), {"paid"});
        LockedWrite write(Connection());
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = name;
        documents.back()->mfDoSetTagSQL(&tag);
        write.Commit();
        ::unlink(InFolder(name).GetString());
    }
    // The key is a double. The cast to a whole number makes the text "2" instead of "2.000000",
    // the form that is needed both in the trigger's condition and in the expected row text.
    const std::string second = std::to_string(static_cast<int64_t>(documents[1]->m_dblId));
    SqlExec(Database(), "CREATE TRIGGER refuse_link BEFORE DELETE ON T_LINK WHEN old.DBL_RID = " + second +
                            " BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
    const std::string linksOfSecond = "SELECT COUNT(*) FROM T_LINK WHERE DBL_RID = " + second;
    ASSERT_EQ(SqlScalar(Database(), linksOfSecond), "2");
    // The prompter is shared by the tests of the program, so boxes from earlier ones are cleared
    // before the single box of this scan is counted.
    TestPrompter().Clear();

    MCObCollection files;
    const std::shared_ptr<MCObCollection> buckets = Scan(files);
    // The second document is not listed either. Its row survives because the delete was undone,
    // but there is no file to show.
    EXPECT_EQ(files.mfGetEntry(), 0);
    EXPECT_EQ(rowsOf(Database()), std::vector<std::string>{"second.tif:" + second}) << "all of it stays";
    EXPECT_EQ(SqlScalar(Database(), linksOfSecond), "2");
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_LINK"), "2") << "the others went whole";
    EXPECT_EQ(SqlTexts(Database(), "SELECT STR_TAG FROM T_TAG", 0), std::vector<std::string>{"second.tif"});
    // The commit announces the two deletes that happened, and nothing of the one that did not.
    std::vector<double> deleted;
    // Bucket 2 mixes documents, comments and links, so each record is sorted out by dynamic_cast.
    // Documents are collected by key in the order of deletion; a comment is checked not to be the
    // one that stayed.
    for (MCObIterator it(&Bucket(buckets, 2)); !it.mfIsOver(); it.mfNext()) {
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            deleted.push_back(file->m_dblId);
        }
        if (auto* tag = dynamic_cast<QRVKDI_T_Tag*>(it.mfGetObject())) {
            EXPECT_NE(tag->m_strTag, CString("second.tif"));
        }
    }
    EXPECT_EQ(deleted, (std::vector<double>{documents[0]->m_dblId, documents[2]->m_dblId}));
    EXPECT_EQ(TestPrompter().Shown().size(), 1u);
}

TEST_F(FolderScanTest, AFolderThatCannotBeListedRaisesAndLosesNoRow)
{
    // The test needs a second user account to work with. Where there is none it is skipped, with
    // the reason as its message.
    if (const QString unavailable = MfOtherUserUnavailable(); !unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    // A managed folder of the other user that it may enter and write but not list.
    const CString folder = CString::FromQString(MfMakeOtherUserFolder());
    {
        // The folder and its database are made by this process, and the pointer is let go at the
        // end of the block, before the files change owner and the helper opens the folder.
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        const WORD id = space->mfGetId();
        space->mfGetConnection();
        NewFile("kept.tif", id);
    }
    for (const std::string& name : NamesIn(folder)) {
        // The files in the folder, the database among them, are handed to the other user, so the
        // refused listing is what stops the helper and not a file it may not open.
        ASSERT_EQ(::chown((folder + "/" + name.c_str()).GetString(), MfOtherUserUid(), MfOtherUserGid()), 0);
    }
    // Mode 0300 gives the owner write and search but not read. A file whose name is known can
    // still be opened, while reading the directory fails.
    ASSERT_EQ(::chmod(folder.GetString(), 0300), 0);
    HelperProcess scan("scan-folder", {folder.ToQString()},
                       HelperProcess::AsOtherUser{MfMakeOtherUserFolder()});
    const std::string said = scan.ReadLine().toStdString();
    EXPECT_EQ(scan.Wait(), 0);
    ::chmod(folder.GetString(), 0700);
    // rfind with position 0 compares at the start alone, so this checks that the line begins with
    // "raised ".
    EXPECT_EQ(said.rfind("raised ", 0), 0u) << said;
    // A folder that cannot be listed must not be taken for an empty one: the scan would then find
    // kept.tif missing and delete its row.
    EXPECT_EQ(rowsOf(folder + "/" + QRVKDIDirSpace::kDatabaseFileName).size(), 1u);
}

TEST_F(FolderScanTest, TheProgressWindowNamesTheFirstScanAndTheLaterOnes)
{
    WriteFile(InFolder("one.tif"));
    WriteFile(InFolder("two.tif"));
    // Rows first, then listed files, each counted from 1.
    for (const char* expected : {"Initialize Database(2/2)", "Matching Database(4/4)"}) {
        // The first scan has no rows and two files, which makes 2 steps and the text for a new
        // database. The second scan finds the two rows and the two files again, which makes 4
        // steps and the text for matching. The two rounds depend on each other and cannot change
        // places.
        ProgressTexts shown;
        MCObCollection files;
        Scan(files, 1, 1, 1);
        EXPECT_EQ(shown.texts, std::vector<std::string>{expected});
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_NE(window->objectName(), "5000") << "the window is closed when the scan ends";
    }
}

// Adds a fully furnished document and readers that turn what belongs to a document into text.
// Since the text leaves keys out, a source and its pasted copy can be compared although their keys
// differ.
class PasteTest : public FolderScanTest
{
protected:
    // A document of the folder (or of space) with a keyword, a comment, two markers on page 1 and a
    // thumbnail.
    std::unique_ptr<QRVKDI_T_File> Filed(const std::string& name, const char* comment, WORD space = 0)
    {
        auto file = NewFile(name, space);
        // The folder is read back from the record because space may be 0, which NewFile resolves
        // to the test's folder. The comment, the markers and the thumbnail must be written to the
        // same database as the row.
        const WORD in = file->mfGetDirSpace();
        AttachKeywords(*file, {"Tax", "2026"});
        LockedWrite write(QRVKDIDirSpace::MfGetDirSpace(in)->mfGetConnection());
        QRVKDI_T_Tag tag(in);
        tag.m_strTag = comment;
        file->mfDoSetTagSQL(&tag);
        MCObCollection markers;
        for (int32_t kind : {1, 2}) {
            auto* marker = new QRVKDI_T_Marker(in);
            marker->m_numKind = kind;
            markers.mfAdd(marker);
        }
        file->mfDoUpdateMarkersSQL(&markers, 1);
        QRVKDI_T_Blob thumbnail(in);
        thumbnail.m_strAttr = "128,2026-12-16 10:00:00,9";
        const QByteArray jpeg = jpegBytes();
        // The block is allocated first at the exact size of the image and then filled, so the
        // stored blob has no spare bytes at its end.
        thumbnail.m_memBlob.mfAlloc(static_cast<int32_t>(jpeg.size()));
        std::memcpy(thumbnail.m_memBlob.mfGetPtr(), jpeg.constData(), static_cast<size_t>(jpeg.size()));
        file->mfDoSetThumbnailSQL(&thumbnail);
        write.Commit();
        return file;
    }
    // What hangs on the row of name in database, as one text.
    static std::string Contents(const CString& database, const std::string& name)
    {
        // The parts are found through T_LINK, with the document on the right side as kind 5. The
        // left kind tells keyword (1), comment (2), marker (3) and thumbnail (4) apart. A full
        // document gives "keywords 2026 Tax | tag ... | markers 1@1,2@1 | thumbnail ...". The
        // keywords are sorted by name, so the order of linking does not show.
        const std::string key =
            SqlScalar(database, "SELECT DBL_ID FROM T_FILE WHERE STR_FILENAME = '" + name + "'");
        const std::string links = " FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID = " + key;
        std::string text = "keywords";
        for (const std::string& keyword :
             SqlTexts(database,
                      "SELECT STR_VIEWNAME FROM T_KEYWORD WHERE DBL_ID IN (SELECT DBL_LID" + links +
                          " AND NUM_LKIND = 1) ORDER BY STR_VIEWNAME",
                      0)) {
            text += " " + keyword;
        }
        text += " | tag " + SqlScalar(database, "SELECT STR_TAG FROM T_TAG WHERE DBL_ID IN (SELECT DBL_LID" +
                                                    links + " AND NUM_LKIND = 2)");
        text += " | markers " +
                SqlScalar(database, "SELECT GROUP_CONCAT(NUM_KIND || '@' || NUM_PAGE) FROM T_MARKER "
                                    "WHERE DBL_ID IN (SELECT DBL_LID" +
                                        links + " AND NUM_LKIND = 3)");
        text += " | thumbnail " +
                SqlScalar(database, "SELECT NUM_KIND || ' ' || STR_ATTR FROM T_BLOB WHERE DBL_ID "
                                    "IN (SELECT DBL_LID" +
                                        links + " AND NUM_LKIND = 4)");
        return text;
    }
    // The stored thumbnail of name, decoded by Qt's own JPEG reader.
    static QImage Thumbnail(const CString& database, const std::string& name)
    {
        // The blob is fetched as hexadecimal text because the query helper returns strings. If the
        // bytes are missing or are not a JPEG, the returned image is null, and the caller checks
        // for that.
        const std::string hex = SqlScalar(
            database,
            "SELECT HEX(BLOB) FROM T_BLOB WHERE DBL_ID IN (SELECT DBL_LID FROM T_LINK WHERE NUM_LKIND = 4 "
            "AND DBL_RID = (SELECT DBL_ID FROM T_FILE WHERE STR_FILENAME = '" +
                name + "'))");
        return QImage::fromData(QByteArray::fromHex(QByteArray::fromStdString(hex)), "JPG");
    }
};

TEST_F(PasteTest, AMovedDocumentKeepsItsKeywordsCommentMarkersAndADecodableThumbnail)
{
    const auto source = Filed("scan 1.tif", "for the accountant");
    // The view drew it: its cached thumbnail is decoded and the block let go.
    source->mfLoadImageInfo();
    // The record no longer holds the image bytes, so a paste cannot copy them from memory. The
    // decodable thumbnail checked below must come from the source's database.
    ASSERT_EQ(source->mfGetThumbnail()->m_memBlob.mfGetLength(), 0u);

    const WORD target = OtherSpace("Archive");
    QRVKDIDirSpacePtr archive = QRVKDIDirSpace::MfGetDirSpace(target);
    CString archiveFolder;
    archive->mfGetDir(archiveFolder);
    const CString archiveDb = archiveFolder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    // The target already has a keyword "tax" with the inner name TAX, under key 40. The source's
    // keyword is spelt "Tax", so after the paste the target's spelling shows which of the two was
    // linked.
    SqlExec(archiveDb,
            "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (40, 'tax', 'TAX')");
    // The paste moves database information and not the file. Without this file the scan at the end
    // would find the new row's document missing and delete it.
    WriteFile(archiveFolder + "/scan 1.tif", "content of scan 1.tif");

    MCObCollection shown;
    {
        LockedWrite write(archive->mfGetConnection());
        QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, &shown, source.get());
        write.Commit();
    }
    ASSERT_EQ(Contents(Database(), "scan 1.tif"), "keywords 2026 Tax | tag for the accountant | markers "
                                                  "1@1,2@1 | thumbnail 1 128,2026-12-16 10:00:00,9");
    // The folder's own keyword of the same inner name is linked rather than a second one made.
    EXPECT_EQ(Contents(archiveDb, "scan 1.tif"), "keywords 2026 tax | tag for the accountant | markers "
                                                 "1@1,2@1 | thumbnail 1 128,2026-12-16 10:00:00,9");
    const QImage thumbnail = Thumbnail(archiveDb, "scan 1.tif");
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(48, 32));
    // The first point lies in the black quarter and the second in the white area, both far from
    // the edge. The limits of 64 and 192 leave room for JPEG's losses.
    EXPECT_LT(qGray(thumbnail.pixel(2, 2)), 64);
    EXPECT_GT(qGray(thumbnail.pixel(40, 28)), 192);
    EXPECT_EQ(shown.mfGetEntry(), 0) << "the new record reaches the views through the broadcast";
    // Six links make up a full document: two keywords, one comment, two markers and one thumbnail.
    // The same number is expected in the target after its scan.
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_LINK"), "6") << "the source is left as it was";

    // The next scan of the target folder finds the row and keeps what hangs on it.
    MCObCollection files;
    Scan(files, 1, 1, 0, target);
    EXPECT_EQ(scannedNames(files), (std::vector<std::string>{"scan 1.tif"}));
    EXPECT_EQ(SqlScalar(archiveDb, "SELECT COUNT(*) FROM T_LINK"), "6");
}

// The values of the scan's and the paste's statements are bound, so their texts do not change from
// one document to the next: the statements a folder needs are prepared once, however many
// documents it takes, and the rows hold what the literals held.
TEST_F(PasteTest, AScanAndAPastePrepareTheirStatementsOnceHoweverManyDocuments)
{
    std::vector<std::unique_ptr<QRVKDI_T_File>> sources;
    for (int i = 0; i < 12; ++i) {
        // The apostrophe in the comment matters. Pasted unescaped into a statement's text it would
        // end the string literal early, while as a bound value it goes through unchanged. The
        // check in the target has to double it, since that query is written as a literal.
        sources.push_back(Filed("page " + std::to_string(i) + ".tif", "it's for the accountant"));
    }
    // What one more document costs, once the folder has run every statement for a first one.
    const auto preparedFor = [&](const char* folderName, size_t count) {
        // Each call works on a folder of its own, with a new connection, so both measurements
        // start without statements prepared for an earlier document.
        const WORD target = OtherSpace(folderName);
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(target);
        CString folder;
        space->mfGetDir(folder);
        for (size_t i = 0; i < count; ++i) {
            WriteFile(folder + "/new " + std::to_string(i).c_str() + ".tif", "content");
        }
        QRVKDBConnection* const connection = space->mfGetConnection();
        // The counter is read before the transaction begins and again after the commit. The
        // difference covers the scan, the pastes and the commit of this one folder.
        const uint64_t before = connection->mfGetPreparedCount();
        LockedWrite write(connection);
        MCObCollection files;
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(target, files, 1, 1, 0);
        MCObCollection shown;
        for (size_t i = 0; i < count; ++i) {
            QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, &shown, sources[i].get());
        }
        write.Commit();
        EXPECT_EQ(SqlScalar(folder + "/" + QRVKDIDirSpace::kDatabaseFileName,
                            "SELECT COUNT(*) FROM T_LINK l JOIN T_TAG t ON t.DBL_ID = l.DBL_LID "
                            "WHERE l.NUM_LKIND = 2 AND t.STR_TAG = 'it''s for the accountant'"),
                  std::to_string(count));
        return std::pair{connection->mfGetPreparedCount() - before, folder};
    };
    const auto [few, fewFolder] = preparedFor("Few", 3);
    const auto [many, manyFolder] = preparedFor("Many", 12);
    // A statement whose text changed with the document would be prepared again for each one, so
    // the count for 12 documents would exceed that for 3. Equal counts rule that out without
    // fixing how many statements there are.
    EXPECT_EQ(many, few) << "statements prepared for 3 documents: " << few << ", for 12: " << many;
    // The bound rows hold what the literals gave: the same contents as the source's.
    EXPECT_EQ(Contents(manyFolder + "/" + QRVKDIDirSpace::kDatabaseFileName, "page 7.tif"),
              Contents(Database(), "page 7.tif"));
}

TEST_F(PasteTest, APasteOverAShownDocumentReplacesItsRowUnderTheOldKey)
{
    const auto source = Filed("page.tif", "new comment");
    const WORD target = OtherSpace("Archive");
    QRVKDIDirSpacePtr archive = QRVKDIDirSpace::MfGetDirSpace(target);
    CString archiveFolder;
    archive->mfGetDir(archiveFolder);
    const CString archiveDb = archiveFolder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    // The row that will be replaced. Its key is the one that the new information has to keep, so
    // the record is held until the end for comparison.
    const auto old = NewFile("page.tif", target);
    {
        LockedWrite write(archive->mfGetConnection());
        QRVKDI_T_Tag tag(target);
        tag.m_strTag = "old comment";
        old->mfDoSetTagSQL(&tag);
        write.Commit();
    }
    NewFile("other.tif", target);
    MCObCollection shown;
    Scan(shown, 1, 1, 0, target);
    ASSERT_EQ(scannedNames(shown), (std::vector<std::string>{"other.tif", "page.tif"}));

    std::shared_ptr<MCObCollection> buckets;
    {
        LockedWrite write(archive->mfGetConnection());
        QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, &shown, source.get());
        buckets = write.Commit();
    }
    // The key is still that of the old row, although the name, comment and the rest came from the
    // source. A view that remembers the document by key therefore finds it again.
    EXPECT_EQ(
        SqlScalar(archiveDb, "SELECT CAST(DBL_ID AS integer) FROM T_FILE WHERE STR_FILENAME = 'page.tif'"),
        std::to_string(static_cast<int>(old->m_dblId)));
    EXPECT_EQ(SqlScalar(archiveDb, "SELECT COUNT(*) FROM T_FILE"), "2");
    EXPECT_EQ(SqlScalar(archiveDb, "SELECT GROUP_CONCAT(STR_TAG) FROM T_TAG"), "new comment")
        << "the old row's comment went with it";
    {
        // A row of the name that the target list does not show is replaced as well: a second row of
        // the name would be dropped by the next scan, with all that was pasted onto it.
        LockedWrite write(archive->mfGetConnection());
        // Without a shown list the paste cannot look for the old item there, so it has to find the
        // row of that name in the database.
        QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, nullptr, source.get());
        write.Commit();
    }
    EXPECT_EQ(SqlScalar(archiveDb, "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'page.tif'"), "1");
    EXPECT_EQ(
        SqlScalar(archiveDb, "SELECT CAST(DBL_ID AS integer) FROM T_FILE WHERE STR_FILENAME = 'page.tif'"),
        std::to_string(static_cast<int>(old->m_dblId)));

    // The view that showed the old item keeps it under the same item id and learns it changed.
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 10);
    // The buckets are those of the first paste. The result 1 says that the shown list changed. The
    // single change is of kind 1 under the old key, so the replacement reaches the view as an
    // update and not as a delete with an insert.
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(target, &shown, buckets.get(), changes), 1);
    EXPECT_EQ(changesOf(changes), "1:" + std::to_string(static_cast<int>(old->m_dblId)));
    EXPECT_EQ(scannedNames(shown), (std::vector<std::string>{"other.tif", "page.tif"}));
    QRVKDI_T_File* const page = QRVKDI_T_File::MfGetItem(&shown, target, old->m_dblId);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->mfGetTag(), nullptr);
    EXPECT_EQ(page->mfGetTag()->m_strTag, CString("new comment"));
}

TEST_F(PasteTest, PastingADocumentOntoItselfChangesNothing)
{
    const auto source = Filed("self.tif", "comment");
    MCObCollection shown;
    Scan(shown);
    // Started after the scan, so an empty log means that the paste ran no statement. Source and
    // target share folder and name here; the same folder under another name is a real paste, as a
    // later test shows.
    StatementLog log(Connection());
    {
        LockedWrite write(Connection());
        QRVKDI_T_File::MfExDoPasteFileInfoSQL(m_id, &shown, source.get());
        write.Commit();
    }
    EXPECT_TRUE(log.Statements().empty());
    EXPECT_EQ(scannedNames(shown), (std::vector<std::string>{"self.tif"}));
}

// Everything a folder's database holds about its documents, keys aside: each row's name with what
// hangs on it, the folder's keywords, the rows of every table and the links that lead nowhere.
std::string everything(const CString& database, std::string (*contents)(const CString&, const std::string&))
{
    // The function that reads one document is passed in because PasteTest::Contents is protected,
    // and a free function cannot call it by name. The tests can, since their classes derive from
    // that fixture.
    std::string text;
    for (const std::string& name : SqlTexts(database, "SELECT STR_FILENAME FROM T_FILE ORDER BY STR_FILENAME", 0)) {
        text += name + ": " + contents(database, name) + " | thumbnail bytes " +
                SqlScalar(database, "SELECT LENGTH(BLOB) || ' ' || HEX(BLOB) FROM T_BLOB WHERE DBL_ID IN (SELECT DBL_LID FROM T_LINK "
                                    "WHERE NUM_LKIND = 4 AND DBL_RID = (SELECT DBL_ID FROM T_FILE WHERE "
                                    "STR_FILENAME = '" + name + "'))") + "\n";
    }
    for (const std::string& keyword :
         SqlTexts(database, "SELECT STR_VIEWNAME || '/' || STR_INNERNAME FROM T_KEYWORD ORDER BY 1", 0)) {
        text += "keyword " + keyword + "\n";
    }
    // The row counts catch what the text per document cannot show, such as a comment or a marker
    // left behind that no link leads to.
    for (const char* table : {"T_FILE", "T_LINK", "T_TAG", "T_MARKER", "T_BLOB", "T_KEYWORD"}) {
        text += std::string(table) + " " + SqlScalar(database, std::string("SELECT COUNT(*) FROM ") + table) + "\n";
    }
    text += "links to no file " +
            SqlScalar(database, "SELECT COUNT(*) FROM T_LINK l WHERE NOT EXISTS (SELECT 1 FROM T_FILE f WHERE "
                                "f.DBL_ID = l.DBL_RID)") + "\n";
    return text;
}

// Every row's key by what it is, and the tables' seeds: two databases alike that went through the same
// changes hold the same keys.
std::string keysOf(const CString& database)
{
    std::string text;
    // The queries that sort by their first column need no key order, since the text already
    // decides. Markers and blobs are ordered by key because kinds and attributes repeat among
    // documents. The seeds from T_PMASTER show whether both ways also used up the same number of
    // keys.
    for (const char* sql :
         {"SELECT STR_FILENAME || '=' || DBL_ID FROM T_FILE ORDER BY 1",
          "SELECT NUM_LKIND || ':' || DBL_LID || '>' || DBL_RID FROM T_LINK ORDER BY 1",
          "SELECT STR_TAG || '=' || DBL_ID FROM T_TAG ORDER BY 1",
          "SELECT NUM_KIND || '=' || DBL_ID FROM T_MARKER ORDER BY DBL_ID",
          "SELECT STR_ATTR || '=' || DBL_ID FROM T_BLOB ORDER BY DBL_ID",
          "SELECT STR_INNERNAME || '=' || DBL_ID FROM T_KEYWORD ORDER BY 1",
          "SELECT STR_TBLNAME || '=' || DBL_SEED FROM T_PMASTER ORDER BY 1"}) {
        for (const std::string& row : SqlTexts(database, sql, 0)) {
            text += row + "\n";
        }
    }
    return text;
}

// A commit's buckets as the class and key of each record, per bucket, sorted: what the upkeep of a
// shown list looks records up by.
std::string bucketKeys(const std::shared_ptr<MCObCollection>& buckets)
{
    std::string text;
    for (int n = 0; n < 3; ++n) {
        std::vector<std::string> entries;
        for (MCObIterator it(&Bucket(buckets, n)); !it.mfIsOver(); it.mfNext()) {
            // A record without a single primary key, such as a link, fails this cast and is
            // written as "link" after its class name. Links are therefore compared by class and
            // number and not by what they join.
            auto* keyed = dynamic_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
            entries.push_back(std::string(it.mfGetObject()->GetRuntimeClass()->m_lpszClassName) + " " +
                              (keyed ? std::to_string(keyed->mfGetPrimaryKey()) : std::string("link")));
        }
        // Sorted, so two commits compare as equal when they announce the same records in a
        // different order.
        std::sort(entries.begin(), entries.end());
        text += "bucket " + std::to_string(n) + ":";
        for (const std::string& entry : entries) {
            text += " " + entry;
        }
        text += "\n";
    }
    return text;
}

// A commit's buckets as the counts of records per bucket and class.
std::string bucketCounts(const std::shared_ptr<MCObCollection>& buckets)
{
    std::string text;
    for (int n = 0; n < 3; ++n) {
        // The map sorts by class name, which gives the same text whatever the order of the
        // records. A class that does not occur in a bucket is left out.
        std::map<std::string, int> counts;
        for (MCObIterator it(&Bucket(buckets, n)); !it.mfIsOver(); it.mfNext()) {
            ++counts[it.mfGetObject()->GetRuntimeClass()->m_lpszClassName];
        }
        text += "bucket " + std::to_string(n) + ":";
        for (const auto& [name, count] : counts) {
            text += " " + name + " " + std::to_string(count);
        }
        text += "\n";
    }
    return text;
}

// The batch paste and the batch delete the filing of many documents uses must leave each database
// exactly as the one-by-one operations do, and announce the same changes: two targets alike, one
// written one by one, the other by batches.
TEST_F(PasteTest, BatchPasteAndBatchDeleteLeaveWhatOneByOneLeaves)
{
    // The five sources cover different paths: a full document, one whose name the target already
    // has, one with nothing attached, and two that share keywords. "Invoice" is new to the targets
    // and comes twice, so the batch has to make it once and link it to both.
    std::vector<std::unique_ptr<QRVKDI_T_File>> sources;
    sources.push_back(Filed("page 0.tif", "first"));
    sources.push_back(Filed("page 1.tif", "replaces an old row"));
    sources.push_back(NewFile("page 2.tif")); // nothing hangs on it
    sources.push_back(NewFile("page 3.tif"));
    AttachKeywords(*sources.back(), {"Invoice", "tax"}); // "tax" is the targets' own keyword
    sources.push_back(NewFile("page 4.tif"));
    AttachKeywords(*sources.back(), {"Invoice", "tax"});
    const std::string sourceBefore = everything(Database(), Contents);

    // Builds a target folder with the same rows, keywords and comments under each name given.
    // Since the steps are identical, the keys are too, and that is the condition for comparing
    // keys afterwards.
    const auto prepared = [&](const char* name) {
        const WORD target = OtherSpace(name);
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(target);
        CString folder;
        space->mfGetDir(folder);
        const CString database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
        SqlExec(database, "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (40, 'tax', 'TAX')");
        // A row of a pasted name with a comment of its own, and one that stays with another.
        for (const auto& [name, comment] : {std::pair{"page 1.tif", "old comment"}, std::pair{"stays.tif", "kept"}}) {
            const auto file = NewFile(name, target);
            AttachKeywords(*file, {"Old"});
            LockedWrite write(space->mfGetConnection());
            QRVKDI_T_Tag tag(target);
            tag.m_strTag = comment;
            file->mfDoSetTagSQL(&tag);
            write.Commit();
        }
        // The folder's pointer is returned with the rest, so the folder stays open for as long as
        // the test works with it.
        return std::tuple{target, space, folder, database};
    };
    const auto [single, singleSpace, singleFolder, singleDb] = prepared("OneByOne");
    const auto [batch, batchSpace, batchFolder, batchDb] = prepared("Batch");
    ASSERT_EQ(everything(singleDb, Contents), everything(batchDb, Contents));

    std::shared_ptr<MCObCollection> singleBuckets;
    {
        LockedWrite write(singleSpace->mfGetConnection());
        // The single pastes share one transaction. Their changes thus arrive in one set of buckets
        // that can be compared with the batch's.
        for (const auto& source : sources) {
            QRVKDI_T_File::MfExDoPasteFileInfoSQL(single, nullptr, source.get());
        }
        singleBuckets = write.Commit();
    }
    std::shared_ptr<MCObCollection> batchBuckets;
    {
        std::vector<QRVKDI_T_File::Pasted> pastes;
        // Each entry pairs a source with the name it gets in the target, so a document can arrive
        // under a different name. Here the names stay the same.
        for (const auto& source : sources) {
            pastes.push_back({source.get(), source->mfGetFileName()});
        }
        LockedWrite write(batchSpace->mfGetConnection());
        QRVKDI_T_File::MfExDoPasteFilesInfoSQL(batch, nullptr, pastes);
        batchBuckets = write.Commit();
    }
    const std::string pasted = everything(singleDb, Contents);
    EXPECT_EQ(everything(batchDb, Contents), pasted);
    // Equal keys mean that the batch drew them in the same order as the single pastes, and equal
    // seeds mean that neither way used up more than the other.
    EXPECT_EQ(keysOf(batchDb), keysOf(singleDb)) << "keys drawn at once are those drawn one by one";
    EXPECT_EQ(bucketCounts(batchBuckets), bucketCounts(singleBuckets));
    EXPECT_EQ(bucketKeys(batchBuckets), bucketKeys(singleBuckets));
    EXPECT_NE(pasted.find("page 1.tif: keywords 2026 tax | tag replaces an old row"), std::string::npos) << pasted;
    EXPECT_NE(pasted.find("page 3.tif: keywords Invoice tax |"), std::string::npos) << pasted;
    EXPECT_EQ(everything(Database(), Contents), sourceBefore) << "the sources are read, not changed";

    // The files arrive; then every document but one leaves again, one by one and by batch.
    const auto remaining = [&](WORD target, const CString& folder) {
        // The rows exist since the paste, but the files do not. Without them the scan that fills
        // the lists would delete the rows as missing.
        for (const auto& source : sources) {
            WriteFile(folder + "/" + source->mfGetFileName(), "content");
        }
        // The vector holds plain pointers to records of this collection. Both are returned
        // together, and the collection sits behind a unique_ptr, so its records stay where they
        // are when the pair is moved.
        auto files = std::make_unique<MCObCollection>();
        Scan(*files, 1, 1, 0, target);
        std::vector<QRVKDI_T_File*> leaving;
        for (MCObIterator it(files.get()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() != "stays.tif") {
                leaving.push_back(file);
            }
        }
        return std::pair{std::move(files), leaving};
    };
    auto [singleFiles, singleLeaving] = remaining(single, singleFolder);
    auto [batchFiles, batchLeaving] = remaining(batch, batchFolder);
    ASSERT_EQ(singleLeaving.size(), 5u);
    // A comment lost from under its link (a damaged database) is announced by neither.
    for (const CString& database : {singleDb, batchDb}) {
        // Removes the comment's row and leaves its link. The deletes then meet a link that leads
        // to nothing, and both ways have to treat it alike.
        SqlExec(database, "DELETE FROM T_TAG WHERE DBL_ID IN (SELECT DBL_LID FROM T_LINK WHERE NUM_LKIND = 2 AND "
                          "DBL_RID = (SELECT DBL_ID FROM T_FILE WHERE STR_FILENAME = 'page 0.tif'))");
    }
    {
        LockedWrite write(singleSpace->mfGetConnection());
        for (QRVKDI_T_File* file : singleLeaving) {
            file->mfDoDeleteAllSQL();
        }
        singleBuckets = write.Commit();
    }
    {
        // A file given twice is deleted once.
        batchLeaving.push_back(batchLeaving.front());
        LockedWrite write(batchSpace->mfGetConnection());
        // Takes the records at once, with the first one in the list a second time. The checks
        // below would show the repeat as an extra deleted record in bucket 2.
        QRVKDI_T_File::MfDoDeleteAllSQL(batchLeaving);
        batchBuckets = write.Commit();
    }
    const std::string left = everything(singleDb, Contents);
    EXPECT_EQ(everything(batchDb, Contents), left);
    EXPECT_EQ(keysOf(batchDb), keysOf(singleDb));
    EXPECT_EQ(bucketCounts(batchBuckets), bucketCounts(singleBuckets));
    EXPECT_EQ(bucketKeys(batchBuckets), bucketKeys(singleBuckets)) << "the same records are announced as deleted";
    EXPECT_EQ(SqlScalar(batchDb, "SELECT GROUP_CONCAT(STR_FILENAME) FROM T_FILE"), "stays.tif");
    EXPECT_NE(left.find("stays.tif: keywords Old | tag kept"), std::string::npos) << left;
    // Two texts are joined here, not added: "1" comment, that of stays.tif, followed by "0"
    // thumbnails gives "10".
    EXPECT_EQ(SqlScalar(batchDb, "SELECT COUNT(*) FROM T_TAG") + SqlScalar(batchDb, "SELECT COUNT(*) FROM T_BLOB"),
              "10");
    EXPECT_NE(left.find("keyword tax/TAX"), std::string::npos) << "keywords only lose their links";
}

// Documents of two folders given in turn, one of them under two names, go as one by one: the
// records of each folder are read on another thread, unless the caller is inside a transaction on
// one of them; it then pastes what it sees there, its own change not yet committed included.
TEST_F(PasteTest, ABatchPasteOfTwoFoldersLeavesWhatOneByOneLeaves)
{
    const WORD second = OtherSpace("Second");
    std::vector<std::unique_ptr<QRVKDI_T_File>> sources;
    sources.push_back(Filed("page 0.tif", "first"));
    sources.push_back(Filed("page 1.tif", "of the second folder", second));
    sources.push_back(Filed("page 2.tif", "first again"));
    sources.push_back(NewFile("page 3.tif", second));
    AttachKeywords(*sources.back(), {"Invoice", "Tax"});
    std::vector<QRVKDI_T_File::Pasted> pastes;
    for (const auto& source : sources) {
        pastes.push_back({source.get(), source->mfGetFileName()});
    }
    // The same source a second time under another name. The target must end up with two rows, each
    // with its own copy of the keywords and the comment of page 1.
    pastes.push_back({sources[1].get(), "page 1 again.tif"});

    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside the caller's transaction" : "alone");
        // The optional keeps the caller's transaction open through both pastes of this round. It
        // is not committed here, so the changed comment is visible on this connection alone.
        std::optional<LockedWrite> caller;
        if (inTransaction) {
            caller.emplace(Connection());
            QRVKDI_T_Tag tag(m_id);
            tag.m_strTag = "not committed yet";
            sources[2]->mfDoSetTagSQL(&tag);
        }
        // Pastes the same five entries into a new folder, either singly or as a batch, and returns
        // contents, keys and buckets as one text. The suffix " in" gives the second round folders
        // of its own, since the first round's already hold rows.
        const auto pasted = [&](const std::string& name, bool batch) {
            const WORD target = OtherSpace(name + (inTransaction ? " in" : ""));
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(target);
            LockedWrite write(space->mfGetConnection());
            if (batch) {
                QRVKDI_T_File::MfExDoPasteFilesInfoSQL(target, nullptr, pastes);
            } else {
                for (const QRVKDI_T_File::Pasted& one : pastes) {
                    QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, nullptr, one.source, one.name);
                }
            }
            const std::shared_ptr<MCObCollection> buckets = write.Commit();
            CString folder;
            space->mfGetDir(folder);
            const CString database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
            return everything(database, Contents) + keysOf(database) + bucketKeys(buckets);
        };
        const std::string oneByOne = pasted("OneByOne", false);
        EXPECT_EQ(pasted("Batch", true), oneByOne);
        EXPECT_NE(oneByOne.find(inTransaction ? "page 2.tif: keywords 2026 Tax | tag not committed yet"
                                              : "page 2.tif: keywords 2026 Tax | tag first again"),
                  std::string::npos)
            << oneByOne;
        EXPECT_NE(oneByOne.find("page 1 again.tif: keywords 2026 Tax | tag of the second folder"), std::string::npos)
            << oneByOne;
        EXPECT_NE(oneByOne.find("page 3.tif: keywords Invoice Tax |"), std::string::npos) << oneByOne;
    }
}

// What waits for the reads of a paste (the delete ahead of a move) is told once, on the paste's own
// thread, however the paste goes; not when it fails first.
TEST_F(PasteTest, ABatchPasteTellsOnceWhenItHasReadItsSources)
{
    const auto source = Filed("page 0.tif", "first");
    struct Case
    {
        const char* name;
        bool intoItsOwnFolder; // pasted one by one
        std::vector<QRVKDI_T_File::Pasted> pastes;
        int told;
    };
    // The callback is expected once for a batch, once for a paste into the source's own folder,
    // and once when there is nothing to paste. The tab in the last name is refused by an exception
    // before anything was read, so it is not called there.
    const Case cases[] = {
        {"Batch", false, {{source.get(), "page 0.tif"}}, 1},
        {"Own", true, {{source.get(), "page 0 copy.tif"}}, 1},
        {"Nothing", false, {}, 1},
        {"Refused", false, {{source.get(), "page\t0.tif"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WORD target = c.intoItsOwnFolder ? m_id : OtherSpace(c.name);
        LockedWrite write(QRVKDIDirSpace::MfGetDirSpace(target)->mfGetConnection());
        int told = 0;
        const std::thread::id thread = std::this_thread::get_id();
        // Counts the calls and compares the thread. The sources may be read on another thread, but
        // what waits for the reads must run on the thread that called the paste.
        const auto read = [&] {
            ++told;
            EXPECT_EQ(std::this_thread::get_id(), thread);
        };
        try {
            QRVKDI_T_File::MfExDoPasteFilesInfoSQL(target, nullptr, c.pastes, read);
        } catch (const CInvalidArgException&) {
            // The exception is accepted in a case that expects no call. In any other case told is
            // 1, and the check fails.
            EXPECT_EQ(c.told, 0);
        }
        EXPECT_EQ(told, c.told);
        write.Commit();
    }
}

// Reads started ahead serve the paste of their very documents; a paste of others reads its own, and
// every pasted document gets its own information, and only the pasted ones are there.
TEST_F(PasteTest, ReadsStartedAheadServeOnlyThePasteOfTheirOwnDocuments)
{
    const auto first = Filed("page 0.tif", "first");
    const auto second = Filed("page 1.tif", "second");
    using Pastes = std::vector<QRVKDI_T_File::Pasted>;
    const Pastes both = {{first.get(), "page 0.tif"}, {second.get(), "page 1.tif"}};
    struct Case
    {
        const char* name;
        Pastes ahead;
        Pastes pasted;
    };
    // In "Fewer" the reads cover the first document alone, so the second has to be read by the
    // paste itself. In "Other" they are for a document that is not pasted at all, and the result
    // must hold page 0 with its own comment and nothing of page 1.
    const Case cases[] = {
        {"Same", both, both},
        {"Fewer", {both[0]}, both},
        {"Other", {both[1]}, {both[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WORD target = OtherSpace(c.name);
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(target);
        // The reads start before the target's transaction opens. They are given the same list type
        // as the paste, so the two can be compared entry by entry.
        std::unique_ptr<QRVKDIReadAhead> ahead = QRVKDI_T_File::MfReadPasteSourcesAhead(target, c.ahead);
        ASSERT_TRUE(ahead);
        {
            LockedWrite write(space->mfGetConnection());
            // The empty braces stand for the callback that is not needed here. The reads are moved
            // into the paste, which takes them over whether it can use them or not.
            QRVKDI_T_File::MfExDoPasteFilesInfoSQL(target, nullptr, c.pasted, {}, std::move(ahead));
            write.Commit();
        }
        CString folder;
        space->mfGetDir(folder);
        const CString database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
        // The count finds a document too many, such as one that was read ahead but not pasted. The
        // loop after it then checks each pasted one against its source.
        EXPECT_EQ(SqlScalar(database, "SELECT COUNT(*) FROM T_FILE"), std::to_string(c.pasted.size()));
        for (const QRVKDI_T_File::Pasted& one : c.pasted) {
            EXPECT_EQ(Contents(database, one.name.str()), Contents(Database(), one.name.str()))
                << one.name.str();
        }
    }
}

// Nothing is read ahead for a paste that reads on no thread of its own.
TEST_F(PasteTest, NoReadsStartAheadOfAPasteThatGoesOneByOneOrPastesNothing)
{
    const auto source = Filed("page 0.tif", "first");
    const WORD other = OtherSpace("Archive");
    struct Case
    {
        const char* name;
        WORD target;
        std::vector<QRVKDI_T_File::Pasted> pastes;
        bool read;
    };
    // Just the first case is a paste that works as a batch. A target that is also the source's
    // folder, a name given twice, an empty list and a refused name give null, so a caller has to
    // accept a null result as normal.
    const Case cases[] = {
        {"Batch", other, {{source.get(), "page 0.tif"}}, true},
        {"IntoItsOwnFolder", m_id, {{source.get(), "page 0 copy.tif"}}, false},
        {"NameTwice", other, {{source.get(), "page 0.tif"}, {source.get(), "page 0.tif"}}, false},
        {"Nothing", other, {}, false},
        {"Refused", other, {{source.get(), "page\t0.tif"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QRVKDI_T_File::MfReadPasteSourcesAhead(c.target, c.pastes) != nullptr, c.read);
    }
}

// The records a batch paste leaves in the change buckets do not hold their folder: the folder is let
// go with its lock file when its users let go, though its connection keeps the last buckets.
TEST_F(PasteTest, ABatchPasteLetsGoOfItsTargetFolderWithItsUsers)
{
    const auto source = Filed("scan 1.tif", "for the accountant");
    const CString folder = m_tmp.Make("Archive");
    {
        QRVKDIDirSpacePtr target = QRVKDIDirSpace::MfGetDirSpace(folder.GetString());
        // Declared after the folder's pointer, so it is destroyed first and the transaction is
        // over before the folder is let go.
        LockedWrite write(target->mfGetConnection());
        QRVKDI_T_File::MfExDoPasteFilesInfoSQL(target->mfGetId(), nullptr, {{source.get(), "scan 1.tif"}});
        // The sum is 1 document, 2 keywords, 1 comment, 2 markers, 1 thumbnail and 6 links, which
        // makes 13. The target is new, so both keywords have to be made there and count as
        // inserts.
        EXPECT_EQ(Bucket(write.Commit(), 0).mfGetEntry(), 13)
            << "the file, two keywords, a comment, two markers, a thumbnail and six links";
        ASSERT_TRUE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));
    }
    // The source's folder is still in use, but the target's last user went with the block, and its
    // lock with it.
    EXPECT_FALSE(QRVKDIDirSpaceLockFile::MfIsDirHeld(folder));
}

// Adds an array for the changes that the upkeep of a list reports. Its tests commit something as
// another writer would and then apply the buckets to a list that was filled earlier.
class ShownListTest : public FolderScanTest
{
protected:
    MCArrayTOBJECT m_changes{std::make_unique<MCBigMemory>(0), 0, 10};
};

TEST_F(ShownListTest, ACommitOfAnotherWriterReachesTheShownListItemByItem)
{
    const auto kept = NewFile("kept.tif");
    const auto removed = NewFile("removed.tif");
    const auto renamed = NewFile("renamed.tif");
    const auto tagged = NewFile("tagged.tif");
    MCObCollection shown;
    Scan(shown);
    // The view drew the tagged one: its link cache is loaded.
    named(shown, "tagged.tif")->mfLoadLinkDatas(0);

    std::shared_ptr<MCObCollection> buckets;
    double addedKey = 0;
    {
        LockedWrite write(Connection());
        removed->mfDoDeleteAllSQL();
        // Opens the change of single fields. The new name is set after it and written by
        // mfDoUpdateSQL, in that order.
        renamed->mfBeginFieldUpdate();
        renamed->mfSetFileName("renamed-2.tif");
        renamed->mfDoUpdateSQL();
        QRVKDI_T_Tag tag(m_id);
        tag.m_strTag = "now tagged";
        tagged->mfDoSetTagSQL(&tag);
        WriteFile(InFolder("added.tif"));
        QRVKDI_T_File added(m_id);
        added.mfSetFileName("added.tif");
        // Makes the row and draws its key, so the key can be read only after this call. The file
        // was written just before it.
        added.mfDoCreateOrLoadFileInfoSQL();
        addedKey = added.m_dblId;
        buckets = write.Commit();
    }
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(m_id, &shown, buckets.get(), m_changes), 1);
    char expected[128];
    // Kind 1 is a changed record, 2 an added one and 3 a removed one. If the files drew the keys 1
    // to 5 in the order of creation, the text is "1:3 1:4 2:5 3:2". It has to be in the sorted
    // order that changesOf gives.
    std::snprintf(expected, sizeof expected, "1:%.f 1:%.f 2:%.f 3:%.f", renamed->m_dblId, tagged->m_dblId,
                  addedKey, removed->m_dblId);
    EXPECT_EQ(changesOf(m_changes), expected) << "each change once";
    EXPECT_EQ(scannedNames(shown),
              (std::vector<std::string>{"kept.tif", "renamed-2.tif", "tagged.tif", "added.tif"}));
    // The link cache was loaded before the comment existed and so held none. The upkeep must make
    // the record read its links again, or the view would go on showing it without a comment.
    ASSERT_NE(named(shown, "tagged.tif")->mfGetTag(), nullptr);
    EXPECT_EQ(named(shown, "tagged.tif")->mfGetTag()->m_strTag, CString("now tagged"));
    const TOBJECT change = m_changes[0];
    EXPECT_EQ(change.wSpaceId, m_id);
    EXPECT_EQ(change.runtimeClass(), RUNTIME_CLASS(QRVKDI_T_File));

    // The same buckets again change nothing that is not there, and other folders' lists stay.
    MCArrayTOBJECT again(std::make_unique<MCBigMemory>(0), 0, 10);
    MCObCollection elsewhere;
    const WORD other = OtherSpace("Elsewhere");
    elsewhere.mfAdd(new QRVKDI_T_File(other));
    // The buckets belong to the folder m_id. For a list of another folder nothing in them fits, so
    // the result is 0, no change is reported and its one record stays.
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(other, &elsewhere, buckets.get(), again), 0);
    EXPECT_EQ(again.mfGetEntry(), 0);
    EXPECT_EQ(elsewhere.mfGetEntry(), 1);
}

TEST_F(ShownListTest, AListOfAnyFolderFollowsEachRecordByItsFolderAndKeyAndTakesNoInserts)
{
    const WORD other = OtherSpace("Elsewhere");
    const auto here = NewFile("here.tif");
    const auto there = NewFile("there.tif", other);
    // The equal keys are the point of this test. If a list over several folders looked records up
    // by key alone, the delete of here.tif could take there.tif with it.
    ASSERT_EQ(here->m_dblId, there->m_dblId) << "keys are drawn per folder: the first of each is the same";
    MCObCollection shown;
    // The list gets copies and takes them over, so here and there stay with the test and can be
    // deleted or renamed without touching what is shown.
    shown.mfAdd(here->mfClone().release());
    shown.mfAdd(there->mfClone().release());

    std::shared_ptr<MCObCollection> buckets;
    {
        LockedWrite write(Connection());
        here->mfDoDeleteAllSQL();
        WriteFile(InFolder("added.tif"));
        QRVKDI_T_File added(m_id);
        added.mfSetFileName("added.tif");
        added.mfDoCreateOrLoadFileInfoSQL();
        buckets = write.Commit();
    }
    // Folder 0 marks a list that belongs to no single folder. It follows changes and deletes of
    // the records it holds, but an insert does not say whether the new document belongs in it.
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(0, &shown, buckets.get(), m_changes), 1);
    EXPECT_EQ(scannedNames(shown), (std::vector<std::string>{"there.tif"}))
        << "the other folder's record of the same key stays, and the insert is not taken";

    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(other);
    {
        LockedWrite write(space->mfGetConnection());
        there->mfBeginFieldUpdate();
        there->mfSetFileName("there-2.tif");
        there->mfDoUpdateSQL();
        buckets = write.Commit();
    }
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(0, &shown, buckets.get(), m_changes), 1);
    EXPECT_EQ(scannedNames(shown), (std::vector<std::string>{"there-2.tif"}));
}

TEST_F(ShownListTest, NoBucketsOrEmptyOnesChangeNothing)
{
    NewFile("a.tif");
    MCObCollection shown;
    Scan(shown);
    // A collection without the three buckets in it, which is different from three empty buckets.
    // The upkeep has to cope with it as it does with null.
    MCObCollection empty;
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(m_id, &shown, nullptr, m_changes), 0);
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(m_id, &shown, &empty, m_changes), 0);
    EXPECT_EQ(m_changes.mfGetEntry(), 0);
    EXPECT_EQ(shown.mfGetEntry(), 1);
}

// Adds list files, which join several documents into one combination, and a reader for the members
// of a shown record.
class CombinationScanTest : public FolderScanTest
{
protected:
    // A list file of the folder naming the members, one a line.
    CString WriteList(const std::string& stamp, const std::string& members)
    {
        // The name starts with a dot, so the file is hidden and does not appear as a document
        // itself. The stamp has to differ between lists of one folder, or the second would
        // overwrite the first.
        const CString path = InFolder("." + stamp + ".1" + QRVKDIDirSpace::MMVCFILE_EXT);
        WriteFile(path, members);
        return path;
    }
    static std::vector<std::string> MembersOf(QRVKDI_T_File* record)
    {
        // Gives an empty list both for a plain document and for a combination without members. A
        // test that must tell these apart has to check the class itself.
        auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(record);
        return combination && combination->mfGetT_Files() ? scannedNames(*combination->mfGetT_Files())
                                                          : std::vector<std::string>{};
    }
    MCArrayTOBJECT m_changes{std::make_unique<MCBigMemory>(0), 0, 10};
};

TEST_F(CombinationScanTest, MembersAreListedInsideTheirCombinationAndListsOfVanishedMembersGo)
{
    for (const char* name : {"p1.tif", "p2.tif", "p3.tif", "single.tif", "lone.tif"}) {
        WriteFile(InFolder(name));
    }
    const CString three = WriteList("20261216100000", "p1.tif\np2.tif\np3.tif\n");
    const CString oneLeft = WriteList("20261216100001", "lone.tif\ngone.tif\n");
    const CString noneLeft = WriteList("20261216100002", "gone-1.tif\r\ngone-2.tif\r\n");
    const CString ofOne = WriteList("20261216100003", "single.tif\n");

    MCObCollection files;
    Scan(files);
    // Five documents give three entries. The combination stands under the name of its first
    // member, p1.tif, and p2.tif and p3.tif are not shown on their own.
    EXPECT_EQ(scannedNames(files), (std::vector<std::string>{"lone.tif", "p1.tif", "single.tif"}));
    QRVKDI_T_File* const combination = named(files, "p1.tif");
    ASSERT_NE(dynamic_cast<QRVKDI_T_FileVC*>(combination), nullptr);
    EXPECT_EQ(MembersOf(combination), (std::vector<std::string>{"p1.tif", "p2.tif", "p3.tif"}));
    int32_t space = 0;
    double id = 0;
    // Rows have positive keys, as the scans above show, so a negative id cannot be mistaken for
    // the key of the first member.
    combination->mfGetItemId(space, id);
    EXPECT_LT(id, 0) << "a combination is shown under its own id";
    EXPECT_EQ(MembersOf(named(files, "lone.tif")), std::vector<std::string>{"lone.tif"})
        << "one member of two left (a move stopped part-way): still a combination";
    EXPECT_EQ(dynamic_cast<QRVKDI_T_FileVC*>(named(files, "single.tif")), nullptr)
        << "a list of one member: dissolved";
    EXPECT_TRUE(Exists(three));
    EXPECT_TRUE(Exists(oneLeft));
    EXPECT_FALSE(Exists(noneLeft));
    EXPECT_FALSE(Exists(ofOne));
    // Combining is a matter of the list files and the view. In the table p1, p2, p3, single and
    // lone remain separate rows.
    EXPECT_EQ(SqlScalar(Database(), "SELECT COUNT(*) FROM T_FILE"), "5")
        << "every member keeps a row of its own";
}

TEST_F(CombinationScanTest, InsertedMembersJoinTheirCombinationInTheShownList)
{
    for (const char* name : {"p1.tif", "p2.tif"}) {
        WriteFile(InFolder(name));
    }
    WriteList("20261216100000", "p1.tif\np2.tif\n");
    MCObCollection shown;
    Scan(shown);
    ASSERT_EQ(shown.mfGetEntry(), 1);
    auto* const combination = dynamic_cast<QRVKDI_T_FileVC*>(shown[0]);
    ASSERT_NE(combination, nullptr);

    // This view adds a page to its shown combination; another writer files a new two-page document.
    std::shared_ptr<MCObCollection> buckets;
    {
        LockedWrite write(Connection());
        WriteFile(InFolder("p3.tif"));
        auto page = std::make_unique<QRVKDI_T_File>(m_id);
        page->mfSetFileName("p3.tif");
        page->mfDoCreateOrLoadFileInfoSQL();
        // Puts the position on the third page before the new one is added, and the page is then
        // found in third place below.
        combination->mfSetCurrentImage(3);
        // release hands the new record to the combination, which holds it from here on.
        combination->mfAddT_File(page.release());
        for (const char* name : {"q1.tif", "q2.tif"}) {
            WriteFile(InFolder(name));
            QRVKDI_T_File other(m_id);
            other.mfSetFileName(name);
            other.mfDoCreateOrLoadFileInfoSQL();
        }
        // The list file is written before the buckets are applied to the list, because it is what
        // tells that q1 and q2 belong together. The rows alone do not say so.
        WriteList("20261216100001", "q1.tif\nq2.tif\n");
        buckets = write.Commit();
    }
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(m_id, &shown, buckets.get(), m_changes), 1);
    ASSERT_EQ(shown.mfGetEntry(), 2) << "no member shown on its own";
    EXPECT_EQ(MembersOf(static_cast<QRVKDI_T_File*>(shown[0])),
              (std::vector<std::string>{"p1.tif", "p2.tif", "p3.tif"}));
    auto* const added = dynamic_cast<QRVKDI_T_FileVC*>(shown[1]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(MembersOf(added), (std::vector<std::string>{"q1.tif", "q2.tif"}));
    // Three inserted rows lead to one change. p3.tif is already a member of the shown combination
    // and needs none, while q1.tif and q2.tif come as one new combination.
    ASSERT_EQ(m_changes.mfGetEntry(), 1);
    const TOBJECT change = m_changes[0];
    EXPECT_EQ(change.nKind, 2);
    EXPECT_EQ(change.dKey, added->mfGetVCId()) << "the combination comes under its own id";
    EXPECT_EQ(change.runtimeClass(), RUNTIME_CLASS(QRVKDI_T_FileVC));
}

TEST_F(CombinationScanTest, APastedCombinationIsPastedMemberByMember)
{
    for (const char* name : {"p1.tif", "p2.tif"}) {
        // Each member gets its own name as its keyword, so a keyword attached to the wrong member
        // in the target would show in the pairs compared below.
        AttachKeywords(*NewFile(name), {name});
    }
    WriteList("20261216100000", "p1.tif\np2.tif\n");
    MCObCollection files;
    Scan(files);
    ASSERT_EQ(files.mfGetEntry(), 1);
    const WORD target = OtherSpace("Archive");
    QRVKDIDirSpacePtr archive = QRVKDIDirSpace::MfGetDirSpace(target);
    CString archiveFolder;
    archive->mfGetDir(archiveFolder);
    {
        LockedWrite write(archive->mfGetConnection());
        // One call with the combination's record is enough. The join below finds two rows in the
        // target, each with its own keyword.
        QRVKDI_T_File::MfExDoPasteFileInfoSQL(target, nullptr, static_cast<QRVKDI_T_File*>(files[0]));
        write.Commit();
    }
    const CString archiveDb = archiveFolder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    EXPECT_EQ(
        SqlTexts(archiveDb,
                 "SELECT F.STR_FILENAME || '=' || K.STR_VIEWNAME FROM T_FILE F JOIN T_LINK L ON L.DBL_RID = "
                 "F.DBL_ID AND L.NUM_LKIND = 1 JOIN T_KEYWORD K ON K.DBL_ID = L.DBL_LID ORDER BY 1",
                 0),
        (std::vector<std::string>{"p1.tif=p1.tif", "p2.tif=p2.tif"}));
}
