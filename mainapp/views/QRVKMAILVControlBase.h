// The one interface through which a host drives either item control, the thumbnail view or the
// report list, without asking which stands behind it. Hosts call typed members; each wrapper's
// table names the dispatch id under which its control has the member, and a member the control
// lacks gets the fallback of the base (a nearby member, a zero answer, or nothing), so that a host
// may set thumbnail properties or add items with page counts on whichever control is current.
//
// A wrapper does not own its control: the control's window belongs to the widget it was made in.
// A wrapper without a control (none could be made) answers every member with its fallback. A
// control's failure reaches the caller as the control raised it (COleDispatchException).
#pragma once

#include "platform/com/ComClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QFont>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class CDC;
class MCArrayTOBJECT;
class QWidget;

class QRVKMAILVControlBase
{
public:
    // The members a wrapper may forward; its table maps each to a dispatch id or to none.
    enum Member : int
    {
        kBackColor,
        kFont,
        kForeColor,
        kHWnd,
        kSelectedNameColor,
        kSelectedFrameColor,
        kFrameSize,
        kNameMgn,
        kThumbnailFrameType,
        kNameFrameType,
        kThumbnailSize,
        kViewName,
        kFrameType,
        kAjustWindowSize,
        kEditable,
        kAjustItemScroll,
        kEveryVScroll,
        kSelectedCount,
        kShowIcon,
        kShowImageSel,
        kBorderStyle,
        kAppearance,
        kImageCountTextFrameType,
        kImageCountTextForeColor,
        kImageCountTextBackColor,
        kEveryShowImageCount,
        kImageCountArrowRepeatStart,
        kImageCountArrowRepeatInterval,
        kSelectAll,
        kIsSelected,
        kAddItemWithPages,
        kAddItem,
        kSetItemPropertys,
        kSelectItem,
        kGetItemPropertys,
        kInternalEndOfEdit,
        kDoLabelEdit,
        kRefresh,
        kRefreshItem,
        kDoPrint,
        kDoPreparePrintDC,
        kGetPrintPage,
        kDeleteAllItems,
        kDeleteItem,
        kHitTest,
        kEnsureVisible,
        kReplaceItem,
        kReplaceItemWithPages,
        kAddItemAfter,
        kAboutBox,
        kGetSelectedsList,
        kMemberCount
    };
    // How a wrapper reaches one member: the property get and put (or the method) by dispatch id;
    // DISPID_UNKNOWN where the control has none. A property without a put has putId DISPID_UNKNOWN.
    struct Forward
    {
        DISPID getId = DISPID_UNKNOWN;
        DISPID putId = DISPID_UNKNOWN;
    };

    QRVKMAILVControlBase() = default;
    virtual ~QRVKMAILVControlBase() = default;
    QRVKMAILVControlBase(const QRVKMAILVControlBase&) = delete;
    QRVKMAILVControlBase& operator=(const QRVKMAILVControlBase&) = delete;

    // The class id the wrapper creates its control by; the base gives the thumbnail view's.
    virtual CString GetClsid() const;
    // Creates the control of GetClsid as a child of parent, named by its control id (objectName),
    // placed at rect (right and bottom exclusive) and shown unless style lacks WS_VISIBLE; an earlier
    // control of this wrapper is ended first. FALSE when the class cannot be made: the wrapper then
    // has no control.
    virtual BOOL Create(const char* windowName, DWORD style, const CRect& rect, QWidget* parent, UINT id);
    // Binds the wrapper to a control made elsewhere (a host's template, a test's stand-in); none
    // unbinds it.
    void mfAttach(IComControl* control);
    IComControl* mfGetControl() const { return m_pWidget ? m_pControl : nullptr; }
    // The control's window; null without a control.
    QWidget* mfGetWidget() const;

