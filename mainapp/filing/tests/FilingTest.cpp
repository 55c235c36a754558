// Filing documents by paste and drop, on real managed folders with their databases and the folder
// objects of the installed folder-tree library: the files move or copy on the disk, and what the
// store keeps for each follows it.
#include "mainapp/filing/QRVKMAFiling.h"
#include "mainapp/filing/tests/FilingTestFixture.h"

#include "platform/com/OleInput.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"
#include "platform/win/StepPoint.h"
#include "store/QRVKDI_T_FileVC.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Filing = FilingTest;

TEST_F(Filing, MovedDocumentsTakeTheirInformationAlongWithOneBroadcast)
{
    const std::vector<QString> names = {"scan 1.tif", "scan 2.tif", "invoice ÄÖ.pdf"};
    std::vector<QString> paths;
    for (const QString& name : names) {
        Document(name);
        paths.push_back(m_a + "/" + name);
    }
    Document("stays.tif");
    Offer(paths);
    TestPrompter().PlanAnswers({IDYES});

    ASSERT_TRUE(Paste(m_b, DROPEFFECT_MOVE));

    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "Do you want to move it?");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QFileInfo::exists(m_a + "/" + name));
        EXPECT_TRUE(QFileInfo::exists(m_b + "/" + name));
        EXPECT_EQ(MfDocumentInfo(m_b, name.toStdString()), kFiled);
        EXPECT_EQ(MfDocumentInfo(m_a, name.toStdString()), "none");
    }
    EXPECT_EQ(MfFolderNames(m_a), std::vector<std::string>{"stays.tif"});
    EXPECT_EQ(MfDocumentInfo(m_a, "stays.tif"), kFiled);
    // The moved documents' comments, markers and thumbnails left the source with them; the
    // keywords stay as words of the folder.
    EXPECT_EQ(MfFolderRows(m_a, "SELECT COUNT(*) FROM T_TAG")[0], "1");
    EXPECT_EQ(MfFolderRows(m_a, "SELECT COUNT(*) FROM T_MARKER")[0], "2");
    EXPECT_EQ(MfFolderRows(m_a, "SELECT COUNT(*) FROM T_LINK")[0], "6");
    EXPECT_EQ(m_notifier.broadcasts, 1);
    EXPECT_GE(m_notifier.counts[0], 3) << "the rows inserted in B";
    EXPECT_GE(m_notifier.counts[2], 3) << "the rows deleted in A";
}

// So many documents of a folder are looked for by the folders' listings: a name the destination
// already holds keeps its document where it was, with its information, as with a few.
TEST_F(Filing, AMoveOfManyDocumentsKeepsThoseWhoseNamesAreTakenWithTheirInformation)
{
    const std::vector<QString> paths = Pages(40);
    const QStringList taken = {"page 03.tif", "page 17.tif", "page 39.tif"};
    for (const QString& name : taken) {
        QFile other(m_b + "/" + name);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another document");
    }
    Offer(paths);
    // The move is confirmed; each taken name is kept.
    TestPrompter().PlanAnswers({IDYES, IDNO, IDNO, IDNO});

    ASSERT_TRUE(Paste(m_b, DROPEFFECT_MOVE));

    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const bool kept = taken.contains(name);
        EXPECT_EQ(QFileInfo::exists(path), kept);
        EXPECT_EQ(MfDocumentInfo(m_a, name.toStdString()), kept ? kFiled : "none");
        EXPECT_EQ(MfDocumentInfo(m_b, name.toStdString()), kept ? "none" : kFiled);
    }
    EXPECT_EQ(MfFolderNames(m_b).size(), 37u);
    for (const QString& name : taken) {
        QFile other(m_b + "/" + name);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("another document"));
    }
}

// The rows of the documents whose names were free leave A while the files move; a document that
// replaces a file of B has its information written there after the move, and leaves A with the
// others.
TEST_F(Filing, AMoveThatReplacesTakenNamesTakesEveryDocumentsInformationAlong)
{
    const std::vector<QString> paths = Pages(40);
    Document("stays.tif");
    for (const QString name : {"page 05.tif", "page 30.tif"}) {
        QFile other(m_b + "/" + name);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another document");
    }
    Offer(paths);
    TestPrompter().PlanAnswers({IDYES, IDYES, IDYES});

    ASSERT_TRUE(Paste(m_b, DROPEFFECT_MOVE));

    for (const QString& path : paths) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        SCOPED_TRACE(name);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(MfDocumentInfo(m_a, name), "none");
        EXPECT_EQ(MfDocumentInfo(m_b, name), kFiled);
    }
    EXPECT_EQ(MfFolderNames(m_a), std::vector<std::string>{"stays.tif"});
    EXPECT_EQ(MfDocumentInfo(m_a, "stays.tif"), kFiled);
    EXPECT_EQ(MfFolderRows(m_a, "SELECT COUNT(*) FROM T_FILE")[0], "1");
    EXPECT_EQ(m_notifier.broadcasts, 1);
}

