// The folders the search benchmarks search: 100 managed folders of 1,000 documents each, every
// document on disk with its row and a comment, one comment in ten holding the word "Invoice"; and
// the LIKE query that finds them through the raw SQLite C API, the peer the searches are measured
// against.
#pragma once

#include "bench/BenchSqlite.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench_search {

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

inline Tree& tree()
{
    static Tree made;
    return made;
}

// The rows of the LIKE query over one folder's database.
inline size_t rawQuery(const std::string& database)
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
// least two, each taking the next folder. The rows found.
inline size_t rawQueryOnWorkers(const Tree& t)
{
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> found = 0;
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
    return found;
}

// The processor time of the whole process so far, every thread counted, in seconds: what a loaded
// machine takes from neither side.
inline double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least processor time one repetition of each benchmark took, by its name.
inline std::map<std::string, double>& leastProcessorSeconds()
{
    static std::map<std::string, double> least;
    return least;
}

// Measures the processor time of one benchmark's loop body for leastProcessorSeconds().
class ProcessorClock
{
public:
    explicit ProcessorClock(std::string name) : m_name(std::move(name)), m_start(processorSeconds()) {}
    ~ProcessorClock()
    {
        const double spent = processorSeconds() - m_start;
        const auto [at, added] = leastProcessorSeconds().emplace(m_name, spent);
        if (!added && spent < at->second) {
            at->second = spent;
        }
    }
    ProcessorClock(const ProcessorClock&) = delete;
    ProcessorClock& operator=(const ProcessorClock&) = delete;

private:
    std::string m_name;
    double m_start;
};

inline double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Keeps the fastest of each benchmark's repetitions, for the ratios printed at the end.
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

} // namespace bench_search
