// A move of documents between managed folders killed at a random moment: a real second process moves
// them through the filing pipeline and is killed with SIGKILL; afterwards every document lies in
// exactly one folder with its information there, and the next scans of both folders keep it.
#include "mainapp/filing/tests/MoveFixtures.h"

#include "tests/support/ComPlugins.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <signal.h>

namespace {

const std::string kFiled = "keywords 2026 Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";

// The store's scan as a folder view runs it when it opens the folder.
void scanFolder(const QString& folder)
{
    MCObCollection files;
    MfScanAsAWindow(folder, files);
}

// Moves every document of folder A into folder B as a drop of all of them does.
// Arguments: program folder, A, B.
const HelperRegistration moveDocuments("move-documents", [](const QStringList& args) {
    MfStartMovingHelper(args.value(0));
    const BOOL moved = MfMoveEverything(args.value(1), args.value(2), [](size_t files) {
        std::printf("moving %zu\n", files);
        std::fflush(stdout);
    });
    std::printf("%s\n", moved ? "moved" : "refused");
    std::fflush(stdout);
    return moved ? 0 : 1;
});

class MoveKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        MfInstallPlugin(m_tree, "QRVKOXFV.so");
    }

    // Folders A (with the documents) and B (empty), both managed, under a new folder; no space of
    // this process holds them afterwards.
    void MakeFolders(const QString& root)
    {
        m_a = root + "/Intake";
        m_b = root + "/Customer";
        ASSERT_TRUE(QDir().mkpath(m_a) && QDir().mkpath(m_b));
        QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(m_b)))->mfGetConnection();
        for (int i = 0; i < kDocuments; ++i) {
            MfFileDocument(m_a, Name(i), {"Tax", "2026"}, "for the accountant");
        }
    }
    static QString Name(int i) { return QString::asprintf("scan %04d.tif", i); }

    // Each document in exactly one folder, with its information in that folder's database.
    void ExpectEachDocumentInOneFolder()
    {
        for (int i = 0; i < kDocuments; ++i) {
            const QString name = Name(i);
            const bool inA = QFileInfo::exists(m_a + "/" + name);
            const bool inB = QFileInfo::exists(m_b + "/" + name);
            ASSERT_NE(inA, inB) << name.toStdString() << (inA ? " in both folders" : " in none");
            ASSERT_EQ(MfDocumentInfo(inA ? m_a : m_b, name.toStdString()), kFiled)
                << name.toStdString() << " in " << (inA ? "A" : "B");
        }
    }

    static constexpr int kDocuments = 60;
    TempProgramTree m_tree;
    QString m_a;
    QString m_b;
};

TEST_F(MoveKill, AMoveKilledAtARandomMomentLosesNothing)
{
    // One move to its end first: how long a whole one takes here.
    qint64 whole = 0;
    {
        QTemporaryDir root;
        MakeFolders(root.path());
        HelperProcess mover(QStringLiteral("move-documents"), {m_tree.ProgramFolder().ToQString(), m_a, m_b});
        ASSERT_EQ(mover.ReadLine().toStdString(), "moving 60");
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(mover.ReadLine().toStdString(), "moved");
        whole = timer.elapsed();
        ASSERT_EQ(mover.Wait(), 0);
        EXPECT_TRUE(QDir(m_a).entryList(QDir::Files).isEmpty());
        ExpectEachDocumentInOneFolder();
    }
    // Then moves killed at random moments of that span, bounded by time.
    QElapsedTimer budget;
    budget.start();
    int killed = 0;
    for (int round = 0; round < 8 && budget.elapsed() < 90000; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir root;
        MakeFolders(root.path());
        HelperProcess mover(QStringLiteral("move-documents"), {m_tree.ProgramFolder().ToQString(), m_a, m_b});
        ASSERT_EQ(mover.ReadLine().toStdString(), "moving 60");
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(whole + 1)));
        if (mover.Process().state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(mover.Pid()), SIGKILL);
            ++killed;
        }
        mover.Wait();
        ExpectEachDocumentInOneFolder();
        // The folders' next scans drop what the move left over and keep every document's information.
        scanFolder(m_a);
        scanFolder(m_b);
        ExpectEachDocumentInOneFolder();
        std::vector<std::string> names = MfFolderNames(m_a);
        const std::vector<std::string> inB = MfFolderNames(m_b);
        names.insert(names.end(), inB.begin(), inB.end());
        EXPECT_EQ(names.size(), static_cast<size_t>(kDocuments)) << "a row without its file is left";
    }
    EXPECT_GT(killed, 0);
}

} // namespace
