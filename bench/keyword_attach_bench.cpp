// One keyword attached to 10,000 documents of one folder as one user action: through the file
// records (one update-locked transaction: the folder's records loaded, then MfDoInsertKeywordsSQL
// on all of them) against the same link inserts through the raw SQLite C API with one prepared, bound
// statement, as the records insert them, in the same run. Prints the ratio; the goal is at most 1.5.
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

// The statements the records send, through the raw C API: the keyword by inner name once, the
// files' links by batches of 2,500 keys, then the one bound insert for every document. Shows what the
// records cost beyond SQL.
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
        constexpr int kKeysPerLoad = 2500;
        for (int first = 1; first <= kDocuments; first += kKeysPerLoad) {
            std::string links = "SELECT  * FROM T_LINK WHERE NUM_RKIND = 5 AND DBL_RID in (";
            for (int i = first; i < first + kKeysPerLoad && i <= kDocuments; ++i) {
                links += (i == first ? "" : ",") + std::to_string(i);
            }
            MfBenchRawExec(db, (links + ") ORDER BY rowid").c_str());
        }
        MfBenchRawExec(db, "SELECT  * FROM T_KEYWORD WHERE STR_INNERNAME = 'TAX' ORDER BY rowid");
        insertLinks(db);
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_FileRecords(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>();
        state.ResumeTiming();
        {
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder->dir.path().toUtf8().constData());
            const WORD id = space->mfGetId();
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            MCObCollection files;
            QRVKDI_T_File(id).mfLoadRecords(files, nullptr, nullptr, 0);
            MCObCollection keywords;
            auto* keyword = new QRVKDI_T_Keyword(id);
            keyword->m_strViewName = "Tax";
            keywords.mfAdd(keyword);
            QRVKDI_T_File::MfDoInsertKeywordsSQL(files, &keywords);
            trans.mfCommitTrans();
        }
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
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
    const double same = reporter.m_seconds["BM_RawSameStatements"];
    if (same > 0 && records > 0) {
        std::printf("file records / raw SQLite with the same statements: %.3f\n", records / same);
    }
    benchmark::Shutdown();
    return 0;
}
