// Searches over several folders on the store's workers: two folder trees searched at once, results
// in the order the workers ran and usable on the calling thread; folders that fail are reported with
// the results of the others kept; and multi-file documents among the results.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "platform/win/ThreadSerial.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> namesOf(MCObCollection* results)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < results->mfGetEntry(); ++i) {
        auto* file = static_cast<QRVKDI_T_File*>((*results)[i]);
        if (auto* document = dynamic_cast<QRVKDI_T_FileVC*>(file)) {
            std::string members;
            MCObCollection* files = document->mfGetT_Files();
            for (int32_t m = 0; files && m < files->mfGetEntry(); ++m) {
                members += (m ? "+" : "") + static_cast<QRVKDI_T_File*>((*files)[m])->mfGetFileName().str();
            }
            names.push_back("[" + members + "]");
        } else {
            names.push_back(file->mfGetFileName().str());
        }
    }
    return names;
}

class SearchFoldersTest : public StoreRecordTest
{
protected:
    // A managed folder below the test folder, with a document that has the keyword Tax and one that
    // has none.
    WORD TaxFolder(const std::string& path, const std::string& taxed, const std::string& plain = "")
    {
        const WORD id = OtherSpace(path);
        AttachKeywords(*NewFile(taxed, id), {"Tax"});
        if (!plain.empty()) {
            NewFile(plain, id);
        }
        return id;
    }
    std::unique_ptr<QRVKDISearch> TaxSearch()
    {
        auto search = std::make_unique<QRVKDISearch>();
        search->mfSetKeywords(KeywordsNamed(0, {"tax"}).get());
        search->m_bKeywordsEnable = 1;
        return search;
    }
    static std::unique_ptr<MCArrayDWORD> Ids(std::initializer_list<WORD> ids)
    {
        auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
        for (const WORD id : ids) {
            array->mfAdd(id);
        }
        return array;
    }
};

TEST_F(SearchFoldersTest, TwoTreesAreSearchedLevelByLevelIntoOneListOfResults)
{
    const WORD first = TaxFolder("first", "f1.tif", "f2.tif");
    TaxFolder("first/sub", "s1.tif");
    TaxFolder("first/sub/deeper", "d1.tif", "d2.tif");
    const WORD second = TaxFolder("second", "x1.tif");
    // A sub-folder nobody manages has no database: it adds nothing, and no error.
    m_tmp.Make("second/unmanaged");
    WriteFile(m_tmp.Path("second/unmanaged/loose.tif"));

    std::unique_ptr<QRVKDISearch> search = TaxSearch();
    std::unique_ptr<MCArrayDWORD> ids = Ids({first, second});
    search->mfSearch(ids.get(), 1);
    EXPECT_EQ(namesOf(search->mfGetResults()),
              (std::vector<std::string>{"f1.tif", "x1.tif", "s1.tif", "d1.tif"}));
    EXPECT_TRUE(search->m_strErrorMessage.IsEmpty()) << search->m_strErrorMessage.GetString();

    // The results belong to this thread: their links load here.
    for (int32_t i = 0; i < search->mfGetResults()->mfGetEntry(); ++i) {
        auto* file = static_cast<QRVKDI_T_File*>((*search->mfGetResults())[i]);
        EXPECT_EQ(file->mfGetThreadId(), MfCurrentThreadSerial());
        MCObCollection keywords;
        file->mfLoadLinkDatas(1);
        file->mfGetKeywords(keywords);
        ASSERT_EQ(keywords.mfGetEntry(), 1) << file->mfGetFileName().GetString();
        EXPECT_EQ(static_cast<QRVKDI_T_Keyword*>(keywords[0])->m_strViewName, "Tax");
        // Size and date are the file's, read here when asked for.
        struct stat info = {};
        ASSERT_EQ(::stat(file->mfGetFullPath().GetString(), &info), 0);
        EXPECT_EQ(file->mfGetFileSize(), static_cast<double>(info.st_size))
            << file->mfGetFileName().GetString();
        EXPECT_NEAR(file->mfGetFileDate(), COleDateTime::FromTime(info.st_mtime).m_dt, 1.0 / 86400);
    }
    // The condition that started it keeps its criteria, and runs again from empty results.
    MCObCollection criteria;
    search->mfGetKeywords(criteria);
    EXPECT_EQ(criteria.mfGetEntry(), 1);
    std::unique_ptr<MCArrayDWORD> secondOnly = Ids({second, QRVKDIDirSpace::kMasterDirSpaceId});
    search->mfSearch(secondOnly.get(), 0);
    EXPECT_EQ(namesOf(search->mfGetResults()), (std::vector<std::string>{"x1.tif"}));
}

TEST_F(SearchFoldersTest, FoldersThatFailAreReportedAndTheOthersResultsKept)
{
    const WORD good = TaxFolder("good", "g1.tif");
    const WORD bad = TaxFolder("bad", "b1.tif");
    const WORD worse = TaxFolder("worse", "w1.tif");
    m_others.clear();
    // Two databases damaged on disk.
    WriteFile(m_tmp.Path("bad") + "/" + QRVKDIDirSpace::kDatabaseFileName, std::string(4096, 'x'));
    WriteFile(m_tmp.Path("worse") + "/" + QRVKDIDirSpace::kDatabaseFileName, "not a database either");

    std::unique_ptr<QRVKDISearch> search = TaxSearch();
    std::unique_ptr<MCArrayDWORD> ids = Ids({bad, good, worse});
    search->mfSearch(ids.get(), 0);
    EXPECT_EQ(namesOf(search->mfGetResults()), (std::vector<std::string>{"g1.tif"}));
    const std::string error = search->m_strErrorMessage.str();
    ASSERT_FALSE(error.empty()) << "partial results must not pass for complete ones";
    // One text per failed folder, in the order the workers started.
    const size_t newline = error.find('\n');
    ASSERT_NE(newline, std::string::npos) << error;
    EXPECT_EQ(error.find('\n', newline + 1), std::string::npos) << error;
    EXPECT_FALSE(error.substr(0, newline).empty());
    EXPECT_FALSE(error.substr(newline + 1).empty());

    // With the throw flag the same text is raised, after the results were gathered.
    try {
        search->mfSearch(ids.get(), 1);
        ADD_FAILURE() << "no error raised";
    } catch (const MCException_UserError& e) {
        EXPECT_EQ(e.mfGetText().str(), error);
    }
    EXPECT_EQ(namesOf(search->mfGetResults()), (std::vector<std::string>{"g1.tif"}));
    EXPECT_EQ(search->m_strErrorMessage.str(), error);
}

TEST_F(SearchFoldersTest, AFoundMemberOfAMultiFileDocumentBringsTheWholeDocument)
{
    AttachKeywords(*NewFile("page1.tif"), {"Tax"});
    NewFile("page2.tif");
    NewFile("single.tif");
    WriteFile(m_folder + "/.20260105120000.1" + QRVKDIDirSpace::MMVCFILE_EXT, "page2.tif\npage1.tif\n");

    std::unique_ptr<QRVKDISearch> search = TaxSearch();
    search->mfSearch(m_id);
    EXPECT_EQ(namesOf(search->mfGetResults()), (std::vector<std::string>{"[page2.tif+page1.tif]"}));

    QRVKDISearch all;
    all.mfSearch(m_id);
    EXPECT_EQ(namesOf(all.mfGetResults()), (std::vector<std::string>{"single.tif", "[page2.tif+page1.tif]"}));
}

} // namespace
