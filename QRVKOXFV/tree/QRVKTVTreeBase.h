// The generic tree control both folder trees stand on: a tree view whose notifications (selection,
// expansion, label edit, clicks, deletions, drag start) become virtual operations, which remembers
// where the mouse and the keyboard last acted, and which is a drag source and a drop target. It
// knows nothing of folders except that its sort asks the parent item's folder to compare two
// children. Every handler runs inside the catch ladder: an exception shows the error box and the
// handler answers its default.
#pragma once

#include "QRVKOXFV/tree/QRVKTVTreeModel.h"

#include "platform/com/OleInput.h"
#include "platform/mfc/CRect.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <optional>

class COleDataObject;
class QRVKTVLabelDelegate;
class COleDataSource;

// Notification codes of the tree view, as the handlers know them.
enum class QRVKTVCode
{
    KeyDown,
    BeginLabelEdit,
    EndLabelEdit,
    DeleteItem,
    BeginDrag,
    BeginRDrag,
    ItemExpanding,
    GetDispInfo,
    SelChanging,
    SelChanged,
    DblClk,
    Click,
};

// What a notification carries; the fields its code does not use stay empty.
struct QRVKTVNotify
{
    QRVKTVCode code;
    HTREEITEM item = nullptr;       // the item concerned, the new item of a selection change
    HTREEITEM oldItem = nullptr;    // the old item of a selection change
    bool expand = false;            // ItemExpanding: expanding (else collapsing)
    QLineEdit* editor = nullptr;    // BeginLabelEdit: the edit box about to open
    std::optional<CString> newText; // EndLabelEdit: none when the edit was cancelled
    CString* text = nullptr;        // GetDispInfo: receives the item's text
    int key = 0;                    // KeyDown: the virtual key
};

class QRVKTVTreeBase : public QTreeView
{
    Q_OBJECT
public:
    explicit QRVKTVTreeBase(QWidget* parent = nullptr);
    ~QRVKTVTreeBase() override;

    QRVKTVTreeModel& mfItems() { return *m_items; }
    HWND mfGetWindowHandle();

    // The tree view's own operations, as the handlers use them.
    HTREEITEM mfGetCaret() const;
    // Makes item the caret (null: none) and scrolls it into view.
    bool mfSelectCaret(HTREEITEM item);
    HTREEITEM mfGetDropHighlight() const { return m_items->mfGetDropHighlight(); }
    void mfSetDropHighlight(HTREEITEM item);
    bool mfIsExpanded(HTREEITEM item) const;
    // TVE_EXPAND / TVE_COLLAPSE: whether the state changed.
    bool mfExpand(HTREEITEM item, bool expand);
    // Collapses item and deletes its children without telling the handlers of the collapse.
    void mfCollapseReset(HTREEITEM item);
    void mfEnsureVisible(HTREEITEM item);
    // The item under a client point of the viewport, with where on it the point is.
    enum class Hit
    {
        Nowhere,
        Button,
        OnItem
    };
    HTREEITEM mfHitTest(CPoint point, Hit* where = nullptr) const;
    // Starts the label edit of item; false when it was refused.
    bool mfEditLabel(HTREEITEM item);
    bool mfIsEditing() const { return m_editing != 0; }
    QLineEdit* mfGetEditControl() const { return m_editor; }

    // What the mouse and the keyboard last did.
    uint32_t mfGetLastMouseFlags() const { return m_lastMouseFlags; }
    CPoint mfGetLastPoint() const { return m_lastPoint; }
    uint32_t mfGetLastDragKeyState() const { return m_lastDragKeyState; }
    HTREEITEM mfGetCaretAtRightClick() const { return m_caretAtRightClick; }
    int mfGetClickedFlag() const { return m_clicked; }

    // The notification path (also for tests): the clicked flag rule, then the handler inside the
    // catch ladder; answers the handler's result.
    int mfNotify(QRVKTVNotify& notify);

