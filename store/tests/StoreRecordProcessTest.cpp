// File and keyword records written by several processes at once: nothing is lost, nothing doubled.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Marker.h"
#include "store/QRVKDI_T_SearchText.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool waitForGo()
{
    say("ready");
    std::string line;
    return static_cast<bool>(std::getline(std::cin, line)) && line == "go";
}

int reportFailure(const char* helper)
{
    try {
        throw;
    } catch (const CException& e) {
        std::fprintf(stderr, "%s: %s\n", helper, e.GetMessageText().GetString());
    } catch (const CComError& e) {
        std::fprintf(stderr, "%s: %s\n", helper, e.Description().GetString());
    }
    return 1;
}

// args: template folder, master folder, managed folder. After "go", merges the folder's keywords
// into the master.
const HelperRegistration mergeKeywords("merge-keywords", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpace::MfSetMasterPath(CString::FromQString(args.value(1)));
        const WORD id = QRVKDIDirSpace::MfGetDirSpaceId(CString::FromQString(args.value(2)));
        if (!waitForGo()) {
            return 2;
        }
        QRVKDI_T_Keyword::MfMargeKeyword(id);
        say("merged");
        return 0;
    } catch (...) {
        return reportFailure("merge-keywords");
    }
});

// args: template folder, managed folder, file name, keyword prefix, count. After "go", attaches
// count keywords "<prefix> <n>" to the file, one user action each.
const HelperRegistration attachKeywords("attach-keywords", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        const WORD id = space->mfGetId();
        if (!waitForGo()) {
            return 2;
        }
        for (int n = 0; n < args.value(4).toInt(); ++n) {
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            QRVKDI_T_File file(id);
            file.mfSetFileName(CString::FromQString(args.value(2)).GetString());
            file.mfDoCreateOrLoadFileInfoSQL();
            const CString name = CString::FromQString(args.value(3)) + CString::Formatted(" %d", n);
            const auto keywords = KeywordsNamed(id, {name.GetString()});
            file.mfDoInsertKeywordsSQL(keywords.get());
            trans.mfCommitTrans();
        }
        say("attached");
        return 0;
    } catch (...) {
        return reportFailure("attach-keywords");
    }
});

// args: template folder, master folder, view name, milliseconds. Inserts the keyword into the master
// under the master's update lock and holds the lock that long before it commits.
const HelperRegistration holdMasterInsert("hold-master-insert", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpace::MfSetMasterPath(CString::FromQString(args.value(1)));
        QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        QRVKDBTrans trans(master->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_Keyword keyword(QRVKDIDirSpace::kMasterDirSpaceId);
        keyword.m_strViewName = CString::FromQString(args.value(2));
        keyword.mfDoCheckAndInsertKeywordSQL();
        say("locked");
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value(3).toInt()));
        trans.mfCommitTrans();
        say("committed");
        return 0;
    } catch (...) {
        return reportFailure("hold-master-insert");
    }
});

// args: template folder, managed folder, pause in milliseconds, file names. After "go", deletes
// each document's row with what hangs on it, one user action each with the pause after it, as the
// folder view's delete does; says when the first is gone.
const HelperRegistration deleteDocuments("delete-documents", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        const WORD id = space->mfGetId();
        if (!waitForGo()) {
            return 2;
        }
        for (const QString& name : args.mid(3)) {
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            QRVKDI_T_File file(id);
            file.mfSetFileName(CString::FromQString(name).GetString());
            file.mfDoDeleteFileInfoIfExistSQL();
            trans.mfCommitTrans();
            file.mfReleaseDirSpace();
            if (name == args.value(3)) {
                say("first deleted");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(args.value(2).toInt()));
        }
        say("deleted");
        return 0;
    } catch (...) {
        return reportFailure("delete-documents");
    }
});

void startTogether(std::vector<std::unique_ptr<HelperProcess>>& helpers)
{
    for (auto& helper : helpers) {
        ASSERT_EQ(helper->ReadLine().toStdString(), "ready");
    }
    for (auto& helper : helpers) {
        helper->Process().write("go\n");
    }
}

using StoreProcessTest = StoreRecordTest;

} // namespace

