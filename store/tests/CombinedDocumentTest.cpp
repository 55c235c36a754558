// Multi-file documents: their list files as other programs meet them on the disk, the editing of
// members, gathering combinations out of a folder's records, upkeep after commits, and ids.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kExt = QRVKDIDirSpace::MMVCFILE_EXT;

std::string readFile(const CString& path)
{
    std::ifstream in(path.str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> namesOf(MCObCollection* records)
{
    std::vector<std::string> names;
    for (int32_t i = 0; records && i < records->mfGetEntry(); ++i) {
        const CObject* item = (*records)[i];
        if (const auto* document = dynamic_cast<const QRVKDI_T_FileVC*>(item)) {
            std::string members = "[";
            for (const std::string& name : namesOf(document->mfGetT_Files())) {
                members += (members.size() > 1 ? " " : "") + name;
            }
            names.push_back(members + "]");
        } else {
            names.push_back(static_cast<const QRVKDI_T_File*>(item)->mfGetFileName().str());
        }
    }
    return names;
}

using Names = std::vector<std::string>;

class CombinedDocumentTest : public StoreRecordTest
{
protected:
    // A file of the folder with its row, into an owning collection.
    QRVKDI_T_File* AddFile(MCObCollection& files, const std::string& name)
    {
        QRVKDI_T_File* file = NewFile(name).release();
        files.mfAdd(file);
        return file;
    }
    // A record of that name that has no row (saving a list needs none).
    static QRVKDI_T_File* Record(WORD space, const std::string& name)
    {
        auto* file = new QRVKDI_T_File(space);
        file->mfSetFileName(name.c_str());
        return file;
    }
    CString ListPath(const std::string& name) const { return m_folder + "/" + CString(name); }
    // Writes a list file of that stem; gives its path.
    CString WriteList(const std::string& stem, const std::string& content)
    {
        const CString path = ListPath("." + stem + kExt);
        WriteFile(path, content);
        return path;
    }
    // A document of the given members (records without rows), saved once.
    std::unique_ptr<QRVKDI_T_FileVC> DocumentOf(const Names& members)
    {
        auto document = std::make_unique<QRVKDI_T_FileVC>(m_id);
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            document->mfAddT_File(Record(m_id, *it));
        }
        return document;
    }
    // The list files of the folder.
    Names Lists() const
    {
        Names lists;
        for (const std::string& name : NamesIn(m_folder)) {
            if (name.size() > kExt.size() && name.compare(name.size() - kExt.size(), kExt.size(), kExt) == 0) {
                lists.push_back(name);
            }
        }
        return lists;
    }
};

} // namespace

