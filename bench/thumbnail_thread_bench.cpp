// The thumbnail thread over a managed folder of 200 A4 300-dpi scans (G4 TIFF, grey and colour
// JPEG, multi-page G4 TIFF, PDF of a colour JPEG page), thumbnails of 128 stored in the folder's
// database, against `vipsthumbnail -s 128` run once over the same files (one process, many files),
// in the same run. Each kind is a folder of its own; the best of the rounds counts. Prints
// thumbnails per second of both and the ratio per kind; the goal is at least vipsthumbnail's rate
// on every kind.
//
//   thumbnail_thread_bench [rounds] [--idle]
//
// The thread runs at normal priority unless --idle is given (the views' priority, which only
// matters when other work wants the processors).
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "bench/BenchPages.h"
#include "imaging/QRVKIMPdf.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CException.h"
#include "platform/win/ProgramFolder.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;

struct Kind
{
    const char* name;
    const char* extension;
    int files;
    int pages; // pages per file
    QString folder;
    QStringList paths;
    double ours = 0; // best seconds
    double peer = 0;
};

void fail(const char* what)
{
    std::fprintf(stderr, "thumbnail_thread_bench: %s\n", what);
    std::exit(1);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(sqlite3_errmsg(db));
    }
}

// The first file of the kind, written by the image layer (and for PDF by its writer).
void writeFirst(const Kind& kind, const QString& path, const QString& scratch)
{
    const std::string target = path.toStdString();
    const std::string name = kind.name;
    if (name == "g4-tiff" || name == "multipage-tiff") {
        const struct_LEAD_Bitmap page = MfBenchBitmap(1);
        for (int i = 0; i < kind.pages; ++i) {
            if (ImageKit::Save(target.c_str(), page, FILE_TIF_G4, 0, 0,
                               i == 0 ? SAVEFILE_NEW : SAVEFILE_APPEND) != 1) {
                fail("cannot write a TIFF page");
            }
        }
    } else if (name == "grey-jpeg" || name == "colour-jpeg") {
        if (ImageKit::Save(target.c_str(), MfBenchBitmap(name == "grey-jpeg" ? 8 : 24), FILE_JPEG, 0, 25) !=
            1) {
            fail("cannot write a JPEG page");
        }
    } else {
        const std::string jpeg = MfSaveBenchPage(scratch, "pdf-page.jpg", 24, FILE_JPEG);
        try {
            QRVKIMPdf pdf;
            pdf.mfAddFile(jpeg.c_str());
            pdf.mfCreate(target.c_str(), 25);
        } catch (const CException&) {
            fail("cannot write a PDF");
        }
    }
}

// The kind's folder: the files, a managed folder asking for thumbnails of kSize, a row per file.
void makeFolder(Kind& kind, const QString& root, const QString& scratch)
{
    kind.folder = root + "/" + kind.name;
    QDir().mkpath(kind.folder);
    for (int i = 0; i < kind.files; ++i) {
        const QString path =
            kind.folder + QString("/scan-%1.%2").arg(i, 4, 10, QChar('0')).arg(kind.extension);
        if (i == 0) {
            writeFirst(kind, path, scratch);
        } else if (!QFile::copy(kind.paths.first(), path)) {
            fail("cannot copy a page");
        }
        kind.paths << path;
    }
    const CString folder = CString::FromQString(kind.folder);
    CString settingsPath;
    QRVKEVIF().mfIniFname(QRVKEVKey::ThumbnailSize, settingsPath, folder);
    QFile settings(settingsPath.ToQString());
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write(QByteArray("[Folder of Lumi Vane Tressory]\nAutoCreate=TRUE\nThumbnailSize=") +
                       QByteArray::number(kSize) + "\n") < 0) {
        fail("cannot write the folder settings");
    }
    settings.close();
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    for (const QString& path : kind.paths) {
        QRVKDI_T_File file(space->mfGetId());
        file.mfSetFileName(CString::FromQString(QFileInfo(path).fileName()));
        file.mfDoCreateOrLoadFileInfoSQL();
    }
    trans.mfCommitTrans();
}