    virtual int mfOnRightClick(QRVKTVNotify& n) { return 1; }
    virtual int mfOnGetDispInfo(QRVKTVNotify& n) { return 0; }
    virtual int mfOnSelChanging(QRVKTVNotify& n) { return 0; }
    virtual int mfOnSelChanged(QRVKTVNotify& n) { return 0; }
    virtual int mfOnDeleteItem(QRVKTVNotify& n) { return 0; }
    virtual int mfOnTreeKeyDown(QRVKTVNotify& n) { return 0; }
    virtual int mfOnBeginLabelEdit(QRVKTVNotify& n);
    virtual int mfOnEndLabelEdit(QRVKTVNotify& n);
    virtual int mfOnItemExpanding(QRVKTVNotify& n) { return 0; }
    virtual int mfOnBeginDrag(QRVKTVNotify& n, int button) { return 0; }
    virtual int mfOnDblClk(QRVKTVNotify& n) { return 0; }
    virtual int mfOnClick(QRVKTVNotify& n);

    virtual int32_t mfOnDragEnter(COleDataObject* data, uint32_t keyState, CPoint point);
    virtual int32_t mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point);
    virtual bool mfOnDrop(COleDataObject* data, int32_t effect, CPoint point);
    virtual void mfOnDragLeave();
    virtual int32_t mfOnDragScroll(uint32_t keyState, CPoint point);

    // Sorts item's children by the compare of item's folder.
    virtual bool mfSortChildren(HTREEITEM item, IQRVKSFFolder* by);
    virtual bool mfSetChildButton(HTREEITEM item, int flag);
    virtual int mfRefresh(int sort, int signalsOnly);
    virtual int mfApplySignals(HTREEITEM item, int sort);
    virtual int mfApplySignal(int type, HTREEITEM item, int sort, int kind);
    virtual int mfFillChildren(HTREEITEM item, int sort, int noRecursion, int force);
    virtual bool mfCanDrop(HTREEITEM item, COleDataObject* data, uint32_t keyState, int32_t* effect)
    {
        return false;
    }
    virtual bool mfCanCopy(HTREEITEM item) { return false; }
    virtual bool mfCanDelete(HTREEITEM item) { return false; }
    virtual int mfPaste(HTREEITEM item, COleDataObject* data, int32_t options, int32_t effect, int reserved)
    {
        return 0;
    }
    // A data source for item: the given one, or a new one the caller owns; none when none can be made.
    virtual COleDataSource* mfMakeDataSource(HTREEITEM item, COleDataSource* given, int32_t options)
    {
        return nullptr;
    }
    virtual int mfRemoveFolder(HTREEITEM item, int32_t options, int treeOnly) { return 0; }
    virtual bool mfIsCutEnabled() { return false; }
    virtual int32_t mfStartDrag(HTREEITEM item, COleDataSource* given);

    // The stock events of the framework.
    virtual void mfFireKeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void mfFireKeyUp(int16_t& keyCode, int16_t shift) {}
    virtual void mfFireMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void mfFireMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    virtual void mfFireMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {}
    // The right button's release or the menu key: the screen point (keyboard: -1, -1).
    virtual void mfOnContextMenu(CPoint screen) {}

    // How a drag runs, so tests can stand in for the window system's drag loop.
    using DragRunner = std::function<int32_t(COleDataSource& source, int32_t allowedEffects)>;
    void mfSetDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // The drag-scroll ticker, which repeats the scroll while a drag rests in a band.
    static constexpr int kDragScrollMs = 50;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

    int m_editing = 0;

private:
    friend class QRVKTVLabelDelegate;
    QRVKTVLabelDelegate* m_delegate = nullptr;
    QLineEdit* beginEdit(HTREEITEM item, QWidget* parent);
    void endEdit(std::optional<CString> text);
    void onExpansion(const QModelIndex& index, bool expand);
    void dragScrollTick();

    QRVKTVTreeModel* m_items;
    uint32_t m_lastMouseFlags = 0;
    CPoint m_lastPoint;
    uint32_t m_lastDragKeyState = 0;
    HTREEITEM m_caretAtRightClick = nullptr;
    int m_clicked = 0;
    HTREEITEM m_editItem = nullptr;
    QPointer<QLineEdit> m_editor;
    bool m_quietExpansion = false;
    bool m_rightDragStarted = false;
    QPoint m_rightPress;
    QTimer m_dragScroll;
    // What the drag over the tree last answered, for its drop.
    int32_t m_lastDragEffect = DROPEFFECT_NONE;
    DragRunner m_dragRunner;
};
