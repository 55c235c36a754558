// The thumbnail view's properties as hosts and stored states meet them: the stored order and its
// defaults, the dispatch interface's gets and puts, and the property page that edits them.
#include "controls/QRVKOXIV/CQRVKOXIVPropPage.h"
#include "controls/QRVKOXIV/tests/ThumbnailHost.h"
#include "controls/base/QRVKOXPropExchange.h"
#include "platform/com/DispatchGuard.h"
#include "platform/mfc/CException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reaches the control's properties by the three ways open from outside: a property exchange that
// saves or loads the whole state, Invoke with an id looked up by name, and the property page. The
// helpers here do the second, the way a host would, and putFails turns a thrown error into a code
// to compare. The modified flag runs through the tests: loading leaves it clear, a put sets it,
// and the page sets it only when a field was changed.
Variant get(IDispatch& control, const char* name)
{
    std::vector<Variant> none;
    return control.Invoke(control.GetIDOfName(name), DISPATCH_PROPERTYGET, none);
}

void put(IDispatch& control, const char* name, const Variant& value)
{
    std::vector<Variant> args{value};
    control.Invoke(control.GetIDOfName(name), DISPATCH_PROPERTYPUT, args);
}

// Returns S_OK when the put is accepted, so a write that wrongly succeeds shows up as a mismatch.
// An exception other than CComError passes through and fails the test.
HRESULT putFails(IDispatch& control, const char* name, const Variant& value)
{
    try {
        put(control, name, value);
    } catch (const CComError& error) {
        return error.Error();
    }
    return S_OK;
}

} // namespace

TEST(ThumbnailProperties, TheStoredStateKeepsItsOrderAndLoadsDefaultsForWhatIsMissingOrMistyped)
{
    CQRVKOXIVImageView view;
    QRVKOXPropExchange saving = QRVKOXPropExchange::Saving();
    // The same member saves and loads; the exchange object passed in decides the direction.
    view.DoPropExchange(saving);
    // The order matters for loading as well: BackColor and ForeColor stand before the four colours
    // that fall back on them, so their loaded values are known by then.
    const std::vector<std::string> expected{"_Version",
                                            "_ExtentX",
                                            "_ExtentY",
                                            "BackColor",
                                            "Font",
                                            "ForeColor",
                                            "BorderStyle",
                                            "Appearance",
                                            "ViewName",
                                            "ThumbnailSize",
                                            "FrameSize",
                                            "NameMgn",
                                            "NameFrameType",
                                            "ThumbnailFrameType",
                                            "FrameType",
                                            "SelectedFrameColor",
                                            "Editable",
                                            "SelectedNameColor",
                                            "EveryVScroll",
                                            "AjustWindowSize",
                                            "AjustItemScroll",
                                            "ShowIcon",
                                            "ShowImageSel",
                                            "ImageCountTextFrameType",
                                            "ImageCountTextForeColor",
                                            "ImageCountTextBackColor",
                                            "EveryShowImageCount",
                                            "ImageCountArrowRepeatInterval",
                                            "ImageCountArrowRepeatStart"};
    EXPECT_EQ(saving.mfGetNames(), expected);

    // A stored state of another control: a size, a mistyped frame size, new stock colours and no
    // selection colours, which then follow the stock colours just loaded.
    CQRVKOXIVImageView loaded;
    // Differs from the default on purpose: after loading, 16 proves that a mistyped value brings
    // back the default, where keeping the old value would give 5.
    loaded.SetFrameSize(5);
    QRVKOXPropExchange loading = QRVKOXPropExchange::Loading({
        {"ThumbnailSize", Variant::FromI2(64)},
        {"FrameSize", Variant::FromBstr("7")},
        {"BackColor", Variant::FromUI4(0x00112233)},
        {"ForeColor", Variant::FromUI4(0x00445566)},
        {"ShowIcon", Variant::FromBool(false)},
        {"ImageCountArrowRepeatStart", Variant::FromI4(900)},
    });
    loaded.DoPropExchange(loading);
    EXPECT_EQ(loaded.GetThumbnailSize(), 64);
    // The text "7" isn't converted to a number; a value of the wrong type is treated like a
    // missing one.
    EXPECT_EQ(loaded.GetFrameSize(), 16);
    EXPECT_EQ(loaded.GetShowIcon(), VARIANT_FALSE);
    EXPECT_EQ(loaded.GetImageCountArrowRepeatStart(), 900);
    // Absent from the stored state above, so this is the default.
    EXPECT_EQ(loaded.GetImageCountArrowRepeatInterval(), 200);
    // The selected frame and the strip's background follow BackColor; the selected name and the
    // strip's text follow ForeColor.
    EXPECT_EQ(loaded.GetSelectedFrameColor(), 0x00112233u);
    EXPECT_EQ(loaded.GetImageCountTextBackColor(), 0x00112233u);
    EXPECT_EQ(loaded.GetSelectedNameColor(), 0x00445566u);
    EXPECT_EQ(loaded.GetImageCountTextForeColor(), 0x00445566u);
    // Filling in the state, defaults included, doesn't count as a change to be saved.
    EXPECT_FALSE(loaded.mfIsModified());
    // What was loaded is saved again as it came.
    QRVKOXPropExchange again = QRVKOXPropExchange::Saving();
    loaded.DoPropExchange(again);
    // Entry 9, counted from 0, is ThumbnailSize in the order listed above. It must come back with
    // its type, a short, as well as its value.
    EXPECT_EQ(again.mfGetBag()[9].second, Variant::FromI2(64));
}

