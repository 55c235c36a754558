// Every text a user types reaches the folder database as typed, whatever its length and letters: one
// table of texts through every record kind that stores text and every way one is written, judged by
// the sqlite3 command. Texts of 16 bytes and more live outside the string object, so they are the
// ones a bound view of a freed text would show. Run under ThreadSanitizer too (label tsan): the
// rename over a folder tree and the batch paste work on threads of their own.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreFixtures.h"
#include "store/tests/StoreRecordFixtures.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Text
{
    const char* label;
    std::string bytes;
};

// Lower-case words cut to n bytes: their upper case differs in every letter.
std::string wordsOf(size_t n)
{
    const std::string words = "invoices from 2026, ";
    std::string text;
    while (text.size() < n) {
        text += words;
    }
    text.resize(n);
    return text;
}

const std::vector<Text>& texts()
{
    static const std::vector<Text> table = {
        {"empty", ""},
        {"1 byte", "a"},
        {"15 bytes", wordsOf(15)},
        {"16 bytes", wordsOf(16)},
        {"17 bytes", wordsOf(17)},
        {"255 bytes", wordsOf(255)},
        {"4096 bytes", wordsOf(4096)},
        {"100000 bytes", wordsOf(100000)},
        {"German", "Überweisung — Miete 2026"},
        {"Japanese", "請求書 二〇二六年 株式会社御中"},
        {"grows upper-cased", "straße"},
        {"quote and semicolon", "O'Brien's bill; DROP TABLE T_FILE; --"},
    };
    return table;
}

// What a keyword's inner name is: the text upper-cased as Qt does it ("straße" -> "STRASSE").
std::string innerOf(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toUpper()
        .toUtf8()
        .toStdString();
}

// What a comment's or a search text's search copy is: ASCII letters upper-cased, others kept.
std::string searchCopyOf(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A file name as T_FILE stores it: ASCII but "*" as it is, every other UTF-16 unit "*" and 4 hex digits.
std::string starHexOf(const std::string& name)
{
    std::string coded;
    for (const char16_t unit :
         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdU16String()) {
        if (unit < 0x80 && unit != '*') {
            coded += static_cast<char>(unit);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "*%04X", static_cast<unsigned>(unit));
            coded += hex;
        }
    }
    return coded;
}

// Whether a document can be named so: Linux names hold 1 to 255 bytes.
bool nameable(const Text& text)
{
    return !text.bytes.empty() && text.bytes.size() <= 255;
}

