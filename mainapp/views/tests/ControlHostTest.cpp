// The host interface over the two item controls: which dispatch member each operation reaches on
// each control (and the fallback where a control lacks it), the answers as the controls give them,
// and the report list's fallbacks on the real control.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "mainapp/views/QRVKMAILVControlBase.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One call a control received.
struct Received
{
    // Keeps the type of each argument and drops its value, so a check made from this record can
    // tell which member was called and in what form, but not with which numbers.
    DISPID id = DISPID_UNKNOWN;
    uint16_t flags = 0;
    std::vector<VARTYPE> types;
};

// A control that records every call and answers with a preset value (and, for the by-reference
// members, writes the preset outputs back).
class RecordingControl : public QWidget, public IComControl
{
public:
    // The count is not kept: the tests put this object on the stack, so a wrapper that lets go of
    // its reference must not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    // Notes the call first and then plays the control's part: outputs into args when asked for,
    // and the preset answer whatever the member. Ids and types are not judged here; expectSent
    // does that from m_calls afterwards.
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        Received call{id, flags, {}};
        // The types are taken before the write-back below, which replaces two of the arguments;
        // later they would show what the control wrote and not what the wrapper sent.
        for (const Variant& arg : args) {
            call.types.push_back(arg.vt());
        }
        m_calls.push_back(call);
        // The outputs stand third and fourth in HitTest and GetItemPropertys, the calls made with
        // m_writeBack set. HitTest gets 42 and 7.5, an I4 and an R8; another call with four
        // arguments gets 42 and 3. m_answer plays no part in this, so the outputs are written even
        // when the answer is false.
        if (m_writeBack && args.size() == 4) {
            args[2] = Variant::FromI4(42);
            args[3] = id == DISPID_QRVKOXIV_HitTest ? Variant::FromR8(7.5) : Variant::FromI4(3);
        }
        return m_answer;
    }
    std::vector<Received> m_calls;
    // The table test leaves this in place for every member, so a wrapper function that returns
    // something must turn an I4 zero into its own type, be it a colour, a flag or a font, without
    // raising an error.
    Variant m_answer = Variant::FromI4(0);
    bool m_writeBack = false;
};

// A get and a put of one property share the dispatch id and differ in the flag: -501 with GET
// reads BackColor, with PUT it sets it. That is why expectSent compares the flags as well as the
// id.
constexpr uint16_t GET = DISPATCH_PROPERTYGET;
constexpr uint16_t PUT = DISPATCH_PROPERTYPUT;
constexpr uint16_t CALL = DISPATCH_METHOD;

// What one wrapper sends for an operation; none: the operation reaches no member of the control.
struct Sent
{
    // An id left at its default marks an empty entry. The ids in the table are positive or at -501
    // and below, so none of them can be taken for DISPID_UNKNOWN, which is -1.
    DISPID id = DISPID_UNKNOWN;
    uint16_t flags = 0;
    std::vector<VARTYPE> types;
    bool none() const { return id == DISPID_UNKNOWN; }
};
const Sent none{};

// The call takes the base class, so one lambda serves both wrappers; thumbnail is what CQRVKOXIV
// must send for it and list what CQRVKOXLV must send.
struct Operation
{
    const char* name;
    std::function<void(QRVKMAILVControlBase&)> call;
    Sent thumbnail;
    Sent list;
};

// One array shared by the table's calls, static because its address is handed out. The recorder
// does not fill it, so it stays as built.
MCArrayTOBJECT* someIds()
{
    static MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 10, 10);
    return &ids;
}

// A made-up address that is not null, with no device context behind it. It serves as long as it is
// just passed along: the recorder looks at an argument's type and does not follow the pointer.
CDC* someDC()
{
    return reinterpret_cast<CDC*>(0x1000);
}

