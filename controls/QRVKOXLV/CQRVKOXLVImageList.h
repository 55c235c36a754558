// The report list control: one row per item in seven columns (Name, Num, Date, Size, Tag, Keyword,
// Marker). A row keeps only its (id1, id2); its texts are asked from the host (GetItemAttr) when the
// row is painted, and only for rows in view, so a list of any length costs one event per visible row
// per paint. The control selects, edits names in place, reports column clicks and asks and tells the
// host about drags and drops; the host performs every copy, move, drop, rename and sort.
#pragma once

#include "controls/QRVKOXLV/IQRVKOXLV.h"
#include "controls/base/CQRVKOXWindowControl.h"
#include "controls/base/QRVKOXClock.h"

class CQRVKOXLVListView;
class CQRVKOXLVRows;
class QRVKOXPropExchange;

// What the host answered for a row, as the columns show it.
struct QRVKOXLVRowTexts
{
    CString name; // the name as the host gave it
    int32_t imageCount = 0;
    COleDateTime date;
    double size = 0;
    CString tag;
    CString keyword;
    bool marker = false;
};

class CQRVKOXLVImageList : public CQRVKOXWindowControl, public IQRVKOXLV
{
    Q_OBJECT
public:
    explicit CQRVKOXLVImageList(QWidget* parent = nullptr);
    ~CQRVKOXLVImageList() override;

    // IComControl, reached through either of the control's two interfaces.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override { return m_dispatch.mfGetIDOfName(name); }
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override
    {
        return m_dispatch.mfInvoke(id, flags, args);
    }

    void SetEventSink(IQRVKOXLVEvents* sink) override { m_sink = sink; }

    int32_t GetSelectedCount() const override;
    void AddItem(int32_t id1, double id2) override;
    void DoLabelEdit(int32_t id1, double id2) override;
    void DeleteAllItems() override;
    void DeleteItem(int32_t id1, double id2) override;
    VARIANT_BOOL HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2) override;
    void EnsureVisible(int32_t id1, double id2) override;
    VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) override;
    VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) override;
    void GetSelectedsList(MCArrayTOBJECT* list) override;
    void ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2) override;
    void AddItemAfter(int32_t id1, double id2, int32_t imageCount, int32_t showImage, int32_t beforeId1,
                      double beforeId2) override;
    VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const override;
    void Refresh() override;
    int16_t GetAppearance() const override { return m_appearance; }
    void SetAppearance(int16_t value) override;
    QFont GetFont() const override { return font(); }
    void SetFont(const QFont& font) override;
    int16_t GetBorderStyle() const override { return m_borderStyle; }
    void SetBorderStyle(int16_t value) override;
    void AboutBox() override { CQRVKOXWindowControl::AboutBox(); }

    // The stored state: version 1.0, the extent, Appearance, Font and BorderStyle.
    void DoPropExchange(QRVKOXPropExchange& px);

    // The texts of a column (0 Name ... 6 Marker) as the row shows them.
    QString mfColumnText(const QRVKOXLVRowTexts& row, int column) const;
    // The host's answer for the row; a host that answers in no text form raises CComError.
    QRVKOXLVRowTexts mfAskRow(int row);
    // The end of a name edit of the row with the text typed: whether the new name stands.
    bool mfEndLabelEdit(int row, const QString& typed);
    // The point in the list's client coordinates (the header above the rows included).
    int mfRowAt(CPoint point) const;

    // The list inside the control, and the column clicked last with its direction.
    CQRVKOXLVListView* mfGetList() const { return m_list; }
    int mfGetSortColumn() const { return m_sortColumn; }
    bool mfGetSortDirection() const { return m_sortDirection; }
    int mfGetDropRow() const { return m_dropRow; }
    // The clock of the scroll while a drag rests at an edge; tests give a manual one.
    void mfSetClock(QRVKOXClock* clock) { m_clock = clock ? clock : &MfSystemClock(); }
    QRVKOXClock& mfGetClock() const { return *m_clock; }

    // What the list reports: a column click, a drag begun, data dragged over and dropped, and the
    // context menu at a screen point.
    void mfOnColumnClick(int column);
    void mfOnBeginDrag();
    int32_t mfOnDragOver(const QMimeData* data, uint32_t keyState, CPoint point);
    bool mfOnDrop(const QMimeData* data, int32_t effect, CPoint point);
    void mfOnDragLeave();
    void mfOnContextMenu(int screenX, int screenY);
    IQRVKOXLVEvents* mfGetSink() const { return m_sink; }

private:
    void registerMembers();
    int findRow(int32_t id1, double id2) const;
    void setDropRow(int row);

    IQRVKOXLVEvents* m_sink = nullptr;
    CQRVKOXLVRows* m_rows = nullptr;
    CQRVKOXLVListView* m_list = nullptr;
    int m_dropRow = -1;
    int m_sortColumn = 0;
    bool m_sortDirection = true;
    int16_t m_appearance = 1;
    int16_t m_borderStyle = 0;
    QRVKOXClock* m_clock;
};
