// The records of documents of two folders read on a thread of their own, kind by kind: what the
// caller gets and in which order, what it gets when a read fails or while it writes a source folder
// itself, and a reader dropped half-way. Run under ThreadSanitizer too (label tsan).
#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIReadAhead.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/StoreFixtures.h"
#include "store/tests/StoreRecordFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class ReadAheadTest : public StoreRecordTest
{
protected:
    void SetUp() override
    {
        StoreRecordTest::SetUp();
        m_second = OtherSpace("Second");
        Filed("a.tif", m_id, {"Tax", "2026"});
        Filed("b.tif", m_id, {"Tax"});
        Filed("c.tif", m_second, {"Tax"});
    }

    void Filed(const char* name, WORD space, std::initializer_list<const char*> keywords)
    {
        m_files.push_back(NewFile(name, space));
        AttachKeywords(*m_files.back(), keywords);
        LockedWrite write(QRVKDIDirSpace::MfGetDirSpace(space)->mfGetConnection());
        Comment(*m_files.back(), std::string("comment of ") + name);
        write.Commit();
    }

    // Inside the caller's transaction on the file's folder.
    static void Comment(QRVKDI_T_File& file, const std::string& text)
    {
        QRVKDI_T_Tag tag(file.mfGetDirSpace());
        tag.m_strTag = text.c_str();
        file.mfDoSetTagSQL(&tag);
    }

    std::vector<QRVKDIReadAhead::Source> Sources() const
    {
        return {{m_id, {m_files[0]->m_dblId, m_files[1]->m_dblId}}, {m_second, {m_files[2]->m_dblId}}};
    }

    // The links of each source, then each kind as it comes: its table and what each source brought.
    static std::string Taken(QRVKDIReadAhead& reads, int kinds = 100)
    {
        std::string text = "links";
        for (const auto& links : reads.mfGetLinks()) {
            text += " " + std::to_string(links.size());
        }
        for (int n = 0; n < kinds; ++n) {
            const std::optional<QRVKDIReadAhead::Kind> kind = reads.mfNextKind();
            if (!kind) {
                break;
            }
            text += "\n" + std::to_string(kind->kind) + " " + kind->table.str() + ":";
            for (const auto& records : kind->ofSource) {
                text += " |";
                for (const auto& record : records) {
                    if (const auto* tag = dynamic_cast<const QRVKDI_T_Tag*>(record.get())) {
                        text += " " + tag->m_strTag.str();
                    } else if (const auto* keyword = dynamic_cast<const QRVKDI_T_Keyword*>(record.get())) {
                        text += " " + keyword->m_strViewName.str();
                    }
                }
            }
        }
        return text;
    }

    WORD m_second = 0;
    std::vector<std::unique_ptr<QRVKDI_T_File>> m_files;
};

const std::string kEverything = "links 5 2\n"
                         "1 T_KEYWORD: | Tax 2026 | Tax\n"
                         "2 T_TAG: | comment of a.tif comment of b.tif | comment of c.tif";

TEST_F(ReadAheadTest, ReadsEachRecordOnceKindByKindFromEveryFolder)
{
    QRVKDIReadAhead reads(QRVKDI_T_File::kLinkKind, Sources());
    EXPECT_EQ(Taken(reads), kEverything) << "the keyword of two documents is read once";
    EXPECT_FALSE(reads.mfNextKind()) << "the end stays the end";
}

// The caller's own change, not yet committed, is what it pastes; a thread of its own would read
// what was there before.
TEST_F(ReadAheadTest, ReadsWhatTheCallerWroteInsideItsTransactionOnASource)
{
    {
        LockedWrite write(Connection());
        Comment(*m_files[1], "not committed yet");
        QRVKDIReadAhead reads(QRVKDI_T_File::kLinkKind, Sources());
        EXPECT_EQ(Taken(reads), "links 5 2\n"
                                "1 T_KEYWORD: | Tax 2026 | Tax\n"
                                "2 T_TAG: | comment of a.tif not committed yet | comment of c.tif");
        write.Rollback();
    }
    QRVKDIReadAhead reads(QRVKDI_T_File::kLinkKind, Sources());
    EXPECT_EQ(Taken(reads), kEverything);
}

TEST_F(ReadAheadTest, AFailedReadReachesTheCallerAfterTheKindsReadBeforeIt)
{
    SqlExec(Database(), "DROP TABLE T_TAG");
    QRVKDIReadAhead reads(QRVKDI_T_File::kLinkKind, Sources());
    EXPECT_EQ(Taken(reads, 1), "links 5 2\n1 T_KEYWORD: | Tax 2026 | Tax");
    EXPECT_THROW(reads.mfNextKind(), CComError);
    EXPECT_THROW(reads.mfNextKind(), CComError) << "and stays failed";
}

// Dropped before, while or after its kinds are taken, it ends with its read transactions: the
// folders' writers commit at once after.
TEST_F(ReadAheadTest, ADroppedReaderEndsItsReads)
{
    for (const int kinds : {-1, 0, 1, 2}) {
        SCOPED_TRACE(kinds);
        {
            QRVKDIReadAhead reads(QRVKDI_T_File::kLinkKind, Sources());
            if (kinds >= 0) {
                Taken(reads, kinds);
            }
        }
        for (const WORD space : {m_id, m_second}) {
            QRVKDBConnection* const connection = QRVKDIDirSpace::MfGetDirSpace(space)->mfGetConnection();
            LockedWrite write(connection);
            Comment(*m_files[space == m_id ? 0 : 2], "written after");
            EXPECT_NO_THROW(write.Commit());
        }
    }
}

} // namespace
