// A rescan of an unchanged managed folder, for measuring beside find.
// Usage: store_scan_bench generate <folder> <documents>
//        store_scan_bench scan <folder> <rounds>
// generate fills the folder with documents named as scans are ("scan-000123.tif"), a few bytes each,
// makes its database from the template and gives every document its row, as a first scan leaves
// them. scan prints the best wall-clock seconds of one folder scan as the folder view runs it (an
// update-locked transaction around MfExDoFindFileAndCheckFileInfoSQL with deletion and insertion on,
// then the commit) and the number of records it gave.
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void rawExec(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(stmt);
}

int generate(const std::string& folder, int documents)
{
    for (int i = 0; i < documents; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/scan-%06d.%s", i, i % 10 == 0 ? "pdf" : "tif");
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, name, 8) != 8) {
            std::perror(name);
            return 1;
        }
        ::close(fd);
    }
    {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
        space->mfGetConnection();
    }
    // The rows a first scan leaves, written directly: the first scan is not what is measured.
    sqlite3* db = nullptr;
    const std::string database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", database.c_str());
        return 1;
    }
    rawExec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < documents; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "scan-%06d.%s", i, i % 10 == 0 ? "pdf" : "tif");
        sqlite3_bind_double(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    char seed[96];
    std::snprintf(seed, sizeof seed, "INSERT INTO T_PMASTER VALUES ('T_FILE', %d.0)", documents);
    rawExec(db, seed);
    rawExec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
}

int scan(const std::string& folder, int rounds)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
    space->mfGetConnection();
    double best = 1e9;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        MCObCollection files;
        const auto start = std::chrono::steady_clock::now();
        {
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
            trans.mfCommitTrans();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        records = files.mfGetEntry();
    }
    std::printf("%.4f %d\n", best, records);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    if (argc == 4 && std::string(argv[1]) == "generate") {
        return generate(argv[2], std::atoi(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "scan") {
        return scan(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s generate <folder> <documents> | scan <folder> <rounds>\n", argv[0]);
    return 2;
}
