// The icon list as its hosts meet it: the rows it paints and where it asks the host for icons, the
// colours of selection and of a disabled list, name editing, the stored state and its page.
#include "controls/QRVKOXIL/CQRVKOXILIconListBox.h"
#include "controls/QRVKOXIL/CQRVKOXILPropPage.h"
#include "controls/base/QRVKOXPropExchange.h"
#include "controls/base/tests/ViewTestKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// An orange (red 0xFF, green 0x80, blue 0) that differs from the white background, the black text
// and the selection colours used below, so a pixel of this colour can only come from the host's
// icon drawing.
constexpr COLORREF kIconColour = 0x000080FF;

// Plays the host: it answers for names and icons and records what it is asked, so that a test can
// compare the calls with what the list shows.
class KeywordHost : public IQRVKOXILEvents
{
public:
    void GetItemName(int32_t, double id2, Variant& retval) override
    {
        // Item 1 is "Invoices" and the others are "Keyword 2", "Keyword 3" and so on; "%.f" prints
        // the double without decimals. The answer never changes, even after a rename, so each
        // editing case starts from the same name.
        retval = Variant::FromBstr(id2 == 1 ? CString("Invoices") : CString::Formatted("Keyword %.f", id2));
    }
    void DrawItemIcon(CDC* dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, double id2) override
    {
        // The box is recorded as received and then filled completely, which lets a test check both
        // the rectangle and the pixels.
        icons.push_back({CRect(l, t, r, b), id2});
        dc->FillSolidRect(CRect(l, t, r, b), kIconColour);
    }
    void RealizePallete(CDC* dc) override { palettes.push_back(dc); }
    void EndOfLabelEdit(int32_t, double id2, const CString& newval, VARIANT_BOOL& bOk) override
    {
        renamed.push_back({id2, newval});
        // Keeps the value bOk had on arrival, which shows the control's preset.
        presets.push_back(bOk);
    }
    void ChangeSelected() override { ++changes; }

    struct Icon
    {
        CRect box;
        double id2;
    };
    std::vector<Icon> icons;
    // The pointers are kept only to be compared; a device context may be gone once its paint has
    // ended, so they must not be dereferenced.
    std::vector<CDC*> palettes;
    std::vector<std::pair<double, CString>> renamed;
    std::vector<VARIANT_BOOL> presets;
    int changes = 0;
};

// Gives each test a list of five items, id1 being 7 and id2 running from 1 to 5, without a border
// and with fixed font height and colours, so that positions and pixels can be stated as plain
// numbers.
class IconList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.SetEventSink(&host);
        list.SetBorderStyle(0);
        // The text height of 12 is the base of the row heights expected below.
        list.SetFont(MfFontOfTextHeight(12));
        list.SetBackColor(0x00FFFFFF);
        list.SetForeColor(0x00000000);
        for (int i = 1; i <= 5; ++i) {
            list.AddItem(7, i);
        }
    }
    void show()
    {
        // Sets the client area, not the outer window, to 200 by 120, so the expected coordinates
        // do not depend on the window frame. The paint at the end leaves the list laid out before
        // a test reads its boxes.
        MfShowWithClientSize(list, 200, 120);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        MfPaintNow(*list.viewport());
    }
    // What the screen shows: a paint of the whole client area.
    QImage screen() { return list.viewport()->grab().toImage(); }
    COLORREF at(const QImage& image, int x, int y) const
    {
        // Converts to COLORREF, whose red and blue bytes are swapped against Qt's packed colour,
        // so that results compare directly with the constants.
        return MfQColorToColorRef(image.pixelColor(x, y));
    }
    void focus()
    {
        // A widget has the focus only inside the active window, so the window is activated first,
        // and the events are processed before the result is checked.
        QApplication::setActiveWindow(&list);
        list.setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(list.hasFocus());
    }

    // Declared before the list because members are destroyed in reverse order: the list goes first
    // and its sink pointer stays valid until then.
    KeywordHost host;
    CQRVKOXILIconListBox list;
};

} // namespace