TEST(ThumbnailProperties, HostsReadAndWritePropertiesByDispatchIdAndCannotWriteTheReadOnlyOnes)
{
    CQRVKOXIVImageView view;
    ThumbnailHost host;
    view.SetEventSink(&host);
    IDispatch& control = static_cast<IQRVKOXIV&>(view);
    // Written in lower case and read back below as "ThumbnailSize": the lookup of names ignores
    // case.
    put(control, "thumbnailsize", Variant::FromI2(80));
    put(control, "ViewName", Variant::FromBool(false));
    put(control, "ImageCountArrowRepeatStart", Variant::FromI4(700));
    put(control, "SelectedFrameColor", Variant::FromUI4(0x000000FF));
    EXPECT_EQ(get(control, "ThumbnailSize"), Variant::FromI2(80));
    EXPECT_EQ(get(control, "ViewName"), Variant::FromBool(false));
    EXPECT_EQ(get(control, "ImageCountArrowRepeatStart"), Variant::FromI4(700));
    EXPECT_EQ(get(control, "SelectedFrameColor"), Variant::FromUI4(0x000000FF));
    EXPECT_TRUE(view.mfIsModified());

    view.AddItem(1, 2.0, 1, 1);
    view.SelectItem(1, 2.0, VARIANT_TRUE);
    EXPECT_EQ(get(control, "SelectedCount"), Variant::FromI4(1));
    // A property with parameters takes them as the arguments of the get, id1 as a long first and
    // id2 as a double second.
    std::vector<Variant> which{Variant::FromI4(1), Variant::FromR8(2.0)};
    EXPECT_EQ(control.Invoke(control.GetIDOfName("IsSelected"), DISPATCH_PROPERTYGET, which),
              Variant::FromBool(true));

    struct Case
    {
        const char* what;
        const char* name;
        Variant value;
        HRESULT error;
    };
    // Two kinds of refusal: a property that has no put at all, and a value that doesn't fit. 70000
    // has an allowed integer type but lies above 32767, the largest short, and must not be cut
    // down to fit.
    const Case cases[] = {
        {"the selected count", "SelectedCount", Variant::FromI4(3), CTL_E_SETNOTSUPPORTED},
        {"the window", "hWnd", Variant::FromI4(3), CTL_E_SETNOTSUPPORTED},
        {"a text for a short", "FrameSize", Variant::FromBstr("9"), DISP_E_TYPEMISMATCH},
        {"a long beyond a short", "FrameSize", Variant::FromI4(70000), DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(putFails(control, c.name, c.value), c.error) << c.what;
    }
    // Still the default, so neither of the refused FrameSize puts left anything behind.
    EXPECT_EQ(view.GetFrameSize(), 16);
}

TEST(ThumbnailProperties, ThePageShowsTheControlsPropertiesAndWritesBackOnlyWhatTheUserChanged)
{
    CQRVKOXIVImageView view;
    view.SetFrameType(2);
    view.SetImageCountArrowRepeatInterval(150);
    // The setters above count as changes; clearing the flag here leaves it to report what the page
    // writes.
    view.mfSetModified(false);
    CQRVKOXIVPropPage page(nullptr);
    EXPECT_EQ(page.windowTitle(), "General");
    page.mfSetObject(&static_cast<IQRVKOXIV&>(view));

    // The page's fields carry numbers as object names, and findChild gives null when the name or
    // the widget type doesn't match. All four are therefore checked before use.
    auto* size = page.findChild<QSpinBox*>("202");
    auto* interval = page.findChild<QSpinBox*>("211");
    auto* viewName = page.findChild<QCheckBox*>("201");
    auto* frame = page.findChild<QComboBox*>("205");
    ASSERT_TRUE(size && interval && viewName && frame);
    EXPECT_EQ(size->value(), 120);
    EXPECT_EQ(interval->value(), 150);
    EXPECT_TRUE(viewName->isChecked());
    ASSERT_EQ(frame->count(), 3);
    EXPECT_EQ(frame->itemText(1), QString::fromUtf8("1 -浮き出し"));
    // The position in the list is the property's value: FrameType was set to 2 before the page was
    // connected.
    EXPECT_EQ(frame->currentIndex(), 2);

    page.mfApply();
    EXPECT_FALSE(view.mfIsModified()) << "nothing changed, nothing written";

    size->setValue(90);
    interval->setValue(1000);
    viewName->setChecked(false);
    frame->setCurrentIndex(0);
    // Edits stay in the page until it is applied; the control is read only after this call.
    page.mfApply();
    EXPECT_EQ(view.GetThumbnailSize(), 90);
    EXPECT_EQ(view.GetImageCountArrowRepeatInterval(), 1000);
    EXPECT_EQ(view.GetViewName(), VARIANT_FALSE);
    EXPECT_EQ(view.GetFrameType(), 0);
    EXPECT_TRUE(view.mfIsModified());

    // Without a control the fields are off and applying writes nothing.
    page.mfSetObject(nullptr);
    EXPECT_FALSE(size->isEnabled());
    page.mfApply();
}
