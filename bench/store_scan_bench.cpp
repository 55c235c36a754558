// The scans of a managed folder, for measuring beside find.
// Usage: store_scan_bench rows <folder>
//        store_scan_bench scan <folder> <rounds>
//        store_scan_bench first <folder> <rounds>
// rows makes the database of a folder of documents (store_listing_bench generate makes them) from the
// template and gives every document its row, as a first scan leaves them. scan times one rescan of it
// as the folder view runs it (an update-locked transaction around MfExDoFindFileAndCheckFileInfoSQL
// with deletion and insertion on, then the commit). first times the first scan of a folder without a
// database: the space is made, its database copied from the template, and the same scan gives every
// document a new row; each round removes the database first. Both print the best wall-clock seconds,
// the best CPU seconds of the process (user and system) and the number of records the scan gave.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTCHARPATH.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchSqlite.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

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
    MfBenchRawExec(db, "BEGIN IMMEDIATE");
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
    MfBenchRawExec(db, seed);
    MfBenchRawExec(db, "COMMIT");
    sqlite3_close(db);
    return 0;
}

double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The best wall-clock and CPU seconds over the rounds, each taken on its own.
struct Best
{
    double wall = 1e9;
    double cpu = 1e9;
    int records = 0;

    template <class Round> void mfMeasure(Round&& round)
    {
        MCObCollection files;
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        round(files);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        wall = std::min(wall, took.count());
        cpu = std::min(cpu, cpuSeconds() - cpuStart);
        records = files.mfGetEntry();
    }
    int mfPrint() const
    {
        std::printf("%.4f %.4f %d\n", wall, cpu, records);
        return 0;
    }
};

// The folder view's scan: one update-locked transaction, committed.
void scanOnce(QRVKDIDirSpace& space, MCObCollection& files)
{
    QRVKDBTrans trans(space.mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space.mfGetId(), files, 1, 1, 0);
    trans.mfCommitTrans();
}

int scan(const std::string& folder, int rounds)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
    space->mfGetConnection();
    Best best;
    for (int round = 0; round < rounds; ++round) {
        best.mfMeasure([&](MCObCollection& files) { scanOnce(*space, files); });
    }
    return best.mfPrint();
}

int firstScan(const std::string& folder, int rounds)
{
    const std::string database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    Best best;
    for (int round = 0; round < rounds; ++round) {
        // Held past the timing, so closing the connection and freeing the commit's buckets are not
        // measured; it goes at the end of the round, before its database does.
        QRVKDIDirSpacePtr space;
        for (const std::string& file : {database, database + "-journal"}) {
            if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
                std::perror(file.c_str());
                return 1;
            }
        }
        best.mfMeasure([&](MCObCollection& files) {
            space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
            scanOnce(*space, files);
        });
    }
    return best.mfPrint();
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
    if (argc == 4 && std::string(argv[1]) == "first") {
        return firstScan(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: %s rows <folder> | scan <folder> <rounds> | first <folder> <rounds>\n",
                 argv[0]);
    return 2;
}