std::string fromHex(const std::string& hex)
{
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

std::string hexOf(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

// The contents of an open file from its start.
std::string contentsOf(const int fd)
{
    std::string contents;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        contents.append(buffer, static_cast<size_t>(n));
    }
    return contents;
}

// The rows the sqlite3 command prints for sql on database, each row's columns split at "|". The
// statement goes in on standard input: one of a long text is longer than an argument may be.
// Started by posix_spawn, not QProcess: once Qt has started a process from this thread,
// ThreadSanitizer no longer sees this thread's locks and reports the batch paste's hand-overs as races.
std::vector<std::vector<std::string>> sqliteCommand(const CString& database, const std::string& sql)
{
    const auto temporary = [] {
        char name[] = "/tmp/qrvk-sqlite3-XXXXXX";
        const int fd = mkstemp(name);
        unlink(name);
        return fd;
    };
    const int input = temporary();
    const int output = temporary();
    const int errors = temporary();
    const std::string statement = sql + ";\n";
    EXPECT_EQ(write(input, statement.data(), statement.size()), static_cast<ssize_t>(statement.size()));
    lseek(input, 0, SEEK_SET);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    std::string path = database.str();
    std::vector<std::string> args = {"sqlite3", "-readonly", "-batch", "-list", "-separator", "|", path};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    EXPECT_EQ(started, 0) << "sqlite3 not started";
    if (started == 0) {
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentsOf(errors) << " for " << sql;
    const QByteArray printed = QByteArray::fromStdString(contentsOf(output));
    close(input);
    close(output);
    close(errors);
    std::vector<std::vector<std::string>> rows;
    for (const QByteArray& line : printed.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        std::vector<std::string> columns;
        for (const QByteArray& column : line.split('|')) {
            columns.push_back(column.toStdString());
        }
        rows.push_back(std::move(columns));
    }
    return rows;
}

// The first column of the first row the sqlite3 command prints, "<none>" without a row.
std::string sqliteScalar(const CString& database, const std::string& sql)
{
    const auto rows = sqliteCommand(database, sql);
    return rows.empty() ? "<none>" : rows[0][0];
}

// The sound state of a folder database whatever it holds: SQLite finds it whole, every inner name
// and search copy belongs to its text, one keyword row per inner name, and no link to a document
// whose row is gone.
void expectSound(const CString& database, const std::string& label)
{
    SCOPED_TRACE(label);
    const auto integrity = sqliteCommand(database, "PRAGMA integrity_check");
    ASSERT_EQ(integrity.size(), 1u);
    EXPECT_EQ(integrity[0][0], "ok");
    for (const auto& row :
         sqliteCommand(database, "SELECT hex(STR_VIEWNAME), hex(STR_INNERNAME) FROM T_KEYWORD")) {
        EXPECT_EQ(row[1], hexOf(innerOf(fromHex(row[0])))) << "the inner name of a keyword";
    }
    EXPECT_TRUE(
        sqliteCommand(database,
                      "SELECT STR_INNERNAME FROM T_KEYWORD GROUP BY STR_INNERNAME HAVING count(*) > 1")
            .empty())
        << "a keyword stored twice";
    for (const char* table : {"T_TAG|STR_TAG", "T_SRCHTXT|STR_SRCHTXT"}) {
        const std::string name(table, std::strchr(table, '|'));
        const std::string column(std::strchr(table, '|') + 1);
        for (const auto& row :
             sqliteCommand(database, "SELECT hex(" + column + "), hex(" + column + "_SEARCH) FROM " + name)) {
            EXPECT_EQ(row[1], hexOf(searchCopyOf(fromHex(row[0])))) << "the search copy of " << name;
        }
    }
    EXPECT_EQ(sqliteScalar(database, "SELECT count(*) FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID NOT IN "
                                     "(SELECT DBL_ID FROM T_FILE)"),
              "0")
        << "a link to a document that has no row";
}

// What hangs on the document of that stored name, kind by kind: K keyword (view and inner name),
// T comment and S search text (text and search copy), M marker file name, B thumbnail attribute.
std::map<std::string, std::vector<std::vector<std::string>>> filedOn(const CString& database,
                                                                     const std::string& storedName)
{
    const std::string file =
        "(SELECT DBL_ID FROM T_FILE WHERE hex(STR_FILENAME) = '" + hexOf(storedName) + "')";
    const auto linked = [&](int kind) {
        return "(SELECT DBL_LID FROM T_LINK WHERE NUM_RKIND = 5 AND NUM_LKIND = " + std::to_string(kind) +
               " AND DBL_RID IN " + file + ")";
    };
    const std::string sql =
        "SELECT 'K', hex(STR_VIEWNAME), hex(STR_INNERNAME) FROM T_KEYWORD WHERE DBL_ID IN " + linked(1) +
        " UNION ALL SELECT 'T', hex(STR_TAG), hex(STR_TAG_SEARCH) FROM T_TAG WHERE DBL_ID IN " + linked(2) +
        " UNION ALL SELECT 'M', hex(STR_FILENAME), hex(STR_VALUE) FROM T_MARKER WHERE DBL_ID IN " +
        linked(3) + " UNION ALL SELECT 'B', hex(STR_ATTR), NUM_KIND FROM T_BLOB WHERE DBL_ID IN " +
        linked(4) +
        " UNION ALL SELECT 'S', hex(STR_SRCHTXT), hex(STR_SRCHTXT_SEARCH) FROM T_SRCHTXT WHERE DBL_ID IN " +
        linked(6);
    std::map<std::string, std::vector<std::vector<std::string>>> kinds;
    for (const auto& row : sqliteCommand(database, sql)) {
        kinds[row[0]].push_back({fromHex(row[1]), row[0] == "B" ? row[2] : fromHex(row[2])});
    }
    return kinds;
}

// That everything hangs on the document as filed with text (fileEverything).
void expectFiledWith(const CString& database, const std::string& storedName, const std::string& text,
                     const std::string& where)
{
    SCOPED_TRACE(where);
    const auto kinds = filedOn(database, storedName);
    using Rows = std::vector<std::vector<std::string>>;
    const auto of = [&](const char* kind) { return kinds.count(kind) ? kinds.at(kind) : Rows{}; };
    if (!text.empty()) {
        EXPECT_EQ(of("K"), (Rows{{text, innerOf(text)}})) << "keyword";
    }
    EXPECT_EQ(of("T"), (Rows{{text, searchCopyOf(text)}})) << "comment";
    EXPECT_EQ(of("S"), (Rows{{text, searchCopyOf(text)}})) << "search text";
    EXPECT_EQ(of("M"), (Rows{{text, "10,20,30,40"}})) << "marker file name";
    EXPECT_EQ(of("B"), (Rows{{text, "1"}})) << "thumbnail attribute";
}

class StoredTextTest : public StoreRecordTest
{
protected:
    struct Folder
    {
        WORD id;
        CString path;
        CString database;
    };

    Folder NewFolder(const std::string& name)
    {
        const WORD id = OtherSpace(name);
        const CString path = m_tmp.Path(name);
        return {id, path, path + "/" + QRVKDIDirSpace::kDatabaseFileName};
    }

    static QRVKDBConnection* ConnectionOf(WORD id)
    {
        return QRVKDIDirSpace::MfGetDirSpace(id)->mfGetConnection();
    }

    // The keyword, comment, stamp, search text and thumbnail attribute of text on the document, each
    // set the way its window sets it, in one update-locked transaction. An empty keyword is no
    // keyword: none is attached then.
    static void FileEverything(QRVKDI_T_File& file, const std::string& text)
    {
        const WORD id = file.mfGetDirSpace();
        LockedWrite write(ConnectionOf(id));
        if (!text.empty()) {
            const auto keywords = KeywordsNamed(id, {text.c_str()});
            file.mfDoInsertKeywordsSQL(keywords.get());
        }
        SetComments(file, text);
        MCObCollection markers;
        auto* stamp = new QRVKDI_T_Marker(id);
        stamp->m_numKind = QRVKID_KIND_STAMP;
        stamp->m_strFileName = CString(text);
        stamp->m_strValue = "10,20,30,40";
        markers.mfAdd(stamp);
        file.mfDoUpdateMarkersSQL(&markers, 1);
        SetThumbnailAttr(file, text);
        write.Commit();
    }

    // Comment and search text, inside the caller's transaction.
    static void SetComments(QRVKDI_T_File& file, const std::string& text)
    {
        QRVKDI_T_Tag tag(file.mfGetDirSpace());
        tag.m_strTag = CString(text);
        file.mfDoSetTagSQL(&tag);
        QRVKDI_T_SearchText searchText(file.mfGetDirSpace());
        searchText.m_strSrchTxt = CString(text);
        file.mfDoSetSearchTextSQL(&searchText);
    }

    static void SetThumbnailAttr(QRVKDI_T_File& file, const std::string& text)
    {
        QRVKDI_T_Blob thumbnail(file.mfGetDirSpace());
        thumbnail.m_strAttr = CString(text);
        thumbnail.m_memBlob.mfAlloc(4);
        file.mfDoSetThumbnailSQL(&thumbnail);
    }

    // The documents of the folder as its first scan makes them.
    std::vector<std::unique_ptr<QRVKDI_T_File>> Scanned(const Folder& folder)
    {
        MCObCollection files;
        files.mfSetAutoDelete(false);
        LockedWrite write(ConnectionOf(folder.id));
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(folder.id, files, 1, 1, 0);
        write.Commit();
        std::vector<std::unique_ptr<QRVKDI_T_File>> owned;
        for (MCObIterator it(&files); !it.mfIsOver(); it.mfNext()) {
            owned.emplace_back(static_cast<QRVKDI_T_File*>(it.mfGetObject()));
        }
        return owned;
    }
};

} // namespace

TEST_F(StoredTextTest, AttributesAreStoredAsTypedWhenSetAndWhenChanged)
{
    int n = 0;
    for (const Text& text : texts()) {
        SCOPED_TRACE(text.label);
        const Folder folder = NewFolder("set " + std::to_string(n++));
        const auto a = NewFile("a.tif", folder.id);
        const auto b = NewFile("b.tif", folder.id);
        const auto c = NewFile("c.tif", folder.id);
        const auto d = NewFile("d.tif", folder.id);
        // Set on the first document, the keyword then attached to a second and, at once, to two more.
        FileEverything(*a, text.bytes);
        if (!text.bytes.empty()) {
            AttachKeywords(*b, {text.bytes.c_str()});
            MCObCollection both;
            both.mfSetAutoDelete(false);
            both.mfAdd(c.get());
            both.mfAdd(d.get());
            const auto keywords = KeywordsNamed(folder.id, {text.bytes.c_str()});
            LockedWrite write(ConnectionOf(folder.id));
            QRVKDI_T_File::MfDoInsertKeywordsSQL(both, keywords.get());
            write.Commit();
        }
        // Changed on the second: each row there first holds another text, then this one.
        {
            LockedWrite write(ConnectionOf(folder.id));
            SetComments(*b, "draft");
            SetThumbnailAttr(*b, "128,2026-12-16 10:00:00,9");
            write.Commit();
        }
        {
            LockedWrite write(ConnectionOf(folder.id));
            SetComments(*b, text.bytes);
            SetThumbnailAttr(*b, text.bytes);
            write.Commit();
        }

        expectFiledWith(folder.database, "a.tif", text.bytes, "set");
        const auto onB = filedOn(folder.database, "b.tif");
        using Rows = std::vector<std::vector<std::string>>;
        EXPECT_EQ(onB.count("T") ? onB.at("T") : Rows{}, (Rows{{text.bytes, searchCopyOf(text.bytes)}}));
        EXPECT_EQ(onB.count("S") ? onB.at("S") : Rows{}, (Rows{{text.bytes, searchCopyOf(text.bytes)}}));
        EXPECT_EQ(onB.count("B") ? onB.at("B") : Rows{}, (Rows{{text.bytes, "1"}}));
        if (!text.bytes.empty()) {
            for (const char* name : {"b.tif", "c.tif", "d.tif"}) {
                const auto on = filedOn(folder.database, name);
                EXPECT_EQ(on.count("K") ? on.at("K") : Rows{}, (Rows{{text.bytes, innerOf(text.bytes)}}))
                    << name;
            }
            EXPECT_EQ(sqliteScalar(folder.database, "SELECT count(*) FROM T_KEYWORD"), "1")
                << "one keyword for four documents";
        }
        expectSound(folder.database, text.label);
    }
}

TEST_F(StoredTextTest, FileNamesAreStoredAsTypedByTheFirstScanAndOneByOne)
{
    int n = 0;
    for (const Text& text : texts()) {
        if (!nameable(text)) {
            continue;
        }
        SCOPED_TRACE(text.label);
        const Folder scanned = NewFolder("scan " + std::to_string(n));
        WriteFile(scanned.path + "/" + text.bytes.c_str(), "content");
        WriteFile(scanned.path + "/other.tif", "content");
        const auto files = Scanned(scanned);
        ASSERT_EQ(files.size(), 2u);
        const auto named = std::find_if(files.begin(), files.end(), [&](const auto& file) {
            return file->mfGetFileName().str() == text.bytes;
        });
        ASSERT_NE(named, files.end()) << "the scan gives the name as the disk spells it";
        EXPECT_EQ(sqliteScalar(scanned.database, "SELECT count(*) FROM T_FILE WHERE hex(STR_FILENAME) = '" +
                                                     hexOf(starHexOf(text.bytes)) + "'"),
                  "1");
        // A new record of the name finds that row rather than making a second one.
        {
            QRVKDI_T_File byName(scanned.id);
            byName.mfSetFileName(text.bytes.c_str());
            LockedWrite write(ConnectionOf(scanned.id));
            byName.mfDoCreateOrLoadFileInfoSQL();
            write.Commit();
            EXPECT_EQ(byName.m_dblId, (*named)->m_dblId);
            byName.mfReleaseDirSpace();
        }
        EXPECT_EQ(sqliteScalar(scanned.database, "SELECT count(*) FROM T_FILE"), "2");
        expectSound(scanned.database, text.label);

        // One by one, as a document filed by paste or scanner gets its row.
        const Folder single = NewFolder("single " + std::to_string(n++));
        const auto file = NewFile(text.bytes, single.id);
        EXPECT_EQ(sqliteScalar(single.database, "SELECT hex(STR_FILENAME) FROM T_FILE"),
                  hexOf(starHexOf(text.bytes)));
        expectSound(single.database, text.label);
    }
}

TEST_F(StoredTextTest, APasteAndAMoveCarryEveryTextAsTyped)
{
    int n = 0;
    for (const Text& text : texts()) {
        SCOPED_TRACE(text.label);
        const std::string at = std::to_string(n++);
        const Folder source = NewFolder("from " + at);
        std::vector<std::string> names = {"a.tif", "b.tif"};
        if (nameable(text)) {
            names.push_back(text.bytes);
        }
        std::vector<std::unique_ptr<QRVKDI_T_File>> documents;
        for (const std::string& name : names) {
            documents.push_back(NewFile(name, source.id));
            FileEverything(*documents.back(), text.bytes);
        }

        // A paste of one document, a paste of all of them at once, and a move of all of them.
        const Folder one = NewFolder("one " + at);
        WriteFile(one.path + "/a.tif", "content of a.tif");
        {
            MCObCollection shown;
            LockedWrite write(ConnectionOf(one.id));
            QRVKDI_T_File::MfExDoPasteFileInfoSQL(one.id, &shown, documents[0].get());
            write.Commit();
        }
        expectFiledWith(one.database, "a.tif", text.bytes, "pasted alone");
        expectSound(one.database, text.label);

        std::vector<QRVKDI_T_File::Pasted> pastes;
        for (size_t i = 0; i < names.size(); ++i) {
            pastes.push_back({documents[i].get(), CString(names[i])});
        }
        const Folder all = NewFolder("all " + at);
        for (const std::string& name : names) {
            WriteFile(all.path + "/" + name.c_str(), "content of " + name);
        }
        {
            MCObCollection shown;
            LockedWrite write(ConnectionOf(all.id));
            QRVKDI_T_File::MfExDoPasteFilesInfoSQL(all.id, &shown, pastes);
            write.Commit();
        }
        for (const std::string& name : names) {
            expectFiledWith(all.database, starHexOf(name), text.bytes,
                            "pasted together: " + name.substr(0, 20));
        }
        expectSound(all.database, text.label);

        // A move: the files leave for the other folder, which takes their information, then their rows
        // leave the source folder's database.
        const Folder moved = NewFolder("moved " + at);
        for (const std::string& name : names) {
            ASSERT_EQ(::rename((source.path + "/" + name.c_str()).GetString(),
                               (moved.path + "/" + name.c_str()).GetString()),
                      0);
        }
        {
            MCObCollection shown;
            LockedWrite write(ConnectionOf(moved.id));
            QRVKDI_T_File::MfExDoPasteFilesInfoSQL(moved.id, &shown, pastes);
            write.Commit();
        }
        {
            std::vector<QRVKDI_T_File*> gone;
            for (const auto& document : documents) {
                gone.push_back(document.get());
            }
            LockedWrite write(ConnectionOf(source.id));
            QRVKDI_T_File::MfDoDeleteAllSQL(gone);
            write.Commit();
        }
        for (const std::string& name : names) {
            expectFiledWith(moved.database, starHexOf(name), text.bytes, "moved: " + name.substr(0, 20));
        }
        EXPECT_EQ(sqliteScalar(source.database,
                               "SELECT (SELECT count(*) FROM T_FILE) + (SELECT count(*) FROM T_LINK) "
                               "+ (SELECT count(*) FROM T_TAG)"),
                  "0");
        expectSound(moved.database, text.label);
        expectSound(source.database, text.label);
    }
}

TEST_F(StoredTextTest, KeywordRenameAndMergeKeepTheTextAsTypedInAFolderATreeAndTheMaster)
{
    const CString master = m_tree.Location("Env") + "/" + QRVKDIDirSpace::kMasterDatabaseFileName;
    int n = 0;
    for (const Text& text : texts()) {
        if (text.bytes.empty()) {
            continue; // a keyword cannot be renamed to no name
        }
        SCOPED_TRACE(text.label);
        const std::string at = std::to_string(n++);
        // In one folder: a rename to the text, then another keyword merged into it.
        const Folder folder = NewFolder("rename " + at);
        const auto a = NewFile("a.tif", folder.id);
        const auto b = NewFile("b.tif", folder.id);
        AttachKeywords(*a, {"old name"});
        AttachKeywords(*b, {"other name"});
        {
            LockedWrite write(ConnectionOf(folder.id));
            EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(folder.id, "old name", text.bytes.c_str()), 1);
            write.Commit();
        }
        {
            LockedWrite write(ConnectionOf(folder.id));
            EXPECT_EQ(QRVKDI_T_Keyword::MfDoRenameKeywordSQL(folder.id, "other name", text.bytes.c_str()), 1);
            write.Commit();
        }
        using Rows = std::vector<std::vector<std::string>>;
        for (const char* name : {"a.tif", "b.tif"}) {
            const auto on = filedOn(folder.database, name);
            EXPECT_EQ(on.count("K") ? on.at("K") : Rows{}, (Rows{{text.bytes, innerOf(text.bytes)}})) << name;
        }
        EXPECT_EQ(sqliteScalar(folder.database, "SELECT count(*) FROM T_KEYWORD"), "1");
        expectSound(folder.database, text.label);

        // Over a folder tree, one worker per folder, then into the master database, twice.
        const Folder top = NewFolder("tree " + at);
        const Folder below = NewFolder("tree " + at + "/below");
        for (const Folder* one : {&top, &below}) {
            const auto document = NewFile("in tree.tif", one->id);
            AttachKeywords(*document, {"tree name"});
        }
        MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), 0, 10);
        ids.mfAdd(top.id);
        CString error;
        MCObCollection changes;
        EXPECT_EQ(
            QRVKDI_T_Keyword::MfDoRenameKeywordSQL(&ids, "tree name", text.bytes.c_str(), error, changes, 0),
            1);
        EXPECT_EQ(error, "");
        for (const Folder* one : {&top, &below}) {
            const auto on = filedOn(one->database, "in tree.tif");
            EXPECT_EQ(on.count("K") ? on.at("K") : Rows{}, (Rows{{text.bytes, innerOf(text.bytes)}}));
            expectSound(one->database, text.label);
        }
        QRVKDI_T_Keyword::MfMargeKeyword(top.id);
        QRVKDI_T_Keyword::MfMargeKeyword(below.id);
        EXPECT_EQ(sqliteScalar(master, "SELECT count(*) FROM T_KEYWORD WHERE hex(STR_VIEWNAME) = '" +
                                           hexOf(text.bytes) + "' AND hex(STR_INNERNAME) = '" +
                                           hexOf(innerOf(text.bytes)) + "'"),
                  "1")
            << "the master holds the keyword once, as typed";
        expectSound(master, text.label);
    }
}

