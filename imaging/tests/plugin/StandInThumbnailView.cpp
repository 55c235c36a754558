// A stand-in for the thumbnail view control, behind its class id, for the tests of its hosts: items
// in a row of tiles that the host paints, a selection the test or a click changes, and the events a
// host relies on. Members the hosts under test do not use answer their defaults.
#include "imaging/tests/plugin/StandInThumbnailView.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "platform/mfc/CDC.h"

#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <map>

namespace {

// One tile. Its place in m_items decides where it is painted, and id1 with id2 is the key that
// find() looks for. Nothing rejects a second item with the same pair; lookups then reach the
// earlier one.
struct Item
{
    int32_t id1;
    double id2;
    int32_t imageCount;
    int32_t showImage;
    bool selected = false;
};

// The host fills the view through AddItem and paints it through its sink: each change calls
// update(), and the paint that follows asks the sink to draw tile after tile. A click or
// UserSelect reports ChangeSelected to the sink, while SelectItem and SelectAll, the host's own
// calls, change the flags silently.
class StandInView : public QWidget, public IQRVKOXIV, public IStandInThumbnailView
{
public:
    explicit StandInView(QWidget* parent) : QWidget(parent) {}

    // Nothing is counted, so Release never deletes the view. Its lifetime is that of a QWidget,
    // which its parent deletes.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    // The sink is borrowed and must stay valid until it is replaced or set to null. With null the
    // view still paints its frames and takes clicks, but calls nobody and counts no draws.
    void SetEventSink(IQRVKOXIVEvents* sink) override { m_sink = sink; }

    int32_t GetSelectedCount() const override
    {
        return static_cast<int32_t>(
            std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
    }
    VARIANT_BOOL GetIsSelected(int32_t id1, double id2) const override
    {
        const Item* item = find(id1, id2);
        return item && item->selected ? VARIANT_TRUE : VARIANT_FALSE;
    }
    void AddItem(int32_t id1, double id2, int32_t imageCount, int32_t firstImage) override
    {
        m_items.push_back(Item{id1, id2, imageCount, firstImage});
        update();
    }
    // The index comes from the distance of the item's address to the start of the vector. Only
    // this tile's rectangle is invalidated, yet paintEvent walks the whole list, so one refresh
    // raises the DrawCount of the other items too.
    void RefreshItem(int32_t id1, double id2) override
    {
        if (const Item* item = find(id1, id2)) {
            update(tileOf(static_cast<int>(item - m_items.data())));
        }
    }
    // The result tells whether the item exists, not whether its flag changed.
    VARIANT_BOOL SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect) override
    {
        Item* item = find(id1, id2);
        if (item == nullptr) {
            return VARIANT_FALSE;
        }
        // Compared with VARIANT_FALSE because VARIANT_TRUE is -1; any nonzero value selects.
        item->selected = bSelect != VARIANT_FALSE;
        update();
        return VARIANT_TRUE;
    }
    VARIANT_BOOL SelectAll(VARIANT_BOOL bSelect) override
    {
        for (Item& item : m_items) {
            item.selected = bSelect != VARIANT_FALSE;
        }
        update();
        return VARIANT_TRUE;
    }
    // The draw counts stay, so an item added again under the same id2 goes on from its earlier
    // count.
    void DeleteAllItems() override
    {
        m_items.clear();
        update();
    }
    void Refresh() override { update(); }

    // With items (0, 5), (0, 7) and (1, 5), the ids {5} leave only (0, 5) selected. Ids without an
    // item are ignored, and an empty list clears the selection. The sink is told once, after all
    // flags are set, even if none of them changed.
    void UserSelect(const std::vector<double>& ids) override
    {
        for (Item& item : m_items) {
            item.selected = item.id1 == 0 && std::find(ids.begin(), ids.end(), item.id2) != ids.end();
        }
        update();
        if (m_sink) {
            m_sink->ChangeSelected();
        }
    }
    // Counts are kept by id2 alone, so items that differ only in id1 share one. An id never drawn
    // gives 0.
    int DrawCount(double id2) const override
    {
        const auto it = m_drawn.find(id2);
        return it == m_drawn.end() ? 0 : it->second;
    }
    int ItemCount() const override { return static_cast<int>(m_items.size()); }

