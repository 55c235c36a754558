/*
 * Holds the tree's items in memory and presents them to Qt as a one-column item model. Each item
 * is owned by its parent's child list, or by the top list when it has no parent, and its raw
 * pointer serves both as the handle callers use and as the internal pointer of its model index.
 * Text is asked of one callback when a view needs it, and another callback hears of each item
 * about to be deleted. The caret and the drop highlight are kept here too, because they change how
 * an item is drawn; a deletion clears them before the memory goes.
 */
#include "QRVKOXFV/tree/QRVKTVTreeModel.h"

#include "platform/win/SystemIcon.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

QRVKTVTreeModel::QRVKTVTreeModel(TextCallback text, DeleteCallback deleted, QObject* parent)
    : QAbstractItemModel(parent), m_text(std::move(text)), m_deleted(std::move(deleted))
{
}

QRVKTVTreeModel::~QRVKTVTreeModel() = default;

std::vector<std::unique_ptr<QRVKTVTreeItem>>& QRVKTVTreeModel::siblingsOf(HTREEITEM parent)
{
    return parent ? parent->children : m_top;
}

const std::vector<std::unique_ptr<QRVKTVTreeItem>>& QRVKTVTreeModel::siblingsOf(HTREEITEM parent) const
{
    return parent ? parent->children : m_top;
}

// Linear search among the siblings, -1 when the item is not in its parent's list. The item must be
// live and not null, since its parent is read first.
int QRVKTVTreeModel::rowOf(HTREEITEM item) const
{
    const auto& siblings = siblingsOf(item->parent);
    const auto found =
        std::find_if(siblings.begin(), siblings.end(),
                     [&](const std::unique_ptr<QRVKTVTreeItem>& one) { return one.get() == item; });
    return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

// Climbs the parent chain from item, so an item counts as being under itself; a null item gives
// false.
bool QRVKTVTreeModel::contains(HTREEITEM under, HTREEITEM item) const
{
    for (HTREEITEM at = item; at; at = at->parent) {
        if (at == under) {
            return true;
        }
    }
    return false;
}

bool QRVKTVTreeModel::mfIsItem(HTREEITEM item) const
{
    // TVI_FIRST and TVI_LAST are insert positions passed as handles, not items.
    if (!item || item == TVI_FIRST || item == TVI_LAST) {
        return false;
    }
    // Walk down from the top, so a handle of a deleted item is never dereferenced.
    std::vector<const std::vector<std::unique_ptr<QRVKTVTreeItem>>*> pending{&m_top};
    while (!pending.empty()) {
        const auto* level = pending.back();
        pending.pop_back();
        for (const auto& one : *level) {
            if (one.get() == item) {
                return true;
            }
            pending.push_back(&one->children);
        }
    }
    return false;
}

HTREEITEM QRVKTVTreeModel::mfInsertItem(HTREEITEM parent, HTREEITEM insertAfter, IQRVKSFFolder* folder,
                                        int32_t image, int32_t selectedImage, bool childButton, bool shared)
{
    auto& siblings = siblingsOf(parent);
    // Appending is the default: it also applies to a null insertAfter and to one that has another
    // parent. With siblings A, B, C, inserting after A gives row 1, and TVI_LAST gives row 3.
    int row = static_cast<int>(siblings.size());
    if (insertAfter == TVI_FIRST) {
        row = 0;
    } else if (insertAfter != TVI_LAST && insertAfter && insertAfter->parent == parent) {
        const int at = rowOf(insertAfter);
        row = at < 0 ? row : at + 1;
    }
    auto item = std::make_unique<QRVKTVTreeItem>();
    item->parent = parent;
    item->folder = folder;
    item->image = image;
    item->selectedImage = selectedImage;
    item->childButton = childButton;
    item->shared = shared;
    HTREEITEM const made = item.get();
    beginInsertRows(mfIndexOf(parent), row, row);
    siblings.insert(siblings.begin() + row, std::move(item));
    endInsertRows();
    // Without the button flag, hasChildren may just have turned true for the parent, so its row is
    // announced as changed. With the flag it was true already.
    if (parent && !parent->childButton) {
        mfRefreshItem(parent);
    }
    return made;
}

// Children are reported before their parent, while the whole branch is still linked and readable.
void QRVKTVTreeModel::notifyDeleted(HTREEITEM item)
{
    for (const auto& child : item->children) {
        notifyDeleted(child.get());
    }
    if (m_deleted) {
        m_deleted(item);
    }
}

void QRVKTVTreeModel::mfDeleteItem(HTREEITEM item)
{
    if (!item) {
        return;
    }
    notifyDeleted(item);
    // The caret may sit anywhere in the branch. This test follows parent pointers, so it has to
    // run before the items are freed.
    if (contains(item, m_caret)) {
        m_caret = nullptr;
    }
    if (contains(item, m_dropHighlight)) {
        m_dropHighlight = nullptr;
    }
    const int row = rowOf(item);
    if (row < 0) {
        return;
    }
    auto& siblings = siblingsOf(item->parent);
    beginRemoveRows(mfIndexOf(item->parent), row, row);
    // Keeps the branch alive until the function returns, so handlers of the row removal signals do
    // not meet freed memory. Its descendants are destroyed with it.
    std::unique_ptr<QRVKTVTreeItem> removed = std::move(siblings[static_cast<size_t>(row)]);
    siblings.erase(siblings.begin() + row);
    endRemoveRows();
}

// Deletes from the back, so the remaining siblings keep their rows. A null item does nothing here;
// it does not stand for the top level.
void QRVKTVTreeModel::mfDeleteChildren(HTREEITEM item)
{
    while (item && !item->children.empty()) {
        mfDeleteItem(item->children.back().get());
    }
}

// A null item sorts the top level. The sort is stable, so children that compare equal keep their
// order; less must be a strict ordering.
void QRVKTVTreeModel::mfSortChildren(HTREEITEM item, const std::function<bool(HTREEITEM, HTREEITEM)>& less)
{
    auto& siblings = siblingsOf(item);
    if (siblings.size() < 2) {
        return;
    }
    emit layoutAboutToBeChanged({mfIndexOf(item)});
    // The old order is saved as raw pointers, since sorting moves the owning pointers but not the
    // items themselves.
    std::vector<HTREEITEM> before;
    for (const auto& one : siblings) {
        before.push_back(one.get());
    }
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](const std::unique_ptr<QRVKTVTreeItem>& a, const std::unique_ptr<QRVKTVTreeItem>& b) {
                         return less(a.get(), b.get());
                     });
    for (int row = 0; row < static_cast<int>(siblings.size()); ++row) {
        HTREEITEM const moved = siblings[static_cast<size_t>(row)].get();
        const int was = static_cast<int>(std::find(before.begin(), before.end(), moved) - before.begin());
        // Moves persistent indexes along with their items, so that a view's selection and
        // expansion stay with the right ones. If A, B, C becomes C, A, B, then C goes from row 2
        // to 0, A from 0 to 1 and B from 1 to 2.
        if (was != row) {
            changePersistentIndex(createIndex(was, 0, moved), createIndex(row, 0, moved));
        }
    }
    emit layoutChanged({mfIndexOf(item)});
}