TEST_F(CombinedDocumentTest, ListsEditAsTheirUsersExpect)
{
    // A list naming three files of which one was deleted loads as two members; saving writes two
    // lines, with line feeds where the list had carriage returns too.
    {
        MCObCollection files;
        AddFile(files, "a.tif");
        AddFile(files, "c.tif");
        const CString list = WriteList("three", "a.tif\r\nb.tif\r\nc.tif\r\n");
        QRVKDI_T_FileVC document(m_id);
        ASSERT_EQ(document.mfLoadSetting(list, &files, 1, 0), 1);
        EXPECT_EQ(namesOf(document.mfGetT_Files()), (Names{"a.tif", "c.tif"}));
        EXPECT_EQ(document.mfGetCurrentImage(), 1);
        EXPECT_EQ(files.mfGetEntry(), 0) << "members leave the records they were found in";
        EXPECT_EQ(std::string(document.mfVCGetFileName()), ".three" + kExt);
        document.mfSaveSetting();
        EXPECT_EQ(readFile(list), "a.tif\nc.tif\n");
    }
    // With dissolving, a list of one member gives it back as a plain record; the list goes too
    // unless it is to be kept.
    for (const int keep : {0, 1}) {
        MCObCollection files;
        AddFile(files, "x.tif");
        AddFile(files, "single.tif");
        const CString list = WriteList("single", "single.tif\n");
        QRVKDI_T_FileVC document(m_id);
        EXPECT_EQ(document.mfLoadSetting(list, &files, 1, keep), 0) << keep;
        EXPECT_EQ(namesOf(&files), (Names{"x.tif", "single.tif"})) << keep;
        EXPECT_EQ(document.mfGetImageCount(), 0);
        EXPECT_EQ(Exists(list), keep == 1);
    }
    // One member left of several (the others gone, or not yet moved in by a move stopped part-way)
    // stays a combination, with its list.
    {
        MCObCollection files;
        AddFile(files, "x.tif");
        AddFile(files, "single.tif");
        const CString list = WriteList("single", "gone.tif\nsingle.tif\n");
        QRVKDI_T_FileVC document(m_id);
        EXPECT_EQ(document.mfLoadSetting(list, &files, 1, 0), 1);
        EXPECT_EQ(namesOf(&files), Names{"x.tif"});
        EXPECT_EQ(namesOf(document.mfGetT_Files()), Names{"single.tif"});
        EXPECT_TRUE(Exists(list));
    }
    // A list naming nothing that exists is deleted unless kept.
    {
        MCObCollection files;
        const CString list = WriteList("empty", "\r\n\ngone.tif\n");
        QRVKDI_T_FileVC document(m_id);
        EXPECT_EQ(document.mfLoadSetting(list, &files, 0, 1), 0);
        EXPECT_TRUE(Exists(list));
        EXPECT_EQ(document.mfLoadSetting(list, &files, 0, 0), 0);
        EXPECT_FALSE(Exists(list));
    }
    // Adding to a document whose current member is 2 of 3 puts the file in position 2 and makes it
    // the current one.
    {
        const auto document = DocumentOf({"p1.tif", "p2.tif", "p3.tif"});
        EXPECT_EQ(namesOf(document->mfGetT_Files()), (Names{"p1.tif", "p2.tif", "p3.tif"}));
        document->mfSetCurrentImage(2);
        document->mfAddT_File(Record(m_id, "new.tif"));
        EXPECT_EQ(namesOf(document->mfGetT_Files()), (Names{"p1.tif", "new.tif", "p2.tif", "p3.tif"}));
        EXPECT_EQ(document->mfGetCurrentImage(), 2);
        EXPECT_EQ(document->mfGetT_File()->mfGetFileName(), CString("new.tif"));
        EXPECT_EQ(readFile(document->mfVCGetFileName()), "p1.tif\nnew.tif\np2.tif\np3.tif\n");
    }
    // Removing member 1 of 3 while member 3 is current leaves number 2 current: the old third.
    {
        const auto document = DocumentOf({"r1.tif", "r2.tif", "r3.tif"});
        document->mfSetCurrentImage(3);
        const std::unique_ptr<QRVKDI_T_File> removed(document->mfRemoveT_File(1));
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->mfGetFileName(), CString("r1.tif"));
        EXPECT_EQ(document->mfGetCurrentImage(), 2);
        EXPECT_EQ(document->mfGetT_File()->mfGetFileName(), CString("r3.tif"));
        EXPECT_EQ(readFile(document->mfVCGetFileName()), "r2.tif\nr3.tif\n");
        EXPECT_EQ(document->mfRemoveT_File(3), nullptr);
        EXPECT_EQ(document->mfRemoveT_File(0), nullptr);

        // Moving every member out deletes the list, and keeps the current number as it was.
        MCObCollection to;
        document->mfRemoveAll(to);
        EXPECT_EQ(namesOf(&to), (Names{"r2.tif", "r3.tif"}));
        EXPECT_EQ(document->mfGetImageCount(), 0);
        EXPECT_EQ(document->mfGetCurrentImage(), 2);
        EXPECT_FALSE(Exists(document->mfVCGetFileName()));
    }
    // What a document answers about its file is what its current member answers.
    {
        const auto document = DocumentOf({"page.tif", "form.pdf", "note.html"});
        for (const auto& [current, pdf, html] : {std::tuple{1, 0, 0}, std::tuple{2, 1, 0}, std::tuple{3, 0, 1}}) {
            document->mfSetCurrentImage(current);
            EXPECT_EQ(document->mfIsPDFDataFile(), pdf) << current;
            EXPECT_EQ(document->mfIsHTMLDataFile(), html) << current;
        }
    }
}