    // Members the hosts under test do not use.
    COLORREF GetSelectedNameColor() const override { return 0; }
    void SetSelectedNameColor(COLORREF) override {}
    COLORREF GetSelectedFrameColor() const override { return 0; }
    void SetSelectedFrameColor(COLORREF) override {}
    int16_t GetFrameSize() const override { return 0; }
    void SetFrameSize(int16_t) override {}
    int16_t GetNameMgn() const override { return 0; }
    void SetNameMgn(int16_t) override {}
    int16_t GetThumbnailFrameType() const override { return 0; }
    void SetThumbnailFrameType(int16_t) override {}
    int16_t GetNameFrameType() const override { return 0; }
    void SetNameFrameType(int16_t) override {}
    int16_t GetThumbnailSize() const override { return kTile; }
    void SetThumbnailSize(int16_t) override {}
    VARIANT_BOOL GetViewName() const override { return VARIANT_FALSE; }
    void SetViewName(VARIANT_BOOL) override {}
    int16_t GetFrameType() const override { return 0; }
    void SetFrameType(int16_t) override {}
    VARIANT_BOOL GetAjustWindowSize() const override { return VARIANT_FALSE; }
    void SetAjustWindowSize(VARIANT_BOOL) override {}
    VARIANT_BOOL GetEditable() const override { return VARIANT_FALSE; }
    void SetEditable(VARIANT_BOOL) override {}
    VARIANT_BOOL GetAjustItemScroll() const override { return VARIANT_FALSE; }
    void SetAjustItemScroll(VARIANT_BOOL) override {}
    VARIANT_BOOL GetEveryVScroll() const override { return VARIANT_FALSE; }
    void SetEveryVScroll(VARIANT_BOOL) override {}
    VARIANT_BOOL GetShowIcon() const override { return VARIANT_FALSE; }
    void SetShowIcon(VARIANT_BOOL) override {}
    VARIANT_BOOL GetShowImageSel() const override { return VARIANT_FALSE; }
    void SetShowImageSel(VARIANT_BOOL) override {}
    int16_t GetImageCountTextFrameType() const override { return 0; }
    void SetImageCountTextFrameType(int16_t) override {}
    COLORREF GetImageCountTextForeColor() const override { return 0; }
    void SetImageCountTextForeColor(COLORREF) override {}
    COLORREF GetImageCountTextBackColor() const override { return 0; }
    void SetImageCountTextBackColor(COLORREF) override {}
    VARIANT_BOOL GetEveryShowImageCount() const override { return VARIANT_FALSE; }
    void SetEveryShowImageCount(VARIANT_BOOL) override {}
    int32_t GetImageCountArrowRepeatStart() const override { return 0; }
    void SetImageCountArrowRepeatStart(int32_t) override {}
    int32_t GetImageCountArrowRepeatInterval() const override { return 0; }
    void SetImageCountArrowRepeatInterval(int32_t) override {}
    COLORREF GetBackColor() const override { return 0x00FFFFFF; }
    void SetBackColor(COLORREF) override {}
    COLORREF GetForeColor() const override { return 0; }
    void SetForeColor(COLORREF) override {}
    QFont GetFont() const override { return font(); }
    void SetFont(const QFont&) override {}
    int16_t GetBorderStyle() const override { return 0; }
    void SetBorderStyle(int16_t) override {}
    int16_t GetAppearance() const override { return 0; }
    void SetAppearance(int16_t) override {}
    // Follows the widget's own state, which the setter below leaves alone.
    VARIANT_BOOL GetEnabled() const override { return isEnabled() ? VARIANT_TRUE : VARIANT_FALSE; }
    void SetEnabled(VARIANT_BOOL) override {}
    VARIANT_BOOL SetItemPropertys(int32_t, double, int32_t, int32_t) override { return VARIANT_FALSE; }
    VARIANT_BOOL GetItemPropertys(int32_t, double, int32_t&, int32_t&) override { return VARIANT_FALSE; }
    void InternalEndOfEdit(VARIANT_BOOL, const CString&) override {}
    void DoLabelEdit(int32_t, double) override {}
    void DoPrint(CDC*, int32_t) override {}
    void DoPreparePrintDC(CDC*, int32_t) override {}
    int32_t GetPrintPage(CDC*) override { return 0; }
    void DeleteItem(int32_t, double) override {}
    // The two output references are left as the caller set them.
    VARIANT_BOOL HitTest(int32_t, int32_t, int32_t&, double&) override { return VARIANT_FALSE; }
    void EnsureVisible(int32_t, double) override {}
    void ReplaceItem(int32_t, double, int32_t, double, int32_t, int32_t) override {}
    void AddItemAfter(int32_t, double, int32_t, int32_t, int32_t, double) override {}
    void GetSelectedsList(MCArrayTOBJECT*) override {}
    void AboutBox() override {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            const QRect tile = tileOf(static_cast<int>(i));
            if (item.selected) {
                // The white tile painted over this leaves a blue border 3 pixels wide. Borders of
                // neighbours cannot meet, as kGap is 12.
                painter.fillRect(tile.adjusted(-3, -3, 3, 3), QColor(0x33, 0x66, 0xCC));
            }
            painter.fillRect(tile, Qt::white);
            if (m_sink) {
                CDC dc(&painter, false, CRect(0, 0, width(), height()));
                // QRect's right() and bottom() are the last pixels inside, so 1 is added to pass
                // exclusive edges: the first tile starts at 12, right() is 107 and the sink gets
                // 108.
                m_sink->DrawItem(&dc, tile.left(), tile.top(), tile.right() + 1, tile.bottom() + 1, item.id1,
                                 item.id2, item.showImage);
                ++m_drawn[item.id2];
            }
        }
    }
    // A press between the tiles keeps the selection and sends no event.
    void mousePressEvent(QMouseEvent* event) override
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (tileOf(static_cast<int>(i)).contains(event->position().toPoint())) {
                // Without Ctrl the clicked item is cleared as well, so the toggle below always
                // ends with it selected, alone. With Ctrl only its own flag flips.
                if (!(event->modifiers() & Qt::ControlModifier)) {
                    for (Item& other : m_items) {
                        other.selected = false;
                    }
                }
                m_items[i].selected = !m_items[i].selected;
                update();
                if (m_sink) {
                    m_sink->ChangeSelected();
                }
                // Leaving here also keeps the loop off m_items after the host's handler, which may
                // have changed the list.
                return;
            }
        }
    }