TEST_F(IconList, RowsAreTheTextHeightAndMarginsHighWithTheIconAndTheNameBesideIt)
{
    show();
    // Text 12, frame margin 2 above and below, name margin 2 above and below: 12 + 4 + 4 = 20. The
    // width is one pixel less than the client width of 200.
    EXPECT_EQ(list.mfGetCellHeight(), 20);
    EXPECT_EQ(list.mfGetCellWidth(), 199);
    const CRect second = list.mfGetItems()[1].rcItem;
    EXPECT_EQ(second, CRect(0, 20, 199, 40));
    // The left edge adds up as frame margin 2, icon margin 2, icon 16 and icon margin 2, which is
    // 22. The other edges lie 2 pixels, the frame margin, inside the row.
    EXPECT_EQ(list.mfGetNameBoxOf(second), CRect(22, 22, 197, 38));
    EXPECT_EQ(list.mfGetIconBox(second), CRect(4, 22, 20, 38));

    // Showing the list has already asked for icons, so the record is emptied to hold just the
    // paint that follows.
    host.icons.clear();
    const QImage shown = screen();
    // Every row in view asks for its icon (six rows start within 120 pixels), in the icon box.
    std::set<double> asked;
    for (const KeywordHost::Icon& icon : host.icons) {
        asked.insert(icon.id2);
    }
    EXPECT_EQ(asked, (std::set<double>{1, 2, 3, 4, 5}));
    // Entry 1 belongs to the second row because the rows are drawn from the top down.
    EXPECT_EQ(host.icons[1].box, list.mfGetIconBox(second));
    EXPECT_EQ(at(shown, 12, 30), kIconColour);
    // The name's first dark pixels start at x = 22 and no earlier.
    int firstInk = -1;
    for (int x = 0; x < 120 && firstInk < 0; ++x) {
        for (int y = 22; y < 38; ++y) {
            // Columns left of 20 hold the icon and are skipped, so its colour is not mistaken for
            // text. If no ink is found, firstInk stays -1 and the check below fails.
            if (x >= 20 && at(shown, x, y) != 0x00FFFFFF) {
                firstInk = x;
                break;
            }
        }
    }
    EXPECT_GE(firstInk, 22);
    // The two pixels of slack allow for the blank space a glyph may have at its left side.
    EXPECT_LE(firstInk, 24);

    struct Case
    {
        int16_t frameSize, nameMgn, iconMgn, nameFrame;
        int height, nameLeft;
    };
    // Either name frame type adds one pixel on each side. The last case gives a height of 12 + 2 *
    // 0 + 2 * 6 + 2 = 26 and a name starting at 0 + 0 + 16 + 0 + 1 = 17.
    const Case cases[] = {
        {2, 2, 2, 0, 20, 22}, {2, 2, 2, 1, 22, 23}, {4, 0, 5, 0, 20, 30}, {0, 6, 0, 2, 26, 17}};
    for (const Case& c : cases) {
        // Each case sets all four values, so nothing carries over from the case before. The
        // results are read without a paint, which requires the setters to update the layout
        // themselves.
        list.SetFrameSize(c.frameSize);
        list.SetNameMgn(c.nameMgn);
        list.SetIconMgn(c.iconMgn);
        list.SetNameFrameType(c.nameFrame);
        EXPECT_EQ(list.mfGetCellHeight(), c.height) << c.frameSize << c.nameMgn << c.iconMgn << c.nameFrame;
        EXPECT_EQ(list.mfGetNameBoxOf(CRect(0, 0, 199, c.height)).left, c.nameLeft);
    }
}

