// File records: names as the disk spells them, the caches and their upkeep, the attribute writers,
// thumbnail identity and the sorts.
#include "COMDLL/MCMemory.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDateTime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreRecordFixtures.h"
#include "tests/support/ImageFixtures.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The cast is unchecked, so the collection must hold nothing but file records. The order of the
// list is kept, which is what the sort tests compare.
std::vector<std::string> namesOf(const MCObCollection& files)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < files.mfGetEntry(); ++i) {
        names.push_back(static_cast<const QRVKDI_T_File*>(files[i])->mfGetFileName().str());
    }
    return names;
}

// Moves the file's modification time by seconds.
void touch(const CString& path, int seconds)
{
    struct stat st = {};
    ASSERT_EQ(::stat(path.GetString(), &st), 0);
    // The access time is written back unchanged; only the second entry, the modification time,
    // moves. The contents and the size stay the same, so a test can change the date alone.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.GetString(), times, 0), 0);
}

// The record is not yet in the database and has no key. The writers take a plain pointer, so the
// temporary may die at the end of the calling statement.
std::unique_ptr<QRVKDI_T_Tag> tagOf(WORD space, const char* text)
{
    auto tag = std::make_unique<QRVKDI_T_Tag>(space);
    tag->m_strTag = text;
    return tag;
}

std::unique_ptr<QRVKDI_T_Blob> blobOf(WORD space, const char* attr, const std::string& bytes)
{
    auto blob = std::make_unique<QRVKDI_T_Blob>(space);
    blob->m_strAttr = attr;
    // The memory is sized to the bytes exactly, with no terminating zero, and must be allocated
    // before its pointer is asked for.
    blob->m_memBlob.mfAlloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(blob->m_memBlob.mfGetPtr(), bytes.data(), bytes.size());
    return blob;
}

using FileTest = StoreRecordTest;

} // namespace