    COLORREF GetBackColor();
    void SetBackColor(COLORREF value);
    // An empty (default) font where the control has none.
    QFont GetFont();
    void SetFont(const QFont& value);
    COLORREF GetForeColor();
    void SetForeColor(COLORREF value);
    int32_t GethWnd();
    void SethWnd(int32_t value);
    COLORREF GetSelectedNameColor();
    void SetSelectedNameColor(COLORREF value);
    COLORREF GetSelectedFrameColor();
    void SetSelectedFrameColor(COLORREF value);
    int16_t GetFrameSize();
    void SetFrameSize(int16_t value);
    int16_t GetNameMgn();
    void SetNameMgn(int16_t value);
    int16_t GetThumbnailFrameType();
    void SetThumbnailFrameType(int16_t value);
    int16_t GetNameFrameType();
    void SetNameFrameType(int16_t value);
    int16_t GetThumbnailSize();
    void SetThumbnailSize(int16_t value);
    VARIANT_BOOL GetViewName();
    void SetViewName(VARIANT_BOOL value);
    int16_t GetFrameType();
    void SetFrameType(int16_t value);
    VARIANT_BOOL GetAjustWindowSize();
    void SetAjustWindowSize(VARIANT_BOOL value);
    VARIANT_BOOL GetEditable();
    void SetEditable(VARIANT_BOOL value);
    VARIANT_BOOL GetAjustItemScroll();
    void SetAjustItemScroll(VARIANT_BOOL value);
    VARIANT_BOOL GetEveryVScroll();
    void SetEveryVScroll(VARIANT_BOOL value);
    int32_t GetSelectedCount();
    void SetSelectedCount(int32_t value);
    VARIANT_BOOL GetShowIcon();
    void SetShowIcon(VARIANT_BOOL value);
    VARIANT_BOOL GetShowImageSel();
    void SetShowImageSel(VARIANT_BOOL value);
    int16_t GetBorderStyle();
    void SetBorderStyle(int16_t value);
    int16_t GetAppearance();
    void SetAppearance(int16_t value);
    int16_t GetImageCountTextFrameType();
    void SetImageCountTextFrameType(int16_t value);
    COLORREF GetImageCountTextForeColor();
    void SetImageCountTextForeColor(COLORREF value);
    COLORREF GetImageCountTextBackColor();
    void SetImageCountTextBackColor(COLORREF value);
    VARIANT_BOOL GetEveryShowImageCount();
    void SetEveryShowImageCount(VARIANT_BOOL value);
    int32_t GetImageCountArrowRepeatStart();
    void SetImageCountArrowRepeatStart(int32_t value);
    int32_t GetImageCountArrowRepeatInterval();
    void SetImageCountArrowRepeatInterval(int32_t value);

    VARIANT_BOOL SelectAll(VARIANT_BOOL select);
    VARIANT_BOOL GetIsSelected(int32_t id1, double id2);
    // With page counter: on the report list the ids alone.
    void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t showImage);
    void AddItem(int32_t id1, double id2);
    // FALSE (read as "page count unchanged") where the control keeps no counters, after RefreshItem.
    VARIANT_BOOL SetItemPropertys(int32_t id1, double id2, int32_t imageCount, int32_t showImage);
    VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL select);
    // FALSE with both outputs as the caller set them where the control keeps no counters.
    VARIANT_BOOL GetItemPropertys(int32_t id1, double id2, int32_t& imageCount, int32_t& showImage);
    void InternalEndOfEdit(VARIANT_BOOL editable, const CString& newValue);
    void DoLabelEdit(int32_t id1, double id2);
    void Refresh();
    void RefreshItem(int32_t id1, double id2);
    void DoPrint(CDC* dc, int32_t page);
    void DoPreparePrintDC(CDC* dc, int32_t page);
    int32_t GetPrintPage(CDC* dc);
    void DeleteAllItems();
    void DeleteItem(int32_t id1, double id2);
    // The outputs are written only on a hit.
    VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& id1, double& id2);
    void EnsureVisible(int32_t id1, double id2);
    void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2);
    // With page counters: on the report list the ids alone.
    void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2, int32_t imageCount,
                     int32_t showImage);
    // After the item (beforeId1, beforeId2); where the control cannot insert, appended.
    void AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage, int32_t beforeId1,
                      double beforeId2);
    void AboutBox();
    // Fills the host's array with one record per selected item (the low 16 bits of id1 at byte 0,
    // id2 at byte 8).
    void GetSelectedsList(MCArrayTOBJECT* ids);

protected:
    // The wrapper's table: how each member reaches its control.
    virtual Forward mfGetForward(Member member) const = 0;

private:
    // The control's answer to the member, or none when the wrapper has no control or the control
    // no such member (the caller then falls back).
    std::optional<Variant> mfGet(Member member, std::vector<Variant> args = {});
    bool mfPut(Member member, Variant value);
    std::optional<Variant> mfCall(Member member, std::vector<Variant>& args);
    std::optional<Variant> mfCall(Member member, std::vector<Variant>&& args);

    IComControl* m_pControl = nullptr;
    // Tells whether the control's window (and with it the control) still lives.
    QPointer<QWidget> m_pWidget;
};

// The thumbnail view (control class {350FF832-3372-452D-940F-87BB741A67A0}).
class CQRVKOXIV : public QRVKMAILVControlBase
{
public:
    CString GetClsid() const override;

protected:
    Forward mfGetForward(Member member) const override;
};

// The report list (control class {C84FF045-FA0A-446D-B79F-3008CEACB4CA}).
class CQRVKOXLV : public QRVKMAILVControlBase
{
public:
    CString GetClsid() const override;

protected:
    Forward mfGetForward(Member member) const override;
};

// Window styles Create looks at.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
