#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIRowBatch.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/RecordFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

// Keys a folder may hold that a text form could change: fractions, one above 2^52, large, negative,
// and whole numbers on either side of the largest a 64-bit integer holds.
const std::vector<double> kAwkwardKeys = {
    1, 2.5, 0.1, 4503599627370497.0, 1e20, -7, 123456789.123456, 0x1p63 - 1024, 0x1p63, -0x1p63};
constexpr double kKeyWithoutRow = 42;

class RowBatchTest : public RecordTest
{
protected:
    // Comments under the given keys, inserted together.
    void InsertTags(const std::vector<double>& keys)
    {
        std::vector<std::unique_ptr<QRVKDI_T_Tag>> tags;
        std::vector<QRVKDIContentsBaseOnDB*> rows;
        for (const double key : keys) {
            auto tag = std::make_unique<QRVKDI_T_Tag>(m_id);
            tag->mfSetPrimaryKey(key);
            tag->m_strTag = CString::Formatted("comment %zu", tags.size());
            rows.push_back(tag.get());
            tags.push_back(std::move(tag));
        }
        LockedWrite write(Connection());
        QRVKDIRowBatch::MfInsert(rows);
        write.Commit();
    }

    std::multiset<double> StoredKeys()
    {
        std::multiset<double> keys;
        QRVKDI_T_Tag reader(m_id);
        MCObCollection all;
        reader.mfLoadRecords(all, nullptr, nullptr, 0);
        for (int32_t i = 0; i < all.mfGetEntry(); ++i) {
            keys.insert(static_cast<const QRVKDI_T_Tag*>(all[i])->mfGetPrimaryKey());
        }
        return keys;
    }
};

} // namespace

// Lists of keys reach SQL as one array: every key finds its own row exactly, under the
// comma-decimal locale, and a key without a row finds nothing.
TEST_F(RowBatchTest, KeyListsFindDeleteAndLinkTheirRowsExactly)
{
    InsertTags(kAwkwardKeys);
    std::vector<double> asked = kAwkwardKeys;
    asked.push_back(kKeyWithoutRow);

    QRVKDI_T_Tag reader(m_id);
    MCObCollection loaded;
    QRVKDIRowBatch::MfLoadByKeys(reader, loaded, asked);
    std::multiset<double> found;
    for (int32_t i = 0; i < loaded.mfGetEntry(); ++i) {
        found.insert(static_cast<const QRVKDI_T_Tag*>(loaded[i])->mfGetPrimaryKey());
    }
    EXPECT_EQ(found, std::multiset<double>(kAwkwardKeys.begin(), kAwkwardKeys.end()));

    {
        LockedWrite write(Connection());
        for (const double right : {0.1, 4503599627370497.0}) {
            StandInFile file(m_id);
            file.mfSetPrimaryKey(right);
            file.mfDoInsertSQL(); // a link is written only to a document's row
            QRVKDI_T_Tag tag(m_id);
            tag.mfSetPrimaryKey(right == 0.1 ? 2.5 : -7);
            QRVKDI_T_Link::MfDoInsertLinkSQL(&tag, &file);
        }
        write.Commit();
    }
    const std::vector<QRVKDIRowBatch::Link> links =
        QRVKDIRowBatch::MfLinksOf(*Connection(), 5, {4503599627370496.0, 0.1, 4503599627370497.0});
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].right, 0.1);
    EXPECT_EQ(links[0].left, 2.5);
    EXPECT_EQ(links[1].right, 4503599627370497.0);
    EXPECT_EQ(links[1].left, -7);

    std::vector<double> deleted;
    {
        LockedWrite write(Connection());
        deleted =
            QRVKDIRowBatch::MfDeleteReturningKeys(*Connection(), CString("T_TAG"), CString("DBL_ID"), asked);
        write.Commit();
    }
    EXPECT_EQ(std::multiset<double>(deleted.begin(), deleted.end()),
              std::multiset<double>(kAwkwardKeys.begin(), kAwkwardKeys.end()))
        << "only the keys that had a row";
    EXPECT_TRUE(StoredKeys().empty());

    for (const double unusable :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        MCObCollection none;
        EXPECT_THROW(QRVKDIRowBatch::MfLoadByKeys(reader, none, {1, unusable}), CInvalidArgException);
    }
}

// Rows go in by statements of a power of two of rows: every count, on either side of a statement's
// size, puts in each row once.
TEST_F(RowBatchTest, EveryRowGoesInOnceWhateverTheirNumber)
{
    const std::size_t counts[] = {1,
                                  3,
                                  QRVKDIRowBatch::kMaxRows - 1,
                                  QRVKDIRowBatch::kMaxRows,
                                  QRVKDIRowBatch::kMaxRows + 1,
                                  3 * QRVKDIRowBatch::kMaxRows + 7};
    double next = 0.5;
    std::multiset<double> expected;
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        std::vector<double> keys;
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back(next);
            expected.insert(next);
            next += 1;
        }
        InsertTags(keys);
        EXPECT_EQ(StoredKeys(), expected);
    }
}