TEST_F(FileTest, NamesAreStoredExactlyAndComeBackAsTheDiskSpellsThem)
{
    struct Case
    {
        const char* name;
        const char* stored;
    };
    // A character outside ASCII is stored as "*" and four hex digits. A real "*" must therefore be
    // stored as "*002A": left bare, "a*0041.txt" would read back as "aA.txt". Case is kept, and
    // the apostrophe must reach the column as one character although SQL text needs it quoted.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},     {"REPORT.PDF", "REPORT.PDF"},
        {"a*0041.txt", "a*002A0041.txt"}, {"請求書 2023.pdf", "*8ACB*6C42*66F8 2023.pdf"},
        {"O'Brien.tif", "O'Brien.tif"},
    };
    for (const Case& c : cases) {
        const auto file = NewFile(c.name);
        EXPECT_TRUE(Exists(file->mfGetFullPath())) << c.name;
        // The column is read with plain SQL, so the stored spelling is checked without the
        // record's own decoding.
        EXPECT_EQ(
            SqlScalar(Database(),
                      CString::Formatted("SELECT STR_FILENAME FROM T_FILE WHERE DBL_ID = %.f", file->m_dblId)
                          .str()),
            c.stored);
        // Loading by name finds that row again; loading by key gives back the name.
        QRVKDI_T_File again(m_id);
        again.mfSetFileName(c.name);
        LockedWrite write(Connection());
        again.mfDoCreateOrLoadFileInfoSQL();
        write.Commit();
        EXPECT_EQ(again.m_dblId, file->m_dblId) << c.name;
        QRVKDI_T_File byKey(m_id);
        byKey.m_dblId = file->m_dblId;
        ASSERT_EQ(byKey.mfLoad(), 1);
        EXPECT_EQ(byKey.mfGetFileName(), CString(c.name));
        EXPECT_EQ(byKey.mfGetPureFileName(), CString(c.name));
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_FILE"), "5")
        << "report.pdf and REPORT.PDF are two";

    // A name that is no file name of the folder is refused, and nothing is written.
    for (const char* bad : {"", ".", "..", "../outside.pdf", "sub/inner.pdf"}) {
        QRVKDI_T_File file(m_id);
        file.mfSetFileName(bad);
        LockedWrite write(Connection());
        EXPECT_THROW(file.mfDoCreateOrLoadFileInfoSQL(), CInvalidArgException) << bad;
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_FILE"), "5");

    // A row another program wrote with a bare "*" is read as it stands.
    SqlExec(Database(), "INSERT INTO T_FILE VALUES (50.0, 'star*.txt')");
    QRVKDI_T_File foreign(m_id);
    foreign.m_dblId = 50;
    ASSERT_EQ(foreign.mfLoad(), 1);
    EXPECT_EQ(foreign.mfGetFileName(), CString("star*.txt"));
}

TEST_F(FileTest, AttributeWritersSetReplaceAndRemoveTheirRecord)
{
    const auto file = NewFile("scan.tif");
    // The links are read before anything is written, so the getters below are asked of a record
    // that once had an empty list of links. They must show the new records all the same.
    file->mfLoadLinkDatas(0);
    {
        LockedWrite write(Connection());
        file->mfDoSetTagSQL(nullptr); // none to remove: nothing
        file->mfDoSetTagSQL(tagOf(m_id, "first comment").get());
        QRVKDI_T_SearchText text(m_id);
        text.m_strSrchTxt = "recognised";
        file->mfDoSetSearchTextSQL(&text);
        file->mfDoSetThumbnailSQL(blobOf(m_id, "64,x,1", "JPEGDATA").get());
        write.Commit();
    }
    ASSERT_TRUE(file->mfGetTag());
    // Kept to prove later that replacing the comment reuses the same row.
    const double tagKey = file->mfGetTag()->m_dblId;
    // The blob was handed over without a kind, so the writer is what marks it as a thumbnail.
    EXPECT_EQ(file->mfGetThumbnail()->m_numKind, QRVKDI_T_File::kThumbnailBlobKind);
    EXPECT_EQ(file->mfGetSearchText()->m_strSrchTxt, CString("recognised"));

    // Replacing writes the changed columns of the one row; the caller's record stays its own.
    StatementLog log(Connection());
    {
        LockedWrite write(Connection());
        const auto tag = tagOf(m_id, "second comment");
        file->mfDoSetTagSQL(tag.get());
        // The key stays 0 because the text is taken over into the file's existing tag; the
        // caller's record does not become that tag.
        EXPECT_EQ(tag->m_dblId, 0);
        write.Commit();
    }
    const std::vector<std::string> updates = log.Statements("UPDATE");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("STR_TAG = 'second comment'"), std::string::npos) << updates[0];
    // The first and last occurrence being the same means the key appears once, in the condition
    // that picks the row, and not in the list of columns to set.
    EXPECT_EQ(updates[0].find("DBL_ID ="), updates[0].rfind("DBL_ID ="))
        << "the key is not set: " << updates[0];
    EXPECT_EQ(log.Statements("INSERT").size(), 0u);
    // The links are loaded once more, now with 1 instead of 0, so that the checks are about what
    // was written and not only about the cached tag.
    file->mfLoadLinkDatas(1);
    EXPECT_EQ(file->mfGetTag()->m_dblId, tagKey);
    EXPECT_EQ(file->mfGetTag()->m_strTag, CString("second comment"));

    // Removing unlinks it; the row stays.
    {
        LockedWrite write(Connection());
        file->mfDoSetTagSQL(nullptr);
        // Null means removal for the tag but is an error for the thumbnail. The refusal does not
        // spoil the write: the removal of the tag before it is still committed.
        EXPECT_THROW(file->mfDoSetThumbnailSQL(nullptr), CInvalidArgException);
        write.Commit();
    }
    EXPECT_EQ(file->mfGetTag(), nullptr);
    file->mfLoadLinkDatas(1);
    EXPECT_EQ(file->mfGetTag(), nullptr);
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_TAG"), "1");

    // Deleting the file takes its own attribute rows and keeps the keywords it shares.
    AttachKeywords(*file, {"Shared"});
    {
        LockedWrite write(Connection());
        file->mfDoDeleteAllSQL();
        write.Commit();
    }
    // T_LINK drops to 0, so the keyword's link goes too even though the keyword stays. The one
    // T_TAG row is the comment unlinked earlier, which the deletion can no longer reach from this
    // file.
    for (const auto& [table, count] : std::vector<std::pair<std::string, std::string>>{{"T_FILE", "0"},
                                                                                       {"T_LINK", "0"},
                                                                                       {"T_SRCHTXT", "0"},
                                                                                       {"T_BLOB", "0"},
                                                                                       {"T_TAG", "1"},
                                                                                       {"T_KEYWORD", "1"}}) {
        EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM " + table), count) << table;
    }
}

