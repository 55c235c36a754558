/*
 * Turns Qt's questions about cells into questions to the host, and Qt's input into the control's
 * reports. A paint brackets itself with mfBeginPaint and mfEndPaint; in between, data() fetches a
 * row's texts through answer(), which asks the control once and keeps the result in a map keyed by
 * row number. Since the keys are positions, a change to the rows must drop the answers it makes
 * stale. The view lends the model its visibility test, and sends clicks, drags, drops and menus on
 * to the control, while mouse and key events go straight to the event sink.
 */
#include "controls/QRVKOXLV/CQRVKOXLVListView.h"

#include "COMDLL/MfCatchLadder.h"
#include "controls/QRVKOXLV/CQRVKOXLVApp.h"
#include "controls/base/CQRVKOXShareViewCtlBase.h"
#include "controls/base/QRVKOXControlModule.h"
#include "platform/mfc/CException.h"
#include "platform/win/SystemIcon.h"
#include "platform/win/SystemImageList.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

// Rows of one height that the list learns without asking the model, and the editor of a name that
// hands the typed text over as it stands.
class RowDelegate : public QStyledItemDelegate
{
public:
    // The list is also the delegate's Qt parent and deletes it, so m_list stays valid as long as
    // the delegate is used.
    RowDelegate(CQRVKOXLVListView* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_list->mfRowHeight());
    }
    // The name's editor stays inside the client area, where its text and caret can be seen; a
    // name column wider than the list scrolls the editor's text instead.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        // The base class first places the editor over the whole cell; the box is then cut to the
        // viewport. With a viewport 300 wide and a name cell from 0 to 499, the editor ends up
        // from 0 to 299.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        const QRect client = m_list->viewport()->rect();
        QRect box = editor->geometry();
        box.setLeft(std::max(box.left(), client.left()));
        box.setRight(std::min(box.right(), client.right()));
        editor->setGeometry(box);
    }

private:
    CQRVKOXLVListView* m_list;
};

} // namespace

// ---- rows --------------------------------------------------------------------------------------

int CQRVKOXLVRows::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int CQRVKOXLVRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// Gives the row's texts from m_answers and asks the host when they are not there yet. The pointer
// leads into the map, so it holds only until the entry is erased or the map cleared; use it at
// once, as data() does.
const QRVKOXLVRowTexts* CQRVKOXLVRows::answer(int row) const
{
    // A null result means that the row may not be asked now: it is out of range, out of view, or
    // the list has not yet set its visibility test.
    if (row < 0 || row >= rowCount() || !m_isVisible || !m_isVisible(row)) {
        return nullptr;
    }
    auto found = m_answers.find(row);
    if (found == m_answers.end()) {
        QRVKOXLVRowTexts texts;
        try {
            texts = const_cast<CQRVKOXLVImageList&>(m_control).mfAskRow(row);
        } catch (const CComError&) {
            // A host answer in no text form leaves the row's texts empty; a paint shows no message.
        }
        // Empty texts after an error are kept as well, so the row's other cells do not ask a
        // failing host again.
        found = m_answers.emplace(row, std::move(texts)).first;
        // Within a paint mfEndPaint drops the answers, so no timer is needed. The flag keeps one
        // timer pending, however many rows are asked in this turn.
        if (!m_painting && !m_forgetArmed) {
            // Outside a paint the answer serves the questions of this turn of the event loop.
            m_forgetArmed = true;
            QTimer::singleShot(0, const_cast<CQRVKOXLVRows*>(this), [this] {
                m_forgetArmed = false;
                // The timer can fire inside a paint if the host's handler runs an event loop; the
                // answers then belong to that paint, which clears them itself.
                if (!m_painting) {
                    m_answers.clear();
                }
            });
        }
    }
    return &found->second;
}