// Each taken name is asked about once, before anything is written: a name the user agrees to has
// the moved document's information in the destination before its file replaces the other, a name
// the user keeps leaves the destination's document and its information as they were, and Cancel
// changes nothing at all.
TEST_F(Filing, TakenNamesAreAskedAboutOnceBeforeTheirInformationGoesAhead)
{
    const QString question = "The destination folder already contains \"%1\".\nDo you want to replace it?";
    struct Row
    {
        const char* what;
        std::initializer_list<int> answers; // the move, then "first taken", then "second taken"
        bool moved;                         // whether the documents of free names moved
        bool firstReplaced;
        bool secondReplaced;
    };
    const Row rows[] = {
        {"both replaced", {IDYES, IDYES, IDYES}, true, true, true},
        {"one kept", {IDYES, IDNO, IDYES}, true, false, true},
        {"both kept", {IDYES, IDNO, IDNO}, true, false, false},
        {"cancelled", {IDYES, IDYES, IDCANCEL}, false, false, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewFolders(++n);
        const QStringList names = {"free page.tif", "taken one.tif", "taken two (ÄÖ).tif"};
        std::vector<QString> paths;
        for (const QString& name : names) {
            Document(name);
            paths.push_back(m_a + "/" + name);
        }
        for (int i = 1; i < 3; ++i) {
            MfFileDocument(m_b, names[i], {"Other"}, "the target's own");
            QFile other(m_b + "/" + names[i]);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            other.write("another document");
        }
        Offer(paths);
        TestPrompter().Clear();
        TestPrompter().PlanAnswers(row.answers);

        EXPECT_EQ(Paste(m_b, DROPEFFECT_MOVE), row.moved);

        const QStringList shown = TestPrompter().ShownTexts();
        ASSERT_EQ(shown.size(), 3) << MfTexts(shown) << ": each taken name once, no other question";
        EXPECT_EQ(shown[1], question.arg(names[1]));
        EXPECT_EQ(shown[2], question.arg(names[2]));
        EXPECT_EQ(QFileInfo::exists(m_b + "/free page.tif"), row.moved);
        EXPECT_EQ(MfDocumentInfo(row.moved ? m_b : m_a, "free page.tif"), kFiled);
        for (const auto& [i, replaced] :
             {std::pair{1, row.firstReplaced}, std::pair{2, row.secondReplaced}}) {
            const std::string name = names[i].toStdString();
            SCOPED_TRACE(name);
            EXPECT_EQ(QFileInfo::exists(m_a + "/" + names[i]), !replaced);
            EXPECT_EQ(MfDocumentInfo(m_a, name), replaced ? "none" : kFiled);
            EXPECT_EQ(MfDocumentInfo(m_b, name),
                      replaced ? kFiled
                               : "keywords Other | tag the target's own | markers 1@1 2@1 | thumbnail 1");
            QFile there(m_b + "/" + names[i]);
            ASSERT_TRUE(there.open(QIODevice::ReadOnly));
            EXPECT_EQ(there.readAll() == "another document", !replaced);
        }
    }
}

// The file operation replaces unasked only the names the user agreed to: a file another program
// puts under a free name while the move writes ahead is asked about, and kept on No.
TEST_F(Filing, AFileThatTakesAFreeNameDuringTheMoveIsAskedAbout)
{
    Document("free page.tif");
    Document("taken page.tif");
    MfFileDocument(m_b, "taken page.tif", {"Other"}, "the target's own");
    Offer({m_a + "/free page.tif", m_a + "/taken page.tif"});
    MfSetStepObserver([&](std::string_view step) {
        if (step == "filing.information-ahead") {
            QFile other(m_b + "/free page.tif");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("another program's");
        }
    });
    struct NoObserver
    {
        ~NoObserver() { MfSetStepObserver({}); }
    } noObserver;
    // The move, the taken name, then the file operation's own questions: the raced name, the taken one.
    TestPrompter().PlanAnswers({IDYES, IDYES, IDNO, IDYES});

    Paste(m_b, DROPEFFECT_MOVE);

    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 4) << MfTexts(shown);
    EXPECT_TRUE(shown[2].contains("\"free page.tif\"")) << MfTexts(shown);
    QFile raced(m_b + "/free page.tif");
    ASSERT_TRUE(raced.open(QIODevice::ReadOnly));
    EXPECT_EQ(raced.readAll(), QByteArray("another program's"));
    EXPECT_TRUE(QFileInfo::exists(m_a + "/free page.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "free page.tif"), kFiled);
    EXPECT_FALSE(QFileInfo::exists(m_a + "/taken page.tif"));
    EXPECT_EQ(MfDocumentInfo(m_b, "taken page.tif"), kFiled);
}

TEST_F(Filing, AMoveTheUserDoesNotConfirmChangesNothing)
{
    Document("scan 1.tif");
    Offer({m_a + "/scan 1.tif"});
    TestPrompter().PlanAnswers({IDNO});

    EXPECT_FALSE(Paste(m_b, DROPEFFECT_MOVE));

    EXPECT_TRUE(QFileInfo::exists(m_a + "/scan 1.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "scan 1.tif"), kFiled);
    EXPECT_TRUE(MfFolderNames(m_b).empty()) << "nothing was put ahead of a move that did not happen";
    EXPECT_EQ(m_notifier.broadcasts, 0);
}

TEST_F(Filing, CopiesTakeTheInformationAndLeaveTheSource)
{
    struct Case
    {
        const char* what;
        bool ownFolder;
    };
    for (const Case& c : {Case{"into another folder", false}, Case{"into its own folder", true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        const QString a = fresh.path() + "/A";
        const QString b = c.ownFolder ? a : fresh.path() + "/B";
        ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
        QRVKDIDirSpacePtr(QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(b)))->mfGetConnection();
        m_records.mfEmpty();
        Document("page.tif", a);
        Offer({a + "/page.tif"});
        m_notifier.broadcasts = 0;

        ASSERT_TRUE(Paste(b, DROPEFFECT_COPY));

        EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()), "") << "a copy asks nothing";
        EXPECT_EQ(MfDocumentInfo(a, "page.tif"), kFiled);
        const std::vector<std::string> names = MfFolderNames(b);
        ASSERT_EQ(names.size(), c.ownFolder ? 2u : 1u);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(QFileInfo::exists(b + "/" + QString::fromStdString(name)));
            EXPECT_EQ(MfDocumentInfo(b, name), kFiled);
        }
        if (c.ownFolder) {
            EXPECT_NE(names[0], names[1]) << "the copy got a free name";
        }
        EXPECT_EQ(m_notifier.broadcasts, 1);
    }
}

TEST_F(Filing, AMovedCombinationGetsItsListInTheDestinationAndLosesTheOldOne)
{
    Document("page 1.tif");
    Document("page 2.tif");
    auto combination =
        std::make_unique<QRVKDI_T_FileVC>(QRVKDIDirSpace::MfGetDirSpaceId(CString::FromQString(m_a)));
    // Each member goes in before the current one: page 2, then page 1 ahead of it.
    for (int i = 1; i >= 0; --i) {
        std::unique_ptr<QRVKDIContentsBase> member = static_cast<QRVKDI_T_File*>(m_records[i])->mfClone();
        combination->mfAddT_File(static_cast<QRVKDI_T_File*>(member.release()));
    }
    combination->mfReleaseDirSpace();
    const QStringList listsBefore =
        QDir(m_a).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(listsBefore.size(), 1);
    m_records.mfEmpty();
    m_records.mfAdd(combination.release());
    Offer({m_a + "/page 1.tif", m_a + "/page 2.tif"});
    TestPrompter().PlanAnswers({IDYES});

    ASSERT_TRUE(Paste(m_b, DROPEFFECT_MOVE));

    EXPECT_TRUE(QDir(m_a)
                    .entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    const QStringList lists =
        QDir(m_b).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(lists.size(), 1);
    QFile list(m_b + "/" + lists[0]);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("page 1.tif\npage 2.tif\n"));
    for (const char* name : {"page 1.tif", "page 2.tif"}) {
        EXPECT_EQ(MfDocumentInfo(m_b, name), kFiled);
        EXPECT_EQ(MfDocumentInfo(m_a, name), "none");
    }
}

// A move is a move whatever other bits its effect carries (the managed-folder tree's scroll bit,
// the window system's "the target moved it"): the stack's list leaves with it and its information
// goes ahead, and nothing is left in the source that a later file of a member's name joins.
TEST_F(Filing, AStackMovedWithAnyMoveEffectTakesItsListAlong)
{
    const int32_t effects[] = {DROPEFFECT_MOVE, static_cast<int32_t>(DROPEFFECT_MOVE | 0x80000000u), 0x8002};
    int n = 0;
    for (const int32_t effect : effects) {
        SCOPED_TRACE(effect);
        NewFolders(++n);
        Document("page 1.tif");
        Document("page 2.tif");
        auto stack = std::make_unique<QRVKDI_T_FileVC>(m_spaceA->mfGetId());
        for (int i = 1; i >= 0; --i) {
            std::unique_ptr<QRVKDIContentsBase> member = static_cast<QRVKDI_T_File*>(m_records[i])->mfClone();
            stack->mfAddT_File(static_cast<QRVKDI_T_File*>(member.release()));
        }
        stack->mfReleaseDirSpace();
        m_records.mfEmpty();
        m_records.mfAdd(stack.release());
        Offer({m_a + "/page 1.tif", m_a + "/page 2.tif"});
        TestPrompter().Clear();
        TestPrompter().PlanAnswers({IDYES});

        ASSERT_TRUE(Paste(m_b, effect));

        const auto lists = [](const QString& folder) {
            return QDir(folder).entryList({"*" + QString(QRVKDIDirSpace::MMVCFILE_EXT)},
                                          QDir::Files | QDir::Hidden);
        };
        EXPECT_TRUE(lists(m_a).isEmpty()) << "the source keeps the stack's list";
        EXPECT_EQ(lists(m_b).size(), 1);
        for (const char* name : {"page 1.tif", "page 2.tif"}) {
            EXPECT_EQ(MfDocumentInfo(m_b, name), kFiled);
            EXPECT_EQ(MfDocumentInfo(m_a, name), "none");
        }
    }
}

TEST_F(Filing, AMoveThatFailsLeavesNoRowAheadInTheDestination)
{
    Document("here.tif");
    Document("vanished.tif");
    Offer({m_a + "/here.tif", m_a + "/vanished.tif"});
    // Another program took one away between the drag and the drop: the folder model refuses the
    // paste, after both documents' information went ahead.
    ASSERT_TRUE(QFile::remove(m_a + "/vanished.tif"));
    TestPrompter().PlanAnswers({IDYES});

    EXPECT_FALSE(Paste(m_b, DROPEFFECT_MOVE));

    EXPECT_TRUE(QFileInfo::exists(m_a + "/here.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "here.tif"), kFiled);
    EXPECT_TRUE(MfFolderNames(m_b).empty());
}

TEST_F(Filing, MovingDocumentsOntoTheirOwnFolderKeepsTheirInformation)
{
    Document("scan.tif");
    Offer({m_a + "/scan.tif"});
    TestPrompter().PlanAnswers({IDYES});

    Paste(m_a, DROPEFFECT_MOVE);

    EXPECT_TRUE(QFileInfo::exists(m_a + "/scan.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "scan.tif"), kFiled);
}

TEST_F(Filing, TheDeleteTransferDropsOnlyTheInformationOfFilesThatAreGone)
{
    Document("gone 1.tif");
    Document("gone 2.tif");
    Document("kept.tif");
    const CComPtr<IQRVKSFFolderContents> contents = MfContentsOf(nullptr);
    for (const char* name : {"gone 1.tif", "gone 2.tif"}) {
        contents->Add(MfFolderObjectAt(m_a + "/" + name));
    }
    contents->Action(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER | SFEXECOPT_DONTPROGRESS, Variant());
    int32_t status = 0;
    contents->get_Status(SFCMDID_DELETE, &status);
    ASSERT_EQ(status, static_cast<int32_t>(SFRESULT_OK));

    ASSERT_TRUE(MfApplyTransfer(QRVKMA_TRANSFER_DELETE, 0, &m_records, contents, nullptr, &m_notifier));

    EXPECT_EQ(MfFolderNames(m_a), std::vector<std::string>{"kept.tif"});
    EXPECT_EQ(MfDocumentInfo(m_a, "kept.tif"), kFiled);
    EXPECT_EQ(m_notifier.broadcasts, 1);
}

TEST_F(Filing, RefusedDropsChangeNothing)
{
    Document("scan.tif");
    const CComPtr<IQRVKSFFolder> folder = MfFolderObjectAt(m_b);
    // No file data.
    EXPECT_FALSE(MfPasteDropFiles(folder, MfContentsOf(folder), &m_data, DROPEFFECT_COPY));
    EXPECT_FALSE(
        MfPasteFiles(folder, MfContentsOf(folder), &m_records, nullptr, &m_notifier, DROPEFFECT_MOVE));
    // A folder that this program holds as a managed folder does not move.
    Offer({m_a});
    TestPrompter().PlanAnswers({IDYES});
    EXPECT_FALSE(MfPasteDropFiles(folder, MfContentsOf(folder), &m_data, DROPEFFECT_MOVE));
    EXPECT_EQ(MfTexts(TestPrompter().ShownTexts()),
              "Do you want to move it? / Cannot move " + m_a.toStdString() + ": Access is denied.");
    EXPECT_TRUE(QFileInfo::exists(m_a + "/scan.tif"));
    EXPECT_EQ(MfDocumentInfo(m_a, "scan.tif"), kFiled);
    EXPECT_TRUE(MfFolderNames(m_b).empty());
}

} // namespace