TEST_F(FileTest, KeywordsAreLinkedOnceAndUnlinkedOnlyWhenThere)
{
    const auto file = NewFile("memo.txt");
    AttachKeywords(*file, {"Tax", "TAX", "Bank"});
    // "TAX" is the same keyword as "Tax", and the first spelling is the one kept. Two keyword rows
    // and two links come out of three names.
    EXPECT_EQ(KeywordsIn(Database()), "Tax:1 Bank:2");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK"), "2");
    {
        StatementLog log(Connection());
        LockedWrite write(Connection());
        // "tax" is already linked under another case, and "Unknown" is not linked at all, so
        // neither call has anything to write. The log checks that no statement is sent, not just
        // that the counts end up equal.
        file->mfDoInsertKeywordsSQL(KeywordsNamed(m_id, {"tax"}).get());
        file->mfDoDeleteKeywordsSQL(KeywordsNamed(m_id, {"Unknown"}).get());
        write.Commit();
        EXPECT_EQ(log.Statements("INSERT").size() + log.Statements("DELETE").size(), 0u);
    }
    {
        LockedWrite write(Connection());
        // Removal ignores case as well: "bank" unlinks "Bank".
        file->mfDoDeleteKeywordsSQL(KeywordsNamed(m_id, {"bank"}).get());
        write.Commit();
    }
    file->mfLoadLinkDatas(1);
    MCObCollection keywords;
    file->mfGetKeywords(keywords);
    ASSERT_EQ(keywords.mfGetEntry(), 1);
    EXPECT_EQ(static_cast<QRVKDI_T_Keyword*>(keywords[0])->m_strViewName, CString("Tax"));
    EXPECT_EQ(KeywordsIn(Database()), "Tax:1 Bank:2") << "keyword rows stay";

    // The collection's type says nothing about its members, so the writer has to check each
    // record's class. A tag among the keywords must be refused instead of being linked as one.
    auto notKeywords = std::make_unique<MCObCollection>();
    notKeywords->mfAdd(new QRVKDI_T_Tag(m_id));
    LockedWrite write(Connection());
    EXPECT_THROW(file->mfDoInsertKeywordsSQL(notKeywords.get()), CInvalidArgException);
}

// Many files as one action: which files already have a keyword is read for all of them together, so a
// link already there, a second spelling and a file given twice must still give one link each.
TEST_F(FileTest, KeywordsAttachedToManyFilesAtOnceAreLinkedOnceEach)
{
    const auto tagged = NewFile("tagged.txt");
    const auto bare = NewFile("bare.txt");
    const auto banked = NewFile("banked.txt");
    AttachKeywords(*tagged, {"Tax"});
    AttachKeywords(*banked, {"Bank"});
    {
        LockedWrite write(Connection());
        tagged->mfDoSetTagSQL(tagOf(m_id, "paid").get());
        write.Commit();
    }
    MCObCollection files;
    // The records belong to the unique_ptrs above and one of them is in the list twice, so the
    // collection must not delete its members.
    files.mfSetAutoDelete(false);
    for (QRVKDI_T_File* file : {tagged.get(), bare.get(), banked.get(), bare.get()}) {
        // The caches are dropped so that the action starts with no file's links in memory.
        file->mfUnloadLinkDatas();
        files.mfAdd(file);
    }
    // Asking for the tag or the keywords reads the links when they are not cached, so calling this
    // on a record also fills its cache.
    const auto describe = [](QRVKDI_T_File& f) {
        MCObCollection keywords;
        f.mfGetKeywords(keywords);
        std::string text = f.mfGetTag() ? "tag:" + f.mfGetTag()->m_strTag.str() : "no tag";
        for (int32_t i = 0; i < keywords.mfGetEntry(); ++i) {
            text += " " + static_cast<QRVKDI_T_Keyword*>(keywords[i])->m_strViewName.str();
        }
        return text;
    };
    // Each file's own read, before the action.
    std::vector<std::string> own;
    for (QRVKDI_T_File* file : {tagged.get(), bare.get(), banked.get()}) {
        // A copy with the same key is described instead of the file itself; otherwise the
        // originals would have their links read before the action.
        QRVKDI_T_File copy(m_id);
        copy.m_dblId = file->m_dblId;
        own.push_back(describe(copy));
    }
    EXPECT_EQ(own, (std::vector<std::string>{"tag:paid Tax", "no tag", "no tag Bank"}));
    std::shared_ptr<MCObCollection> buckets;
    {
        LockedWrite write(Connection());
        // "Tax" and "tax" are one keyword, so the list asks for two keywords on three different
        // files.
        QRVKDI_T_File::MfDoInsertKeywordsSQL(files, KeywordsNamed(m_id, {"Tax", "tax", "Bank"}).get());
        // A file whose links were not read is left so, and its first read comes after the inserts:
        // no cache of its is left without the links the action made.
        EXPECT_EQ(tagged->mfGetLinkDatas(), nullptr);
        // This read happens before the commit, on the connection that made the inserts, and so
        // must already see them. New keywords come after the ones the file had.
        EXPECT_EQ(describe(*tagged), own[0] + " Bank");
        EXPECT_EQ(describe(*bare), own[1] + " Tax Bank");
        EXPECT_EQ(describe(*banked), own[2] + " Tax");
        // The commit returns what it did as buckets; bucket 0 holds the inserted records.
        buckets = write.Commit();
    }
    EXPECT_EQ(KeywordsIn(Database()), "Tax:1 Bank:2");
    // One group for each linked pair: three files with two keywords give six groups, and a count
    // above 1 would be a doubled link. The condition on the kind leaves out the link to the tag.
    EXPECT_EQ(SqlScalar(Database(), "SELECT group_concat(n) FROM (SELECT count(*) AS n FROM T_LINK WHERE "
                                    "NUM_LKIND = 1 GROUP BY DBL_LID, DBL_RID)"),
              "1,1,1,1,1,1");
    EXPECT_EQ(Bucket(buckets, 0).mfGetEntry(), 4) << "tagged+Bank, bare+Tax, bare+Bank, banked+Tax";

    // Again, now that every cache is read: nothing new.
    StatementLog log(Connection());
    LockedWrite write(Connection());
    QRVKDI_T_File::MfDoInsertKeywordsSQL(files, KeywordsNamed(m_id, {"Bank", "Tax"}).get());
    write.Commit();
    EXPECT_TRUE(log.Statements("INSERT").empty());
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK WHERE NUM_LKIND = 1"), "6");
}