void QRVKTVTreeModel::mfSetChildButton(HTREEITEM item, bool on)
{
    if (item && item->childButton != on) {
        item->childButton = on;
        mfRefreshItem(item);
    }
}

void QRVKTVTreeModel::mfRefreshItem(HTREEITEM item)
{
    if (item) {
        const QModelIndex at = mfIndexOf(item);
        emit dataChanged(at, at);
    }
}

void QRVKTVTreeModel::mfRefreshAll()
{
    // A layout change that moves nothing, which makes attached views lay out and paint their rows
    // anew.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

HTREEITEM QRVKTVTreeModel::mfGetRoot() const
{
    return m_top.empty() ? nullptr : m_top.front().get();
}

HTREEITEM QRVKTVTreeModel::mfGetChild(HTREEITEM item) const
{
    return item && !item->children.empty() ? item->children.front().get() : nullptr;
}

HTREEITEM QRVKTVTreeModel::mfGetNextSibling(HTREEITEM item) const
{
    if (!item) {
        return nullptr;
    }
    const auto& siblings = siblingsOf(item->parent);
    const int row = rowOf(item);
    return row >= 0 && row + 1 < static_cast<int>(siblings.size())
               ? siblings[static_cast<size_t>(row + 1)].get()
               : nullptr;
}

QModelIndex QRVKTVTreeModel::mfIndexOf(HTREEITEM item) const
{
    if (!item) {
        return QModelIndex();
    }
    // The row is searched afresh on each call, as inserts, deletions and sorts shift it.
    const int row = rowOf(item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

HTREEITEM QRVKTVTreeModel::MfItemOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<HTREEITEM>(index.internalPointer()) : nullptr;
}

void QRVKTVTreeModel::mfSetCaret(HTREEITEM item)
{
    HTREEITEM const was = m_caret;
    // Set before the refreshes, because data compares against the new caret when the view asks
    // again for the icons of both items.
    m_caret = item;
    if (was != item) {
        mfRefreshItem(was);
        mfRefreshItem(item);
    }
}

void QRVKTVTreeModel::mfSetDropHighlight(HTREEITEM item)
{
    HTREEITEM const was = m_dropHighlight;
    m_dropHighlight = item;
    if (was != item) {
        mfRefreshItem(was);
        mfRefreshItem(item);
    }
}

QModelIndex QRVKTVTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& siblings = siblingsOf(MfItemOf(parent));
    if (column != 0 || row < 0 || row >= static_cast<int>(siblings.size())) {
        return QModelIndex();
    }
    return createIndex(row, 0, siblings[static_cast<size_t>(row)].get());
}

QModelIndex QRVKTVTreeModel::parent(const QModelIndex& child) const
{
    HTREEITEM const item = MfItemOf(child);
    return item ? mfIndexOf(item->parent) : QModelIndex();
}

int QRVKTVTreeModel::rowCount(const QModelIndex& parent) const
{
    return static_cast<int>(siblingsOf(MfItemOf(parent)).size());
}

int QRVKTVTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool QRVKTVTreeModel::hasChildren(const QModelIndex& parent) const
{
    HTREEITEM const item = MfItemOf(parent);
    // The button flag counts even with no children loaded, so a view can offer to expand an item
    // whose rowCount is still 0.
    return item ? item->childButton || !item->children.empty() : !m_top.empty();
}

QVariant QRVKTVTreeModel::data(const QModelIndex& index, int role) const
{
    HTREEITEM const item = MfItemOf(index);
    if (!item) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    // The whole name, for a name (a managed folder's path) that the tree cuts to its width.
    case Qt::ToolTipRole:
        return m_text ? m_text(item).ToQString() : QString();
    case Qt::DecorationRole:
        return MfGetSystemIcon(item == m_caret ? item->selectedImage : item->image);
    case Qt::BackgroundRole:
        if (item == m_dropHighlight) {
            return QApplication::palette().brush(QPalette::Highlight);
        }
        return QVariant();
    case Qt::ForegroundRole:
        if (item == m_dropHighlight) {
            return QApplication::palette().brush(QPalette::HighlightedText);
        }
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags QRVKTVTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        // The invalid index stands for the empty area below the items, which thus accepts drops as
        // well.
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}