using W = QRVKMAILVControlBase;
// REF carries no base type: the device context and the id array are expected as bare VT_BYREF. The
// outputs of HitTest and GetItemPropertys are expected as plain I4 or R8 instead.
const VARTYPE I2 = VT_I2, I4 = VT_I4, UI4 = VT_UI4, R8 = VT_R8, BOOL_ = VT_BOOL, BSTR = VT_BSTR,
              REF = VT_BYREF;

// Every operation of the interface with what each wrapper must send.
const std::vector<Operation>& operations()
{
    // A row reads name, call, thumbnail, list. Each control numbers its own members: SelectedCount
    // is 22 on the thumbnail view and 1 on the report list, while 1 on the thumbnail view is
    // SelectedNameColor. The negative ids are the same on both wherever both are reached. The
    // argument values are free, since the types alone are compared.
    static const std::vector<Operation> table = {
        {"get BackColor", [](W& w) { w.GetBackColor(); }, {-501, GET, {}}, none},
        {"set BackColor", [](W& w) { w.SetBackColor(0x123456); }, {-501, PUT, {UI4}}, none},
        {"get Font", [](W& w) { w.GetFont(); }, {-512, GET, {}}, {-512, GET, {}}},
        {"set Font", [](W& w) { w.SetFont(QFont("Sans", 9)); }, {-512, PUT, {BSTR}}, none},
        {"get ForeColor", [](W& w) { w.GetForeColor(); }, {-513, GET, {}}, none},
        {"set ForeColor", [](W& w) { w.SetForeColor(1); }, {-513, PUT, {UI4}}, none},
        {"get hWnd", [](W& w) { w.GethWnd(); }, {-515, GET, {}}, {-515, GET, {}}},
        {"set hWnd", [](W& w) { w.SethWnd(1); }, {-515, PUT, {I4}}, {-515, PUT, {I4}}},
        {"get SelectedNameColor", [](W& w) { w.GetSelectedNameColor(); }, {1, GET, {}}, none},
        {"set SelectedNameColor", [](W& w) { w.SetSelectedNameColor(1); }, {1, PUT, {UI4}}, none},
        {"get SelectedFrameColor", [](W& w) { w.GetSelectedFrameColor(); }, {2, GET, {}}, none},
        {"set SelectedFrameColor", [](W& w) { w.SetSelectedFrameColor(1); }, {2, PUT, {UI4}}, none},
        {"get FrameSize", [](W& w) { w.GetFrameSize(); }, {3, GET, {}}, none},
        {"set FrameSize", [](W& w) { w.SetFrameSize(1); }, {3, PUT, {I2}}, none},
        {"get NameMgn", [](W& w) { w.GetNameMgn(); }, {4, GET, {}}, none},
        {"set NameMgn", [](W& w) { w.SetNameMgn(1); }, {4, PUT, {I2}}, none},
        {"get ThumbnailFrameType", [](W& w) { w.GetThumbnailFrameType(); }, {5, GET, {}}, none},
        {"set ThumbnailFrameType", [](W& w) { w.SetThumbnailFrameType(1); }, {5, PUT, {I2}}, none},
        {"get NameFrameType", [](W& w) { w.GetNameFrameType(); }, {6, GET, {}}, none},
        {"set NameFrameType", [](W& w) { w.SetNameFrameType(1); }, {6, PUT, {I2}}, none},
        {"get ThumbnailSize", [](W& w) { w.GetThumbnailSize(); }, {7, GET, {}}, none},
        {"set ThumbnailSize", [](W& w) { w.SetThumbnailSize(130); }, {7, PUT, {I2}}, none},
        {"get ViewName", [](W& w) { w.GetViewName(); }, {8, GET, {}}, none},
        {"set ViewName", [](W& w) { w.SetViewName(VARIANT_TRUE); }, {8, PUT, {BOOL_}}, none},
        {"get FrameType", [](W& w) { w.GetFrameType(); }, {9, GET, {}}, none},
        {"set FrameType", [](W& w) { w.SetFrameType(1); }, {9, PUT, {I2}}, none},
        {"get AjustWindowSize", [](W& w) { w.GetAjustWindowSize(); }, {10, GET, {}}, none},
        {"set AjustWindowSize", [](W& w) { w.SetAjustWindowSize(VARIANT_TRUE); }, {10, PUT, {BOOL_}}, none},
        {"get Editable", [](W& w) { w.GetEditable(); }, {11, GET, {}}, none},
        {"set Editable", [](W& w) { w.SetEditable(VARIANT_TRUE); }, {11, PUT, {BOOL_}}, none},
        {"get AjustItemScroll", [](W& w) { w.GetAjustItemScroll(); }, {12, GET, {}}, none},
        {"set AjustItemScroll", [](W& w) { w.SetAjustItemScroll(VARIANT_TRUE); }, {12, PUT, {BOOL_}}, none},
        {"get EveryVScroll", [](W& w) { w.GetEveryVScroll(); }, {13, GET, {}}, none},
        {"set EveryVScroll", [](W& w) { w.SetEveryVScroll(VARIANT_TRUE); }, {13, PUT, {BOOL_}}, none},
        {"get SelectedCount", [](W& w) { w.GetSelectedCount(); }, {22, GET, {}}, {1, GET, {}}},
        {"set SelectedCount", [](W& w) { w.SetSelectedCount(1); }, {22, PUT, {I4}}, {1, PUT, {I4}}},
        {"get ShowIcon", [](W& w) { w.GetShowIcon(); }, {14, GET, {}}, none},
        {"set ShowIcon", [](W& w) { w.SetShowIcon(VARIANT_TRUE); }, {14, PUT, {BOOL_}}, none},
        {"get ShowImageSel", [](W& w) { w.GetShowImageSel(); }, {15, GET, {}}, none},
        {"set ShowImageSel", [](W& w) { w.SetShowImageSel(VARIANT_TRUE); }, {15, PUT, {BOOL_}}, none},
        {"get BorderStyle", [](W& w) { w.GetBorderStyle(); }, {-504, GET, {}}, {-504, GET, {}}},
        {"set BorderStyle", [](W& w) { w.SetBorderStyle(1); }, {-504, PUT, {I2}}, {-504, PUT, {I2}}},
        {"get Appearance", [](W& w) { w.GetAppearance(); }, {-520, GET, {}}, {-520, GET, {}}},
        {"set Appearance", [](W& w) { w.SetAppearance(1); }, {-520, PUT, {I2}}, {-520, PUT, {I2}}},
        {"get ImageCountTextFrameType", [](W& w) { w.GetImageCountTextFrameType(); }, {16, GET, {}}, none},
        {"set ImageCountTextFrameType", [](W& w) { w.SetImageCountTextFrameType(1); }, {16, PUT, {I2}}, none},
        {"get ImageCountTextForeColor", [](W& w) { w.GetImageCountTextForeColor(); }, {17, GET, {}}, none},
        {"set ImageCountTextForeColor",
         [](W& w) { w.SetImageCountTextForeColor(1); },
         {17, PUT, {UI4}},
         none},
        {"get ImageCountTextBackColor", [](W& w) { w.GetImageCountTextBackColor(); }, {18, GET, {}}, none},
        {"set ImageCountTextBackColor",
         [](W& w) { w.SetImageCountTextBackColor(1); },
         {18, PUT, {UI4}},
         none},
        {"get EveryShowImageCount", [](W& w) { w.GetEveryShowImageCount(); }, {19, GET, {}}, none},
        {"set EveryShowImageCount", [](W& w) { w.SetEveryShowImageCount(0); }, {19, PUT, {BOOL_}}, none},
        {"get ImageCountArrowRepeatStart",
         [](W& w) { w.GetImageCountArrowRepeatStart(); },
         {20, GET, {}},
         none},
        {"set ImageCountArrowRepeatStart",
         [](W& w) { w.SetImageCountArrowRepeatStart(1); },
         {20, PUT, {I4}},
         none},
        {"get ImageCountArrowRepeatInterval",
         [](W& w) { w.GetImageCountArrowRepeatInterval(); },
         {21, GET, {}},
         none},
        {"set ImageCountArrowRepeatInterval",
         [](W& w) { w.SetImageCountArrowRepeatInterval(1); },
         {21, PUT, {I4}},
         none},
        {"SelectAll", [](W& w) { w.SelectAll(VARIANT_TRUE); }, {23, CALL, {BOOL_}}, {8, CALL, {BOOL_}}},
        {"IsSelected", [](W& w) { w.GetIsSelected(0xC001, 2.0); }, {41, GET, {I4, R8}}, {13, GET, {I4, R8}}},
        // The list keeps no page counters: the two-id form.
        {"AddItem with pages",
         [](W& w) { w.AddItem(0xC001, 2.0, 3, 1); },
         {24, CALL, {I4, R8, I4, I4}},
         {2, CALL, {I4, R8}}},
        {"AddItem", [](W& w) { w.AddItem(0xC001, 2.0); }, none, {2, CALL, {I4, R8}}},
        // The list falls back to RefreshItem, which it has not either.
        {"SetItemPropertys",
         [](W& w) { w.SetItemPropertys(0xC001, 2.0, 3, 1); },
         {25, CALL, {I4, R8, I4, I4}},
         none},
        {"SelectItem",
         [](W& w) { w.SelectItem(0xC001, 2.0, VARIANT_TRUE); },
         {26, CALL, {I4, R8, BOOL_}},
         {9, CALL, {I4, R8, BOOL_}}},
        {"GetItemPropertys",
         [](W& w) {
             // The outputs travel as the third and fourth argument of {I4, R8, I4, I4}, not as
             // REF: the control changes the argument list and the wrapper copies back from it.
             int32_t count = 0;
             int32_t shown = 0;
             w.GetItemPropertys(0xC001, 2.0, count, shown);
         },
         {27, CALL, {I4, R8, I4, I4}},
         none},
        {"InternalEndOfEdit",
         [](W& w) { w.InternalEndOfEdit(VARIANT_TRUE, "new"); },
         {28, CALL, {BOOL_, BSTR}},
         none},
        {"DoLabelEdit", [](W& w) { w.DoLabelEdit(0xC001, 2.0); }, {29, CALL, {I4, R8}}, {3, CALL, {I4, R8}}},
        {"Refresh", [](W& w) { w.Refresh(); }, {-550, CALL, {}}, {-550, CALL, {}}},
        {"RefreshItem", [](W& w) { w.RefreshItem(0xC001, 2.0); }, {30, CALL, {I4, R8}}, none},
        {"DoPrint", [](W& w) { w.DoPrint(someDC(), 1); }, {31, CALL, {REF, I4}}, none},
        {"DoPreparePrintDC", [](W& w) { w.DoPreparePrintDC(someDC(), 1); }, {32, CALL, {REF, I4}}, none},
        {"GetPrintPage", [](W& w) { w.GetPrintPage(someDC()); }, {33, CALL, {REF}}, none},
        {"DeleteAllItems", [](W& w) { w.DeleteAllItems(); }, {34, CALL, {}}, {4, CALL, {}}},
        {"DeleteItem", [](W& w) { w.DeleteItem(0xC001, 2.0); }, {35, CALL, {I4, R8}}, {5, CALL, {I4, R8}}},
        {"HitTest",
         [](W& w) {
             // The two outputs are typed like an item's identity, I4 then R8, and follow the two
             // coordinates, which gives {I4, I4, I4, R8} on both controls.
             int32_t id1 = 0;
             double id2 = 0;
             w.HitTest(5, 6, id1, id2);
         },
         {36, CALL, {I4, I4, I4, R8}},
         {6, CALL, {I4, I4, I4, R8}}},
        {"EnsureVisible",
         [](W& w) { w.EnsureVisible(0xC001, 2.0); },
         {37, CALL, {I4, R8}},
         {7, CALL, {I4, R8}}},
        {"ReplaceItem",
         [](W& w) { w.ReplaceItem(0xC001, 2.0, 0xC001, 3.0); },
         none,
         {11, CALL, {I4, R8, I4, R8}}},
        {"ReplaceItem with pages",
         [](W& w) { w.ReplaceItem(0xC001, 2.0, 0xC001, 3.0, 2, 1); },
         {38, CALL, {I4, R8, I4, R8, I4, I4}},
         {11, CALL, {I4, R8, I4, R8}}},
        {"AddItemAfter",
         [](W& w) { w.AddItemAfter(0xC001, 2.0, 1, 1, 0xC001, 1.0); },
         {39, CALL, {I4, R8, I4, I4, I4, R8}},
         {12, CALL, {I4, R8, I4, I4, I4, R8}}},
        {"AboutBox", [](W& w) { w.AboutBox(); }, {-552, CALL, {}}, {-552, CALL, {}}},
        {"GetSelectedsList",
         [](W& w) { w.GetSelectedsList(someIds()); },
         {40, CALL, {REF}},
         {10, CALL, {REF}}},
    };
    return table;
}