TEST_F(StoredTextTest, ASearchFindsEachText)
{
    int n = 0;
    for (const Text& text : texts()) {
        SCOPED_TRACE(text.label);
        const Folder folder = NewFolder("search " + std::to_string(n++));
        const auto other = NewFile("other.tif", folder.id);
        FileEverything(*other, "something else entirely");
        const auto file = NewFile("found.tif", folder.id);
        FileEverything(*file, text.bytes);
        const auto found = [&](QRVKDIContentsBaseOnDBSearch& criterion) {
            const auto keys = NewKeys();
            try {
                criterion.mfSearchT_FILE_Prime(*keys, 0);
            } catch (const CException& e) {
                ADD_FAILURE() << "the search raised: " << e.GetMessageText().GetString();
            }
            criterion.mfReleaseDirSpace();
            std::vector<double> all = KeysOf(*keys);
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            return all;
        };
        const std::vector<double> only = {file->m_dblId};
        if (!text.bytes.empty()) {
            QRVKDI_T_Keyword keyword(folder.id);
            keyword.m_strViewName = CString(text.bytes);
            EXPECT_EQ(found(keyword), only) << "by keyword";
            // A comment or search text criterion is a part of the text: the empty one finds both.
            QRVKDI_T_Tag tag(folder.id);
            tag.m_strTag = CString(text.bytes);
            EXPECT_EQ(found(tag), only) << "by comment";
            QRVKDI_T_SearchText searchText(folder.id);
            searchText.m_strSrchTxt = CString(text.bytes);
            EXPECT_EQ(found(searchText), only) << "by search text";
        }
        // A stamp is a picture file, so it always has a name.
        if (!text.bytes.empty()) {
            QRVKDI_T_Marker stamp(folder.id);
            stamp.m_numKind = QRVKID_KIND_STAMP;
            stamp.m_strFileName = CString(text.bytes);
            EXPECT_EQ(found(stamp), only) << "by stamp";
        }
        expectSound(folder.database, text.label);
    }
}
