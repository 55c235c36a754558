// The store's records in drag data, written by another process and bound to this one's folders.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// args: template folder, master folder, managed folder. Writes a document with a keyword and a
// comment, and prints the drag data of the document, of a master keyword and of a multi-file
// document of that document, each in base64.
const HelperRegistration dragOut("drag-out", [](const QStringList& args) {
    try {
        // The helper is a process of its own with its own table of bindings, so the registration
        // in SetUp does not reach it.
        MfRegisterRecordDragClasses();
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpace::MfSetMasterPath(CString::FromQString(args.value(1)));
        // Other folders first, so that this process's ids differ from the reader's.
        for (const char* name : {"/x1", "/x2", "/x3"}) {
            QDir().mkpath(args.value(2) + name);
            QRVKDIDirSpace::MfGetDirSpaceId((CString::FromQString(args.value(2)) + name).GetString());
        }
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(2)));
        const WORD id = space->mfGetId();
        QFile document(args.value(2) + "/invoice 7.pdf");
        document.open(QIODevice::WriteOnly);
        document.write("pdf");
        document.close();
        QRVKDI_T_File file(id);
        file.mfSetFileName("invoice 7.pdf");
        // Created with the master space's id, so the folder written with it is the master folder
        // and the reader has to find its own master space again.
        QRVKDI_T_Keyword master(QRVKDIDirSpace::kMasterDirSpaceId);
        master.m_strViewName = "Taxes";
        {
            // The block ends this transaction before the one on the master space begins.
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            // The file's row comes first; the keyword and the tag are then attached to it.
            file.mfDoCreateOrLoadFileInfoSQL();
            MCObCollection keywords;
            auto* keyword = new QRVKDI_T_Keyword(id);
            keyword->m_strViewName = "Taxes";
            keywords.mfAdd(keyword);
            file.mfDoInsertKeywordsSQL(&keywords);
            QRVKDI_T_Tag tag(id);
            tag.m_strTag = "paid";
            file.mfDoSetTagSQL(&tag);
            trans.mfCommitTrans();
        }
        {
            QRVKDIDirSpacePtr masterSpace = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
            QRVKDBTrans trans(masterSpace->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            master.mfDoCheckAndInsertKeywordSQL();
            trans.mfCommitTrans();
        }
        // Fills the link cache after the commit. The keyword and the tag stored above are the two
        // entries that the reading side expects to find.
        file.mfLoadLinkDatas(1);
        // The output is a fixed sequence of lines (id, document, keyword, multi-file document),
        // and the test reads them in this order. Base64 keeps each block of binary data on one
        // line.
        std::printf("%d\n", id);
        std::printf("%s\n", MfWriteDragData(QRVKDD_KIND_RECORDS, {&file}).toBase64().constData());
        std::printf("%s\n", MfWriteDragData(QRVKDD_KIND_KEYWORDS, {&master}).toBase64().constData());
        QRVKDI_T_FileVC combination(id);
        // The file lives on the stack, so the multi-file document gets a clone on the heap, and
        // release gives up the ownership of it. The clone carries the cache along, which the test
        // checks on the member.
        combination.mfAddT_File(static_cast<QRVKDI_T_File*>(file.mfClone().release()));
        std::printf("%s\n", MfWriteDragData(QRVKDD_KIND_RECORDS, {&combination}).toBase64().constData());
        std::fflush(stdout);
        return 0;
    } catch (const CException& e) {
        // The message goes to stderr so it cannot be mistaken for a line of data; the exit code 1
        // then fails the test at its check of Wait.
        std::fprintf(stderr, "drag-out: %s\n", e.GetMessageText().GetString());
        return 1;
    }
});

// Points the process-wide template and master paths at a temporary program tree for one test and
// puts the old ones back afterwards. Each test also gets an empty document folder of its own.
class RecordDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test; repeating it is harmless because a registration replaces the
        // earlier one of the same class.
        MfRegisterRecordDragClasses();
        // The old paths have to be read before the two setters below overwrite them.
        m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
        m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        m_folder = CString::FromQString(m_tmp.path()) + "/Docs";
        // The folder must exist, as binding refuses a record whose folder is not a directory here.
        ASSERT_TRUE(QDir().mkpath(m_folder.ToQString()));
    }
    void TearDown() override
    {
        QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
        QRVKDIDirSpace::MfSetMasterPath(m_savedMaster);
    }

    TempProgramTree m_tree;
    QTemporaryDir m_tmp;
    CString m_folder;
    CString m_savedTemplate;
    CString m_savedMaster;
};

} // namespace

