/*
 * Makes a Qt tree view behave like a Win32 tree control. View, mouse, key and drag events become
 * QRVKTVNotify records, which mfNotify passes to handlers that a derived tree can replace; the
 * model's requests for text and its deletions take the same path. During a drag the last point,
 * key state and effect are kept, because the scroll timer and the final drop work from them.
 * Handlers run inside MfCatchLadder, so their exceptions do not escape into Qt's event loop.
 */
#include "QRVKOXFV/tree/QRVKTVTreeBase.h"

#include "COMDLL/MfCatchLadder.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/WindowHandles.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// The virtual key of a Qt key, for the stock key events.
int16_t virtualKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
            // Qt numbers the function keys in sequence, as Windows does: F5 gives 0x70 + 4 = 0x74.
            return static_cast<int16_t>(0x70 + (key - Qt::Key_F1));
        }
        // For digits and capital letters the Qt code, the ASCII code and the Windows virtual key
        // are the same, so A stays 0x41.
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
            return static_cast<int16_t>(key);
        }
        // Other keys are still reported to the host and the handlers, with the code 0.
        return 0;
    }
}

CPoint pointOf(const QPointF& position)
{
    const QPoint at = position.toPoint();
    return CPoint(at.x(), at.y());
}

// Reduces an effect to one action, with move before copy before link. The scroll bit is not an
// action: DROPEFFECT_SCROLL | DROPEFFECT_MOVE gives a move, DROPEFFECT_SCROLL alone gives
// IgnoreAction.
Qt::DropAction actionOf(int32_t effect)
{
    if (effect & DROPEFFECT_MOVE) {
        return Qt::MoveAction;
    }
    if (effect & DROPEFFECT_COPY) {
        return Qt::CopyAction;
    }
    if (effect & DROPEFFECT_LINK) {
        return Qt::LinkAction;
    }
    return Qt::IgnoreAction;
}

int32_t effectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::MoveAction:
    // Qt reports this when the target has moved the data itself; for the tree it is a move like
    // the other.
    case Qt::TargetMoveAction:
        return DROPEFFECT_MOVE;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

} // namespace

// The edit box of a label edit keeps every key it is given, arrows included, as the tree view's own
// edit box does: none of them moves the caret while the edit lasts.
class QRVKTVLabelEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QLineEdit::keyPressEvent(event);
        // QLineEdit ignores keys it has no use for, such as Up, and Qt then offers an ignored key
        // to the parent widget. Accepting after the base call keeps it in the box.
        event->accept();
    }
};

// The tree view's in-place label editor: the tree's begin handler decides whether an edit box opens
// (no box is a refusal) and its end handler what the edit does.
class QRVKTVLabelDelegate : public QStyledItemDelegate
{
public:
    explicit QRVKTVLabelDelegate(QRVKTVTreeBase* tree) : QStyledItemDelegate(tree), m_tree(tree)
    {
        // A committed edit reaches setModelData first and then closes, so this second endEdit
        // finds nothing to end. A cancelled edit only closes, and the missing text tells the end
        // handler so. The connection is kept for mfDetach to cut.
        m_closing =
            connect(this, &QAbstractItemDelegate::closeEditor, this,
                    [this](QWidget*, QAbstractItemDelegate::EndEditHint) { m_tree->endEdit(std::nullopt); });
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        return m_tree->beginEdit(QRVKTVTreeModel::MfItemOf(index), parent);
    }
    void setEditorData(QWidget*, const QModelIndex&) const override {} // the begin handler filled it
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_tree->endEdit(CString::FromQString(line->text()));
        }
    }

    // The tree is going: closing its editor then tells nobody.
    void mfDetach() { disconnect(m_closing); }

private:
    QRVKTVTreeBase* m_tree;
    QMetaObject::Connection m_closing;
};