TEST_F(CombinedDocumentTest, MemberNamesAreWrittenAndMatchedExactly)
{
    const std::string longName = std::string(240, 'n') + ".tif";
    const Names exact = {" lead.tif", "trail.tif ", "書類.pdf", longName, "A.TIF", "a.tif"};
    MCObCollection files;
    for (const std::string& name : exact) {
        AddFile(files, name);
    }
    // Decoys: what a trimmed, cut or case-folded name would find instead.
    for (const char* decoy : {"lead.tif", "trail.tif", "b.tif", "c.tif"}) {
        AddFile(files, decoy);
    }
    // A file no record stands for here.
    WriteFile(m_folder + "/C.TIF");
    {
        const auto document = DocumentOf(exact);
        MCObCollection again;
        QRVKDI_T_FileVC loaded(m_id);
        ASSERT_EQ(loaded.mfLoadSetting(document->mfVCGetFileName(), &files, 1, 0), 1);
        EXPECT_EQ(namesOf(loaded.mfGetT_Files()), exact);
        EXPECT_EQ(namesOf(&files), (Names{"lead.tif", "trail.tif", "b.tif", "c.tif"}));
        loaded.mfRemoveAll(files);
    }

    // Lines other programs wrote: which record each one names.
    const struct
    {
        const char* what;
        std::string line;
        const char* member;
    } cases[] = {
        {"blanks around a name that has none", "  b.tif\t", "b.tif"},
        {"another case, no such file on the disk", "B.TIF", "b.tif"},
        {"another case of a name the disk has exactly", "C.TIF", nullptr},
        {"the exact one of two cases", "A.TIF", "A.TIF"},
        {"Shift_JIS of an older system", "\x8f\x91\x97\xde.pdf", "書類.pdf"},
        {"a line too long, whose tail is a name", std::string(259, 'x') + "b.tif", nullptr},
        {"a path out of the folder", "../Docs/b.tif", nullptr},
        {"bytes that are no text", "\xff\xfe", nullptr},
    };
    for (const auto& c : cases) {
        const CString list = WriteList("foreign", c.line + "\r\n");
        QRVKDI_T_FileVC document(m_id);
        const int loaded = document.mfLoadSetting(list, &files, 0, 1);
        EXPECT_EQ(loaded, c.member ? 1 : 0) << c.what;
        if (loaded) {
            EXPECT_EQ(namesOf(document.mfGetT_Files()), Names{c.member}) << c.what;
            document.mfRemoveAll(files);
        }
    }
    EXPECT_EQ(files.mfGetEntry(), 10) << "every record is back or never left";

    // A name holding a line end cannot be listed: it would read as other names. The list that was
    // there stays as it was.
    const auto document = DocumentOf({"kept.tif"});
    const std::string before = readFile(document->mfVCGetFileName());
    EXPECT_THROW(document->mfAddT_File(Record(m_id, "a.tif\nb.tif")), CFileException);
    EXPECT_EQ(readFile(document->mfVCGetFileName()), before);
}

TEST_F(CombinedDocumentTest, FailuresRaiseAndLeaveListsAndRecordsAsTheyWere)
{
    MCObCollection files;
    AddFile(files, "a.tif");
    QRVKDI_T_FileVC missing(m_id);
    try {
        missing.mfLoadSetting(ListPath(".missing" + kExt), &files, 0, 0);
        ADD_FAILURE() << "a missing list loaded";
    } catch (const CFileException& e) {
        EXPECT_NE(e.m_strFileName.Find(".missing"), -1) << e.m_strFileName.GetString();
    }
    EXPECT_EQ(namesOf(&files), Names{"a.tif"});

    // The list's name is taken by a folder: writing fails, and nothing is lost.
    const auto document = DocumentOf({"one.tif", "two.tif"});
    const CString list = document->mfVCGetFileName();
    ASSERT_EQ(::unlink(list), 0);
    ASSERT_EQ(::mkdir(list, 0755), 0);
    EXPECT_THROW(document->mfAddT_File(Record(m_id, "three.tif")), CFileException);
    EXPECT_THROW(document->mfRemoveAll(files), CFileException);
    EXPECT_EQ(namesOf(document->mfGetT_Files()), (Names{"one.tif", "two.tif"}));
    EXPECT_EQ(namesOf(&files), Names{"a.tif"});
    EXPECT_EQ(NamesIn(list).size(), 0u);
    // Without members the list is deleted, and a deletion that fails raises.
    QRVKDI_T_FileVC emptied(m_id);
    emptied.mfVCSetFileName(list);
    EXPECT_THROW(emptied.mfSaveSetting(), CFileException);
    ASSERT_EQ(::rmdir(list), 0);
    document->mfSaveSetting();
    EXPECT_EQ(readFile(list), "one.tif\ntwo.tif\n");

    // Delegated operations need a current member.
    QRVKDI_T_FileVC empty(m_id);
    EXPECT_THROW(empty.mfGetFileName(), CInvalidArgException);
    EXPECT_NO_THROW(empty.mfUnloadLinkDatas());
    EXPECT_EQ(empty.mfGetT_File(), nullptr);
}

