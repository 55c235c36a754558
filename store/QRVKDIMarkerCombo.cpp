/*
 * Shows a list of drawn figures as small previews, both in the drop-down and in the closed field.
 * mfSetItems clones the given collection and stores the address of each figure in the clone as
 * item data; GetItemData gives that address back and the drawing turns it into a figure again. The
 * delegate (list) and paintEvent (field) each fill a DRAWITEMSTRUCT and end in the same DrawItem.
 * Since the items hold bare addresses, they must be cleared before the copy is replaced or
 * destroyed.
 */
#include "store/QRVKDIMarkerCombo.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "store/QRVKDIFocusRect.h"
#include "store/QRVKDIModule.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

// The list items of the drop-down, drawn and measured by the combo's own functions.
class QRVKDIMarkerCombo::ItemDelegate : public QStyledItemDelegate
{
public:
    explicit ItemDelegate(QRVKDIMarkerCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // DrawItem changes the pen and composition mode of this painter, which the view goes on
        // using for the next items.
        painter->save();
        CDC dc(painter, false, CRect::FromQRect(option.rect));
        DRAWITEMSTRUCT item;
        item.itemID = index.row();
        // ODS_COMBOBOXEDIT is not set here, which is how DrawItem tells a list item from the
        // field.
        item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                         ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0) |
                         ((option.state & QStyle::State_Enabled) ? 0 : ODS_DISABLED);
        item.hwndItem = m_combo;
        item.hDC = &dc;
        item.rcItem = CRect::FromQRect(option.rect);
        item.itemData = m_combo->GetItemData(index.row());
        m_combo->DrawItem(&item);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        MEASUREITEMSTRUCT item;
        item.itemID = index.row();
        // The combo's MeasureItem sets only the height, so the width is preset; a negative one
        // would turn into a huge unsigned number.
        item.itemWidth = static_cast<UINT>(std::max(option.rect.width(), 0));
        item.itemData = m_combo->GetItemData(index.row());
        m_combo->MeasureItem(&item);
        return QSize(static_cast<int>(item.itemWidth), static_cast<int>(item.itemHeight));
    }

private:
    QRVKDIMarkerCombo* m_combo;
};

QRVKDIMarkerCombo::QRVKDIMarkerCombo(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ItemDelegate(this));
}

QRVKDIMarkerCombo::~QRVKDIMarkerCombo()
{
    // The items point into the copy: they go first.
    clear();
}

void QRVKDIMarkerCombo::mfSetItems(MCObCollection* figures)
{
    // The old items go before the copy they point into. With null figures the combo stays empty
    // and without a copy.
    clear();
    m_pFigures.reset();
    if (!figures) {
        return;
    }
    m_pFigures = figures->mfClone();
    int number = 0;
    for (MCObIterator it(m_pFigures.get()); !it.mfIsOver(); it.mfNext()) {
        CObject* member = it.mfGetObject();
        if (!member || !member->IsKindOf(RUNTIME_CLASS(QRVKIDDrawfigure))) {
            continue;
        }
        // The number can differ from the position in the collection: figure, other object, figure
        // gives the items "1" and "2" at indexes 0 and 1.
        addItem(QString::number(++number), QVariant::fromValue(reinterpret_cast<qulonglong>(member)));
    }
}

void QRVKDIMarkerCombo::mfSetColor(COLORREF color)
{
    if (!m_pFigures) {
        return;
    }
    // The figures are changed in place, so the addresses in the items stay valid and the items
    // need no rebuild.
    for (MCObIterator it(m_pFigures.get()); !it.mfIsOver(); it.mfNext()) {
        CObject* member = it.mfGetObject();
        if (member && member->IsKindOf(RUNTIME_CLASS(QRVKIDDrawfigure))) {
            static_cast<QRVKIDDrawfigure*>(member)->mfSetColor(color);
        }
    }
    update();
    // The open list is a widget of its own, which update() on the combo does not repaint.
    view()->viewport()->update();
}