// The model gets two callbacks into mfNotify: one fetches an item's text when it is needed, the
// other reports an item's deletion. Both capture the tree.
QRVKTVTreeBase::QRVKTVTreeBase(QWidget* parent)
    : QTreeView(parent), m_items(new QRVKTVTreeModel(
                             [this](HTREEITEM item) {
                                 CString text;
                                 QRVKTVNotify n{QRVKTVCode::GetDispInfo, item};
                                 n.text = &text;
                                 mfNotify(n);
                                 return text;
                             },
                             [this](HTREEITEM item) {
                                 QRVKTVNotify n{QRVKTVCode::DeleteItem, item};
                                 mfNotify(n);
                             },
                             this))
{
    setModel(m_items);
    header()->hide();
    m_delegate = new QRVKTVLabelDelegate(this);
    setItemDelegate(m_delegate);
    // Keeps Qt from opening an editor on its own; label edits start through mfEditLabel.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own scrolling during drags is off because mfOnDragScroll does it, after a derived class
    // has had its say.
    setAutoScroll(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    setExpandsOnDoubleClick(true);
    // Spares the view from measuring each row, on the condition that they all have the same
    // height.
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { onExpansion(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { onExpansion(index, false); });
    // The timer repeats the scroll step, so the tree scrolls on while the pointer rests near an
    // edge.
    m_dragScroll.setInterval(kDragScrollMs);
    connect(&m_dragScroll, &QTimer::timeout, this, &QRVKTVTreeBase::dragScrollTick);
}

QRVKTVTreeBase::~QRVKTVTreeBase()
{
    // An editor still open is closed when the base class goes, and its signal would then call
    // endEdit on a tree already half destroyed. The delegate is therefore cut off first.
    m_delegate->mfDetach();
    m_editItem = nullptr;
}

HWND QRVKTVTreeBase::mfGetWindowHandle()
{
    return MfGetWindowHandle(this);
}

// Central path from an event to its handler. The answer is the handler's, or 0 if the handler
// threw or the code has none, and callers take 0 as leave to go on.
int QRVKTVTreeBase::mfNotify(QRVKTVNotify& n)
{
    // The click mark survives only label edits and selection changes. A click also clears it here,
    // and mfOnClick then sets it again.
    if (n.code != QRVKTVCode::EndLabelEdit && n.code != QRVKTVCode::BeginLabelEdit &&
        n.code != QRVKTVCode::SelChanged && n.code != QRVKTVCode::SelChanging) {
        m_clicked = 0;
    }
    int result = 0;
    MfCatchLadder([&] {
        switch (n.code) {
        case QRVKTVCode::KeyDown:
            result = mfOnTreeKeyDown(n);
            break;
        case QRVKTVCode::EndLabelEdit:
            result = mfOnEndLabelEdit(n);
            break;
        case QRVKTVCode::BeginLabelEdit:
            result = mfOnBeginLabelEdit(n);
            // A handler that refuses the edit may have called the base first, which set the mark;
            // it is taken back because no end notification will follow.
            if (result != 0) {
                m_editing = 0;
            }
            break;
        case QRVKTVCode::DeleteItem:
            result = mfOnDeleteItem(n);
            break;
        case QRVKTVCode::BeginRDrag:
            result = mfOnBeginDrag(n, 2);
            break;
        case QRVKTVCode::BeginDrag:
            result = mfOnBeginDrag(n, 1);
            break;
        case QRVKTVCode::ItemExpanding:
            result = mfOnItemExpanding(n);
            break;
        case QRVKTVCode::GetDispInfo:
            result = mfOnGetDispInfo(n);
            break;
        case QRVKTVCode::SelChanged:
            result = mfOnSelChanged(n);
            break;
        case QRVKTVCode::SelChanging:
            result = mfOnSelChanging(n);
            break;
        case QRVKTVCode::DblClk:
            result = mfOnDblClk(n);
            break;
        case QRVKTVCode::Click:
            result = mfOnClick(n);
            break;
        }
    });
    return result;
}

int QRVKTVTreeBase::mfOnBeginLabelEdit(QRVKTVNotify&)
{
    m_editing = 1;
    return 0;
}

int QRVKTVTreeBase::mfOnEndLabelEdit(QRVKTVNotify&)
{
    m_editing = 0;
    return 0;
}

int QRVKTVTreeBase::mfOnClick(QRVKTVNotify&)
{
    m_clicked = 1;
    return 0;
}

HTREEITEM QRVKTVTreeBase::mfGetCaret() const
{
    return QRVKTVTreeModel::MfItemOf(currentIndex());
}

// Null is allowed and clears the caret, while an unknown item is refused. The change goes through
// currentChanged, so the handlers for it run before this function returns.
bool QRVKTVTreeBase::mfSelectCaret(HTREEITEM item)
{
    if (item && !m_items->mfIsItem(item)) {
        return false;
    }
    const QModelIndex index = m_items->mfIndexOf(item);
    setCurrentIndex(index);
    if (index.isValid()) {
        scrollTo(index);
    }
    return true;
}

void QRVKTVTreeBase::mfSetDropHighlight(HTREEITEM item)
{
    if (item != m_items->mfGetDropHighlight()) {
        m_items->mfSetDropHighlight(item);
        viewport()->update(); // the caret's row changes its look too (drawRow)
    }
}

void QRVKTVTreeBase::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    HTREEITEM const drop = m_items->mfGetDropHighlight();
    QItemSelectionModel* const selection = selectionModel();
    // Only a selected row other than the drop target needs the special paint below.
    if (!drop || QRVKTVTreeModel::MfItemOf(index) == drop || !selection->isSelected(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // While a drag rests on a folder, that folder alone shows highlighted: a caret that looked the
    // same would leave the user guessing which folder takes the drop. The view takes the selected
    // look from the selection model, so the caret is unselected, quietly, for its paint.
    const QSignalBlocker quiet(selection);
    selection->select(index, QItemSelectionModel::Deselect);
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_Selected;
    QTreeView::drawRow(painter, plain, index);
    // Selected again while the signals are still blocked, so listeners to the selection model hear
    // of neither change.
    selection->select(index, QItemSelectionModel::Select);
}

bool QRVKTVTreeBase::mfIsExpanded(HTREEITEM item) const
{
    return item && isExpanded(m_items->mfIndexOf(item));
}

// Answers true only if the state really changed. An item already in the wanted state, unknown to
// the model or without children to show gives false.
bool QRVKTVTreeBase::mfExpand(HTREEITEM item, bool expand)
{
    if (!m_items->mfIsItem(item) || mfIsExpanded(item) == expand) {
        return false;
    }
    const QModelIndex index = m_items->mfIndexOf(item);
    if (expand) {
        if (!m_items->hasChildren(index)) {
            return false;
        }
        QTreeView::expand(index);
    } else {
        QTreeView::collapse(index);
    }
    // The view's signal has already run the expansion handlers by now, and they may have altered
    // the tree, so the state is read anew.
    return mfIsExpanded(item) == expand;
}

// Closes an item and drops its children without an ItemExpanding notification. The collapse comes
// first, while the children are still in the model, and the flag makes onExpansion ignore its
// signal.
void QRVKTVTreeBase::mfCollapseReset(HTREEITEM item)
{
    m_quietExpansion = true;
    QTreeView::collapse(m_items->mfIndexOf(item));
    m_quietExpansion = false;
    m_items->mfDeleteChildren(item);
}

void QRVKTVTreeBase::mfEnsureVisible(HTREEITEM item)
{
    if (m_items->mfIsItem(item)) {
        scrollTo(m_items->mfIndexOf(item));
    }
}

// Finds the item of the row under the point, even when the point is left of its text. If the
// item's rectangle starts at 40, x = 30 is Hit::Button and x = 40 is Hit::OnItem. Outside the rows
// the answer is null; where may be null if the caller does not need it.
HTREEITEM QRVKTVTreeBase::mfHitTest(CPoint point, Hit* where) const
{
    const QPoint at(point.x, point.y);
    const QModelIndex index = indexAt(at);
    Hit hit = Hit::Nowhere;
    if (index.isValid()) {
        // Left of the item's own rectangle lies its indentation with the expand button.
        hit = at.x() < visualRect(index).left() ? Hit::Button : Hit::OnItem;
    }
    if (where) {
        *where = hit;
    }
    return hit == Hit::Nowhere ? nullptr : QRVKTVTreeModel::MfItemOf(index);
}

bool QRVKTVTreeBase::mfEditLabel(HTREEITEM item)
{
    if (!m_items->mfIsItem(item)) {
        return false;
    }
    const QModelIndex index = m_items->mfIndexOf(item);
    scrollTo(index);
    // AllEditTriggers forces the editor open despite the NoEditTriggers set in the constructor.
    // The call leads through the delegate's createEditor to beginEdit.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    return m_editItem == item; // the view's answer is no help: it does not see a refusal
}

// Makes the edit box and lets the begin handler accept or refuse it. A null result tells the
// delegate, and through it the view, to open nothing.
QLineEdit* QRVKTVTreeBase::beginEdit(HTREEITEM item, QWidget* parent)
{
    auto* editor = new QRVKTVLabelEdit(parent);
    editor->setFrame(true);
    editor->setText(m_items->data(m_items->mfIndexOf(item), Qt::DisplayRole).toString());
    QRVKTVNotify n{QRVKTVCode::BeginLabelEdit, item};
    // The box already holds the item's text here, so the handler can read, replace or restrict it
    // before it is shown.
    n.editor = editor;
    if (mfNotify(n) != 0) {
        delete editor;
        return nullptr;
    }
    editor->selectAll();
    // Set only after the handler has accepted, since mfEditLabel takes it as proof that the edit
    // began.
    m_editItem = item;
    m_editor = editor;
    return editor;
}

// Ends the edit once, with the new text, or with no text if it was cancelled.
void QRVKTVTreeBase::endEdit(std::optional<CString> text)
{
    if (!m_editItem) {
        return; // the edit already ended (its text was committed before the box closed)
    }
    HTREEITEM const item = m_editItem;
    // Cleared before the notification, so that a box closed by the handler does not end the same
    // edit twice.
    m_editItem = nullptr;
    QRVKTVNotify n{QRVKTVCode::EndLabelEdit, item};
    n.newText = std::move(text);
    mfNotify(n);
    // The end handler may have removed the item, for instance by rebuilding its parent, so it is
    // checked before it is used again.
    if (m_items->mfIsItem(item)) {
        m_items->mfRefreshItem(item);
    }
}

// Reached from the view's signals after the row has opened or closed. The handler's answer is not
// used, so it cannot refuse the change.
void QRVKTVTreeBase::onExpansion(const QModelIndex& index, bool expand)
{
    if (m_quietExpansion) {
        return;
    }
    QRVKTVNotify n{QRVKTVCode::ItemExpanding, QRVKTVTreeModel::MfItemOf(index)};
    n.expand = expand;
    mfNotify(n);
}

void QRVKTVTreeBase::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    HTREEITEM const now = QRVKTVTreeModel::MfItemOf(current);
    // The former current item may have been deleted meanwhile. One that the model no longer knows
    // becomes null, so that handlers do not get a dead pointer as oldItem.
    HTREEITEM const was = m_items->mfIsItem(QRVKTVTreeModel::MfItemOf(previous))
                              ? QRVKTVTreeModel::MfItemOf(previous)
                              : nullptr;
    m_items->mfSetCaret(now);
    // If the old item was deleted and nothing is current now, both are null and no change is
    // reported.
    if (now == was) {
        return;
    }
    QRVKTVNotify n{QRVKTVCode::SelChanged, now};
    n.oldItem = was;
    mfNotify(n);
}

void QRVKTVTreeBase::keyPressEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        int16_t key = virtualKeyOf(event->key());
        mfFireKeyDown(key, MfStockShift(event->modifiers()));
        QRVKTVNotify n{QRVKTVCode::KeyDown, mfGetCaret()};
        n.key = key;
        mfNotify(n);
    });
    // The view gets the key even if a handler threw, and the handler's answer does not hold it
    // back.
    QTreeView::keyPressEvent(event);
}

