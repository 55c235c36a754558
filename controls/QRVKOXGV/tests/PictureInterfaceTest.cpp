// The picture view as hosts meet it: made by class id from its plugin, its members by name and
// dispatch id, the tool properties, its property pages and its stored properties.
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "platform/com/ComControls.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QWidget>

namespace {

// Saves a view's properties into a memory file and hands back the raw bytes, so that a test can
// check the layout and damage single fields before giving them to load().
std::vector<uint8_t> stored(IQRVKOXGV& view)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        view.SaveProperties(ar);
        // Closing flushes what the archive still buffers. Without it the length taken below could
        // miss the tail of the stream.
        ar.Close();
    }
    std::vector<uint8_t> bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Feeds the bytes back through LoadProperties. Nothing is caught here, so a CArchiveException from
// a damaged stream reaches the EXPECT_THROW around the call.
void load(IQRVKOXGV& view, const std::vector<uint8_t>& bytes)
{
    CMemFile file;
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    view.LoadProperties(ar);
}

// Overwrites four bytes in little-endian order: 0x20000 at 0 becomes 00 00 02 00. The vector is
// not grown, so at + 4 must not exceed its size.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

TEST_F(PictureViewTest, HostsMakeTheControlByClassIdAndDriveItThroughItsInterface)
{
    TempProgramTree tree;
    // The plugin has to be in the tree before MfCreateControl looks for the class id. The control
    // becomes a child of the host, which deletes it, and the tree, declared first, goes last.
    MfInstallPlugin(tree, "QRVKOXGV.so");
    QWidget host;
    IQRVKOXGV* view = MfCreateControl<IQRVKOXGV>(PROGID_QRVKOXGV, &host);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetWidget()->parent(), &host);
    view->SetFileName(threePages());
    EXPECT_EQ(view->GetImageMaxPage(), 3);
    view->SetImagePage(2);
    EXPECT_EQ(view->GetImagePage(), 2);
    // The temporary collection is gone after this statement, so the count of 2 below holds only if
    // the view keeps figures of its own.
    view->SetDrawItems(figures({CRect(1, 1, 20, 20), CRect(5, 5, 30, 8)}).get());
    EXPECT_EQ(view->GetDrawItems()->mfGetEntry(), 2);
    EXPECT_EQ(view->GetPropPageIDs(), (std::vector<CString>{CLSID_QRVKOXGVPropPage, CLSID_StockColorPage}));

    // The methods by name and dispatch id; failing ones as dispatch exceptions.
    EXPECT_EQ(view->GetIDOfName("dosELECTall"), DISPID_QRVKOXGV_DoSelectAll);
    std::vector<Variant> none;
    view->Invoke(DISPID_QRVKOXGV_DoSelectAll, DISPATCH_METHOD, none);
    // Deletes both figures, as everything was selected just before. One undo then brings back the
    // two together.
    view->Invoke(view->GetIDOfName("DoDelete"), DISPATCH_METHOD, none);
    EXPECT_EQ(view->GetDrawItems()->mfGetEntry(), 0);
    view->Invoke(DISPID_QRVKOXGV_DoUndo, DISPATCH_METHOD, none);
    EXPECT_EQ(view->GetDrawItems()->mfGetEntry(), 2);
    TestPrompter().Clear();
    view->Invoke(DISPID_ABOUTBOX, DISPATCH_METHOD, none);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Lumivane Tressory Picture View Control\nVersion 1.0"});
    std::vector<Variant> one{Variant::FromI4(1)};
    EXPECT_THROW(view->Invoke(DISPID_QRVKOXGV_DoCopy, DISPATCH_METHOD, one), CComError) << "a wrong argument count";
}