TEST_F(CombinedDocumentTest, NewListNamesAreTimeStampedAndReserved)
{
    const COleDateTime before = COleDateTime::GetCurrentTime();
    std::set<std::string> seen;
    double lastCounter = 0;
    for (int i = 0; i < 20; ++i) {
        const CString path = QRVKDI_T_FileVC::MfGetNewVCFileName(m_id);
        const std::string name = path.Mid(m_folder.GetLength() + 1).str();
        const QRegularExpression form(QString("^\\.(\\d{14})\\.(\\d+)%1$").arg(QRegularExpression::escape(kExt.c_str())));
        const QRegularExpressionMatch match = form.match(QString::fromStdString(name));
        ASSERT_TRUE(match.hasMatch()) << name;
        const QString stamp = match.captured(1);
        const COleDateTime when(stamp.mid(0, 4).toInt(), stamp.mid(4, 2).toInt(), stamp.mid(6, 2).toInt(),
                                stamp.mid(8, 2).toInt(), stamp.mid(10, 2).toInt(), stamp.mid(12, 2).toInt());
        EXPECT_LE(std::fabs(when.m_dt - before.m_dt) * 86400.0, 5.0) << name;
        const double counter = match.captured(2).toDouble();
        EXPECT_GT(counter, lastCounter);
        lastCounter = counter;
        EXPECT_TRUE(Exists(path)) << "reserved on the disk";
        EXPECT_TRUE(seen.insert(name).second);
    }
    // A reserved name that is never written is an empty list, which the next scan deletes.
    MCObCollection files;
    QRVKDI_T_FileVC::MfFilterVCImage(m_id, &files, 0, 1, 0);
    EXPECT_EQ(Lists().size(), 0u);
}

namespace {

// args: managed folder, count. After "go", makes count documents of one member each
// ("p<pid>-<n>.tif") and prints each list's path.
const HelperRegistration makeLists("make-combination-lists", [](const QStringList& args) {
    try {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(0)));
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line) || line != "go") {
            return 2;
        }
        std::vector<std::unique_ptr<QRVKDI_T_FileVC>> documents;
        for (int n = 0; n < args.value(1).toInt(); ++n) {
            auto document = std::make_unique<QRVKDI_T_FileVC>(space->mfGetId());
            auto* member = new QRVKDI_T_File(space->mfGetId());
            member->mfSetFileName(CString::Formatted("p%d-%d.tif", static_cast<int>(::getpid()), n));
            document->mfAddT_File(member);
            documents.push_back(std::move(document));
        }
        for (const auto& document : documents) {
            std::printf("%s\n", document->mfVCGetFileName());
        }
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "make-combination-lists: %s\n", e.GetMessageText().GetString());
        return 1;
    }
});

// Prints the item ids of two new documents and of a clone of the first: a fresh process counts
// from -1.
const HelperRegistration combinationIds("combination-ids", [](const QStringList&) {
    QRVKDI_T_FileVC first(0);
    QRVKDI_T_FileVC second(0);
    const std::unique_ptr<QRVKDIContentsBase> clone = first.mfClone();
    std::printf("%.f %.f %.f\n", first.mfGetVCId(), second.mfGetVCId(),
                static_cast<QRVKDI_T_FileVC*>(clone.get())->mfGetVCId());
    std::fflush(stdout);
    return 0;
});

} // namespace