void QRVKTVTreeBase::keyReleaseEvent(QKeyEvent* event)
{
    MfCatchLadder([&] {
        int16_t key = virtualKeyOf(event->key());
        mfFireKeyUp(key, MfStockShift(event->modifiers()));
    });
    QTreeView::keyReleaseEvent(event);
}

void QRVKTVTreeBase::mousePressEvent(QMouseEvent* event)
{
    const CPoint point = pointOf(event->position());
    const bool handled = MfCatchLadder([&] {
        m_lastMouseFlags = MfKeyState(event->buttons(), event->modifiers());
        m_lastPoint = point;
        if (event->button() == Qt::RightButton) {
            // Remembered before the press moves the caret to the item under the pointer.
            m_caretAtRightClick = mfGetCaret();
            if (HTREEITEM const under = mfHitTest(point)) {
                mfSelectCaret(under);
            }
            setFocus(Qt::MouseFocusReason);
            // Starting point for mouseMoveEvent, which recognises a right drag by itself.
            m_rightPress = event->position().toPoint();
            m_rightDragStarted = false;
        } else if (event->button() == Qt::LeftButton) {
            mfFireMouseDown(1, MfStockShift(event->modifiers()), point.x, point.y);
        }
    });
    // If a handler threw, the press goes on to the view after all.
    if (handled && event->button() == Qt::RightButton) {
        return; // no MouseDown and no tree view handling for the right button
    }
    QTreeView::mousePressEvent(event);
}

void QRVKTVTreeBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        MfCatchLadder([&] { mfOnContextMenu(pointOf(event->globalPosition())); });
        return;
    }
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        const CPoint point = pointOf(event->position());
        MfCatchLadder([&] { mfFireMouseUp(1, MfStockShift(event->modifiers()), point.x, point.y); });
        // The click notification follows both the view's own handling and the MouseUp event; its
        // item is null when the release was outside the rows.
        QRVKTVNotify n{QRVKTVCode::Click, mfHitTest(point)};
        mfNotify(n);
    }
}

void QRVKTVTreeBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_lastPoint = pointOf(event->position());
    QRVKTVNotify n{QRVKTVCode::DblClk, mfHitTest(m_lastPoint)};
    // A nonzero answer holds back the view's default, which is to expand or collapse the item.
    if (mfNotify(n) == 0) {
        QTreeView::mouseDoubleClickEvent(event);
    }
}

void QRVKTVTreeBase::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint point = pointOf(event->position());
    MfCatchLadder([&] {
        mfFireMouseMove(MfStockButton(event->buttons()), MfStockShift(event->modifiers()), point.x, point.y);
    });
    // The right drag begins once per press, when the horizontal and vertical distances together
    // reach the system's limit. With a limit of 10, moving from (100, 50) to (106, 54) gives 6 + 4
    // = 10 and starts it.
    if ((event->buttons() & Qt::RightButton) && !m_rightDragStarted &&
        (event->position().toPoint() - m_rightPress).manhattanLength() >= QApplication::startDragDistance()) {
        m_rightDragStarted = true;
        // The press point decides the dragged item, as the pointer may already be over another
        // row.
        QRVKTVNotify n{QRVKTVCode::BeginRDrag, mfHitTest(CPoint(m_rightPress.x(), m_rightPress.y()))};
        if (n.item) {
            mfNotify(n);
        }
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void QRVKTVTreeBase::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu comes with the right button's release; only the menu key arrives here.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The point (-1, -1) follows the Win32 convention for a context menu opened by the
        // keyboard.
        MfCatchLadder([&] { mfOnContextMenu(CPoint(-1, -1)); });
    }
    event->accept();
}