private:
    static constexpr int kTile = 96;
    static constexpr int kGap = 12;

    // At a width of 400 a row holds (400 - 12) / 108 = 3 tiles, so index 4 is in column 1 of row
    // 1, at (120, 120). The minimum of 1 avoids a division by zero when the widget is narrower
    // than 120.
    QRect tileOf(int index) const
    {
        const int perRow = std::max(1, (width() - kGap) / (kTile + kGap));
        return QRect(kGap + (index % perRow) * (kTile + kGap), kGap + (index / perRow) * (kTile + kGap),
                     kTile, kTile);
    }
    // The ids must match exactly, the double included. The pointer goes into the vector and is
    // valid only until items are added or deleted.
    Item* find(int32_t id1, double id2)
    {
        const auto it = std::find_if(m_items.begin(), m_items.end(),
                                     [&](const Item& i) { return i.id1 == id1 && i.id2 == id2; });
        return it == m_items.end() ? nullptr : &*it;
    }
    // Casting const away holds only as long as the other overload does not modify the view.
    const Item* find(int32_t id1, double id2) const { return const_cast<StandInView*>(this)->find(id1, id2); }

    IQRVKOXIVEvents* m_sink = nullptr;
    std::vector<Item> m_items;
    std::map<double, int> m_drawn;
};

} // namespace

class StandInThumbnailViewFactory : public QObject, public IComClassFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QRVK_COM_FACTORY_IID FILE "StandInThumbnailView.json")
    Q_INTERFACES(IComClassFactory)
public:
    IComControl* CreateControl(const CString& clsid, QWidget* parent) override
    {
        // Another class id gives null. The factory keeps no hold on the view: the parent owns it,
        // or the caller when parent is null.
        return clsid == CLSID_QRVKOXIV ? new StandInView(parent) : nullptr;
    }
};

#include "StandInThumbnailView.moc"
