// The items of a tree control as the tree view keeps them: each item holds one folder object (a
// reference), its icon indexes, whether it shows a child button, and its children in order. Item
// texts are not stored: the model asks its text callback each time one is shown. An item is named
// by its handle (HTREEITEM), which stays valid until the item is deleted.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

struct QRVKTVTreeItem
{
    QRVKTVTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<QRVKTVTreeItem>> children;
    CComPtr<IQRVKSFFolder> folder;
    int32_t image = 0;
    int32_t selectedImage = 0;
    bool childButton = false;
    bool shared = false; // overlay 1
};
using HTREEITEM = QRVKTVTreeItem*;

// Where an item goes among its siblings.
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(-0xFFFF);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(-0xFFFE);

class QRVKTVTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using TextCallback = std::function<CString(HTREEITEM)>;
    using DeleteCallback = std::function<void(HTREEITEM)>;

    QRVKTVTreeModel(TextCallback text, DeleteCallback deleted, QObject* parent = nullptr);
    ~QRVKTVTreeModel() override;

    // A new item under parent (null: the top level) after insertAfter (TVI_FIRST, TVI_LAST or a
    // sibling), holding a reference to folder.
    HTREEITEM mfInsertItem(HTREEITEM parent, HTREEITEM insertAfter, IQRVKSFFolder* folder, int32_t image,
                           int32_t selectedImage, bool childButton, bool shared);
    // Deletes item and everything below it; the delete callback runs for each, children first.
    void mfDeleteItem(HTREEITEM item);
    void mfDeleteChildren(HTREEITEM item);
    // Sorts item's children (null: the top level) by less, which must be a strict weak order.
    void mfSortChildren(HTREEITEM item, const std::function<bool(HTREEITEM, HTREEITEM)>& less);
    void mfSetChildButton(HTREEITEM item, bool on);
    // The item's text and icon are asked for again.
    void mfRefreshItem(HTREEITEM item);
    void mfRefreshAll();

    HTREEITEM mfGetRoot() const;
    HTREEITEM mfGetChild(HTREEITEM item) const;
    HTREEITEM mfGetNextSibling(HTREEITEM item) const;
    bool mfIsItem(HTREEITEM item) const;
    QModelIndex mfIndexOf(HTREEITEM item) const;
    static HTREEITEM MfItemOf(const QModelIndex& index);

    // The caret shows its open icon; the drop-highlighted item is painted highlighted.
    void mfSetCaret(HTREEITEM item);
    void mfSetDropHighlight(HTREEITEM item);
    HTREEITEM mfGetDropHighlight() const { return m_dropHighlight; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::unique_ptr<QRVKTVTreeItem>>& siblingsOf(HTREEITEM parent);
    const std::vector<std::unique_ptr<QRVKTVTreeItem>>& siblingsOf(HTREEITEM parent) const;
    int rowOf(HTREEITEM item) const;
    void notifyDeleted(HTREEITEM item);
    bool contains(HTREEITEM under, HTREEITEM item) const;

    TextCallback m_text;
    DeleteCallback m_deleted;
    std::vector<std::unique_ptr<QRVKTVTreeItem>> m_top;
    HTREEITEM m_caret = nullptr;
    HTREEITEM m_dropHighlight = nullptr;
};
