// A rescan of an unchanged managed folder, for measuring beside find.
// Usage: store_scan_bench rows <folder>
//        store_scan_bench scan <folder> <rounds>
// rows makes the database of a folder of documents (store_listing_bench generate makes them) from the
// template and gives every document its row, as a first scan leaves them. scan prints the best wall-clock
// seconds of one folder scan as the folder view runs it (an update-locked transaction around
// MfExDoFindFileAndCheckFileInfoSQL with deletion and insertion on, then the commit) and the number of
// records it gave.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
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

int giveRows(const std::string& folder)
{
    MCArrayTCHARPATH listing(std::make_unique<MCBigMemory>(0), 1000, 1000);
    const std::string database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    // The documents' generator leaves an empty file under the database's name; the store makes the
    // database from its template only where none is.
    ::unlink(database.c_str());
    {
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
        space->mfGetConnection();
        space->mfFindFile("*", listing, 0, nullptr, nullptr);
    }
    // The rows a first scan leaves, written directly: the first scan is not what is measured.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", database.c_str());
        return 1;
    }
    rawExec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (?, ?)", -1, &insert, nullptr);
    const int documents = listing.mfGetEntry();
    for (int i = 0; i < documents; ++i) {
        sqlite3_bind_double(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, listing[i].szPath, -1, SQLITE_TRANSIENT);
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
    if (argc == 3 && std::string(argv[1]) == "rows") {
        return giveRows(argv[2]);
    }
    if (argc == 4 && std::string(argv[1]) == "scan") {
        return scan(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s rows <folder> | scan <folder> <rounds>\n", argv[0]);
    return 2;
}