TEST_F(CombinedDocumentTest, TwoProcessesCreatingListsAtOnceNeverShareAName)
{
    constexpr int kCount = 25;
    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (int i = 0; i < 2; ++i) {
        helpers.push_back(std::make_unique<HelperProcess>(
            "make-combination-lists", QStringList{m_folder.ToQString(), QString::number(kCount)}));
    }
    for (auto& helper : helpers) {
        ASSERT_EQ(helper->ReadLine().toStdString(), "ready");
    }
    for (auto& helper : helpers) {
        helper->Process().write("go\n");
    }
    // Both processes count from 1 in the same seconds: without reservation they would pick the
    // same names and overwrite each other's lists.
    std::map<std::string, std::string> writerOf;
    for (auto& helper : helpers) {
        const std::string pid = std::to_string(helper->Pid());
        for (int n = 0; n < kCount; ++n) {
            const std::string path = helper->ReadLine().toStdString();
            ASSERT_FALSE(path.empty());
            EXPECT_TRUE(writerOf.emplace(path, "p" + pid + "-" + std::to_string(n) + ".tif\n").second)
                << path << " given twice";
        }
        EXPECT_EQ(helper->ReadLine().toStdString(), "done");
        EXPECT_EQ(helper->Wait(), 0);
    }
    for (const auto& [path, content] : writerOf) {
        EXPECT_EQ(readFile(CString(path)), content) << path;
    }
    EXPECT_EQ(Lists().size(), 2u * kCount);
}

TEST_F(CombinedDocumentTest, ItemIdsAreTheProcessCountAndACloneKeepsItsId)
{
    HelperProcess fresh("combination-ids");
    EXPECT_EQ(fresh.ReadLine().toStdString(), "-1 -2 -1");
    EXPECT_EQ(fresh.Wait(), 0);

    MCObCollection files;
    const QRVKDI_T_File* a = AddFile(files, "a.tif");
    const QRVKDI_T_File* b = AddFile(files, "b.tif");
    const CString list = WriteList("ab", "a.tif\nb.tif\n");
    QRVKDI_T_FileVC first(m_id);
    QRVKDI_T_FileVC second(m_id);
    EXPECT_EQ(second.mfGetVCId(), first.mfGetVCId() - 1);
    ASSERT_EQ(first.mfLoadSetting(list, &files, 0, 1), 1);
    first.mfSetCurrentImage(m_id, b->m_dblId);
    EXPECT_EQ(first.mfGetCurrentImage(), 2);
    first.mfSetCurrentImage(m_id, 12345.0);
    EXPECT_EQ(first.mfGetCurrentImage(), 2) << "no such member: unchanged";

    // The item id is the document's own; key, name and attributes are the current member's.
    int32_t space = 0;
    double key = 0;
    first.mfGetItemId(space, key);
    EXPECT_EQ(space, m_id);
    EXPECT_EQ(key, first.mfGetVCId());
    EXPECT_LT(key, 0);
    EXPECT_EQ(first.mfGetPrimaryKey(), b->m_dblId);
    EXPECT_EQ(first.mfGetFileName(), CString("b.tif"));
    EXPECT_EQ(first.mfGetFileSize(), 16.0) << "\"content of b.tif\"";
    AttachKeywords(*first.mfGetT_File(), {"Invoice"});
    MCObCollection keywords;
    first.mfGetKeywords(keywords);
    EXPECT_EQ(keywords.mfGetEntry(), 1);

    const std::unique_ptr<QRVKDIContentsBase> copy = first.mfClone();
    auto* clone = dynamic_cast<QRVKDI_T_FileVC*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->mfGetVCId(), first.mfGetVCId());
    EXPECT_EQ(std::string(clone->mfVCGetFileName()), std::string(first.mfVCGetFileName()));
    EXPECT_EQ(clone->mfGetCurrentImage(), 2);
    EXPECT_EQ(namesOf(clone->mfGetT_Files()), (Names{"a.tif", "b.tif"}));
    EXPECT_NE(clone->mfGetT_File(), first.mfGetT_File()) << "members are cloned too";
    EXPECT_EQ(clone->mfGetPrimaryKey(), b->m_dblId);
    EXPECT_EQ(a->m_dblId, static_cast<QRVKDI_T_File*>((*clone->mfGetT_Files())[0])->m_dblId);

    // The thumbnail thread's notice of a member reaches it through the document.
    EXPECT_EQ(first.mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(m_id, a->m_dblId), 1);
    EXPECT_EQ(first.mfIsThumbnailUpdateOnNotifyCreateBackgroundThumbnail(m_id, 999.0), 0);

    // Handing the document to another thread lets go of every member's space, not only the current
    // one's.
    first.mfReleaseDirSpace();
    const int released = m_space->mfGetRef();
    for (int n = 1; n <= 2; ++n) {
        first.mfSetCurrentImage(n);
        first.mfGetT_File()->mfGetFullPath();
    }
    EXPECT_EQ(m_space->mfGetRef(), released + 2);
    first.mfReleaseDirSpace();
    EXPECT_EQ(m_space->mfGetRef(), released);
}

