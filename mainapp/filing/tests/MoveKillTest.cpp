// A move of documents between managed folders killed at a random moment: a real second process moves
// them through the filing pipeline and is killed with SIGKILL; afterwards every document lies in
// exactly one folder with its information there, and the next scans of both folders keep it.
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/tests/FilingFixtures.h"

#include "platform/com/OleInput.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Prompter.h"
#include "platform/win/ShellFileDrop.h"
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

// The user who says Yes to the move.
class YesPrompter : public Prompter
{
public:
    int MessageBox(const PromptRequest&) override { return IDYES; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString ChooseFile(const QString&, const QString&, const QStringList&, bool) override { return {}; }
};

// The store's scan as a folder view runs it when it opens the folder.
void scanFolder(const QString& folder)
{
    const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(folder));
    MCObCollection files;
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
    QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(space->mfGetId(), files, 1, 1, 0);
    trans.mfCommitTrans();
}

// Moves every document of folder A into folder B as a drop of all of them does.
// Arguments: program folder, A, B.
const HelperRegistration moveDocuments("move-documents", [](const QStringList& args) {
    MfSetProgramFolder(CString::FromQString(args.value(0)));
    ComClassRegistry::Instance().Rescan();
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0) + "../Template/"));
    QRVKDIDirSpace::MfSetMasterPath(CString::FromQString(args.value(0) + "../Env/"));
    Prompter::Install(std::make_shared<YesPrompter>());
    const QString a = args.value(1);
    const QString b = args.value(2);
    const QRVKDIDirSpacePtr spaceA = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(a));
    const QRVKDIDirSpacePtr spaceB = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(b));
    MCObCollection records;
    {
        QRVKDBTrans trans(spaceA->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(spaceA->mfGetId(), records, 0, 0, 0);
        trans.mfCommitTrans();
    }
    std::vector<CString> paths;
    for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
        paths.push_back(static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFullPath());
    }
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), paths, DROPEFFECT_NONE);
    COleDataObject data;
    data.Attach(&source.GetMimeData());
    const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(b);
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(folder);
    QRVKDINotifyOf<BroadcastCounter> notifier;
    std::printf("moving %zu\n", paths.size());
    std::fflush(stdout);
    const BOOL moved = MfPasteFiles(folder, contents, &records, &data, &notifier, DROPEFFECT_MOVE);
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