TEST_F(FileTest, ATouchedFileHasNoThumbnailOfItsOldIdentity)
{
    // The attribute is the thumbnail's identity: a stored thumbnail counts only while the
    // attribute computed from the file still equals it.
    const auto file = NewFile("photo.jpg");
    const CString attr = file->mfGetThumbnailAttr(64);
    // Size, the date in a fixed form whatever the locale, and the file size.
    const CString date = COleDateTime(file->mfGetFileDate()).Format("%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(attr, "64," + date + ",20") << "20 bytes: \"content of photo.jpg\"";
    EXPECT_EQ(date.GetLength(), 19);
    {
        LockedWrite write(Connection());
        file->mfDoSetThumbnailSQL(blobOf(m_id, attr.GetString(), "JPEG").get());
        write.Commit();
    }
    struct Probe
    {
        int size;
        bool cached;
        int expected;
    };
    // Each size is asked with and without cached links, since the answer may come from the cache
    // or from the database and must be the same. 96 fails on the first part of the attribute
    // alone; date and file size still match.
    for (const Probe& p :
         {Probe{64, true, 1}, Probe{64, false, 1}, Probe{96, true, 0}, Probe{96, false, 0}}) {
        // A new record for each probe, so that no links or file attributes are left over from the
        // one before.
        QRVKDI_T_File probe(m_id);
        probe.m_dblId = file->m_dblId;
        ASSERT_EQ(probe.mfLoad(), 1);
        if (p.cached) {
            probe.mfLoadLinkDatas(0);
        }
        EXPECT_EQ(probe.mfHaveThumbnail(p.size), p.expected) << p.size << (p.cached ? " cached" : "");
    }
    // One hour later with the same 20 bytes: only the date part of the attribute changes, and that
    // must be enough to reject the thumbnail.
    touch(file->mfGetFullPath(), 3600);
    for (const bool cached : {true, false}) {
        QRVKDI_T_File probe(m_id);
        probe.m_dblId = file->m_dblId;
        ASSERT_EQ(probe.mfLoad(), 1);
        if (cached) {
            probe.mfLoadLinkDatas(0);
        }
        EXPECT_EQ(probe.mfHaveThumbnail(64), 0) << (cached ? "cached" : "");
    }
    // A file that has vanished has size and date 0 and asks the disk again next time.
    QRVKDI_T_File gone(m_id);
    gone.mfSetFileName("gone.pdf");
    EXPECT_EQ(gone.mfGetFileSize(), 0);
    // A failed look at the disk is not remembered as loaded. Otherwise the 0 would stick, and the
    // file written below would never get its size of 3.
    EXPECT_EQ(gone.m_bFileAttrLoaded, 0);
    WriteFile(gone.mfGetFullPath(), "now");
    EXPECT_EQ(gone.mfGetFileSize(), 3);
}

TEST_F(FileTest, TheCachesFollowTheBucketsOfACommit)
{
    const auto file = NewFile("a.tif");
    const auto other = NewFile("b.tif");
    {
        LockedWrite write(Connection());
        // The tag is committed first, so that the records loaded in the loop have one linked
        // attribute whose key the buckets can name.
        file->mfDoSetTagSQL(tagOf(m_id, "old").get());
        write.Commit();
    }
    const double tagKey = file->mfGetTag()->m_dblId;

    // What a commit did, and what this file's record makes of it.
    struct Case
    {
        const char* name;
        // Whether the record has read its links, and whether that cache is marked dirty, before
        // the buckets are handed to it.
        bool cached;
        bool dirty;
        // Both the return value and the number of entries added to the list of changes.
        int expected;
        // Whether the links are still in memory afterwards.
        bool cacheAfter;
    };
    // An inserted link makes the cached list incomplete, and a deleted tag leaves it pointing at a
    // row that is gone, so both drop the cache. An updated tag can be changed in place and the
    // cache stays. Without a cache, or with a dirty one, there is nothing to keep up and no change
    // is reported.
    const Case cases[] = {
        {"link to this file inserted", true, false, 1, false},
        {"link to this file inserted, no cache", false, false, 0, false},
        {"link to this file inserted, cache dirty", true, true, 0, false},
        {"link to another file inserted", true, false, 0, true},
        {"its tag updated", true, false, 1, true},
        {"its tag deleted", true, false, 1, false},
        {"another tag updated", true, false, 0, true},
        {"nothing", true, false, 0, true},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        auto buckets = std::make_unique<MCObCollection>();
        // Three buckets in the order inserted, updated, deleted, as the indexes 0, 1 and 2 below
        // use them.
        for (int n = 0; n < 3; ++n) {
            buckets->mfAdd(new MCObCollection());
        }
        const auto bucket = [&](int n) { return static_cast<MCObCollection*>((*buckets)[n]); };
        // The name of the case selects what is put in: a prefix for links, then the words
        // "another" and "deleted". Rewording a case can therefore change what it tests.
        if (name.rfind("link to", 0) == 0) {
            auto* link = new QRVKDI_T_Link(m_id);
            link->m_numLKind = QRVKDI_T_Keyword::kLinkKind;
            link->m_numRKind = QRVKDI_T_File::kLinkKind;
            // The left key stands for some keyword. Only the right side, the file, decides whether
            // the link concerns this record.
            link->m_dblLId = 1;
            link->m_dblRId = name.find("another") != std::string::npos ? other->m_dblId : file->m_dblId;
            bucket(0)->mfAdd(link);
        } else if (name != "nothing") {
            auto* tag = new QRVKDI_T_Tag(m_id);
            // 100 above the real key is a tag this file has no link to.
            tag->m_dblId = name.find("another") != std::string::npos ? tagKey + 100 : tagKey;
            tag->m_strTag = "new";
            bucket(name.find("deleted") != std::string::npos ? 2 : 1)->mfAdd(tag);
        }
        // The call may drop or change the cache, so each case starts from a newly loaded record.
        QRVKDI_T_File record(m_id);
        record.m_dblId = file->m_dblId;
        ASSERT_EQ(record.mfLoad(), 1);
        if (c.cached) {
            record.mfLoadLinkDatas(0);
        }
        // This must come after the load, which is what the mark is about.
        record.mfSetLinkDatasDirty(c.dirty ? 1 : 0);
        MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 4);
        EXPECT_EQ(record.mfMainteCollection(buckets.get(), changes), c.expected) << name;
        EXPECT_EQ(changes.mfGetEntry(), c.expected) << name;
        if (c.expected) {
            // The entry names the changed record by class and key, so whoever reads the list can
            // find it without a pointer to it.
            EXPECT_EQ(changes[0].nKind, 1);
            EXPECT_EQ(changes[0].dKey, file->m_dblId);
            EXPECT_EQ(changes[0].runtimeClass(), RUNTIME_CLASS(QRVKDI_T_File));
        }
        EXPECT_EQ(record.mfGetLinkDatas() != nullptr, c.cacheAfter) << name;
        if (name == "its tag updated") {
            // The database still has "old", since nothing was written in this loop. "new" can only
            // have come from the bucket's record.
            EXPECT_EQ(record.mfGetTag()->m_strTag, CString("new"));
        }
    }
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 4);
    // No buckets at all is allowed and means no change, even for a record with cached links.
    EXPECT_EQ(file->mfMainteCollection(nullptr, changes), 0);
}