TEST_F(IconList, SelectionColoursFollowTheFocusAndADisabledListTurnsButtonFace)
{
    const COLORREF blue = 0x00C08040;
    const COLORREF yellow = 0x0000FFFF;
    list.SetSelectedFrameColor(blue);
    list.SetSelectedNameColor(yellow);
    show();
    list.SelectItem(7, 2, VARIANT_TRUE);
    focus();
    QImage shown = screen();
    // Focused: the row and its name box in the selection colour, the name in its colour.
    EXPECT_EQ(at(shown, 1, 21), blue);
    // The first point lies in the frame margin of the second row, this one inside its name box but
    // to the right of the text, so neither can meet a letter.
    EXPECT_EQ(at(shown, 150, 36), blue);
    // The name's pixels turn yellow (red and green high, blue low), where the background is blue.
    bool yellowInk = false;
    for (int x = 22; x < 120; ++x) {
        for (int y = 22; y < 38; ++y) {
            const QColor c = shown.pixelColor(x, y);
            // The limits are loose because smoothed letter edges blend yellow with the blue behind
            // them.
            yellowInk = yellowInk || (c.red() > 200 && c.green() > 200 && c.blue() < 100);
        }
    }
    EXPECT_TRUE(yellowInk);

    // Without the focus: the background, and a dotted frame around the name box.
    list.clearFocus();
    QCoreApplication::processEvents();
    shown = screen();
    EXPECT_EQ(at(shown, 1, 21), 0x00FFFFFFu);
    int dots = 0;
    for (int x = 22; x < 60; ++x) {
        dots += at(shown, x, 22) == 0 ? 1 : 0;
        // Neighbouring pixels must differ along the top edge. From x = 22 to 59 there are 38
        // pixels, so every second one being black gives the 19 dots expected below.
        EXPECT_NE(at(shown, x, 22), at(shown, x + 1, 22)) << x;
    }
    EXPECT_EQ(dots, 19);

    // A selection colour equal to the background fills the row black.
    list.SetSelectedFrameColor(0x00FFFFFF);
    focus();
    EXPECT_EQ(at(screen(), 1, 21), 0x00000000u);

    // Disabled: background and name boxes in button face, the names still there.
    list.SelectAll(VARIANT_FALSE);
    list.SetEnabled(VARIANT_FALSE);
    shown = screen();
    const COLORREF face = MfTranslateColor(QRVK_SYSCOLOR_BTNFACE);
    EXPECT_EQ(at(shown, 1, 1), face);
    EXPECT_EQ(at(shown, 190, 30), face);
    int ink = 0;
    for (int x = 22; x < 120; ++x) {
        for (int y = 22; y < 38; ++y) {
            ink += at(shown, x, y) != face && at(shown, x, y) != kIconColour ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 10);
}

TEST_F(IconList, EveryPaintRealizesThePaletteOnTheScreenAndOnItsBitmap)
{
    show();
    host.palettes.clear();
    // repaint() paints before it returns, so the calls are already recorded on the next line.
    list.viewport()->repaint();
    ASSERT_GE(host.palettes.size(), 2u);
    EXPECT_NE(host.palettes[0], host.palettes[1]);
    // No bitmap is kept between paints: the next paint draws every row again.
    EXPECT_TRUE(list.mfGetOffscreen().isNull());
    host.icons.clear();
    list.viewport()->repaint();
    EXPECT_EQ(host.icons.size(), 5u);
}

TEST_F(IconList, OnlyACommittedRenameRepaintsTheRow)
{
    list.SetEditable(VARIANT_TRUE);
    show();
    struct Case
    {
        const char* what;
        const char* typed;
        bool commit;
        bool renamed;
    };
    // The host's name for item 1 is "Invoices". "  Invoices " is trimmed to that same name and "
    // " to nothing, so neither counts as a rename; "  Receipts  " arrives as "Receipts". The
    // renaming case stays last because the check after the loop reads the record it leaves.
    const Case cases[] = {
        {"cancelled", "Receipts", false, false},
        {"unchanged", "  Invoices ", true, false},
        {"blank", "   ", true, false},
        {"renamed", "  Receipts  ", true, true},
    };
    for (const Case& c : cases) {
        host.renamed.clear();
        list.DoLabelEdit(7, 1);
        CQRVKOXLabelEdit* editor = list.mfGetEditor();
        ASSERT_NE(editor, nullptr) << c.what;
        // The editor sits on the top left corner of the name box: x = 22 as for each row, y = 2
        // for the frame margin of the first row.
        EXPECT_EQ(editor->pos(), QPoint(22, 2)) << c.what;
        QCoreApplication::processEvents();
        editor->setText(QString::fromUtf8(c.typed));
        editor->mfEnd(c.commit);
        EXPECT_EQ(host.renamed.size(), c.renamed ? 1u : 0u) << c.what;
        // Marked for repaint only when the host was given a new name.
        EXPECT_EQ(list.mfGetItems()[0].bRedraw != 0, c.renamed) << c.what;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(host.renamed[0].second, "Receipts");
    // This record is not emptied between the cases, so a single entry also proves that the event
    // came once in all four.
    EXPECT_EQ(host.presets, std::vector<VARIANT_BOOL>{VARIANT_FALSE});
}

TEST_F(IconList, ASecondClickOnTheNameOfTheOnlySelectedRowEditsWhenEditable)
{
    show();
    const QPoint name(60, 30);
    const QPoint icon(12, 30);
    struct Case
    {
        VARIANT_BOOL editable;
        QPoint at;
        bool opens;
    };
    const Case cases[] = {
        {VARIANT_FALSE, name, false}, {VARIANT_TRUE, icon, false}, {VARIANT_TRUE, name, true}};
    // The first click selects the row and must not open the editor; a click on a row that is
    // already the only selected one may. Clearing the selection restores that start for each case.
    for (const Case& c : cases) {
        list.SetEditable(c.editable);
        list.SelectAll(VARIANT_FALSE);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(list.mfGetEditor(), nullptr);
        // The wait of 600 milliseconds keeps the two clicks from being taken as a double click.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, c.at, 600);
        EXPECT_EQ(list.mfGetEditor() != nullptr, c.opens) << c.editable << " " << c.at.x();
        if (CQRVKOXLabelEdit* editor = list.mfGetEditor()) {
            editor->mfEnd(false);
        }
    }
    int32_t id1 = 0;
    double id2 = 0;
    EXPECT_EQ(list.HitTest(60, 45, id1, id2), VARIANT_TRUE);
    EXPECT_EQ(id2, 3.0);
    // y = 119 lies in the sixth row position (119 / 20 = 5 from zero), and there are only five
    // items.
    EXPECT_EQ(list.HitTest(60, 119, id1, id2), VARIANT_FALSE);
}

TEST_F(IconList, TheStoredStateKeepsItsOrderAndThePageEditsTheProperties)
{
    QRVKOXPropExchange saving = QRVKOXPropExchange::Saving();
    list.DoPropExchange(saving);
    const std::vector<std::string> names = saving.mfGetNames();
    // The last ten names are the list's own; the stock properties are stored before them.
    const std::vector<std::string> own(names.end() - 10, names.end());
    EXPECT_EQ(own, (std::vector<std::string>{"SelectedNameColor", "SelectedFrameColor", "EveryVScroll",
                                             "Editable", "NameBkColor", "FrameType", "NameFrameType",
                                             "FrameSize", "NameMgn", "IconMgn"}));

    CQRVKOXILIconListBox loaded;
    QRVKOXPropExchange loading = QRVKOXPropExchange::Loading({{"BackColor", Variant::FromUI4(0x00223344)},
                                                              {"IconMgn", Variant::FromI2(6)},
                                                              {"Editable", Variant::FromI2(1)}});
    loaded.DoPropExchange(loading);
    EXPECT_EQ(loaded.GetIconMgn(), 6);
    EXPECT_EQ(loaded.GetEditable(), VARIANT_FALSE) << "a mistyped value gives the default";
    EXPECT_EQ(loaded.GetEveryVScroll(), VARIANT_TRUE);
    // Neither colour was stored, so both take the BackColor loaded just before them. This works
    // only while BackColor is exchanged first.
    EXPECT_EQ(loaded.GetSelectedFrameColor(), 0x00223344u);
    EXPECT_EQ(loaded.GetNameBkColor(), 0x00223344u);

    CQRVKOXILPropPage page(nullptr);
    page.mfSetObject(&static_cast<IQRVKOXIL&>(loaded));
    // The page's widgets are found by object names that are numbers in text form. A renumbered
    // widget gives a null pointer, which the assertion below catches.
    auto* iconMgn = page.findChild<QSpinBox*>("206");
    auto* editable = page.findChild<QCheckBox*>("201");
    auto* nameFrame = page.findChild<QComboBox*>("207");
    ASSERT_TRUE(iconMgn && editable && nameFrame);
    EXPECT_EQ(iconMgn->value(), 6);
    iconMgn->setValue(3);
    editable->setChecked(true);
    nameFrame->setCurrentIndex(1);
    // The widgets are edited first, then mfApply carries their values to the control.
    page.mfApply();
    EXPECT_EQ(loaded.GetIconMgn(), 3);
    EXPECT_EQ(loaded.GetEditable(), VARIANT_TRUE);
    EXPECT_EQ(loaded.GetNameFrameType(), 1);

    IDispatch& control = static_cast<IQRVKOXIL&>(loaded);
    std::vector<Variant> none;
    // Reads by name what the page has just written, which ties the typed getter, the dispatch
    // table and the page to the same value.
    EXPECT_EQ(control.Invoke(control.GetIDOfName("IconMgn"), DISPATCH_PROPERTYGET, none), Variant::FromI2(3));
    std::vector<Variant> count{Variant::FromI4(2)};
    EXPECT_THROW(control.Invoke(DISPID_QRVKOXIL_SelectedCount, DISPATCH_PROPERTYPUT, count), CComError);
}
