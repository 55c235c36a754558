// A comment-word search over 100 managed folders of 1,000 documents each (one in ten comments holds
// the word): through the search condition on the store's workers (criteria, the folders' listings,
// the records loaded and matched) against the same LIKE query through the raw SQLite C API over the
// same database files on as many threads, in the same run; and both folder after folder on one
// thread. Prints the ratios; the goal is at most 2.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "bench/BenchSqlite.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_Tag.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kDocuments = 1000;
constexpr int kHitsPerFolder = kDocuments / 10;

// The folders, each with its database made from the template, its documents on disk and a comment
// on every document.
struct Tree
{
    Tree()
    {
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root.path().toStdString() + "/folder-" + std::to_string(f);
            ::mkdir(folder.c_str(), 0755);
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.c_str());
            space->mfGetConnection();
            spaces.push_back(space);
            databases.push_back(folder + "/" + QRVKDIDirSpace::kDatabaseFileName);
            sqlite3* db = nullptr;
            sqlite3_open_v2(databases.back().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            MfBenchRawExec(db, "BEGIN IMMEDIATE");
            char sql[200];
            for (int i = 1; i <= kDocuments; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "scan-%06d.tif", i);
                const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, "page", 4) != 4) {
                    std::perror(name);
                    std::abort();
                }
                ::close(fd);
                std::snprintf(sql, sizeof sql,
                              "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (%d.0, '%s')", i, name);
                MfBenchRawExec(db, sql);
                const bool hit = i % 10 == 0;
                std::snprintf(
                    sql, sizeof sql,
                    "INSERT INTO T_TAG (DBL_ID, STR_TAG, STR_TAG_SEARCH) VALUES (%d.0, '%s %d', '%s %d')", i,
                    hit ? "Invoice" : "Receipt", i, hit ? "INVOICE" : "RECEIPT", i);
                MfBenchRawExec(db, sql);
                std::snprintf(
                    sql, sizeof sql,
                    "INSERT INTO T_LINK (NUM_LKIND, NUM_RKIND, DBL_LID, DBL_RID) VALUES (2, 5, %d.0, %d.0)",
                    i, i);
                MfBenchRawExec(db, sql);
            }
            MfBenchRawExec(db, "COMMIT");
            sqlite3_close(db);
            ids.push_back(space->mfGetId());
        }
    }
    QTemporaryDir root;
    std::vector<QRVKDIDirSpacePtr> spaces;
    std::vector<std::string> databases;
    std::vector<WORD> ids;
};

Tree& tree()
{
    static Tree made;
    return made;
}

// The rows of the LIKE query over one folder's database.
size_t rawQuery(const std::string& database)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT F.DBL_ID, F.STR_FILENAME FROM T_FILE F WHERE F.DBL_ID IN "
                       "(SELECT DBL_RID FROM T_LINK WHERE NUM_LKIND = 2 AND DBL_LID IN "
                       "(SELECT DBL_ID FROM T_TAG WHERE STR_TAG_SEARCH LIKE ?))",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, "%INVOICE%", -1, SQLITE_STATIC);
    std::vector<std::pair<double, std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.emplace_back(sqlite3_column_double(stmt, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

// The query over every folder on as many threads as the store's workers: one per processor, at
// least two, each taking the next folder.
void BM_RawSQLite(benchmark::State& state)
{
    Tree& t = tree();
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> found = 0;
    for (auto _ : state) {
        found = 0;
        std::atomic<size_t> next = 0;
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (size_t f = next++; f < t.databases.size(); f = next++) {
                    found += rawQuery(t.databases[f]);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    if (found != static_cast<size_t>(kFolders * kHitsPerFolder)) {
        state.SkipWithError("the raw query found the wrong number of documents");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kDocuments);
}

// The query folder after folder on the calling thread, the peer of the search folder by folder.
void BM_RawSQLiteEachFolderHere(benchmark::State& state)
{
    Tree& t = tree();
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& database : t.databases) {
            found += rawQuery(database);
        }
    }
    if (found != static_cast<size_t>(kFolders * kHitsPerFolder)) {
        state.SkipWithError("the raw query found the wrong number of documents");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kDocuments);
}

void BM_SearchCondition(benchmark::State& state)
{
    Tree& t = tree();
    QRVKDISearch search;
    MCObCollection tags;
    auto* tag = new QRVKDI_T_Tag();
    tag->m_strTag = "invoice";
    tags.mfAdd(tag);
    search.mfSetTags(&tags);
    search.m_bTagsEnable = 1;
    MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), kFolders, 10);
    for (const WORD id : t.ids) {
        ids.mfAdd(id);
    }
    for (auto _ : state) {
        search.mfSearch(&ids, 0);
    }
    if (search.mfGetResults()->mfGetEntry() != kFolders * kHitsPerFolder ||
        !search.m_strErrorMessage.IsEmpty()) {
        state.SkipWithError("the search found the wrong number of documents");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kDocuments);
}

// The same condition folder after folder on the calling thread, whose spaces and connections the
// tree holds open: what the search costs without the workers' own spaces and connections.
void BM_SearchEachFolderHere(benchmark::State& state)
{
    Tree& t = tree();
    QRVKDISearch search;
    MCObCollection tags;
    auto* tag = new QRVKDI_T_Tag();
    tag->m_strTag = "invoice";
    tags.mfAdd(tag);
    search.mfSetTags(&tags);
    search.m_bTagsEnable = 1;
    int32_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const WORD id : t.ids) {
            search.mfSearch(id);
            found += search.mfGetResults()->mfGetEntry();
        }
    }
    if (found != kFolders * kHitsPerFolder) {
        state.SkipWithError("the search found the wrong number of documents");
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kDocuments);
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_RawSQLite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_RawSQLiteEachFolderHere)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_SearchCondition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_SearchEachFolderHere)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    // As in the programs, the search runs on the thread of an application.
    QCoreApplication app(argc, argv);
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    benchmark::Initialize(&argc, argv);
    tree();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.m_seconds["BM_RawSQLite"];
    const double search = reporter.m_seconds["BM_SearchCondition"];
    if (raw > 0 && search > 0) {
        std::printf("search condition / raw SQLite: %.3f (goal: at most 2)\n", search / raw);
    }
    const double here = reporter.m_seconds["BM_SearchEachFolderHere"];
    const double rawHere = reporter.m_seconds["BM_RawSQLiteEachFolderHere"];
    if (rawHere > 0 && here > 0) {
        std::printf("folder after folder on this thread / raw SQLite the same way: %.3f\n", here / rawHere);
    }
    return 0;
}