TEST_F(PictureViewTest, TheToolPropertiesEndTheTemplateTheTrimFrameAndTheSelection)
{
    CQRVKOXGVImageView view;
    view.SetFileName(squarePage(100, 80));
    view.SetDrawItems(figures({CRect(1, 1, 20, 20)}).get());
    // Selects the only figure, so that the "0" further down proves that SetDrawTool unselected it.
    view.DoSelectAll();
    EXPECT_EQ(view.GetSelectTool(), QRVKOXGV_TOOL_SELECT);

    auto line = figure(-2, CRect(0, 0, 5, 5));
    view.SetDrawTool(line.get());
    EXPECT_EQ(view.GetSelectTool(), line->mfGetKind());
    EXPECT_EQ(view.GetDrawTool()->mfGetKind(), line->mfGetKind());
    EXPECT_EQ(selection(view), "0");

    // The same value keeps selection and frame, and still ends the template.
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    view.DoSelectAll();
    ASSERT_NE(view.mfGetTrimFrame(), nullptr);
    // Leaves the trim tool for the line's kind, which ends the frame. The frame has to be made
    // anew below before setting the same tool twice can be tried.
    view.SetDrawTool(line.get());
    EXPECT_EQ(view.mfGetTrimFrame(), nullptr);
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    view.DoSelectAll();
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    EXPECT_NE(view.mfGetTrimFrame(), nullptr);
    EXPECT_EQ(view.GetDrawTool(), nullptr);
    view.SetSelectTool(QRVKOXGV_TOOL_SELECT);
    EXPECT_EQ(view.mfGetTrimFrame(), nullptr);
    // New figures end the frame too; a new file keeps the figures.
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    view.DoSelectAll();
    view.SetFileName(threePages());
    EXPECT_EQ(view.mfGetTrimFrame(), nullptr);
    EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 1);
}

// The 20 bytes hold the version at 0, the extent from 4, the appearance at 16 and the border style
// at 18. The damage cases write to these offsets, so a changed layout must change them too.
TEST_F(PictureViewTest, TheStockPropertiesAreStoredBehindVersionOneAndRefusedWhenDamaged)
{
    CQRVKOXGVImageView view;
    EXPECT_EQ(view.GetBackColor(), 0x80000005u);
    view.resize(254, 127);
    view.SetBackColor(0x00112233);
    view.SetAppearance(1);
    view.SetBorderStyle(1);
    view.SetUndoMax(7);
    const std::vector<uint8_t> bytes = stored(view);
    ASSERT_EQ(bytes.size(), 20u);
    // The high half is the major version and the low half the minor: 0x10000 is 1.0. The 0x20000
    // below is refused, while 0x10003 loads.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 0x10000);

    CQRVKOXGVImageView copy;
    load(copy, bytes);
    EXPECT_EQ(copy.GetBackColor(), 0x00112233u);
    EXPECT_EQ(copy.GetAppearance(), 1);
    EXPECT_EQ(copy.GetBorderStyle(), 1);
    EXPECT_EQ(copy.size(), view.size());
    EXPECT_EQ(copy.GetUndoMax(), -1) << "custom properties are not stored";
    EXPECT_EQ(copy.frameShape(), QFrame::Panel);

    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } damaged[] = {
        {"version 2", [](std::vector<uint8_t>& b) { putU32(b, 0, 0x20000); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(13); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"negative extent", [](std::vector<uint8_t>& b) { putU32(b, 4, 0xFFFFFFF0u); }},
        {"appearance 7", [](std::vector<uint8_t>& b) { b[16] = 7; }},
        {"border style 2", [](std::vector<uint8_t>& b) { b[18] = 2; }},
    };
    for (const auto& d : damaged) {
        std::vector<uint8_t> bad = bytes;
        d.damage(bad);
        CQRVKOXGVImageView target;
        // A size other than the stored one, so that a load which sets the extent before it fails
        // shows up.
        target.resize(50, 40);
        EXPECT_THROW(load(target, bad), CArchiveException) << d.what;
        EXPECT_EQ(target.GetBackColor(), 0x80000005u) << d.what;
        EXPECT_EQ(target.GetAppearance(), 0) << d.what;
        EXPECT_EQ(target.size(), QSize(50, 40)) << d.what;
    }
    // A stored 1.x loads.
    std::vector<uint8_t> minor = bytes;
    putU32(minor, 0, 0x10003);
    CQRVKOXGVImageView later;
    load(later, minor);
    EXPECT_EQ(later.GetBackColor(), 0x00112233u);

    copy.ResetState();
    EXPECT_EQ(copy.GetBackColor(), 0x80000005u);
    EXPECT_EQ(copy.GetAppearance(), 0);
    EXPECT_EQ(copy.GetBorderStyle(), 0);
    // Written out because EXPECT_THROW alone would not check the error code; ADD_FAILURE covers
    // the case that nothing is thrown.
    try {
        copy.SetBorderStyle(3);
        ADD_FAILURE() << "border style 3 was taken";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 380);
    }
}