TEST_F(CombinedDocumentTest, FilteringGathersCombinationsForEachCaller)
{
    const Names plain = {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"};
    // The folder: one list of two, one of a single existing file, one naming only a deleted file.
    const auto build = [&](MCObCollection& files) {
        for (const std::string& name : plain) {
            AddFile(files, name);
        }
    };
    const auto writeLists = [&] {
        WriteList("1", "a.tif\nb.tif\n");
        WriteList("2", "c.tif\ngone.tif\n");
        WriteList("3", "gone.tif\n");
    };
    MCObCollection none;
    build(none);
    QRVKDI_T_FileVC::MfFilterVCImage(m_id, &none, 0, 1, 0);
    EXPECT_EQ(namesOf(&none), plain) << "a folder without lists keeps its records";

    // The folder scan: obsolete lists go, members are not listed on their own, and a combination
    // of which a member is gone keeps the one that is there.
    writeLists();
    QRVKDI_T_FileVC::MfFilterVCImage(m_id, &none, 0, 1, 0);
    EXPECT_EQ(namesOf(&none), (Names{"d.tif", "e.tif", "[a.tif b.tif]", "[c.tif]"}));
    EXPECT_EQ(Lists(), (Names{".1" + kExt, ".2" + kExt}));

    // The upkeep of inserted records: a new record of a combination is gathered, lists stay.
    writeLists();
    MCObCollection inserted;
    AddFile(inserted, "b.tif");
    AddFile(inserted, "c.tif");
    QRVKDI_T_FileVC::MfFilterVCImage(m_id, &inserted, 0, 0, 1);
    EXPECT_EQ(namesOf(&inserted), (Names{"[b.tif]", "[c.tif]"}));
    EXPECT_EQ(Lists().size(), 3u);

    // The search: a found member brings its whole combination, and stays the current one.
    MCObCollection found;
    AddFile(found, "e.tif");
    AddFile(found, "b.tif");
    QRVKDI_T_FileVC::MfFilterVCImage(m_id, &found, 1, 0, 1);
    ASSERT_EQ(namesOf(&found), (Names{"e.tif", "[a.tif b.tif]"}));
    auto* document = static_cast<QRVKDI_T_FileVC*>(found[1]);
    EXPECT_EQ(document->mfGetCurrentImage(), 2);
    EXPECT_EQ(document->mfGetFileName(), CString("b.tif"));
    EXPECT_EQ(Lists().size(), 3u);
}

TEST_F(CombinedDocumentTest, CommitsReachTheMembersAndTheLastDeletionEndsTheDocument)
{
    MCObCollection files;
    std::vector<QRVKDI_T_File*> members;
    for (const char* name : {"m1.tif", "m2.tif", "m3.tif"}) {
        members.push_back(AddFile(files, name));
    }
    const CString list = WriteList("m", "m1.tif\nm2.tif\nm3.tif\n");
    QRVKDI_T_FileVC document(m_id);
    ASSERT_EQ(document.mfLoadSetting(list, &files, 0, 0), 1);
    document.mfSetCurrentImage(3);

    const auto commit = [&](const std::vector<double>& deleteKeys, double renameKey, const char* newName) {
        LockedWrite write(Connection());
        for (const double key : deleteKeys) {
            QRVKDI_T_File row(m_id);
            row.m_dblId = key;
            EXPECT_EQ(row.mfLoad(), 1);
            row.mfDoDeleteAllSQL();
        }
        if (renameKey) {
            QRVKDI_T_File row(m_id);
            row.m_dblId = renameKey;
            EXPECT_EQ(row.mfLoad(), 1);
            row.mfBeginFieldUpdate();
            row.mfSetFileName(newName);
            row.mfDoUpdateSQL();
        }
        return write.Commit();
    };
    const double k1 = members[0]->m_dblId;
    const double k2 = members[1]->m_dblId;
    const double k3 = members[2]->m_dblId;

    // Another writer deletes the current third member and renames the first.
    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 4);
    EXPECT_EQ(document.mfMainteCollection(commit({k3}, k1, "renamed.tif").get(), changes), 1);
    EXPECT_EQ(namesOf(document.mfGetT_Files()), (Names{"renamed.tif", "m2.tif"}));
    EXPECT_EQ(document.mfGetCurrentImage(), 2) << "a current member beyond the end becomes the last";
    ASSERT_EQ(changes.mfGetEntry(), 1);
    EXPECT_EQ(changes[0].nKind, 1);
    EXPECT_EQ(changes[0].dKey, document.mfGetVCId());
    EXPECT_EQ(changes[0].runtimeClass(), RUNTIME_CLASS(QRVKDI_T_FileVC));
    EXPECT_EQ(readFile(list), "renamed.tif\nm2.tif\n");

    // A commit about other records changes nothing.
    MCArrayTOBJECT unrelated(std::make_unique<MCBigMemory>(0), 0, 4);
    const auto other = NewFile("other.tif");
    EXPECT_EQ(document.mfMainteCollection(commit({other->m_dblId}, 0, nullptr).get(), unrelated), 0);
    EXPECT_EQ(unrelated.mfGetEntry(), 0);

    // Deleting the last members reports the document deleted.
    MCArrayTOBJECT last(std::make_unique<MCBigMemory>(0), 0, 4);
    EXPECT_EQ(document.mfMainteCollection(commit({k1, k2}, 0, nullptr).get(), last), 1);
    EXPECT_EQ(document.mfGetImageCount(), 0);
    ASSERT_EQ(last.mfGetEntry(), 1);
    EXPECT_EQ(last[0].nKind, 3);
    EXPECT_EQ(last[0].dKey, document.mfGetVCId());
    MCArrayTOBJECT after(std::make_unique<MCBigMemory>(0), 0, 4);
    EXPECT_EQ(document.mfMainteCollection(commit({}, 0, nullptr).get(), after), 0) << "no members, no upkeep";
}