TEST_F(StoreProcessTest, TwoProcessesMergingIntoOneMasterDoubleNoKeyAndNoKeyword)
{
    constexpr int kShared = 100;
    std::vector<CString> folders;
    for (const char* name : {"First", "Second"}) {
        const WORD id = OtherSpace(name);
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(id);
        LockedWrite write(space->mfGetConnection());
        for (int n = 0; n < kShared; ++n) {
            QRVKDI_T_Keyword keyword(id);
            // The same keywords in both, in another letter case, and one of each folder's own.
            keyword.m_strViewName = CString::Formatted(name[0] == 'F' ? "Topic %d" : "TOPIC %d", n);
            keyword.mfSetAutoPrimaryKey();
            keyword.mfDoInsertSQL();
        }
        QRVKDI_T_Keyword own(id);
        own.m_strViewName = CString("Only ") + name;
        own.mfSetAutoPrimaryKey();
        own.mfDoInsertSQL();
        write.Commit();
        folders.push_back(m_tmp.Path(name));
    }
    // The master exists already, so neither merge waits while the other makes it.
    {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
        LockedWrite write(space->mfGetConnection());
        QRVKDI_T_Keyword seed(QRVKDIDirSpace::kMasterDirSpaceId);
        seed.m_strViewName = "Seed";
        seed.mfSetAutoPrimaryKey();
        seed.mfDoInsertSQL();
        write.Commit();
    }
    m_others.clear();
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (const CString& folder : folders) {
        helpers.push_back(std::make_unique<HelperProcess>(
            "merge-keywords", QStringList{m_tree.Location("Template").ToQString(), m_tree.Location("Env").ToQString(),
                                          folder.ToQString()}));
    }
    startTogether(helpers);
    for (auto& helper : helpers) {
        EXPECT_EQ(helper->ReadLine().toStdString(), "merged");
        EXPECT_EQ(helper->Wait(), 0);
    }
    const CString master = m_tree.Location("Env") + "/" + QRVKDIDirSpace::kMasterDatabaseFileName;
    EXPECT_EQ(SqlScalar(master, "SELECT count(*) || ' ' || count(DISTINCT DBL_ID) || ' ' || "
                                "count(DISTINCT STR_INNERNAME) FROM T_KEYWORD"),
              CString::Formatted("%d %d %d", kShared + 3, kShared + 3, kShared + 3).str());
}

TEST_F(StoreProcessTest, TwoProcessesAttachingKeywordsToOneDocumentLoseNoLink)
{
    constexpr int kEach = 15;
    WriteFile(m_folder + "/shared.pdf", "pdf");
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (const char* prefix : {"Left", "Right"}) {
        helpers.push_back(std::make_unique<HelperProcess>(
            "attach-keywords", QStringList{m_tree.Location("Template").ToQString(), m_folder.ToQString(),
                                           "shared.pdf", prefix, QString::number(kEach)}));
    }
    startTogether(helpers);
    for (auto& helper : helpers) {
        EXPECT_EQ(helper->ReadLine().toStdString(), "attached");
        EXPECT_EQ(helper->Wait(), 0);
    }
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_FILE"), "1") << "one row for the document";
    QRVKDI_T_File file(m_id);
    file.mfSetFileName("shared.pdf");
    {
        LockedWrite write(Connection());
        file.mfDoCreateOrLoadFileInfoSQL();
        write.Commit();
    }
    MCObCollection keywords;
    file.mfGetKeywords(keywords);
    EXPECT_EQ(keywords.mfGetEntry(), 2 * kEach);
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) || ' ' || count(DISTINCT DBL_LID) FROM T_LINK"),
              CString::Formatted("%d %d", 2 * kEach, 2 * kEach).str());
}

TEST_F(StoreProcessTest, AMergeWaitsForAnotherWriterOfTheMasterAndThenSeesItsKeyword)
{
    {
        LockedWrite write(Connection());
        QRVKDI_T_Keyword keyword(m_id);
        keyword.m_strViewName = "INVOICE";
        keyword.mfSetAutoPrimaryKey();
        keyword.mfDoInsertSQL();
        write.Commit();
    }
    // The master exists before the other writer takes its lock.
    QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId)->mfGetConnection();
    HelperProcess holder("hold-master-insert", {m_tree.Location("Template").ToQString(),
                                                m_tree.Location("Env").ToQString(), "Invoice", "1500"});
    ASSERT_EQ(holder.ReadLine().toStdString(), "locked");
    // Looking for the inner name while the other writer's insert is not committed would find
    // nothing and insert it a second time; under the master's lock the merge looks only after.
    QRVKDI_T_Keyword::MfMargeKeyword(m_id);
    EXPECT_EQ(holder.ReadLine().toStdString(), "committed");
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(SqlScalar(m_tree.Location("Env") + "/" + QRVKDIDirSpace::kMasterDatabaseFileName,
                        "SELECT group_concat(STR_VIEWNAME || ':' || CAST(DBL_ID AS integer)) FROM T_KEYWORD"),
              "Invoice:1");
}

