// The property dialog with its strip of members: a multi-file document's members edited in turn, or
// the one file.
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyWithVC.h"
#include "dialogs/QRVKMAFP/tests/PropertyFixture.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QPlainTextEdit>

namespace {

using MemberDialog = QRVKDINotifyOf<CQRVKMAFPFilePropertyWithVC>;

class MemberPropertyTest : public PropertyFixture
{
protected:
    void SetUp() override
    {
        PropertyFixture::SetUp();
        m_space = mfMakeFolder("Docs");
        // Only page 1 starts with a comment, so an empty edit field tells that page 2 is shown.
        m_first = mfMakeDocument(m_space, "page 1.tif", {"Contract"}, "signed");
        m_second = mfMakeDocument(m_space, "page 2.tif", {"Annex"}, nullptr);
        // The combination is handed clones, which leaves m_first and m_second with the fixture to
        // be asked for their ids.
        m_combination = std::make_unique<QRVKDI_T_FileVC>(m_space);
        // Each member goes before the current one: the second first.
        m_combination->mfAddT_File(static_cast<QRVKDI_T_File*>(m_second->mfClone().release()));
        m_combination->mfAddT_File(static_cast<QRVKDI_T_File*>(m_first->mfClone().release()));
    }

    // Gives a line such as "page 1.tif=signed" for each link of kind 2; a file without a comment
    // has no line.
    QStringList comments()
    {
        return mfQuery(CString::FromQString(m_folders[0]),
                       "SELECT F.STR_FILENAME || '=' || T.STR_TAG "
                       "FROM T_FILE F, T_LINK L, T_TAG T WHERE L.NUM_LKIND = 2 AND "
                       "L.DBL_LID = T.DBL_ID AND L.DBL_RID = F.DBL_ID");
    }

    // Compares by item id, since the dialog works on clones and not on the fixture's own records.
    static bool selected(IQRVKOXIV* strip, QRVKDI_T_File& file)
    {
        int32_t id1 = 0;
        double id2 = 0;
        file.mfGetItemId(id1, id2);
        return strip->GetIsSelected(id1, id2) == VARIANT_TRUE;
    }

    WORD m_space = 0;
    std::unique_ptr<QRVKDI_T_File> m_first;
    std::unique_ptr<QRVKDI_T_File> m_second;
    std::unique_ptr<QRVKDI_T_FileVC> m_combination;
};

} // namespace

TEST_F(MemberPropertyTest, ChoosingAnotherMemberStoresTheCommentTypedForTheOneBefore)
{
    MemberDialog dialog;
    dialog.mfInitDialog(m_combination.get(), 1, mfFolderPaths().get());
    IQRVKOXIV* strip = dialog.mfGetMemberStrip();
    EXPECT_EQ(strip->GetSelectedCount(), 1);
    // Page 1 was added last and so stands in front as the current member.
    EXPECT_TRUE(selected(strip, *m_first));
    auto* edit = dialog.findChild<QPlainTextEdit*>("5000");
    EXPECT_EQ(edit->toPlainText(), "signed");

    edit->setPlainText("signed by both");
    int32_t id1 = 0;
    double id2 = 0;
    m_second->mfGetItemId(id1, id2);
    strip->SelectAll(VARIANT_FALSE);
    strip->SelectItem(id1, id2, VARIANT_TRUE);
    // Called directly in place of the strip's event, after the selection has been moved to page 2.
    dialog.mfImageSelChange();
    // The dialog is still open here, so it was the change of member that stored the comment.
    EXPECT_EQ(comments(), QStringList{"page 1.tif=signed by both"});
    EXPECT_EQ(edit->toPlainText(), "");
    // The held file is still the whole multi-file document; its mfGetT_File now gives the member
    // chosen.
    EXPECT_EQ(dialog.mfGetHeldFile()->mfGetT_File()->mfGetFileName(), CString("page 2.tif"));
    ASSERT_TRUE(dialog.mfGetKeywordsShown());
    EXPECT_EQ(dialog.mfGetKeywordsShown()->mfGetEntry(), 1);
}

TEST_F(MemberPropertyTest, TheDialogStoresTheLastMembersCommentWhenItCloses)
{
    {
        MemberDialog dialog;
        // Members count from 1 here: page 1 is in front, so 2 makes page 2 current.
        m_combination->mfSetCurrentImage(2);
        dialog.mfInitDialog(m_combination.get(), 1, nullptr);
        EXPECT_TRUE(selected(dialog.mfGetMemberStrip(), *m_second));
        dialog.findChild<QPlainTextEdit*>("5000")->setPlainText("annex A");
    }
    // The query has to follow the inner block, because the comment is written when the dialog is
    // destroyed at its end.
    EXPECT_EQ(comments(), (QStringList{"page 1.tif=signed", "page 2.tif=annex A"}));
}

TEST_F(MemberPropertyTest, APlainFileShowsOneThumbnailAlreadySelected)
{
    MemberDialog dialog;
    dialog.mfInitDialog(m_second.get(), 1, nullptr);
    IQRVKOXIV* strip = dialog.mfGetMemberStrip();
    EXPECT_EQ(strip->GetSelectedCount(), 1);
    EXPECT_TRUE(selected(strip, *m_second));
    int32_t count = 0;
    int32_t shown = 0;
    int32_t id1 = 0;
    double id2 = 0;
    // Page 1 lies in the same folder but was not given to the dialog, so the strip must not know
    // its id.
    m_first->mfGetItemId(id1, id2);
    EXPECT_EQ(strip->GetItemPropertys(id1, id2, count, shown), VARIANT_FALSE) << "only the file itself";
    dialog.mfImageSelChange();
    EXPECT_EQ(dialog.mfGetHeldFile()->mfGetFileName(), CString("page 2.tif"));
}