TEST_F(CombinedDocumentTest, ListWideHelpersReachEveryMember)
{
    MCObCollection files;
    QRVKDI_T_File* a = AddFile(files, "a.tif");
    QRVKDI_T_File* b = AddFile(files, "b.tif");
    const CString list = WriteList("ab", "a.tif\nb.tif\n");

    // Made and filled on a worker thread, as a search does, then handed to this one.
    MCObCollection shown;
    std::thread worker([&] {
        auto* document = new QRVKDI_T_FileVC(m_id);
        document->mfLoadSetting(list, &files, 0, 1);
        for (int n = 1; n <= 2; ++n) {
            document->mfSetCurrentImage(n);
            document->mfLoadLinkDatas(0);
            document->mfGetFileSize();
        }
        shown.mfAdd(document);
    });
    worker.join();
    QRVKDI_T_File::MfSetForceNowThread(&shown);
    auto* document = static_cast<QRVKDI_T_FileVC*>(shown[0]);
    ASSERT_EQ(namesOf(document->mfGetT_Files()), (Names{"a.tif", "b.tif"}));
    for (QRVKDI_T_File* member : {a, b}) {
        EXPECT_EQ(member->mfGetThreadId(), MfCurrentThreadSerial()) << member->mfGetFileName().GetString();
        EXPECT_EQ(member->mfGetLinkDatas(), nullptr) << "caches of the worker's thread are let go";
        EXPECT_EQ(member->mfGetDirSpaceObject()->mfGetThreadId(), MfCurrentThreadSerial());
    }

    // Another writer gives the non-current member a keyword; refreshing the shown list reloads the
    // caches of every member that holds one.
    document->mfSetCurrentImage(1);
    for (QRVKDI_T_File* member : {a, b}) {
        member->mfLoadLinkDatas(0);
    }
    {
        QRVKDI_T_File row(m_id);
        row.m_dblId = b->m_dblId;
        ASSERT_EQ(row.mfLoad(), 1);
        AttachKeywords(row, {"Late"});
    }
    EXPECT_EQ(b->mfGetLinkDatas()->mfGetEntry(), 0);
    QRVKDI_T_File::MfRefreshLinkDatas(&shown);
    EXPECT_EQ(b->mfGetLinkDatas()->mfGetEntry(), 1);
    EXPECT_EQ(a->mfGetLinkDatas()->mfGetEntry(), 0);
}
