// Writes both database templates of the store into the folder named by its second argument, from the
// schema file named by its first, so that the shipped templates and the schema cannot part ways.
// Each template is written under a temporary name and renamed into place whole.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool run(sqlite3* db, const std::string& sql, const std::string& source)
{
    const char* at = sql.c_str();
    while (*at != '\0') {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, at, -1, &statement, &tail) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), sqlite3_errmsg(db));
            return false;
        }
        at = tail;
        if (!statement) {
            continue; // blanks or comments only
        }
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), sqlite3_errmsg(db));
            return false;
        }
    }
    return true;
}

bool writeTemplate(const std::string& schema, const std::string& schemaPath, const std::string& path)
{
    const std::string temporary = path + ".new";
    std::remove(temporary.c_str());
    std::remove((temporary + "-journal").c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", temporary.c_str(), db ? sqlite3_errmsg(db) : "cannot be made");
        sqlite3_close(db);
        return false;
    }
    const bool made = run(db, "BEGIN", path) && run(db, schema, schemaPath) && run(db, "COMMIT", path);
    sqlite3_close(db);
    if (!made || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: not written\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema.sql> <template folder>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream schema;
    schema << in.rdbuf();
    if (!in.is_open() || schema.str().empty()) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::string folder = argv[2];
    for (const char* name : {"qrvk.qrvkinfotemplate.mdb", "qrvk.masterinfotemplate.mdb"}) {
        if (!writeTemplate(schema.str(), argv[1], folder + "/" + name)) {
            return 1;
        }
    }
    return 0;
}
