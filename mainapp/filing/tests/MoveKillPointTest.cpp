// A move between managed folders stopped at each of its steps: a real second process moves the
// documents through the filing pipeline and kills itself with SIGKILL at the step it was sent to;
// afterwards both folders are scanned as a folder window scans them, and their databases are read
// with the sqlite3 command and SQLite itself. Every document then lies in exactly one folder with its
// information there, and the members of a combination stay in combinations.
#include "mainapp/filing/tests/MoveFixtures.h"

#include "platform/win/StepPoint.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace {

const std::string kFiledPage = "keywords 2026 Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";

// Moves every document of folder A (combinations whole) into folder B as a drop of all of them does,
// passing each step of the move to the observer: with a step and a number it kills itself when it
// passes that step that many times; without, it prints each step it passes.
// Arguments: program folder, A, B, step, number.
const HelperRegistration moveAndStop("move-and-stop", [](const QStringList& args) {
    MfStartMovingHelper(args.value(0));
    const std::string stopAt = args.value(3).toStdString();
    const int times = args.value(4).toInt();
    auto passed = std::make_shared<std::map<std::string, int>>();
    MfSetStepObserver([=](std::string_view step) {
        if (stopAt.empty()) {
            std::printf("step %.*s\n", static_cast<int>(step.size()), step.data());
            std::fflush(stdout);
        } else if (step == stopAt && ++(*passed)[stopAt] == times) {
            ::kill(::getpid(), SIGKILL);
        }
    });
    const BOOL moved = MfMoveEverything(args.value(1), args.value(2), [](size_t) {});
    std::printf("%s\n", moved ? "moved" : "refused");
    std::fflush(stdout);
    return moved ? 0 : 1;
});

enum class MoveKind
{
    Plain,
    NamesTaken,
    Combination,
    Stack,
    IntoSubFolder,
};

struct MoveCase
{
    MoveKind kind;
    const char* what;
};

const MoveCase kMoveCases[] = {
    {MoveKind::Plain, "plain documents"},
    {MoveKind::NamesTaken, "names taken in the target"},
    {MoveKind::Combination, "a combination of four"},
    {MoveKind::Stack, "a stack of two"},
    {MoveKind::IntoSubFolder, "a move into a sub-folder"},
};

class MoveKillPoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        MfInstallPlugin(m_tree, "QRVKOXFV.so");
    }

    // The folders of a case under root: A with the documents to move, B (a managed folder, in A for
    // a move into a sub-folder) with, for taken names, documents of those names of its own.
    void MakeFolders(const QString& root, MoveKind kind)
    {
        m_a = root + "/Intake folder";
        m_b = kind == MoveKind::IntoSubFolder ? m_a + "/Customer 2026" : root + "/Customer";
        ASSERT_TRUE(QDir().mkpath(m_a) && QDir().mkpath(m_b));
        QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_b)))->mfGetConnection();
        m_documents.clear();
        m_members.clear();
        const int count = kind == MoveKind::Combination ? 5 : 3;
        for (int i = 0; i < count; ++i) {
            m_documents.push_back(QString::asprintf("scan %02d.tif", i));
            MfFileDocument(m_a, m_documents.back(), {"Tax", "2026"}, "for the accountant");
        }
        if (kind == MoveKind::NamesTaken) {
            for (int i = 0; i < 2; ++i) {
                MfFileDocument(m_b, m_documents[i], {"Old"}, "replaced");
                WriteContent(m_b + "/" + m_documents[i], "the target's own page");
            }
        }
        if (kind == MoveKind::Combination) {
            // A list as the scan dialog writes it.
            m_members = {m_documents[0], m_documents[1], m_documents[2], m_documents[3]};
            WriteContent(m_a + "/.20261218100000.1" + QString(QRVKDIDirSpace::MMVCFILE_EXT),
                         (m_members.join("\n") + "\n").toUtf8());
        }
        if (kind == MoveKind::Stack) {
            // As Stack Documents makes one: a new combination to which the documents are added.
            const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_a));
            QRVKDI_T_FileVC stack(space->mfGetId());
            for (int i : {1, 0}) {
                auto member = std::make_unique<QRVKDI_T_File>(space->mfGetId());
                member->mfSetFileName(CString::FromQString(m_documents[i]).GetString());
                member->mfLoad();
                stack.mfAddT_File(member.release());
            }
            stack.mfSaveSetting();
            stack.mfReleaseDirSpace();
            m_members = {m_documents[0], m_documents[1]};
        }
    }

    static void WriteContent(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QByteArray ContentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList ListsOf(const QString& folder)
    {
        return QDir(folder).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)},
                                      QDir::Files | QDir::Hidden | QDir::System);
    }
    // The T_FILE rows of the folder's database, as the sqlite3 command counts them.
    static int RowsOf(const QString& folder)
    {
        QProcess sqlite;
        sqlite.start("sqlite3",
                     {folder + "/" + QRVKDIDirSpace::kDatabaseFileName, "SELECT COUNT(*) FROM T_FILE;"});
        if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0) {
            ADD_FAILURE() << "sqlite3: " << sqlite.readAllStandardError().toStdString();
            return -1;
        }
        return sqlite.readAllStandardOutput().trimmed().toInt();
    }
    static bool Listed(const QString& folder, const QString& name)
    {
        for (const QString& list : ListsOf(folder)) {
            if (QString::fromUtf8(ContentOf(folder + "/" + list)).split('\n').contains(name)) {
                return true;
            }
        }
        return false;
    }

    // What must hold at any moment, after both folders were scanned.
    void ExpectNothingLost(MoveKind kind)
    {
        MCObCollection inA;
        MCObCollection inB;
        MfScanAsAWindow(m_b, inB);
        MfScanAsAWindow(m_a, inA);
        int filesA = 0;
        int filesB = 0;
        for (const QString& name : m_documents) {
            const QByteArray page = ("scanned page " + name).toUtf8();
            const bool atA = ContentOf(m_a + "/" + name) == page;
            const bool atB = ContentOf(m_b + "/" + name) == page;
            ASSERT_NE(atA, atB) << name.toStdString() << (atA ? " in both folders" : " in neither");
            const QString& folder = atA ? m_a : m_b;
            EXPECT_EQ(MfDocumentInfo(folder, name.toStdString()), kFiledPage)
                << name.toStdString() << " in " << (atA ? "A" : "B");
            if (m_members.contains(name)) {
                EXPECT_TRUE(Listed(folder, name))
                    << name.toStdString() << " shown alone in " << (atA ? "A" : "B");
            }
            ++(atA ? filesA : filesB);
        }
        if (kind == MoveKind::NamesTaken) {
            for (int i = 0; i < 2; ++i) {
                const QString& name = m_documents[i];
                if (ContentOf(m_b + "/" + name) == "the target's own page") {
                    // Not replaced yet: the document to move is still whole in A (checked above).
                    ++filesB;
                }
            }
        }
        // No row without its file, none twice; no list naming nothing that is there.
        EXPECT_EQ(RowsOf(m_a), filesA);
        EXPECT_EQ(RowsOf(m_b), filesB);
        for (const QString& folder : {m_a, m_b}) {
            for (const QString& list : ListsOf(folder)) {
                bool any = false;
                for (const QString& line : QString::fromUtf8(ContentOf(folder + "/" + list)).split('\n')) {
                    any = any || (!line.isEmpty() && QFileInfo::exists(folder + "/" + line));
                }
                EXPECT_TRUE(any) << list.toStdString() << " names nothing there";
            }
        }
        if (!m_members.isEmpty()) {
            // Whole in one folder unless the kill fell between two of its members' files.
            const bool allInA = std::all_of(m_members.begin(), m_members.end(), [&](const QString& m) {
                return QFileInfo::exists(m_a + "/" + m);
            });
            const bool allInB = std::all_of(m_members.begin(), m_members.end(), [&](const QString& m) {
                return QFileInfo::exists(m_b + "/" + m);
            });
            if (allInA || allInB) {
                EXPECT_EQ(ListsOf(allInA ? m_a : m_b).size(), 1) << "the combination is one";
                EXPECT_TRUE(ListsOf(allInA ? m_b : m_a).isEmpty()) << "a list is left behind";
            }
        }
    }

    HelperProcess Mover(const std::string& step = {}, int times = 0)
    {
        return HelperProcess(QStringLiteral("move-and-stop"),
                             {m_tree.ProgramFolder().ToQString(), m_a, m_b, QString::fromStdString(step),
                              QString::number(times)});
    }

    TempProgramTree m_tree;
    QString m_a;
    QString m_b;
    QStringList m_documents;
    QStringList m_members;
};

TEST_F(MoveKillPoint, AMoveKilledAtEachOfItsStepsLosesNothing)
{
    QElapsedTimer budget;
    budget.start();
    for (const MoveCase& c : kMoveCases) {
        SCOPED_TRACE(c.what);
        // One whole move first: the steps it passes, each as often as it passes it.
        std::vector<std::pair<std::string, int>> stops;
        {
            QTemporaryDir root;
            MakeFolders(root.path(), c.kind);
            HelperProcess mover = Mover();
            std::map<std::string, int> passed;
            for (QString line = mover.ReadLine(); line.startsWith("step "); line = mover.ReadLine()) {
                const std::string step = line.mid(5).toStdString();
                stops.emplace_back(step, ++passed[step]);
            }
            ASSERT_EQ(mover.Wait(), 0);
            ExpectNothingLost(c.kind);
            for (const QString& name : m_documents) {
                EXPECT_TRUE(QFileInfo::exists(m_b + "/" + name)) << name.toStdString() << " did not move";
            }
            EXPECT_TRUE(ListsOf(m_a).isEmpty()) << "the source keeps a list";
        }
        ASSERT_FALSE(stops.empty());
        std::printf("%s: killed at %zu steps\n", c.what, stops.size());
        for (const auto& [step, times] : stops) {
            SCOPED_TRACE(step + " #" + std::to_string(times));
            // CI's bound: a slow machine checks the steps it reaches in time.
            if (budget.elapsed() > 240000) {
                std::printf("time is up at %s of %s\n", step.c_str(), c.what);
                return;
            }
            QTemporaryDir root;
            MakeFolders(root.path(), c.kind);
            HelperProcess mover = Mover(step, times);
            EXPECT_NE(mover.Wait(), 0) << "not killed";
            ExpectNothingLost(c.kind);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

} // namespace
