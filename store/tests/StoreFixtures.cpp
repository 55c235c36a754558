/*
 * Gives the store's tests folders, files, raw database access and a second process, going around
 * the store wherever a result is checked. The Sql functions all run through query, which opens the
 * database, steps through the statements and closes it again, so no connection stays open between
 * calls. SpaceHolder starts the helper registered as "hold-space" and waits for its "held" line;
 * from then on the other process has the space until Release or KillHard ends it.
 */
#include "store/tests/StoreFixtures.h"

#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the space of the folder in args[0] until a line arrives on standard input.
const HelperRegistration holdSpace("hold-space", [](const QStringList& args) {
    try {
        // The pointer lives until the return, so the space is held for as long as the read below
        // blocks.
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        std::printf("held\n");
        // Output to a pipe is buffered. Without the flush the parent would wait for "held" while
        // this process waits for its line.
        std::fflush(stdout);
        std::string line;
        // Also returns at end of input, so the helper ends when the parent closes the pipe.
        std::getline(std::cin, line);
        return 0;
    } catch (...) {
        return 2;
    }
});

} // namespace

TempFolder::TempFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

CString TempFolder::Root() const
{
    return CString::FromQString(m_dir.path());
}

CString TempFolder::Path(const std::string& relative) const
{
    // An empty path gives the root itself, which avoids a trailing "/".
    return relative.empty() ? Root() : Root() + "/" + CString(relative);
}

CString TempFolder::Make(const std::string& relative) const
{
    const CString path = Path(relative);
    EXPECT_TRUE(QDir().mkpath(path.ToQString())) << path.GetString();
    return path;
}

bool Exists(const CString& path)
{
    struct stat st = {};
    // lstat does not follow links, so a link to nowhere counts as existing.
    return ::lstat(path, &st) == 0;
}

void WriteFile(const CString& path, const std::string& content)
{
    std::ofstream out(path.str(), std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << path.GetString();
}

std::vector<std::string> NamesIn(const CString& folder)
{
    std::vector<std::string> names;
    // readdir, not QDir, so names that are no UTF-8 come back as their bytes.
    if (DIR* dir = ::opendir(folder)) {
        while (const struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Runs sql on path, calling row for each row of its last statement.
template <class Row> void query(const CString& path, const std::string& sql, Row row)
{
    sqlite3* db = nullptr;
    // Without the create flag a missing database is a test failure and not a new empty file.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path.GetString() << ": " << sqlite3_errmsg(db);
        // SQLite hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return;
    }
    // Waits up to ten seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 10000);
    const char* at = sql.c_str();
    while (*at) {
        sqlite3_stmt* statement = nullptr;
        // Moves at past the statement just compiled, which is how the loop reaches the next one.
        if (sqlite3_prepare_v2(db, at, -1, &statement, &at) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            break;
        }
        // Blank text or a comment compiles to no statement; at has already moved on.
        if (!statement) {
            continue;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            row(statement);
        }
        if (rc != SQLITE_DONE) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        }
        // Must come before the close, which SQLite refuses while a statement is open.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

std::string textOf(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    // Keeps a null apart from an empty text.
    return text ? reinterpret_cast<const char*>(text) : "<null>";
}

} // namespace

std::string SqlScalar(const CString& path, const std::string& sql)
{
    std::string value = "<none>";
    bool first = true;
    query(path, sql, [&](sqlite3_stmt* statement) {
        // Later rows are stepped through but ignored, so an error in them is still reported.
        if (first) {
            value = textOf(statement, 0);
            first = false;
        }
    });
    return value;
}

void SqlExec(const CString& path, const std::string& sql)
{
    query(path, sql, [](sqlite3_stmt*) {});
}

std::vector<std::string> SqlTexts(const CString& path, const std::string& sql, int column)
{
    std::vector<std::string> texts;
    query(path, sql, [&](sqlite3_stmt* statement) { texts.push_back(textOf(statement, column)); });
    return texts;
}

std::vector<std::string> SqlColumns(const CString& path, const std::string& table)
{
    std::vector<std::string> columns;
    query(path, "PRAGMA table_info(" + table + ")", [&](sqlite3_stmt* statement) {
        // Columns 1 and 2 of table_info are the name and the declared type. An unknown table gives
        // no rows and so an empty list.
        columns.push_back(textOf(statement, 1) + " " + textOf(statement, 2));
    });
    return columns;
}

std::vector<std::string> SqlTables(const CString& path)
{
    std::vector<std::string> tables;
    query(path, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name",
          [&](sqlite3_stmt* statement) { tables.push_back(textOf(statement, 0)); });
    return tables;
}

SpaceHolder::SpaceHolder(const CString& folder)
    : m_helper(std::make_unique<HelperProcess>("hold-space", QStringList{folder.ToQString()}))
{
    // Blocks until the helper has the space, so a test never runs ahead of it.
    EXPECT_EQ(m_helper->ReadLine().toStdString(), "held");
}

int SpaceHolder::Release()
{
    m_helper->Process().write("\n");
    return m_helper->Wait();
}

void SpaceHolder::KillHard()
{
    ::kill(static_cast<pid_t>(m_helper->Pid()), SIGKILL);
    m_helper->Wait();
}