TEST_F(FileTest, SortsOrderByTheirColumnThenByName)
{
    const auto ab = NewFile("one.txt");
    const auto b = NewFile("two.txt");
    const auto none = NewFile("Three.txt");
    AttachKeywords(*ab, {"A", "B"});
    AttachKeywords(*b, {"B"});
    MCObCollection files;
    // The files stay owned by the pointers above; the sorts only reorder the list.
    files.mfSetAutoDelete(false);
    for (QRVKDI_T_File* file : {b.get(), none.get(), ab.get()}) {
        files.mfAdd(file);
    }
    // ",A,B" before ",B"; a file without keywords ("") first.
    QRVKDI_T_File::MfSortByKeyword(&files, 0);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"Three.txt", "one.txt", "two.txt"}));
    QRVKDI_T_File::MfSortByKeyword(&files, 1);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"two.txt", "one.txt", "Three.txt"}));
    QRVKDI_T_File::MfSortByName(&files, 0);
    // Names compare without regard to case: "Three.txt" falls between "one.txt" and "two.txt",
    // while a comparison of bytes would put the capital first.
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"one.txt", "Three.txt", "two.txt"}));

    // Ties go by name, and descending reverses them too.
    ab->mfSetFileAttr(10, 2.0, 0);
    b->mfSetFileAttr(10, 1.0, 0);
    none->mfSetFileAttr(5, 2.0, 0);
    QRVKDI_T_File::MfSortBySize(&files, 0);
    // 5 comes first, then the two files of size 10 by name. The descending order below is this
    // list read backwards, ties included.
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"Three.txt", "one.txt", "two.txt"}));
    QRVKDI_T_File::MfSortBySize(&files, 1);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"two.txt", "one.txt", "Three.txt"}));
    QRVKDI_T_File::MfSortByDate(&files, 0);
    // two.txt has the earlier date, 1; the others tie at 2 and go by name, which puts "one.txt"
    // before "Three.txt".
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"two.txt", "one.txt", "Three.txt"}));
    QRVKDI_T_File::MfSortByNum(&files, 0);
    // These text files count as one page each, so everything ties and only the name is left.
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"one.txt", "Three.txt", "two.txt"}));

    {
        LockedWrite write(Connection());
        b->mfDoSetTagSQL(tagOf(m_id, "alpha").get());
        none->mfDoSetTagSQL(tagOf(m_id, "ALPHA").get());
        auto markers = std::make_unique<MCObCollection>();
        auto* marker = new QRVKDI_T_Marker(m_id);
        marker->m_numKind = 1;
        markers->mfAdd(marker);
        // Only this file gets a marker, so it has to come last in the ascending marker sort.
        ab->mfDoUpdateMarkersSQL(markers.get(), 1);
        write.Commit();
    }
    // The links are refreshed for the whole list after the commit, so the next two sorts go by the
    // new tags and markers.
    QRVKDI_T_File::MfRefreshLinkDatas(&files);
    QRVKDI_T_File::MfSortByTag(&files, 0);
    // one.txt has no tag and comes first. "ALPHA" and "alpha" follow, with their files also in
    // name order.
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"one.txt", "Three.txt", "two.txt"}));
    QRVKDI_T_File::MfSortByMarker(&files, 0);
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"Three.txt", "two.txt", "one.txt"}));

    EXPECT_EQ(QRVKDI_T_File::MfGetItem(&files, m_id, b->m_dblId), b.get());
    // The key alone does not identify a record. The same key in another space is a different file
    // and is not found.
    EXPECT_EQ(QRVKDI_T_File::MfGetItem(&files, m_id + 1, b->m_dblId), nullptr);

    MCObCollection mixed;
    // One member is owned by a pointer and the other lives on the stack, so the list must delete
    // neither.
    mixed.mfSetAutoDelete(false);
    mixed.mfAdd(ab.get());
    QRVKDI_T_Tag stranger(m_id);
    mixed.mfAdd(&stranger);
    // The sort must find the foreign record before it moves anything. Failing halfway would leave
    // the caller's list partly sorted.
    EXPECT_THROW(QRVKDI_T_File::MfSortByName(&mixed, 0), CInvalidArgException);
    EXPECT_EQ(mixed[0], ab.get()) << "nothing moved";
}

