// The rows of the report list and the list that shows them: a table model whose rows hold item
// identities and whose texts are the host's answers, asked while a row in view is painted, and a
// tree view with uniform rows, so that only visible rows are asked.
#pragma once

#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"
#include "controls/base/QRVKOXDragScroll.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <unordered_map>
#include <vector>

struct QRVKOXLVItem
{
    int32_t id1;
    double id2;
    bool Same(int32_t otherId1, double otherId2) const { return id1 == otherId1 && id2 == otherId2; }
};

class CQRVKOXLVRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 7;

    explicit CQRVKOXLVRows(CQRVKOXLVImageList& control) : m_control(control) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    const std::vector<QRVKOXLVItem>& mfItems() const { return m_items; }
    void mfInsert(int row, const QRVKOXLVItem& item);
    void mfRemove(int row);
    void mfClear();
    void mfReplace(int row, const QRVKOXLVItem& item);
    // The answers kept while one paint runs: each row in view is asked once per paint.
    void mfBeginPaint();
    void mfEndPaint();
    void mfForget() { m_answers.clear(); }
    // Whether the row lies in the list's client area; rows outside it are not asked.
    std::function<bool(int row)> m_isVisible;

private:
    const QRVKOXLVRowTexts* answer(int row) const;

    CQRVKOXLVImageList& m_control;
    std::vector<QRVKOXLVItem> m_items;
    mutable std::unordered_map<int, QRVKOXLVRowTexts> m_answers;
    mutable bool m_forgetArmed = false;
    bool m_painting = false;
};

class CQRVKOXLVListView : public QTreeView
{
    Q_OBJECT
public:
    CQRVKOXLVListView(CQRVKOXLVImageList& control, CQRVKOXLVRows& rows);

    bool mfIsRowVisible(int row) const;
    // The height of one row: the font's line with a small margin, the same for every row.
    int mfRowHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    CPoint clientPoint(QPoint viewportPoint) const;
    void dragOver(QDragMoveEvent* event);

    CQRVKOXLVImageList& m_control;
    CQRVKOXLVRows& m_rows;
    QRVKOXDragScroll m_dragScroll;
};