QVariant CQRVKOXLVRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        // Columns 1 and 3, Num and Size, align right; headerData() must name the same columns so
        // that headings stand over their values.
        const Qt::Alignment horizontal = column == 1 || column == 3 ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    // Roles that need no host text are turned away before answer() is called, so a question about
    // a font or a tooltip raises no event.
    if (role != Qt::DisplayRole && role != Qt::EditRole && !(role == Qt::DecorationRole && column == 0)) {
        return QVariant();
    }
    const QRVKOXLVRowTexts* texts = answer(index.row());
    if (!texts) {
        return QVariant();
    }
    if (role == Qt::DecorationRole) {
        // The system image list's small icon of the name as the host gave it.
        return MfGetSystemIcon(MfGetFileImageIndex(texts->name));
    }
    return m_control.mfColumnText(*texts, column);
}

bool CQRVKOXLVRows::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole) {
        return false;
    }
    bool accepted = false;
    // accepted starts as false, so an edit that does not run to its end counts as refused.
    MfCatchLadder([&] { accepted = m_control.mfEndLabelEdit(index.row(), value.toString()); });
    if (accepted) {
        // The kept answer still holds the old name; without the erase a repaint could show it
        // again. Only the texts are dropped, the row's ids stay.
        m_answers.erase(index.row());
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 1));
    }
    return accepted;
}

QVariant CQRVKOXLVRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        // The headings are string resources 201 to 207 in column order: section 0 loads 201,
        // section 6 loads 207.
        return MfQRVKOXLVModule().mfLoadString(201 + section).ToQString();
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue((section == 1 || section == 3 ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    return QVariant();
}

Qt::ItemFlags CQRVKOXLVRows::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == 0) {
        // Editing is offered for the name alone, which matches setData() refusing the other
        // columns.
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void CQRVKOXLVRows::mfInsert(int row, const QRVKOXLVItem& item)
{
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(m_items.begin() + row, item);
    // Rows below the new one move down by one, so their keys no longer fit and the whole map goes.
    // It must be emptied before endInsertRows(), which lets views ask for data again.
    m_answers.clear();
    endInsertRows();
}

void CQRVKOXLVRows::mfRemove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_items.erase(m_items.begin() + row);
    m_answers.clear();
    endRemoveRows();
}

void CQRVKOXLVRows::mfClear()
{
    beginResetModel();
    m_items.clear();
    m_answers.clear();
    endResetModel();
}