// A list already in name order is left as it is, one out of order anywhere is sorted; names equal
// but for case keep the order they came in, and descending is the exact reverse either way.
// A PDF of pages pages written by Qt's own PDF writer (not the program's), each with its number.
bool writeQtPdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The first page exists as soon as painting begins, so a new one is asked for only from
        // the second on: four pages take three calls.
        if (page > 1 && !writer.newPage()) {
            return false;
        }
        painter.drawText(100, 100, QString::number(page));
    }
    // Ending the painter finishes the document, so its result is the last chance to notice a
    // failed write.
    return painter.end();
}

TEST_F(FileTest, ThePageCountIsTheDocumentsOwnAndTheSortByNumberFollowsIt)
{
    QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(m_id);
    CString folder;
    dir->mfGetDir(folder);
    const QString at = folder.ToQString() + "/";
    struct Case
    {
        const char* name;
        int32_t pages;
    };
    // 200 letters and the 9 characters of " scan.tif" make 209, long but still within the usual
    // limit of 255 bytes for a file name.
    const std::string longName = std::string(200, 'n') + " scan.tif";
    // What has no page structure counts as one page: a photo, a text, a name without an extension
    // and a PDF that cannot be read. The long and the non-ASCII name check that the path reaches
    // the page readers whole.
    const Case cases[] = {{"three pages.tif", 3}, {"four pages.pdf", 4},
                          {"photo.jpg", 1},       {"notes.txt", 1},
                          {"damaged.pdf", 1},     {"no extension", 1},
                          {longName.c_str(), 2},  {"\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8.tif", 5}};
    std::vector<std::unique_ptr<QRVKDI_T_File>> files;
    for (const Case& c : cases) {
        // NewFile writes simple contents first; the real documents replace them below, before any
        // page count is asked for. The records stay in step with the cases by index.
        files.push_back(NewFile(c.name));
    }
    // One bit per pixel with compression 4, the fax coding of scanned pages.
    const TiffPageLayout g4{.width = 200, .height = 280, .bits = 1, .compression = 4};
    ASSERT_TRUE(MfWriteTestTiff(at + "three pages.tif", {g4, g4, g4}));
    ASSERT_TRUE(writeQtPdf(at + "four pages.pdf", 4));
    ASSERT_TRUE(MfWriteTestJpeg(at + "photo.jpg", MfTestPattern(40, 30, 24), 80));
    // The header is right but the first object breaks off, so there is no page tree to count from.
    WriteFile(folder + "/damaged.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Cat");
    ASSERT_TRUE(MfWriteTestTiff(at + QString::fromStdString(longName), {g4, g4}));
    ASSERT_TRUE(MfWriteTestTiff(at + QString::fromUtf8("\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8.tif"),
                                {g4, g4, g4, g4, g4}));
    // The independent readers agree on what was written.
    EXPECT_TRUE(
        MfRunChecker("pdfinfo", {at + "four pages.pdf"}).contains(QRegularExpression("Pages:\\s+4\\b")));
    EXPECT_EQ(MfRunChecker("tiffinfo", {at + "three pages.tif"}).count("TIFF Directory"), 3);

    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(files[i]->mfGetPageCount(), cases[i].pages);
        // The combination's count of members is not this.
        EXPECT_EQ(files[i]->mfGetImageCount(), 1);
    }

    // A file that changes (pages added, its date moved) is counted again.
    ASSERT_TRUE(MfWriteTestTiff(at + "three pages.tif", {g4, g4, g4, g4, g4, g4}));
    // The date is moved by a minute because the rewrite may fall within the same second as the
    // first one.
    touch(folder + "/three pages.tif", 60);
    // The record is given size and date 0, so it no longer holds those of the three page version.
    files[0]->mfSetFileAttr(0, 0, 0);
    // A second record, known only by name, has no earlier count to fall back on and must find the
    // six pages itself.
    QRVKDI_T_File reread(m_id);
    reread.mfSetFileName("three pages.tif");
    EXPECT_EQ(reread.mfGetPageCount(), 6);
    double size = 0;
    COleDateTime date;
    ASSERT_TRUE(MfGetFileAttr(reread.mfGetFullPath(), size, date));
    // With the size and date now on disk, the first record must give 6 as well and not the 3 it
    // counted before.
    files[0]->mfSetFileAttr(size, date.m_dt, 0);
    EXPECT_EQ(files[0]->mfGetPageCount(), 6);

    MCObCollection list;
    list.mfSetAutoDelete(false);
    for (const auto& file : files) {
        list.mfAdd(file.get());
    }
    // Descending by pages: 6, 5, 4, 2, and then the files of one page.
    QRVKDI_T_File::MfSortByNum(&list, 1);
    const std::vector<std::string> byPages = namesOf(list);
    ASSERT_EQ(byPages.size(), files.size());
    EXPECT_EQ(byPages[0], "three pages.tif");
    EXPECT_EQ(byPages[1], "\xe8\xab\x8b\xe6\xb1\x82\xe6\x9b\xb8.tif");
    EXPECT_EQ(byPages[2], "four pages.pdf");
    EXPECT_EQ(byPages[3], longName);
    QRVKDI_T_File::MfSortByNum(&list, 0);
    // One-page files first, by name.
    EXPECT_EQ(namesOf(list).front(), "damaged.pdf");
    EXPECT_EQ(namesOf(list).back(), "three pages.tif");
}