// Drops the stored thumbnails, so the next round makes every one again; gives how many there were.
int dropThumbnails(const Kind& kind)
{
    const std::string database = (kind.folder + "/" + QRVKDIDirSpace::kDatabaseFileName).toStdString();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        fail("cannot open the folder database");
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM T_BLOB WHERE NUM_KIND = 1 AND length(BLOB) > 0", -1, &count,
                       nullptr);
    const int stored = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    exec(db, "BEGIN IMMEDIATE");
    exec(db, "DELETE FROM T_BLOB");
    exec(db, "DELETE FROM T_LINK");
    exec(db, "COMMIT");
    sqlite3_close(db);
    return stored;
}

double runThread(const Kind& kind, int priority)
{
    const auto start = std::chrono::steady_clock::now();
    QRVKCTCreateThumbnailThread thread(QRVKDIDirSpace::MfGetDirSpaceId(CString::FromQString(kind.folder)), 0,
                                       nullptr, priority);
    thread.CreateThread();
    thread.WaitForEnd();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (thread.GetExitCode() != 0) {
        std::fprintf(stderr, "%s\n", thread.mfGetErrorMessage().GetString());
        fail("the thumbnail thread failed");
    }
    if (dropThumbnails(kind) != kind.files) {
        fail("the thread stored fewer thumbnails than there are files");
    }
    return spent.count();
}

double runVips(const Kind& kind, const QString& out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QStringList args{"-s", QString::number(kSize), "-o", out + "/%s.jpg"};
    args << kind.paths;
    const auto start = std::chrono::steady_clock::now();
    QProcess vips;
    vips.start("vipsthumbnail", args);
    if (!vips.waitForFinished(600000) || vips.exitStatus() != QProcess::NormalExit || vips.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", vips.readAllStandardError().constData());
        fail("vipsthumbnail failed");
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (QDir(out).entryList(QDir::Files).size() != kind.files) {
        fail("vipsthumbnail wrote fewer thumbnails than there are files");
    }
    return spent.count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rounds = 3;
    int priority = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle") == 0) {
            priority = QRVKCTCreateThumbnailThread::kIdlePriority;
        } else if (std::atoi(argv[i]) > 0) {
            rounds = std::atoi(argv[i]);
        }
    }

    // A program tree of its own: the system file is made there, not in the build's stage.
    QTemporaryDir tree;
    QDir(tree.path()).mkpath("bin");
    QDir(tree.path()).mkpath("Template");
    const QDir templates(QString::fromUtf8(QRVK_BENCH_TEMPLATE_DIR));
    for (const QString& file : templates.entryList(QDir::Files | QDir::Hidden)) {
        QFile::copy(templates.filePath(file), tree.path() + "/Template/" + file);
    }
    MfSetProgramFolder(CString::FromQString(tree.path() + "/bin/"));
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(tree.path() + "/Template/"));

    QTemporaryDir work;
    std::vector<Kind> kinds = {{"g4-tiff", "tif", 70, 1},
                               {"grey-jpeg", "jpg", 50, 1},
                               {"colour-jpeg", "jpg", 50, 1},
                               {"multipage-tiff", "tif", 15, 4},
                               {"pdf", "pdf", 15, 1}};
    for (Kind& kind : kinds) {
        makeFolder(kind, work.path(), work.path());
    }
    for (int round = 0; round < rounds; ++round) {
        for (Kind& kind : kinds) {
            const double ours = runThread(kind, priority);
            const double peer = runVips(kind, work.path() + "/vips-out");
            kind.ours = round == 0 ? ours : std::min(kind.ours, ours);
            kind.peer = round == 0 ? peer : std::min(kind.peer, peer);
        }
    }

    std::printf("%-15s %6s %16s %16s %8s\n", "kind", "files", "ours thumbs/s", "vips thumbs/s", "ratio");
    int files = 0;
    double ours = 0, peer = 0;
    for (const Kind& kind : kinds) {
        files += kind.files;
        ours += kind.ours;
        peer += kind.peer;
        std::printf("%-15s %6d %16.1f %16.1f %8.2f\n", kind.name, kind.files, kind.files / kind.ours,
                    kind.files / kind.peer, kind.peer / kind.ours);
    }
    std::printf("%-15s %6d %16.1f %16.1f %8.2f\n", "all", files, files / ours, files / peer, peer / ours);
    std::printf("(best of %d rounds; thumbnails of %d; ratio = our rate / vipsthumbnail's rate, 1 or more "
                "meets the goal; ours stores each thumbnail in the folder database; a multi-page file gives "
                "one thumbnail of its first page in both; thread priority %s)\n",
                rounds, kSize, priority == 0 ? "normal" : "idle");
    return 0;
}