void CQRVKOXLVRows::mfReplace(int row, const QRVKOXLVItem& item)
{
    m_items[static_cast<size_t>(row)] = item;
    // No row moves here, so one entry is enough to erase. The row keeps its place and its
    // selection while its identity changes.
    m_answers.erase(row);
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void CQRVKOXLVRows::mfBeginPaint()
{
    // Starting empty makes the paint show the host's present values, not answers left from a
    // question earlier in this turn.
    m_answers.clear();
    m_painting = true;
}

void CQRVKOXLVRows::mfEndPaint()
{
    m_painting = false;
    m_answers.clear();
}

// ---- the list ----------------------------------------------------------------------------------

CQRVKOXLVListView::CQRVKOXLVListView(CQRVKOXLVImageList& control, CQRVKOXLVRows& rows)
    : QTreeView(&control), m_control(control), m_rows(rows)
{
    setObjectName(QStringLiteral("SysListView32"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and use that height for the others; otherwise a long list
    // would be measured row by row.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a selected row or the platform's edit key starts a name edit; a double click does
    // not, and is left to the DblClick event.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The control never sorts: the header reports clicks and shows no order.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    setItemDelegate(new RowDelegate(this));
    setModel(&rows);
    // Set after the model, as the test needs model(). Until then answer() gives null, so attaching
    // the model asks the host nothing. The lambda holds this view, so the rows must not be asked
    // once the view is gone.
    rows.m_isVisible = [this](int row) { return mfIsRowVisible(row); };
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { MfCatchLadder([&] { m_control.mfOnColumnClick(column); }); });
}

int CQRVKOXLVListView::mfRowHeight() const
{
    // A font 17 high gives rows of 21; one 12 high would give 16 and is raised to the minimum of
    // 18.
    return std::max(fontMetrics().height() + 4, 18);
}

bool CQRVKOXLVListView::mfIsRowVisible(int row) const
{
    // A partly visible row counts. With rows 21 high, a top of -20 puts the bottom at 0 and the
    // row is in view; a top of -21 puts it at -1 and it is not. Sideways scrolling plays no part.
    const QRect rect = visualRect(model()->index(row, 0));
    return rect.isValid() && rect.bottom() >= 0 && rect.top() < viewport()->height();
}

void CQRVKOXLVListView::paintEvent(QPaintEvent* event)
{
    m_rows.mfBeginPaint();
    QTreeView::paintEvent(event);
    m_rows.mfEndPaint();
}

void CQRVKOXLVListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // Without a drop target the drop row is -1, which equals no row, so rows are drawn plainly.
    if (index.row() != m_control.mfGetDropRow()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The drop target's row shows as selected, whatever its selection.
    QStyleOptionViewItem highlighted = option;
    highlighted.state |= QStyle::State_Selected;
    QItemSelectionModel* selection = selectionModel();
    const bool wasSelected = selection->isRowSelected(index.row(), QModelIndex());
    // A row already selected must return here: the deselect at the end would take away its real
    // selection.
    if (wasSelected) {
        QTreeView::drawRow(painter, highlighted, index);
        return;
    }
    // The view takes the selected look from the selection model for each cell.
    const QSignalBlocker quiet(selection);
    // The selection is lent for one draw and taken back below. With signals on, each step would
    // call for another repaint and report a selection change the user never made.
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTreeView::drawRow(painter, highlighted, index);
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

CPoint CQRVKOXLVListView::clientPoint(QPoint viewportPoint) const
{
    // Qt gives mouse and drag positions relative to the viewport, below the header, while the
    // control counts from the list's own corner. With a header 24 high and no frame, (10, 5)
    // becomes (10, 29).
    const QPoint p = viewport()->mapTo(this, viewportPoint);
    return CPoint(p.x(), p.y());
}

void CQRVKOXLVListView::startDrag(Qt::DropActions)
{
    // The base class is not called, so Qt starts no drag of its own; whether and what to drag is
    // left to the control.
    MfCatchLadder([&] { m_control.mfOnBeginDrag(); });
}

void CQRVKOXLVListView::dragOver(QDragMoveEvent* event)
{
    const CPoint point = clientPoint(event->position().toPoint());
    const uint32_t keyState = MfKeyState(event->buttons(), event->modifiers());
    const QPoint inViewport = event->position().toPoint();
    // The scroll bands are measured in the viewport, so this takes the unmapped position, not the
    // client point used for the control. Code 0 steps up, 1 steps down, and others leave the list
    // where it is.
    m_dragScroll.mfMove(m_control.mfGetClock(), CPoint(inViewport.x(), inViewport.y()),
                        CSize(viewport()->width(), viewport()->height()), [this](CPoint at) {
                            const int code = QRVKOXDragScroll::MfBandCode(
                                at, CSize(viewport()->width(), viewport()->height()));
                            if (code == 0) {
                                verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
                            } else if (code == 1) {
                                verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                            }
                        });
    // Zero stands for a refusal and remains if the control gives no answer, so the event is then
    // ignored.
    int32_t effect = 0;
    MfCatchLadder([&] { effect = m_control.mfOnDragOver(event->mimeData(), keyState, point); });
    const Qt::DropAction action = effect ? MfDropActionFor(effect, event) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CQRVKOXLVListView::dragEnterEvent(QDragEnterEvent* event)
{
    dragOver(event);
    if (!event->isAccepted()) {
        // Refused here, the drag may still be accepted at a later point: the moves must come.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void CQRVKOXLVListView::dragMoveEvent(QDragMoveEvent* event)
{
    dragOver(event);
}

void CQRVKOXLVListView::dragLeaveEvent(QDragLeaveEvent*)
{
    // Stopped first, so that the list does not go on scrolling after the drag has left.
    m_dragScroll.mfStop();
    MfCatchLadder([&] { m_control.mfOnDragLeave(); });
}

void CQRVKOXLVListView::dropEvent(QDropEvent* event)
{
    m_dragScroll.mfStop();
    bool dropped = false;
    const CPoint point = clientPoint(event->position().toPoint());
    MfCatchLadder([&] {
        // Qt's copy, move and link actions have the values 1, 2 and 4, the same as the OLE drop
        // effects, so the cast needs no table.
        dropped = m_control.mfOnDrop(event->mimeData(), static_cast<int32_t>(event->dropAction()), point);
    });
    if (dropped) {
        // The source hears the action the drop took (a move it must finish), not the one it proposed.
        event->setDropAction(event->dropAction());
        event->accept();
    } else {
        event->ignore();
    }
}

void CQRVKOXLVListView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint at = event->globalPos();
    // The menu key has no mouse point that matters, so the menu opens at the list's top left
    // corner.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        at = mapToGlobal(QPoint(0, 0));
    }
    MfCatchLadder([&] { m_control.mfOnContextMenu(at.x(), at.y()); });
}

void CQRVKOXLVListView::mousePressEvent(QMouseEvent* event)
{
    const CPoint p = clientPoint(event->position().toPoint());
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        // The host hears of the press before the view acts on it, so a selection read in MouseDown
        // is the one from before the click.
        sink->MouseDown(MfStockButton(event->button()), MfStockShift(event->modifiers()), p.x, p.y);
    }
    QTreeView::mousePressEvent(event);
}

void CQRVKOXLVListView::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint p = clientPoint(event->position().toPoint());
    // Here the view goes first, so MouseUp and Click find the selection settled. Click follows
    // MouseUp and comes for the left button alone.
    QTreeView::mouseReleaseEvent(event);
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        sink->MouseUp(MfStockButton(event->button()), MfStockShift(event->modifiers()), p.x, p.y);
        if (event->button() == Qt::LeftButton) {
            sink->Click();
        }
    }
}

void CQRVKOXLVListView::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint p = clientPoint(event->position().toPoint());
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        // A move has no button of its own, so the set of buttons held is passed, unlike in press
        // and release.
        sink->MouseMove(MfStockButton(event->buttons()), MfStockShift(event->modifiers()), p.x, p.y);
    }
    QTreeView::mouseMoveEvent(event);
}

void CQRVKOXLVListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        sink->DblClick();
    }
}

void CQRVKOXLVListView::keyPressEvent(QKeyEvent* event)
{
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        int16_t key = static_cast<int16_t>(event->key() & 0x7FFF);
        sink->KeyDown(key, MfStockShift(event->modifiers()));
        // KeyPress follows KeyDown only for keys that produce text: Shift alone raises KeyDown and
        // nothing more. Of a longer text the first UTF-16 unit is passed.
        if (!event->text().isEmpty()) {
            int16_t ascii = static_cast<int16_t>(event->text().at(0).unicode());
            sink->KeyPress(ascii);
        }
    }
    QTreeView::keyPressEvent(event);
}

void CQRVKOXLVListView::keyReleaseEvent(QKeyEvent* event)
{
    if (IQRVKOXLVEvents* sink = m_control.mfGetSink()) {
        // The mask is the one used for KeyDown, so both events report the same code for a key;
        // change them together.
        int16_t key = static_cast<int16_t>(event->key() & 0x7FFF);
        sink->KeyUp(key, MfStockShift(event->modifiers()));
    }
    QTreeView::keyReleaseEvent(event);
}