TEST_F(FileTest, SortingByNameKeepsTiesInTheirOrderWhetherOrNotTheListWasInOrder)
{
    struct Case
    {
        std::vector<std::string> given;
        std::vector<std::string> ascending;
    };
    // The first two lists are in order already and differ only in which of "beta.txt" and
    // "Beta.txt" comes first; each must keep its own order. The third goes wrong only at its last
    // name, so a check for order that stops early would miss it. The fourth is wrong from the
    // start.
    const std::vector<Case> cases = {
        {{"alpha.txt", "beta.txt", "Beta.txt", "gamma.txt"},
         {"alpha.txt", "beta.txt", "Beta.txt", "gamma.txt"}},
        {{"alpha.txt", "Beta.txt", "beta.txt", "gamma.txt"},
         {"alpha.txt", "Beta.txt", "beta.txt", "gamma.txt"}},
        {{"alpha.txt", "Beta.txt", "gamma.txt", "beta.txt"},
         {"alpha.txt", "Beta.txt", "beta.txt", "gamma.txt"}},
        {{"gamma.txt", "alpha.txt", "beta.txt", "Beta.txt"},
         {"alpha.txt", "beta.txt", "Beta.txt", "gamma.txt"}},
    };
    for (const Case& c : cases) {
        for (const int descending : {0, 1}) {
            std::vector<std::unique_ptr<QRVKDI_T_File>> owned;
            MCObCollection files;
            files.mfSetAutoDelete(false);
            for (const std::string& name : c.given) {
                // Only the names matter to this sort, so the records have no rows and no files on
                // disk.
                owned.push_back(std::make_unique<QRVKDI_T_File>(m_id));
                owned.back()->mfSetFileName(name.c_str());
                files.mfAdd(owned.back().get());
            }
            QRVKDI_T_File::MfSortByName(&files, descending);
            std::vector<std::string> expected = c.ascending;
            if (descending) {
                // Descending turns the ties round too: the first list becomes gamma, Beta, beta,
                // alpha. Sorting stably with the comparison reversed would leave beta before Beta
                // and fail here.
                std::reverse(expected.begin(), expected.end());
            }
            EXPECT_EQ(namesOf(files), expected)
                << c.given.front() << " ... " << c.given.back() << " descending " << descending;
        }
    }
}