// Compares a recorder's whole log with one table entry. Exactly one call is wanted, so a wrapper
// that tried one member and then a second would fail even if the last one was right.
void expectSent(const std::vector<Received>& calls, const Sent& sent)
{
    if (sent.none()) {
        // The message is built only when the expectation fails, and then the list has an entry;
        // front() is not reached on an empty list.
        EXPECT_TRUE(calls.empty()) << "the control was called with id " << calls.front().id;
        return;
    }
    // ASSERT leaves this function when the count is off, which keeps calls[0] from being read on
    // an empty list. The caller still goes on with its next check.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, sent.id);
    EXPECT_EQ(calls[0].flags, sent.flags);
    EXPECT_EQ(calls[0].types, sent.types);
}

} // namespace

TEST(ControlHost, EachOperationReachesItsMemberOnEachControlOrItsFallback)
{
    // The loop checks just the rows that are there, so a dropped row would go unnoticed without
    // this count. A new interface member needs its row and a higher number here.
    EXPECT_EQ(operations().size(), 79u) << "every get, put and method of the interface";
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // Fresh controls for each operation, so m_calls holds nothing from the row before. They
        // are declared ahead of the wrappers and so outlive them: a wrapper is destroyed while the
        // control it is attached to still exists.
        RecordingControl thumbnailControl;
        RecordingControl listControl;
        CQRVKOXIV thumbnail;
        CQRVKOXLV list;
        // Attaching must not call the control by itself: whatever it sent would be logged with the
        // operation and upset the expected count of one call, or of none.
        thumbnail.mfAttach(&thumbnailControl);
        list.mfAttach(&listControl);
        op.call(thumbnail);
        op.call(list);
        {
            // The label lasts to the end of its block, so a failure in the report list's check is
            // not reported under both names.
            SCOPED_TRACE("thumbnail view");
            expectSent(thumbnailControl.m_calls, op.thumbnail);
        }
        {
            SCOPED_TRACE("report list");
            expectSent(listControl.m_calls, op.list);
        }
    }
}