// Follows records from a real second process through MfReadDragData. Both processes use the same
// folders but number them differently, so an id that was merely carried over would show up as a
// wrong one.
TEST_F(RecordDragTest, RecordsOfAnotherProcessAreBoundToThisProcesssFolders)
{
    HelperProcess writer("drag-out", {m_tree.Location("Template").ToQString(), m_tree.Location("Env").ToQString(),
                                      m_folder.ToQString()});
    const int senderId = writer.ReadLine().toInt();
    const QByteArray records = QByteArray::fromBase64(writer.ReadLine().toLatin1());
    const QByteArray keywords = QByteArray::fromBase64(writer.ReadLine().toLatin1());
    const QByteArray combination = QByteArray::fromBase64(writer.ReadLine().toLatin1());
    // Checked before the data is used, so a failed helper is reported as such and not as damaged
    // drag data.
    ASSERT_EQ(writer.Wait(), 0);
    // The helper asked for three other folders before this one, while here no such requests come
    // first. The assertion below guards the premise: with equal ids the later checks would pass
    // even without any binding.
    const WORD here = QRVKDIDirSpace::MfGetDirSpaceId(m_folder.GetString());
    ASSERT_NE(senderId, here) << "the ids differ, so binding shows";

    int32_t kind = 0;
    std::vector<std::unique_ptr<CObject>> objects = MfReadDragData(records, &kind);
    EXPECT_EQ(kind, QRVKDD_KIND_RECORDS);
    ASSERT_EQ(objects.size(), 1u);
    auto* file = dynamic_cast<QRVKDI_T_File*>(objects[0].get());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mfGetDirSpace(), here);
    EXPECT_EQ(file->mfGetFileName(), CString("invoice 7.pdf"));
    // The full path depends on the directory space, so it shows that the new id leads to the right
    // folder and not only that the number matches.
    EXPECT_EQ(file->mfGetFullPath(), m_folder + "/invoice 7.pdf");
    ASSERT_TRUE(file->mfGetLinkDatas());
    // One keyword and one tag; the loop below checks that bindLinkCache reached both.
    ASSERT_EQ(file->mfGetLinkDatas()->mfGetEntry(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(static_cast<QRVKDIContentsBase*>((*file->mfGetLinkDatas())[i])->mfGetDirSpace(), here);
    }
    EXPECT_EQ(file->mfGetTag()->m_strTag, CString("paid"));
    // The record is this process's own now: it reads its row here.
    EXPECT_EQ(file->mfLoad(), 1);

    // The assignment destroys the objects of the previous read, so file must not be used from here
    // on.
    objects = MfReadDragData(keywords, &kind);
    EXPECT_EQ(kind, QRVKDD_KIND_KEYWORDS);
    ASSERT_EQ(objects.size(), 1u);
    auto* keyword = dynamic_cast<QRVKDI_T_Keyword*>(objects[0].get());
    ASSERT_TRUE(keyword);
    // Covers the branch of bindToFolder that compares with the master path, which gives the fixed
    // master id in place of one looked up by folder.
    EXPECT_EQ(keyword->mfGetDirSpace(), QRVKDIDirSpace::kMasterDirSpaceId) << "the master folder is the master";
    EXPECT_EQ(keyword->mfIsIncludesInnerName(), 1);

    // A multi-file document comes with its members, and they with their caches, all bound here.
    objects = MfReadDragData(combination, &kind);
    EXPECT_EQ(kind, QRVKDD_KIND_RECORDS);
    ASSERT_EQ(objects.size(), 1u);
    auto* document = dynamic_cast<QRVKDI_T_FileVC*>(objects[0].get());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->mfGetDirSpace(), here);
    ASSERT_EQ(document->mfGetImageCount(), 1);
    QRVKDI_T_File* member = document->mfGetT_File();
    ASSERT_TRUE(member);
    // The binding sets the space on the document alone and relies on that reaching its members;
    // this check holds it to that.
    EXPECT_EQ(member->mfGetDirSpace(), here);
    ASSERT_TRUE(member->mfGetLinkDatas());
    // The member's cache is bound in a separate step after the document, so it is checked apart
    // from the member's own space.
    ASSERT_EQ(member->mfGetLinkDatas()->mfGetEntry(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(static_cast<QRVKDIContentsBase*>((*member->mfGetLinkDatas())[i])->mfGetDirSpace(), here);
    }
    EXPECT_EQ(document->mfGetTag()->m_strTag, CString("paid"));
    const std::optional<QRVKDDClassBinding> binding = MfFindDragClass(RUNTIME_CLASS(QRVKDI_T_FileVC));
    ASSERT_TRUE(binding);
    // Calls fileOf on the object just read, so the path is built from this process's space and not
    // from the sender's.
    EXPECT_EQ(binding->fileOf(*document), m_folder + "/invoice 7.pdf") << "the shell gets the current member";
}

// Covers both directions of refusal: reading fails when the folder is gone, and writing fails when
// a class does not belong to the kind.
TEST_F(RecordDragTest, RecordsOfAFolderThatIsNotHereOrOfTheWrongKindAreRefused)
{
    QRVKDI_T_File file(QRVKDIDirSpace::MfGetDirSpaceId(m_folder.GetString()));
    file.mfSetFileName("a.pdf");
    // Written while the folder still exists, so the data itself is valid and names it; what the
    // read below objects to is the missing folder.
    QByteArray data = MfWriteDragData(QRVKDD_KIND_RECORDS, {&file});
    // From here the directory test in bindToFolder fails, its false makes MfReadDragData throw,
    // and the record already created is freed on the way out.
    ASSERT_TRUE(QDir(m_folder.ToQString()).removeRecursively());
    // A plain try block instead of EXPECT_THROW, because the text of the exception is examined as
    // well.
    try {
        MfReadDragData(data);
        ADD_FAILURE() << "a record of a missing folder was read";
    } catch (const MCException_UserError& e) {
        // The message has to name the folder. The search text goes without its trailing separator,
        // so it is found whether or not the message has one; -1 would mean not found.
        EXPECT_NE(e.mfGetText().Find(MfPathRemoveBackSlash(m_folder).GetString()), -1) << e.mfGetText().str();
    }

    // A record inside another record's stored form is no item of its own.
    QRVKDI_T_Tag tag(0);
    // A tag has no binding of its own and is known only as an inner class of the file record, so
    // the writer finds nothing for it. The 0 given as its space is never looked up, since the
    // class is refused first.
    EXPECT_THROW(MfWriteDragData(QRVKDD_KIND_RECORDS, {&tag}), CArchiveException);
    QRVKDI_T_Keyword keyword(0);
    // A keyword does have a binding, but for kind 3 only, so the selection for kind 1 leaves it
    // out.
    EXPECT_THROW(MfWriteDragData(QRVKDD_KIND_RECORDS, {&keyword}), CArchiveException);
}
