// Inserts in one locked transaction: through QRVKDB (literals from its builder, one statement per
// mfExecute) and through the raw SQLite C API doing the same statements, in the same run. Prints the
// ratio; the layer should cost at most 10 % over raw SQLite.
// Usage: QRVKDB_bench [rows, default 100000] [benchmark options...]
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchSqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Set by main before the benchmarks are registered and at least 1 from then on; both benchmarks
// read it, so they insert the same number of rows.
int kRows = 100000;
constexpr const char* kSchema =
    "CREATE TABLE T_TAG (DBL_ID double PRIMARY KEY, NUM_KIND integer, STR_TAG text)";

// Leaves an empty T_TAG in the temporary folder and returns its path. The old journal goes with
// the old database, because SQLite could otherwise take it for the new file's and roll it back
// into it.
std::string freshDatabase(const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// The same text the layer's builder gives: quotes doubled.
std::string rawTextLiteral(const std::string& text)
{
    // tag '7 becomes 'tag ''7' with the outer quotes included.
    std::string literal = "'";
    for (const char c : text) {
        literal += c;
        if (c == '\'') {
            literal += '\'';
        }
    }
    return literal + "'";
}

// The lone quote makes every row go through the doubling of quotes on both sides.
std::string tagText(int i)
{
    std::string text = "tag '";
    text += std::to_string(i);
    return text;
}

void BM_RawSQLite(benchmark::State& state)
{
    for (auto _ : state) {
        // Making the file is not timed; opening, the transaction and closing are.
        state.PauseTiming();
        const std::string path = freshDatabase("qrvkdb-bench-raw.db");
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        MfBenchRawExec(db, "PRAGMA journal_mode=TRUNCATE");
        MfBenchRawExec(db, "PRAGMA synchronous=FULL");
        MfBenchRawExec(db, "BEGIN IMMEDIATE");
        char sql[256];
        for (int i = 1; i <= kRows; ++i) {
            const std::string tag = rawTextLiteral(tagText(i));
            // %f writes 1 as 1.000000. It needs a decimal point: a comma from the locale would
            // split the number into two values.
            std::snprintf(sql, sizeof sql,
                          "INSERT INTO T_TAG (DBL_ID, NUM_KIND, STR_TAG) VALUES (%f, %d, %s)",
                          static_cast<double>(i), i % 7, tag.c_str());
            MfBenchRawExec(db, sql);
        }
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
    }
    // Makes the reported rate inserts per second, not iterations per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QRVKDB(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = freshDatabase("qrvkdb-bench-layer.db");
        state.ResumeTiming();
        QRVKDBConnection* connection = QRVKDBConnection::MfOpenAndAttachDB(
            QRVKDBConnection::MfMakeConnectString(path.c_str()), "Admin", "", 0);
        // Paired with mfRelease below, after the inner block, so that scope is destroyed while
        // this reference is still held.
        connection->mfAddRef();
        {
            QRVKDBTrans scope(connection);
            scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            CString id;
            CString kind;
            CString tag;
            for (int i = 1; i <= kRows; ++i) {
                QRVKDBConnection::mfGetSQLStrVal(static_cast<double>(i), id);
                // NUM_KIND runs from 0 to 6, as in the raw statement; the int32_t argument has it
                // written as an integer, not as a double like the key.
                QRVKDBConnection::mfGetSQLStrVal(int32_t{i % 7}, kind);
                QRVKDBConnection::mfGetSQLStrVal(tagText(i).c_str(), tag);
                connection->mfExecute("INSERT INTO T_TAG (DBL_ID, NUM_KIND, STR_TAG) VALUES (" + id + ", " +
                                      kind + ", " + tag + ")");
            }
            scope.mfCommitTrans();
        }
        connection->mfRelease();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The machine is shared: the fastest of a few repetitions is the least disturbed one.
double fastest(const std::vector<double>& times)
{
    // Needs at least one time; main asks for five repetitions.
    return *std::min_element(times.begin(), times.end());
}

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints as usual, then keeps only the "min" aggregate under the bare function name, without
    // the iteration and repetition suffixes, so main can look it up by the registered name.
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
    // A first argument without a dash is the row count. It is taken out of argv so that the
    // library sees only its own options. Text that is no number gives 0, raised to 1, which also
    // keeps the division below valid.
    if (argc > 1 && argv[1][0] != '-') {
        kRows = std::max(1, std::atoi(argv[1]));
        for (int i = 1; i + 1 < argc; ++i) {
            argv[i] = argv[i + 1];
        }
        --argc;
    }
    // About the same time for every size; the machine is shared, so the fastest repetition counts.
    const int iterations = std::max(1, 300000 / kRows);
    // 100000 rows give 3 iterations, 1000 give 300, and more than 300000 give 1. The names must
    // match the keys read from m_seconds below.
    for (const auto& [name, run] :
         {std::pair{"BM_RawSQLite", &BM_RawSQLite}, std::pair{"BM_QRVKDB", &BM_QRVKDB}}) {
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations)
            ->Repetitions(5)
            ->ComputeStatistics("min", fastest);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.m_seconds["BM_RawSQLite"];
    const double layer = reporter.m_seconds["BM_QRVKDB"];
    // A benchmark left out by a filter reads as 0 here, and no ratio is printed. Both times have
    // the same unit, so it cancels out.
    if (raw > 0 && layer > 0) {
        std::printf("%d inserts: QRVKDB / raw SQLite: %.3f (goal: at most 1.10)\n", kRows, layer / raw);
    }
    benchmark::Shutdown();
    return 0;
}