// Nothing is compared inside the loop; it passes when no operation on an unattached wrapper throws
// or crashes. The checks after it sample what comes back: 0 for a number, VARIANT_FALSE for a
// method, null for the widget.
TEST(ControlHost, AWrapperWithoutAControlAnswersEveryOperationWithItsFallback)
{
    CQRVKOXIV thumbnail;
    CQRVKOXLV list;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        op.call(thumbnail);
        op.call(list);
    }
    EXPECT_EQ(thumbnail.GetThumbnailSize(), 0);
    EXPECT_EQ(list.SelectAll(VARIANT_TRUE), VARIANT_FALSE);
    EXPECT_EQ(thumbnail.mfGetWidget(), nullptr);
    // A control whose window has gone counts as none.
    CQRVKOXIV gone;
    {
        // The recorder is its own widget, so leaving the block destroys control and window
        // together while the wrapper is still attached. Nothing detaches it, so the wrapper has to
        // notice by itself.
        RecordingControl control;
        gone.mfAttach(&control);
    }
    EXPECT_EQ(gone.mfGetControl(), nullptr);
    EXPECT_EQ(gone.GetSelectedCount(), 0);
}

TEST(ControlHost, AnswersComeBackInTheTypesTheHostExpects)
{
    RecordingControl control;
    CQRVKOXIV thumbnail;
    thumbnail.mfAttach(&control);

    // The top bit is set, so as a signed 32-bit number this would be negative; the colour has to
    // come back as the same unsigned value.
    control.m_answer = Variant::FromUI4(0x8000000D);
    EXPECT_EQ(thumbnail.GetSelectedFrameColor(), 0x8000000Du);
    control.m_answer = Variant::FromI2(194);
    EXPECT_EQ(thumbnail.GetThumbnailSize(), 194);
    // VARIANT_TRUE is -1, so a bool turned into a plain 1 would not pass.
    control.m_answer = Variant::FromBool(true);
    EXPECT_EQ(thumbnail.GetViewName(), VARIANT_TRUE);
    // A font crosses the interface as the text of QFont::toString in a BSTR, the type the table
    // expects from SetFont too; the size 11 shows that the text was parsed back.
    control.m_answer = Variant::FromBstr(CString::FromQString(QFont("DejaVu Sans", 11).toString()));
    EXPECT_EQ(thumbnail.GetFont().pointSize(), 11);
    // An answer that cannot be read as a count raises an error. It does not turn into the 0 given
    // when there is no control, so a caller can tell the two apart.
    control.m_answer = Variant::FromBstr("no number");
    EXPECT_THROW(thumbnail.GetSelectedCount(), CComError);

    // By-reference outputs are taken only on a hit or a find.
    control.m_writeBack = true;
    int32_t id1 = -1;
    double id2 = -1;
    // The recorder writes 42 and 7.5 into the arguments even with this answer, so -1 surviving in
    // both variables proves that the wrapper dropped the outputs, not that there were none to
    // copy.
    control.m_answer = Variant::FromBool(false);
    EXPECT_EQ(thumbnail.HitTest(1, 2, id1, id2), VARIANT_FALSE);
    EXPECT_EQ(id1, -1);
    EXPECT_EQ(id2, -1);
    control.m_answer = Variant::FromBool(true);
    EXPECT_EQ(thumbnail.HitTest(1, 2, id1, id2), VARIANT_TRUE);
    EXPECT_EQ(id1, 42);
    EXPECT_EQ(id2, 7.5);
    // The answer is still true from the hit before. The id is not HitTest's, so the fourth
    // argument is written as the I4 3, and 42 and 3 come out.
    int32_t count = -1;
    int32_t shown = -1;
    EXPECT_EQ(thumbnail.GetItemPropertys(1, 2.0, count, shown), VARIANT_TRUE);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(shown, 3);
}