// Replaces Qt's own drag with a notification; the QDrag is made later in mfStartDrag. The left
// press has normally made the dragged item current, so the caret is used.
void QRVKTVTreeBase::startDrag(Qt::DropActions)
{
    QRVKTVNotify n{QRVKTVCode::BeginDrag, mfGetCaret()};
    if (n.item) {
        mfNotify(n);
    }
}

int32_t QRVKTVTreeBase::mfOnDragEnter(COleDataObject* data, uint32_t keyState, CPoint point)
{
    return mfOnDragOver(data, keyState, point);
}

// Chooses the effect by the keys: Ctrl with Shift links, Ctrl alone copies, anything else moves.
// The scroll bit added to each asks for the target to be highlighted.
int32_t QRVKTVTreeBase::mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point)
{
    // Stored before any refusal, because the scroll timer and the code that carries out the drop
    // read both values later.
    m_lastPoint = point;
    m_lastDragKeyState = keyState;
    HTREEITEM const item = mfHitTest(point);
    if (!item) {
        mfSetDropHighlight(nullptr);
        return DROPEFFECT_NONE;
    }
    int32_t effect = 0;
    if (!mfCanDrop(item, data, keyState, &effect)) {
        return DROPEFFECT_NONE;
    }
    if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT)) {
        return DROPEFFECT_SCROLL | DROPEFFECT_LINK;
    }
    if (keyState & MK_CONTROL) {
        return DROPEFFECT_SCROLL | DROPEFFECT_COPY;
    }
    return DROPEFFECT_SCROLL | DROPEFFECT_MOVE;
}

