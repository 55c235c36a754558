// Shown lists and commit buckets are object lists, where reading item n walks from the head: an
// upkeep or a look-up that reads them by number costs a walk per item. These lists count every
// read by number, so a test sees such a walk without timing anything.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class CountingList : public MCObCollection
{
public:
    explicit CountingList(int& reads) : m_reads(reads) {}
    CObject* operator[](int32_t index) const override
    {
        ++m_reads;
        return MCObCollection::operator[](index);
    }

private:
    int& m_reads;
};

using ListWalkTest = StoreRecordTest;

// A commit's buckets moved into counting lists, in a counting list of their own.
std::unique_ptr<MCObCollection> countingBuckets(const std::shared_ptr<MCObCollection>& committed, int& reads)
{
    auto buckets = std::make_unique<CountingList>(reads);
    for (int n = 0; n < 3; ++n) {
        auto bucket = std::make_unique<CountingList>(reads);
        bucket->mfMoveAdd(&Bucket(committed, n));
        buckets->mfAdd(bucket.release());
    }
    return buckets;
}

} // namespace

TEST_F(ListWalkTest, UpkeepAndLookUpsOfShownListsNeverReadThemByNumber)
{
    constexpr int kFiles = 40;
    int reads = 0;
    CountingList shown(reads);
    std::vector<double> keys;
    for (int i = 0; i < kFiles; ++i) {
        std::unique_ptr<QRVKDI_T_File> file = NewFile("scan-" + std::to_string(i) + ".tif");
        file->mfLoadLinkDatas(0);
        keys.push_back(file->m_dblId);
        shown.mfAdd(file.release());
    }
    // One keyword attached to every shown document but the first, as one action.
    MCObCollection chosen;
    chosen.mfSetAutoDelete(false);
    for (MCObIterator it(&shown); !it.mfIsOver(); it.mfNext()) {
        if (it.mfGetObject() != MCObIterator(&shown).mfGetObject()) {
            chosen.mfAdd(it.mfGetObject());
        }
    }
    std::shared_ptr<MCObCollection> committed;
    {
        LockedWrite write(Connection());
        const std::unique_ptr<MCObCollection> keywords = KeywordsNamed(m_id, {"Tax"});
        QRVKDI_T_File::MfDoInsertKeywordsSQL(chosen, keywords.get());
        committed = write.Commit();
    }
    const std::unique_ptr<MCObCollection> buckets = countingBuckets(committed, reads);
    reads = 0;

    MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 0, 64);
    EXPECT_EQ(QRVKDI_T_File::MfMainteT_FILECollection(m_id, &shown, buckets.get(), changes), 1);
    // Every document that got the keyword is reported and lets go of its old links; the first is not.
    std::vector<double> reported;
    for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
        EXPECT_EQ(changes[i].nKind, 1);
        reported.push_back(changes[i].dKey);
    }
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, std::vector<double>(keys.begin() + 1, keys.end()));
    EXPECT_NE(static_cast<QRVKDI_T_File*>(MCObIterator(&shown).mfGetObject())->mfGetLinkDatas(), nullptr);

    int32_t foundSpace = 0;
    double foundKey = 0;
    QRVKDI_T_File* const last = QRVKDI_T_File::MfGetItem(&shown, m_id, keys.back());
    ASSERT_NE(last, nullptr);
    last->mfGetItemId(foundSpace, foundKey);
    EXPECT_EQ(foundKey, keys.back());
    EXPECT_EQ(QRVKDI_T_File::MfGetItem(&shown, m_id, keys.back() + 1000), nullptr);
    QRVKDI_T_File::MfRefreshLinkDatas(&shown);

    CountingList keywords(reads);
    MCArrayTOBJECT keywordChanges(std::make_unique<MCBigMemory>(0), 0, 4);
    EXPECT_EQ(QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(m_id, &keywords, buckets.get(), keywordChanges),
              1);
    ASSERT_EQ(keywords.mfGetEntry(), 1);
    auto* const tax = static_cast<QRVKDI_T_Keyword*>(MCObIterator(&keywords).mfGetObject());
    EXPECT_EQ(tax->m_strViewName, "Tax");
    EXPECT_EQ(QRVKDI_T_Keyword::MfGetItem(&keywords, m_id, tax->m_dblId), tax);

    EXPECT_EQ(reads, 0) << "a shown list or a bucket was read by number";
    for (MCObIterator it(&shown); !it.mfIsOver(); it.mfNext()) {
        static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfReleaseDirSpace();
    }
}