// The report list's fallbacks on the real controls.
class RealControls : public ::testing::Test
{
protected:
    // The plug-ins go into the temporary tree before the Create calls that need them. A failed
    // ASSERT in SetUp makes the test framework skip the test body, so no test runs on a wrapper
    // whose control was not created.
    void SetUp() override
    {
        MfInstallPlugin(m_tree, "QRVKOXIV.so");
        MfInstallPlugin(m_tree, "QRVKOXLV.so");
        m_parent.resize(400, 300);
        // 1008 here and 1017 below are child ids; the test reads them back as the widgets' object
        // names.
        ASSERT_TRUE(
            m_thumbnail.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &m_parent, 1008));
        ASSERT_TRUE(m_list.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &m_parent, 1017));
    }

    // The items of a wrapper, in display order.
    static std::vector<std::pair<int32_t, double>> itemsOf(QRVKMAILVControlBase& control)
    {
        // The interface can list the selected items but not all of them, so everything is
        // selected, read and deselected again. Whatever selection the control had before is lost.
        control.SelectAll(VARIANT_TRUE);
        MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 10, 10);
        control.GetSelectedsList(&ids);
        control.SelectAll(VARIANT_FALSE);
        std::vector<std::pair<int32_t, double>> items;
        for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
            items.emplace_back(ids[i].wSpaceId, ids[i].dKey);
        }
        return items;
    }

    // Members are destroyed from the last up: both wrappers, then the parent window, then the tree
    // with the plug-ins. Moved further down, the tree would go while controls made from it are
    // still alive.
    TempProgramTree m_tree;
    QWidget m_parent;
    CQRVKOXIV m_thumbnail;
    CQRVKOXLV m_list;
};