bool QRVKTVTreeBase::mfOnDrop(COleDataObject*, int32_t, CPoint point)
{
    m_lastPoint = point;
    mfSetDropHighlight(nullptr);
    return mfHitTest(point) != nullptr;
}

void QRVKTVTreeBase::mfOnDragLeave()
{
    mfSetDropHighlight(nullptr);
}

// Scrolls one step when the pointer is near the top or bottom edge. In a view 200 high starting at
// 0, y from -5 to 1 scrolls up and from 198 to 204 scrolls down. The answer has no scroll bit, so
// the caller goes on to mfOnDragOver.
int32_t QRVKTVTreeBase::mfOnDragScroll(uint32_t keyState, CPoint point)
{
    m_lastDragKeyState = keyState;
    m_lastPoint = point;
    const QRect client = viewport()->rect();
    const bool inWidth = point.x >= client.left() && point.x < client.left() + client.width();
    const int top = client.top();
    // Computed from the height because QRect::bottom() lies one pixel higher.
    const int bottom = client.top() + client.height();
    if (inWidth && point.y >= top - 5 && point.y < top + 2) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (inWidth && point.y >= bottom - 2 && point.y < bottom + 5) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    return DROPEFFECT_NONE;
}

void QRVKTVTreeBase::dragScrollTick()
{
    MfCatchLadder([&] { mfOnDragScroll(m_lastDragKeyState, m_lastPoint); });
}

void QRVKTVTreeBase::dragEnterEvent(QDragEnterEvent* event)
{
    COleDataObject data;
    // The data object wraps the event's MIME data and lives only as long as this event, so
    // handlers must not keep its address.
    data.Attach(event->mimeData());
    int32_t effect = DROPEFFECT_NONE;
    const uint32_t keyState = MfKeyState(event->buttons(), event->modifiers());
    MfCatchLadder([&] { effect = mfOnDragEnter(&data, keyState, pointOf(event->position())); });
    m_lastDragEffect = effect;
    m_dragScroll.start();
    // The enter is accepted whatever the effect, so that the moves over the tree keep coming.
    event->setDropAction(actionOf(effect) == Qt::IgnoreAction ? Qt::CopyAction : actionOf(effect));
    event->accept();
}

void QRVKTVTreeBase::dragMoveEvent(QDragMoveEvent* event)
{
    COleDataObject data;
    data.Attach(event->mimeData());
    const uint32_t keyState = MfKeyState(event->buttons(), event->modifiers());
    const CPoint point = pointOf(event->position());
    int32_t effect = DROPEFFECT_NONE;
    MfCatchLadder([&] {
        effect = mfOnDragScroll(keyState, point);
        // An override that leaves the scroll bit in its answer takes this move for itself, and
        // mfOnDragOver is not asked.
        if ((effect & DROPEFFECT_SCROLL) == 0) {
            effect = mfOnDragOver(&data, keyState, point);
        }
    });
    // Kept even when the move is ignored below, since dropEvent starts from this value.
    m_lastDragEffect = effect;
    const Qt::DropAction action = actionOf(effect);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void QRVKTVTreeBase::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragScroll.stop();
    m_lastDragEffect = DROPEFFECT_NONE;
    MfCatchLadder([&] { mfOnDragLeave(); });
    event->accept();
}

