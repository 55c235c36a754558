// The upkeep of a shown list after a commit, beside the commit it follows, in the same run: one
// keyword attached to every shown document of a folder whose link caches are loaded (one
// update-locked transaction, committed), then MfMainteT_FILECollection of that list with the
// commit's buckets. The goal: the upkeep takes at most the attach's own time. Then the look-up of
// one document among 20,000 shown ones by MfGetItem (the last one, the longest road); the goal: at
// most 1 ms each. Prints the best of the rounds for each, wall clock.
// Usage: shown_list_upkeep_bench [documents, default 10000] [rounds, default 3]
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchSqlite.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"

#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A stretch of work timed both ways; the best of the rounds is kept for each.
struct Best
{
    double cpu = 1e9;
    double wall = 1e9;
    template <class Work> void mfMeasure(Work&& work)
    {
        const double cpuStart = cpuSeconds();
        const auto start = Clock::now();
        work();
        wall = std::min(wall, secondsSince(start));
        cpu = std::min(cpu, cpuSeconds() - cpuStart);
    }
};

// A managed folder whose database holds the documents' rows, made from the template.
struct Folder
{
    explicit Folder(int documents)
    {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(dir.path().toUtf8().constData());
        space->mfGetConnection();
        const std::string database = dir.path().toStdString() + "/" + QRVKDIDirSpace::kDatabaseFileName;
        sqlite3* db = nullptr;
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        MfBenchRawExec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO T_FILE (DBL_ID, STR_FILENAME) VALUES (?, ?)", -1, &insert,
                           nullptr);
        for (int i = 1; i <= documents; ++i) {
            const std::string name = "scan-" + std::to_string(i) + ".tif";
            sqlite3_bind_double(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
                std::abort();
            }
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        MfBenchRawExec(
            db, ("INSERT INTO T_PMASTER VALUES ('T_FILE', " + std::to_string(documents) + ".0)").c_str());
        MfBenchRawExec(db, "COMMIT");
        sqlite3_close(db);
    }
    QTemporaryDir dir;
};

struct Times
{
    Best attach;
    Best upkeep;
};

void attachAndKeepUp(int documents, Times& best)
{
    const Folder folder(documents);
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder.dir.path().toUtf8().constData());
    const WORD id = space->mfGetId();
    MCObCollection shown;
    QRVKDI_T_File(id).mfLoadRecords(shown, nullptr, nullptr, 0);
    for (MCObIterator it(&shown); !it.mfIsOver(); it.mfNext()) {
        static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfLoadLinkDatas(0);
    }
    MCObCollection keywords;
    auto* keyword = new QRVKDI_T_Keyword(id);
    keyword->m_strViewName = "Tax";
    keywords.mfAdd(keyword);

    std::shared_ptr<MCObCollection> buckets;
    best.attach.mfMeasure([&] {
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_File::MfDoInsertKeywordsSQL(shown, &keywords);
        buckets = trans.mfCommitTrans();
    });
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 1000);
    best.upkeep.mfMeasure(
        [&] { QRVKDI_T_File::MfMainteT_FILECollection(id, &shown, buckets.get(), changes); });
    if (changes.mfGetEntry() != documents) {
        std::fprintf(stderr, "the upkeep reported %d of %d documents\n", changes.mfGetEntry(), documents);
        std::exit(1);
    }
    for (MCObIterator it(&shown); !it.mfIsOver(); it.mfNext()) {
        static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfReleaseDirSpace();
    }
}

// Seconds per look-up of the last of 20,000 shown documents.
void lookUp(Best& best)
{
    constexpr int kShown = 20000;
    MCObCollection shown;
    for (int i = 1; i <= kShown; ++i) {
        auto* file = new QRVKDI_T_File(1);
        file->m_dblId = i;
        shown.mfAdd(file);
    }
    // 200 look-ups, or as many as a fifth of a second allows when each one is slow.
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    int lookUps = 0;
    while (lookUps < 200 && (lookUps == 0 || secondsSince(start) < 0.2)) {
        if (!QRVKDI_T_File::MfGetItem(&shown, 1, kShown)) {
            std::abort();
        }
        ++lookUps;
    }
    best.wall = std::min(best.wall, secondsSince(start) / lookUps);
    best.cpu = std::min(best.cpu, (cpuSeconds() - cpuStart) / lookUps);
}

} // namespace

int main(int argc, char** argv)
{
    QRVKDIDirSpace::MfSetTemplatePath(QRVK_BENCH_TEMPLATE_DIR);
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Times best;
    Best lookUpBest;
    for (int round = 0; round < rounds; ++round) {
        attachAndKeepUp(documents, best);
        lookUp(lookUpBest);
    }
    std::printf(
        "keyword to %d shown documents: attach CPU %.4f s (wall %.4f s) | upkeep CPU %.4f s (wall %.4f s) | "
        "upkeep / attach CPU %.3f (goal at most 1.00)\n",
        documents, best.attach.cpu, best.attach.wall, best.upkeep.cpu, best.upkeep.wall,
        best.upkeep.cpu / best.attach.cpu);
    std::printf("MfGetItem on 20000 documents: CPU %.4f ms (wall %.4f ms) each (goal at most 1 ms)\n",
                lookUpBest.cpu * 1000, lookUpBest.wall * 1000);
    return 0;
}