// A document another process deletes while this one still shows it: whatever is attached to it then
// is refused with the user's error that it is gone, and nothing is written, neither the link nor
// the keyword, comment, marker or thumbnail made for it, nor what went to another document in the
// same action.
TEST_F(StoreProcessTest, WhatIsAttachedToADocumentAnotherProcessDeletedIsRefusedAndNothingIsWritten)
{
    const auto gone = NewFile("gone meanwhile.tif");
    const auto kept = NewFile("kept.tif");
    {
        HelperProcess deleter("delete-documents", {m_tree.Location("Template").ToQString(),
                                                   m_folder.ToQString(), "0", "gone meanwhile.tif"});
        ASSERT_EQ(deleter.ReadLine().toStdString(), "ready");
        deleter.Process().write("go\n");
        ASSERT_EQ(deleter.ReadLine().toStdString(), "first deleted");
        ASSERT_EQ(deleter.ReadLine().toStdString(), "deleted");
        ASSERT_EQ(deleter.Wait(), 0);
    }
    ASSERT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_FILE"), "1");

    struct Case
    {
        const char* what;
        std::function<void()> attach;
    };
    const Case cases[] = {
        {"a keyword",
         [&] { gone->mfDoInsertKeywordsSQL(KeywordsNamed(m_id, {"Invoices from 2026"}).get()); }},
        {"a keyword to it and another document at once",
         [&] {
             MCObCollection both;
             both.mfSetAutoDelete(false);
             both.mfAdd(kept.get());
             both.mfAdd(gone.get());
             QRVKDI_T_File::MfDoInsertKeywordsSQL(both, KeywordsNamed(m_id, {"Invoices from 2026"}).get());
         }},
        {"a comment",
         [&] {
             QRVKDI_T_Tag tag(m_id);
             tag.m_strTag = "for the accountant";
             gone->mfDoSetTagSQL(&tag);
         }},
        {"a search text",
         [&] {
             QRVKDI_T_SearchText text(m_id);
             text.m_strSrchTxt = "recognised text";
             gone->mfDoSetSearchTextSQL(&text);
         }},
        {"a marker",
         [&] {
             MCObCollection markers;
             auto* marker = new QRVKDI_T_Marker(m_id);
             marker->m_numKind = 2;
             marker->m_strFileName = "approved.png";
             markers.mfAdd(marker);
             gone->mfDoUpdateMarkersSQL(&markers, 1);
         }},
        {"a thumbnail",
         [&] {
             QRVKDI_T_Blob thumbnail(m_id);
             thumbnail.m_strAttr = "128,2026-12-16 10:00:00,9";
             thumbnail.m_memBlob.mfAlloc(4);
             gone->mfDoSetThumbnailSQL(&thumbnail);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gone->mfUnloadLinkDatas();
        {
            LockedWrite write(Connection());
            try {
                c.attach();
                write.Commit();
                ADD_FAILURE() << "attached to a document that is gone";
            } catch (const MCException_UserError& e) {
                EXPECT_NE(e.mfGetText().Find("\"gone meanwhile.tif\""), -1) << e.mfGetText().str();
                EXPECT_NE(e.mfGetText().Find("deleted"), -1) << e.mfGetText().str();
            }
            // A caller that goes on and commits what else it did commits nothing of this.
            write.Commit();
        }
        for (const char* table : {"T_LINK", "T_KEYWORD", "T_TAG", "T_SRCHTXT", "T_MARKER", "T_BLOB"}) {
            EXPECT_EQ(SqlScalar(Database(), std::string("SELECT count(*) FROM ") + table), "0") << table;
        }
    }
    // The document that is there takes the keyword as before.
    AttachKeywords(*kept, {"Invoices from 2026"});
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK"), "1");
}

// One process files and tags documents while another deletes them: each attach either links a
// document that is there or is refused, and no link is left to a document whose row is gone.
TEST_F(StoreProcessTest, FilingAndDeletingAtOnceLeaveNoLinkToADocumentThatIsGone)
{
    constexpr int kDocuments = 40;
    std::vector<std::unique_ptr<QRVKDI_T_File>> files;
    QStringList names;
    for (int n = 0; n < kDocuments; ++n) {
        const std::string name = "scan " + std::to_string(n) + ".tif";
        files.push_back(NewFile(name));
        names.prepend(QString::fromStdString(name));
    }
    // The other process deletes from the last document on while this one tags from the first on,
    // so the two meet somewhere in between. Both go at a user's pace: the update lock is polled, so
    // a writer in a tight loop would keep it from the other.
    constexpr int kPauseMs = 10;
    HelperProcess deleter("delete-documents", QStringList{m_tree.Location("Template").ToQString(),
                                                          m_folder.ToQString(), QString::number(kPauseMs)} +
                                                  names);
    ASSERT_EQ(deleter.ReadLine().toStdString(), "ready");
    deleter.Process().write("go\n");
    ASSERT_TRUE(deleter.Process().waitForBytesWritten(60000));
    int linked = 0;
    int refused = 0;
    for (const auto& file : files) {
        LockedWrite write(Connection());
        try {
            file->mfDoInsertKeywordsSQL(KeywordsNamed(m_id, {"Invoices from 2026"}).get());
            write.Commit();
            ++linked;
        } catch (const MCException_UserError&) {
            ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    }
    ASSERT_EQ(deleter.ReadLine().toStdString(), "first deleted");
    ASSERT_EQ(deleter.ReadLine().toStdString(), "deleted");
    ASSERT_EQ(deleter.Wait(), 0);
    EXPECT_EQ(linked + refused, kDocuments);
    std::printf("linked %d, refused %d\n", linked, refused);
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_FILE"), "0");
    EXPECT_EQ(SqlScalar(Database(), "SELECT count(*) FROM T_LINK"), "0")
        << "every link went with its document, none came after it";
}