void QRVKTVTreeBase::dropEvent(QDropEvent* event)
{
    m_dragScroll.stop();
    COleDataObject data;
    data.Attach(event->mimeData());
    // The drop is what the last drag over answered (a plain drag on one file system moves), with the
    // scroll bit by which the target item stays highlighted for the host's drop: the action a drop
    // event proposes follows the source's preference and the keys alone.
    constexpr int32_t kActions = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    const int32_t effect = (m_lastDragEffect & kActions)
                               ? m_lastDragEffect
                               : effectOf(event->dropAction()) | (m_lastDragEffect & DROPEFFECT_SCROLL);
    // Reset before the handlers run, so the next drag does not inherit this effect even if one of
    // them throws.
    m_lastDragEffect = DROPEFFECT_NONE;
    bool done = false;
    MfCatchLadder([&] { done = mfOnDrop(&data, effect, pointOf(event->position())); });
    if (!done) {
        event->ignore();
        return;
    }
    // Reported to the source only if the source allows it; otherwise the action Qt proposed stays.
    // A source in this program gets it back as the result of exec in mfStartDrag.
    if (const Qt::DropAction action = actionOf(effect);
        action != Qt::IgnoreAction && (event->possibleActions() & action)) {
        event->setDropAction(action);
    }
    event->accept();
}

bool QRVKTVTreeBase::mfSortChildren(HTREEITEM item, IQRVKSFFolder* by)
{
    if (!by) {
        return false;
    }
    m_items->mfSortChildren(item, [by](HTREEITEM a, HTREEITEM b) {
        int32_t order = 0;
        // Items without a folder, or that cannot be compared, count as neither before nor after
        // each other.
        if (!a->folder || !b->folder || by->get_Compare(a->folder, b->folder, &order) != S_OK) {
            return false;
        }
        return order < 0;
    });
    return true;
}

bool QRVKTVTreeBase::mfSetChildButton(HTREEITEM item, int flag)
{
    if (!m_items->mfIsItem(item)) {
        return false;
    }
    // Only a flag of 1 shows the button; any other value hides it.
    m_items->mfSetChildButton(item, flag == 1);
    return true;
}

int QRVKTVTreeBase::mfRefresh(int sort, int signalsOnly)
{
    HTREEITEM const root = m_items->mfGetRoot();
    const int result = signalsOnly ? mfApplySignals(root, sort) : mfFillChildren(root, sort, 0, 0);
    viewport()->update();
    return result;
}

int QRVKTVTreeBase::mfApplySignals(HTREEITEM item, int sort)
{
    return mfApplySignal(0, item, 1, 0);
}

int QRVKTVTreeBase::mfApplySignal(int, HTREEITEM item, int sort, int)
{
    return mfFillChildren(item, sort, sort, 1);
}

// Reads nothing from the folder here, but only sorts the children already present, using the
// item's own folder to compare them. A sort of 0 has nothing to do and counts as success; a
// missing item or folder gives 0.
int QRVKTVTreeBase::mfFillChildren(HTREEITEM item, int sort, int, int)
{
    if (sort == 0) {
        return 1;
    }
    return mfSortChildren(item, item ? item->folder.get() : nullptr) ? 1 : 0;
}

int32_t QRVKTVTreeBase::mfStartDrag(HTREEITEM item, COleDataSource* given)
{
    COleDataSource* source = mfMakeDataSource(item, given, 1);
    if (!source) {
        return DROPEFFECT_NONE;
    }
    // Frees only a source made for this drag; one passed in by the caller stays the caller's.
    const std::unique_ptr<COleDataSource> made(source == given ? nullptr : source);
    // A move is offered only for an item that can be deleted, because it takes the folder from its
    // old place.
    const int32_t allowed = mfCanDelete(item) ? DROPEFFECT_COPY | DROPEFFECT_MOVE : DROPEFFECT_COPY;
    // If a runner is set, it carries out the drag in place of QDrag and its effect is returned
    // unchanged.
    if (m_dragRunner) {
        return m_dragRunner(*source, allowed);
    }
    auto* drag = new QDrag(this);
    // QDrag takes ownership of its MIME data, so it gets a copy and the source keeps its own.
    drag->setMimeData(source->CloneMimeData().release());
    Qt::DropActions actions = Qt::CopyAction;
    if (allowed & DROPEFFECT_MOVE) {
        actions |= Qt::MoveAction;
    }
    // Returns only when the drag has ended. Copy is the default action when no key chooses
    // another.
    return effectOf(drag->exec(actions, Qt::CopyAction));
}
