/*
 * Ties a row model and a list view into one control that identifies each row by the pair id1 and
 * id2 and leaves the content to its event sink. Calls from outside look up the pair's row first
 * and then act on the model or the view. For the texts, mfAskRow fetches a row's values from the
 * sink and mfColumnText formats them one column at a time. Mouse, drag and edit events come back
 * through the mfOn methods and mfEndLabelEdit, which let the sink decide. Without a sink the rows
 * stay, but edits, drags and drops are refused.
 */
#include "controls/QRVKOXLV/CQRVKOXLVImageList.h"

#include "COMDLL/MCString.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/MfText.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "controls/QRVKOXLV/CQRVKOXLVApp.h"
#include "controls/QRVKOXLV/CQRVKOXLVListView.h"
#include "controls/base/QRVKOXControlModule.h"
#include "controls/base/QRVKOXPropExchange.h"
#include "controls/base/QRVKOXVariantText.h"
#include "platform/mfc/CException.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The columns' widths in "M"s of the list's font.
constexpr int kColumnMs[CQRVKOXLVRows::kColumns] = {20, 5, 10, 8, 10, 10, 10};

// The file name and extension of a name the host gave, its folders cut off.
QString fileNameOf(const CString& name)
{
    // Without a slash lastIndexOf gives -1, so the text is taken from 0 and stays whole;
    // "/a/b.tif" gives "b.tif".
    const QString text = name.ToQString();
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// The rows come first because the view is built on them. The border and font are set last, since
// both setters reach into the view, and SetFont also gives the columns their first widths.
CQRVKOXLVImageList::CQRVKOXLVImageList(QWidget* parent)
    : CQRVKOXWindowControl(parent, "CQRVKOXLVImageList", MfQRVKOXLVModule()), m_clock(&MfSystemClock())
{
    m_rows = new CQRVKOXLVRows(*this);
    m_rows->setParent(this);
    m_list = new CQRVKOXLVListView(*this, *m_rows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
    SetBorderStyle(m_borderStyle);
    SetFont(font());
    registerMembers();
}

CQRVKOXLVImageList::~CQRVKOXLVImageList()
{
    // The list goes before the rows it shows.
    delete m_list;
}

// ---- rows --------------------------------------------------------------------------------------

int CQRVKOXLVImageList::findRow(int32_t id1, double id2) const
{
    // A linear search that returns the first match, or -1. If the same pair was added twice, calls
    // by id reach only the upper row.
    const std::vector<QRVKOXLVItem>& items = m_rows->mfItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Same(id1, id2)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CQRVKOXLVImageList::AddItem(int32_t id1, double id2)
{
    m_rows->mfInsert(m_rows->rowCount(), QRVKOXLVItem{id1, id2});
}

// The new row goes below the one named by the last two arguments. If that is not found, -1 + 1
// gives 0 and the row goes to the top.
void CQRVKOXLVImageList::AddItemAfter(int32_t id1, double id2, int32_t, int32_t, int32_t beforeId1,
                                      double beforeId2)
{
    m_rows->mfInsert(findRow(beforeId1, beforeId2) + 1, QRVKOXLVItem{id1, id2});
}

void CQRVKOXLVImageList::DeleteAllItems()
{
    // The drop mark is cleared while its row still exists, so no index is left pointing into an
    // empty list.
    setDropRow(-1);
    m_rows->mfClear();
}

void CQRVKOXLVImageList::DeleteItem(int32_t id1, double id2)
{
    const int row = findRow(id1, id2);
    if (row >= 0) {
        if (row == m_dropRow) {
            setDropRow(-1);
        }
        m_rows->mfRemove(row);
    }
}

// The row keeps its place and only its ids change; an unknown pair is ignored.
void CQRVKOXLVImageList::ReplaceItem(int32_t id1, double id2, int32_t newId1, double newId2)
{
    const int row = findRow(id1, id2);
    if (row >= 0) {
        m_rows->mfReplace(row, QRVKOXLVItem{newId1, newId2});
        m_list->viewport()->update();
    }
}

void CQRVKOXLVImageList::DoLabelEdit(int32_t id1, double id2)
{
    const int row = findRow(id1, id2);
    if (row >= 0) {
        // Scrolled into view first, so that the editor opens where the user can see it.
        m_list->scrollTo(m_rows->index(row, 0));
        // The edit leaves the selection as it is.
        m_list->selectionModel()->setCurrentIndex(m_rows->index(row, 0), QItemSelectionModel::NoUpdate);
        m_list->edit(m_rows->index(row, 0));
    }
}

void CQRVKOXLVImageList::EnsureVisible(int32_t id1, double id2)
{
    const int row = findRow(id1, id2);
    if (row >= 0) {
        m_list->scrollTo(m_rows->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

// Takes a point in the list's coordinates, which include frame and header. If the header is 24
// pixels high and there is no frame, y = 10 maps to -14 in the viewport and gives -1, so a point
// on the header never counts as a row.
int CQRVKOXLVImageList::mfRowAt(CPoint point) const
{
    const QPoint inViewport = m_list->viewport()->mapFrom(m_list, QPoint(point.x, point.y));
    if (!m_list->viewport()->rect().contains(inViewport)) {
        return -1;
    }
    const QModelIndex index = m_list->indexAt(inViewport);
    return index.isValid() ? index.row() : -1;
}

// The point (-1, -1) asks for the topmost selected row instead of a position. When nothing is
// found, the two ids are left untouched, so callers have to check the result first.
VARIANT_BOOL CQRVKOXLVImageList::HitTest(int32_t x, int32_t y, int32_t& retId1, double& retId2)
{
    int row = -1;
    if (x == -1 && y == -1) {
        for (int i = 0; i < m_rows->rowCount(); ++i) {
            if (m_list->selectionModel()->isRowSelected(i, QModelIndex())) {
                row = i;
                break;
            }
        }
    } else {
        row = mfRowAt(CPoint(x, y));
    }
    if (row < 0) {
        return VARIANT_FALSE;
    }
    retId1 = m_rows->mfItems()[static_cast<size_t>(row)].id1;
    retId2 = m_rows->mfItems()[static_cast<size_t>(row)].id2;
    return VARIANT_TRUE;
}

// ---- selection ---------------------------------------------------------------------------------

int32_t CQRVKOXLVImageList::GetSelectedCount() const
{
    return static_cast<int32_t>(m_list->selectionModel()->selectedRows().size());
}

VARIANT_BOOL CQRVKOXLVImageList::SelectAll(VARIANT_BOOL bSelect)
{
    if (bSelect != VARIANT_FALSE) {
        m_list->selectAll();
    } else {
        m_list->clearSelection();
    }
    return VARIANT_TRUE;
}

// The selection model is touched only when the state really changes. The whole row is selected,
// since isRowSelected and selectedRows count a row only with all its columns. The result is
// VARIANT_TRUE even for an unknown item.
VARIANT_BOOL CQRVKOXLVImageList::SelectItem(int32_t id1, double id2, VARIANT_BOOL bSelect)
{
    const int row = findRow(id1, id2);
    if (row >= 0 &&
        m_list->selectionModel()->isRowSelected(row, QModelIndex()) != (bSelect != VARIANT_FALSE)) {
        m_list->selectionModel()->select(
            m_rows->index(row, 0),
            (bSelect != VARIANT_FALSE ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                QItemSelectionModel::Rows);
    }
    return VARIANT_TRUE;
}

VARIANT_BOOL CQRVKOXLVImageList::GetIsSelected(int32_t id1, double id2) const
{
    const int row = findRow(id1, id2);
    return row >= 0 && m_list->selectionModel()->isRowSelected(row, QModelIndex()) ? VARIANT_TRUE
                                                                                   : VARIANT_FALSE;
}

// Replaces the array's content with the selected rows from top to bottom, not in the order they
// were selected. A null array throws. An id1 above 16 bits is cut: 0x12345 is stored as 0x2345.
void CQRVKOXLVImageList::GetSelectedsList(MCArrayTOBJECT* list)
{
    if (!list) {
        throw CInvalidArgException("no record array");
    }
    list->mfEmpty();
    const std::vector<QRVKOXLVItem>& items = m_rows->mfItems();
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (m_list->selectionModel()->isRowSelected(row, QModelIndex())) {
            TOBJECT record;
            // The record keeps the directory-space id's low 16 bits only.
            record.wSpaceId = static_cast<uint16_t>(items[static_cast<size_t>(row)].id1 & 0xFFFF);
            record.dKey = items[static_cast<size_t>(row)].id2;
            list->mfAdd(record);
        }
    }
}

void CQRVKOXLVImageList::Refresh()
{
    m_rows->mfForget();
    m_list->viewport()->update();
}

// ---- stock properties and the stored state -----------------------------------------------------

void CQRVKOXLVImageList::SetAppearance(int16_t value)
{
    // The frame depends on both properties, so the border is applied again with the new
    // appearance.
    m_appearance = value;
    SetBorderStyle(m_borderStyle);
}

// A border of 0 means no frame whatever the appearance; only otherwise does the appearance choose
// between sunken and flat.
void CQRVKOXLVImageList::SetBorderStyle(int16_t value)
{
    m_borderStyle = value;
    if (value == 0) {
        m_list->setFrameStyle(QFrame::NoFrame);
    } else {
        m_list->setFrameStyle(m_appearance != 0 ? QFrame::StyledPanel | QFrame::Sunken
                                                : QFrame::Box | QFrame::Plain);
    }
}

// Setting a font also resets the columns, so widths the user has dragged are lost. With an "M" 12
// pixels wide, the name column of 20 becomes 240.
void CQRVKOXLVImageList::SetFont(const QFont& newFont)
{
    setFont(newFont);
    m_list->setFont(newFont);
    // Each column is a run of "M"s of the list's font wide.
    const QFontMetrics metrics(newFont);
    for (int column = 0; column < CQRVKOXLVRows::kColumns; ++column) {
        m_list->header()->resizeSection(
            column, metrics.horizontalAdvance(QString(kColumnMs[column], QLatin1Char('M'))));
    }
}

void CQRVKOXLVImageList::DoPropExchange(QRVKOXPropExchange& px)
{
    int32_t version = 0x10000;
    px.PX_Long("_Version", version, 0x10000);
    int32_t extentX = width();
    int32_t extentY = height();
    px.PX_Long("_ExtentX", extentX, width());
    px.PX_Long("_ExtentY", extentY, height());
    // The values pass through locals, so saving changes nothing in the control. When loading, the
    // appearance is stored before SetBorderStyle, which reads it.
    int16_t appearance = m_appearance;
    QFont font = this->font();
    int16_t border = m_borderStyle;
    px.PX_Short("Appearance", appearance, 1);
    px.PX_Font("Font", font, QApplication::font());
    px.PX_Short("BorderStyle", border, 0);
    if (px.mfIsLoading()) {
        m_appearance = appearance;
        SetBorderStyle(border);
        SetFont(font);
        // A stored size that is zero or negative in either direction is ignored, and the control
        // keeps the one it has.
        if (extentX > 0 && extentY > 0) {
            resize(extentX, extentY);
        }
    }
}

// ---- texts -------------------------------------------------------------------------------------

QRVKOXLVRowTexts CQRVKOXLVImageList::mfAskRow(int row)
{
    // A copy, not a reference, so the ids stay good even if the sink changes the rows during the
    // call. The row is not checked here and must exist.
    const QRVKOXLVItem item = m_rows->mfItems()[static_cast<size_t>(row)];
    Variant name;
    Variant tag;
    Variant keyword;
    int32_t imageCount = 0;
    COleDateTime date(0.0);
    double size = 0;
    VARIANT_BOOL marker = VARIANT_FALSE;
    if (m_sink) {
        m_sink->GetItemAttr(item.id1, item.id2, -1, name, imageCount, date, size, tag, keyword, marker);
    }
    QRVKOXLVRowTexts texts;
    texts.name = MfVariantToText(name);
    texts.imageCount = imageCount;
    texts.date = date;
    texts.size = size;
    texts.tag = MfVariantToText(tag);
    texts.keyword = MfVariantToText(keyword);
    texts.marker = marker != VARIANT_FALSE;
    return texts;
}

QString CQRVKOXLVImageList::mfColumnText(const QRVKOXLVRowTexts& row, int column) const
{
    switch (column) {
    case 0:
        return fileNameOf(row.name);
    case 1:
        return QString::number(row.imageCount);
    case 2: {
        // A date that is no real day gives an empty cell.
        const QDate day(row.date.GetYear(), row.date.GetMonth(), row.date.GetDay());
        return day.isValid() ? QLocale().toString(day, QLocale::ShortFormat) : QString();
    }
    // Adding 1023 before the division rounds up: 1 and 1024 bytes give 1, 1025 gives 2, and 0
    // stays 0.
    case 3: {
        // Kilobytes rounded up; a size beyond what the column counts shows as its largest value.
        const double kilobytes = std::floor((row.size + 1023) / 1024);
        // Clamping comes after the finite check, so an infinite or undefined size shows as 0.
        const double shown =
            std::isfinite(kilobytes) ? std::clamp(kilobytes, -2147483648.0, 2147483647.0) : 0;
        return (MfFormatSizeString(shown) + "KB").ToQString();
    }
    case 4:
        return row.tag.ToQString();
    case 5:
        return row.keyword.ToQString();
    case 6:
        return MfQRVKOXLVModule().mfLoadString(row.marker ? 208 : 209).ToQString();
    default:
        return QString();
    }
}

// ---- name editing ------------------------------------------------------------------------------

bool CQRVKOXLVImageList::mfEndLabelEdit(int row, const QString& typed)
{
    // Returns true only if the sink accepts the new name. The checks run from cheap to final: row,
    // empty text, unchanged text, then the sink, which is thus never asked about an empty or
    // unchanged name.
    if (row < 0 || row >= m_rows->rowCount()) {
        return false;
    }
    const QRVKOXLVItem item = m_rows->mfItems()[static_cast<size_t>(row)];
    // The current name is fetched from the sink again and cut to the file name, the same form the
    // user saw in the cell.
    const CString current = CString::FromQString(fileNameOf(mfAskRow(row).name));
    MCString trimmed(CString::FromQString(typed));
    trimmed.mfTrim();
    if (trimmed.IsEmpty()) {
        MfPutErrorMsg(MfQRVKOXLVModule().mfLoadString(210));
        return false;
    }
    // Blanks were trimmed first, so "a.tif " typed over "a.tif" counts as unchanged.
    if (trimmed.Compare(current) == 0) {
        return false;
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->EndOfLabelEdit(item.id1, item.id2, -1, trimmed, ok);
    }
    return ok != VARIANT_FALSE;
}

// ---- what the list reports ---------------------------------------------------------------------

void CQRVKOXLVImageList::mfOnColumnClick(int column)
{
    // A new column starts with direction 1, and each further click on it flips between 1 and 0.
    // The rows are not reordered here; the sink is only told.
    if (column == m_sortColumn) {
        m_sortDirection = !m_sortDirection;
    } else {
        m_sortColumn = column;
        m_sortDirection = true;
    }
    if (m_sink) {
        m_sink->ColumnClick(column, Variant::FromI4(m_sortDirection ? 1 : 0));
    }
}

void CQRVKOXLVImageList::mfOnBeginDrag()
{
    if (!m_sink || GetSelectedCount() == 0) {
        return;
    }
    // The sink has to allow copying before any drag starts; leave to move only widens it. The
    // effects are bits, copy 1 and move 2, so 3 offers both.
    VARIANT_BOOL copy = VARIANT_FALSE;
    m_sink->IsCopyData(copy);
    if (copy == VARIANT_FALSE) {
        return;
    }
    VARIANT_BOOL move = VARIANT_FALSE;
    m_sink->IsDeleteData(move);
    m_sink->BeginDrag(move != VARIANT_FALSE ? 3 : 1);
}

void CQRVKOXLVImageList::setDropRow(int row)
{
    // Drag events arrive in quick succession, so the view is repainted only when the row really
    // changes.
    if (row != m_dropRow) {
        m_dropRow = row;
        m_list->viewport()->update();
    }
}

int32_t CQRVKOXLVImageList::mfOnDragOver(const QMimeData* data, uint32_t keyState, CPoint point)
{
    int32_t effect = 0;
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->IsPasteData(data, static_cast<int32_t>(keyState), effect, point.x, point.y, ok);
    }
    if (ok == VARIANT_FALSE) {
        return 0;
    }
    // Over empty space or the header the row is -1: nothing is marked, yet the sink's effect still
    // holds and a drop there is possible.
    setDropRow(mfRowAt(point));
    return effect;
}

bool CQRVKOXLVImageList::mfOnDrop(const QMimeData* data, int32_t effect, CPoint point)
{
    // The mark goes before the sink is called, so it does not stay on screen while the drop is
    // handled or if it is refused.
    setDropRow(-1);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (m_sink) {
        m_sink->OnDrop(data, effect, point.x, point.y, ok);
    }
    return ok != VARIANT_FALSE;
}

void CQRVKOXLVImageList::mfOnDragLeave()
{
    setDropRow(-1);
}

void CQRVKOXLVImageList::mfOnContextMenu(int screenX, int screenY)
{
    if (m_sink) {
        m_sink->ShowContextMenu(screenX, screenY);
    }
}
