// One keyword attached to 10,000 shown documents of one folder as one user action: through the file
// records the window holds (one update-locked transaction around MfDoInsertKeywordsSQL on all of
// them) against the same link inserts through the raw SQLite C API with one prepared, bound
// statement, as the records insert them, in the same run. Prints the ratio; the goal is at most 1.5.
// A further row loads the folder's records inside the transaction as well, for what that costs.
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchSqlite.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDocuments = 10000;

// A managed folder whose database holds kDocuments file rows, made from the template.
struct Folder
{
    Folder()
    {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dir.path().toUtf8().constData());
        space->mfGetConnection();
        database = dir.path().toStdString() + "/" + QRVKDIDirSpace::kDatabaseFileName;
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        MfBenchRawExec(db, "BEGIN IMMEDIATE");
        char sql[160];
        for (int i = 1; i <= kDocuments; ++i) {
            std::snprintf(sql, sizeof sql,
                          "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (%d.0, 'scan-%06d.tif')", i, i);
            MfBenchRawExec(db, sql);
        }
        std::snprintf(sql, sizeof sql, "INSERT INTO T_PMASTER VALUES ('T_FILE', %d.0)", kDocuments);
        MfBenchRawExec(db, sql);
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
    }
    QTemporaryDir dir;
    std::string database;
};

// The keyword's link to every document through one prepared statement, bound for each, as the
// records insert them.
void insertLinks(sqlite3* db)
{
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO T_LINK (NUM_LKIND, NUM_RKIND, DBL_LID, DBL_RID) VALUES (?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 1; i <= kDocuments; ++i) {
        sqlite3_bind_int(insert, 1, 1);
        sqlite3_bind_int(insert, 2, 5);
        sqlite3_bind_double(insert, 3, 1.0);
        sqlite3_bind_double(insert, 4, i);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
            std::abort();
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

void BM_RawSQLite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder->database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        MfBenchRawExec(db, "PRAGMA journal_mode=TRUNCATE");
        MfBenchRawExec(db, "PRAGMA synchronous=FULL");
        MfBenchRawExec(db, "BEGIN IMMEDIATE");
        MfBenchRawExec(
            db, "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (1.0, 'Tax', 'TAX')");
        insertLinks(db);
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The statements the records send, through the raw C API: the keyword by inner name, the documents
// already linked to it (from the keyword's side), then the one bound insert for every document.
// Shows what the records cost beyond SQL.
void BM_RawSameStatements(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder->database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        MfBenchRawExec(db, "PRAGMA journal_mode=TRUNCATE");
        MfBenchRawExec(db, "PRAGMA synchronous=FULL");
        MfBenchRawExec(db, "BEGIN IMMEDIATE");
        MfBenchRawExec(
            db, "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (1.0, 'Tax', 'TAX')");
        MfBenchRawExec(db, "SELECT  * FROM T_KEYWORD WHERE STR_INNERNAME = 'TAX' ORDER BY rowid");
        MfBenchRawExec(db,
                       "SELECT DBL_RID FROM T_LINK WHERE NUM_LKIND = 1 AND DBL_LID = 1.0 AND NUM_RKIND = 5 "
                       "ORDER BY rowid");
        insertLinks(db);
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The attach as the window makes it: the shown documents' records are the caller's already, so they
// are loaded before the clock starts. Load says whether the folder's records are loaded inside the
// timed part too, for the row that shows that cost.
void fileRecords(benchmark::State& state, bool load)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>();
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder->dir.path().toUtf8().constData());
        const WORD id = space->mfGetId();
        space->mfGetConnection();
        MCObCollection files;
        if (!load) {
            QRVKDI_T_File(id).mfLoadRecords(files, nullptr, nullptr, 0);
        }
        state.ResumeTiming();
        {
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            if (load) {
                QRVKDI_T_File(id).mfLoadRecords(files, nullptr, nullptr, 0);
            }
            MCObCollection keywords;
            auto* keyword = new QRVKDI_T_Keyword(id);
            keyword->m_strViewName = "Tax";
            keywords.mfAdd(keyword);
            QRVKDI_T_File::MfDoInsertKeywordsSQL(files, &keywords);
            trans.mfCommitTrans();
        }
        state.PauseTiming();
        files.mfEmpty();
        space = QRVKDIDirSpacePtr();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_FileRecords(benchmark::State& state)
{
    fileRecords(state, false);
}

void BM_FileRecordsLoadedInside(benchmark::State& state)
{
    fileRecords(state, true);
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
BENCHMARK(BM_RawSameStatements)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FileRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FileRecordsLoadedInside)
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
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.m_seconds["BM_RawSQLite"];
    const double records = reporter.m_seconds["BM_FileRecords"];
    if (raw > 0 && records > 0) {
        std::printf("file records / raw SQLite: %.3f (goal: at most 1.5)\n", records / raw);
    }
    const double loading = reporter.m_seconds["BM_FileRecordsLoadedInside"];
    if (raw > 0 && loading > 0) {
        std::printf("file records loaded inside / raw SQLite: %.3f\n", loading / raw);
    }
    const double same = reporter.m_seconds["BM_RawSameStatements"];
    if (same > 0 && records > 0) {
        std::printf("file records / raw SQLite with the same statements: %.3f\n", records / same);
    }
    benchmark::Shutdown();
    return 0;
}