TEST_F(FileTest, ACloneCarriesTheRowTheLinkCacheAndTheFileAttributes)
{
    const auto file = NewFile("report.pdf");
    AttachKeywords(*file, {"Invoice"});
    // These two calls are made for their side effect: they fill in the file size and the image
    // page count, so there is something for the clone to carry.
    file->mfGetFileSize();
    file->mfIsImageDataFile();
    const std::unique_ptr<QRVKDIContentsBase> copy = file->mfClone();
    // The clone comes back as a pointer to the base class, so the cast also checks that it really
    // is a file record.
    const auto* clone = dynamic_cast<const QRVKDI_T_File*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->m_dblId, file->m_dblId);
    EXPECT_EQ(clone->m_strName, CString("report.pdf"));
    // The 21 bytes of "content of report.pdf".
    EXPECT_EQ(clone->m_dblFileSize, 21);
    EXPECT_EQ(clone->m_bFileAttrLoaded, 1);
    EXPECT_EQ(clone->m_nImagePages, -1) << "no image";
    ASSERT_TRUE(clone->mfGetLinkDatas());
    ASSERT_EQ(clone->mfGetLinkDatas()->mfGetEntry(), 1);
    // The link in the clone is a different object from the original's. Sharing it would let one
    // record's cache change or free what the other still uses.
    EXPECT_NE((*clone->mfGetLinkDatas())[0], (*file->mfGetLinkDatas())[0]);
    EXPECT_EQ(file->mfIsPDFDataFile(), 1);
    EXPECT_EQ(file->mfIsHTMLDataFile(), 0);
}
