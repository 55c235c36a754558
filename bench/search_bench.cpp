// A comment-word search over 100 managed folders of 1,000 documents each (one in ten comments holds
// the word): through the search condition on the store's workers (criteria, the folders' listings,
// the records loaded and matched) against the same LIKE query through the raw SQLite C API over the
// same database files on as many threads, in the same run; and both folder after folder on one
// thread. Prints the ratios; the goal is at most 2.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "bench/BenchSearchTree.h"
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

using bench_search::kDocuments;
using bench_search::kFolders;
using bench_search::kHitsPerFolder;
using bench_search::rawQuery;
using bench_search::Tree;
using bench_search::tree;

// The query over every folder on as many threads as the store's workers: one per processor, at
// least two, each taking the next folder.
void BM_RawSQLite(benchmark::State& state)
{
    Tree& t = tree();
    size_t found = 0;
    for (auto _ : state) {
        const bench_search::ProcessorClock clock("BM_RawSQLite");
        found = bench_search::rawQueryOnWorkers(t);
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
        const bench_search::ProcessorClock clock("BM_SearchCondition");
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

using bench_search::fastest;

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

using bench_search::RatioReporter;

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
    const double rawCpu = bench_search::leastProcessorSeconds()["BM_RawSQLite"];
    const double searchCpu = bench_search::leastProcessorSeconds()["BM_SearchCondition"];
    if (rawCpu > 0 && searchCpu > 0) {
        std::printf("processor time of every thread, least of the repetitions: search condition %.1f ms, "
                    "raw SQLite %.1f ms, ratio %.3f\n",
                    searchCpu * 1e3, rawCpu * 1e3, searchCpu / rawCpu);
    }
    const double here = reporter.m_seconds["BM_SearchEachFolderHere"];
    const double rawHere = reporter.m_seconds["BM_RawSQLiteEachFolderHere"];
    if (rawHere > 0 && here > 0) {
        std::printf("folder after folder on this thread / raw SQLite the same way: %.3f\n", here / rawHere);
    }
    return 0;
}