intptr_t QRVKDIMarkerCombo::GetItemData(int index) const
{
    if (index < 0 || index >= count()) {
        return -1;
    }
    // An item without data reads as 0, which DrawItem and mfGetItemFigure treat as no figure.
    return static_cast<intptr_t>(itemData(index).toULongLong());
}

QRVKIDDrawfigure* QRVKDIMarkerCombo::mfGetItemFigure(int index) const
{
    const intptr_t data = GetItemData(index);
    return data == -1 || data == 0 ? nullptr : reinterpret_cast<QRVKIDDrawfigure*>(data);
}

void QRVKDIMarkerCombo::MeasureItem(MEASUREITEMSTRUCT* item)
{
    item->itemHeight = kItemHeight;
}

void QRVKDIMarkerCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The field shows the preview instead of the item's text.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);

    CDC dc(&painter, false, CRect::FromQRect(rect()));
    DRAWITEMSTRUCT item;
    // Without a selection currentIndex() is -1, GetItemData gives -1 and DrawItem leaves the field
    // as the style drew it.
    item.itemID = currentIndex();
    item.itemState = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_FOCUS : 0) | (isEnabled() ? 0 : ODS_DISABLED);
    item.hwndItem = this;
    item.hDC = &dc;
    item.rcItem = CRect::FromQRect(field);
    item.itemData = GetItemData(currentIndex());
    DrawItem(&item);
}

void QRVKDIMarkerCombo::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item->itemData == -1) {
        return;
    }
    CDC* dc = item->hDC;
    CRect shrunk = item->rcItem;
    shrunk.DeflateRect(2, 2);
    const COLORREF white = RGB(255, 255, 255);
    dc->FillSolidRect(shrunk, isEnabled()
                                  ? white
                                  : MfQColorToColorRef(palette().color(QPalette::Active, QPalette::Button)));
    if (item->itemData == 0) {
        return;
    }
    auto* figure = reinterpret_cast<QRVKIDDrawfigure*>(item->itemData);
    const int kind = figure->mfGetKind();
    if (kind == 0) {
        QPainter* painter = dc->GetPainter();
        const QRect whole = item->rcItem.ToQRect();
        const QString none = QString::fromUtf8(MfLoadDIString(QRVKDI_IDS_NONE).GetString());
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        // Plain text: no "&" mnemonic, cut with an ellipsis when the item is too narrow.
        const QString shown = painter->fontMetrics().elidedText(none, Qt::ElideRight, whole.width());
        painter->drawText(whole, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
        return;
    }
    const CRect figureRect = figure->mfGetRect();
    const int32_t width = figureRect.right - figureRect.left;
    // Centres the figure: an item from 0 to 100 is shrunk to 2 to 98, so a figure 30 wide starts
    // at 50 - 15 = 35.
    const int32_t x = (shrunk.left + shrunk.right) / 2 - width / 2;
    if (kind == QRVKID_KIND_IMAGEMARKER || kind == QRVKID_KIND_STAMP) {
        figure->mfDraw(dc, this, 1.0, CPoint(x, shrunk.top));
    } else if (kind < 0) {
        dc->SetBkColor(white);
        // This overwrites the geometry of the figure in the combo's copy at each paint; the
        // caller's list is not affected.
        figure->mfSetRect(shrunk);
        const int32_t middle = (shrunk.bottom - shrunk.top) / 2;
        figure->mfSetStartPoint(CPoint(shrunk.left, middle));
        figure->mfSetEndPoint(CPoint(shrunk.right - 2 * shrunk.left, middle));
        figure->mfDraw(dc, this, 1.0, CPoint(shrunk.left, shrunk.top));
    }
    // A focused item in the open list gets no focus rectangle, only the closed field does.
    if ((item->itemState & ODS_FOCUS) && (item->itemState & ODS_COMBOBOXEDIT)) {
        MfDrawFocusRect(dc, item->rcItem);
    }
}