TEST_F(RealControls, TheListTakesThumbnailCallsWithoutErrorAndWithTheIdsAlone)
{
    EXPECT_EQ(m_thumbnail.mfGetWidget()->objectName(), "1008");
    EXPECT_EQ(m_list.mfGetWidget()->objectName(), "1017");
    // The list has no such member: the put is dropped without an error and the get answers 0, not
    // 194.
    m_list.SetThumbnailSize(194);
    EXPECT_EQ(m_list.GetThumbnailSize(), 0);
    m_thumbnail.SetThumbnailSize(194);
    EXPECT_EQ(m_thumbnail.GetThumbnailSize(), 194);

    for (QRVKMAILVControlBase* control :
         {static_cast<QRVKMAILVControlBase*>(&m_thumbnail), static_cast<QRVKMAILVControlBase*>(&m_list)}) {
        // In both controls the keys run 1.0; then 1.0, 2.0; then 1.0, 3.0, 2.0, as 3.0 goes in
        // after 1.0; then 5.0 takes the place of 2.0, which gives 1.0, 3.0, 5.0. The page numbers
        // passed along have no effect on this order.
        control->AddItem(0xC001, 1.0, 4, 2);
        control->AddItem(0xC001, 2.0, 1, 1);
        control->AddItemAfter(0xC001, 3.0, 1, 1, 0xC001, 1.0);
        control->ReplaceItem(0xC001, 2.0, 0xC001, 5.0, 3, 1);
        // 0xC001 is 49153, above the range of a signed 16-bit number, so an id squeezed through
        // one would come back negative and fail here.
        const std::vector<std::pair<int32_t, double>> expected{{0xC001, 1.0}, {0xC001, 3.0}, {0xC001, 5.0}};
        EXPECT_EQ(itemsOf(*control), expected);
    }
    // -7 is not among the numbers passed in above, so finding it again shows that the list's
    // refusal leaves the outputs alone.
    int32_t count = -7;
    int32_t shown = -7;
    EXPECT_EQ(m_list.GetItemPropertys(0xC001, 1.0, count, shown), VARIANT_FALSE);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(shown, -7);
    EXPECT_EQ(m_list.SetItemPropertys(0xC001, 1.0, 9, 9), VARIANT_FALSE);
    // 4 and 2 are the page numbers given to AddItem for the key 1.0; inserting and replacing its
    // neighbours has not touched them.
    EXPECT_EQ(m_thumbnail.GetItemPropertys(0xC001, 1.0, count, shown), VARIANT_TRUE);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(m_thumbnail.SetItemPropertys(0xC001, 1.0, 9, 9), VARIANT_TRUE);
    EXPECT_EQ(m_thumbnail.GetItemPropertys(0xC001, 1.0, count, shown), VARIANT_TRUE);
    EXPECT_EQ(count, 9);
}
