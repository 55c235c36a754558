/*
 * Keeps the keywords of the master space in memory and shows them in an icon list. The list is
 * given id pairs and asks back for the icon and name of each, which are looked up in the
 * collection. Creating, renaming and deleting write to the database and broadcast the changes; the
 * update notification then brings the collection and the list into step. Renames and deletes cover
 * the spaces of the managed folders plus the master space, while a search covers the managed ones
 * alone. Drag, copy, delete and search work on clones.
 */
#include "mainapp/bars/QRVKMAKWContainerDlg.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMASR/QRVKMASRKeywordSearchDlg.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/bars/QRVKMABarMenu.h"
#include "mainapp/bars/QRVKMABarTexts.h"
#include "mainapp/bars/QRVKMAControlFolderContainerDlg.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CRect.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Keyword.h"

#include <QApplication>
#include <QGroupBox>
#include <QResizeEvent>

namespace {

constexpr UINT kDeleteMarker = 32805;
constexpr WORD kMaster = QRVKDIDirSpace::kMasterDirSpaceId;

void unspecifiedError()
{
    CString text = MfMALoadString(QRVKMA_IDS_UNSPECIFIEDERROR);
    MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
}

// Widens the space ids into the array type that the rename and search calls take. The caller owns
// the array and must keep it alive through those calls; no spaces give an empty array.
std::unique_ptr<MCArrayDWORD> spaceArray(const std::vector<WORD>& spaces)
{
    auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 100, 100);
    for (const WORD id : spaces) {
        ids->mfAdd(id);
    }
    return ids;
}

} // namespace

QRVKMAKWContainerDlg::QRVKMAKWContainerDlg(CMainFrame& frame) : QRVKMABarDlgBase(kTemplateId), m_frame(frame)
{
    m_pGroup = new QGroupBox(this);
    m_pGroup->setObjectName("1006");
    m_pList = MfCreateControl<IQRVKOXIL>(CLSID_QRVKOXIL, this);
    m_pList->GetWidget()->setObjectName("1016");
    m_pList->SetEventSink(this);
    setFocusProxy(m_pList->GetWidget());
}

QRVKMAKWContainerDlg::~QRVKMAKWContainerDlg()
{
    // Stops the list's callbacks, which look up keywords in this object, before its members are
    // destroyed.
    if (m_pList) {
        m_pList->SetEventSink(nullptr);
    }
}

void QRVKMAKWContainerDlg::mfOnInitDialog()
{
    // Set outside the guarded block, so database updates are merged later even if the load below
    // fails.
    m_bInitialized = true;
    MfCatchLadder([&] {
        QRVKDI_T_Keyword loader(kMaster);
        loader.mfLoadRecords(m_keywords, nullptr, nullptr, 0);
        // Sorting has to come before the list is filled, since items are added in collection
        // order.
        QRVKDI_T_Keyword::MfSortByName(&m_keywords, 0);
        mfShowAll();
    });
}

// Adds an item for each held keyword and removes none. The list must therefore be empty on entry:
// it is so at start, and the sort commands clear it first.
void QRVKMAKWContainerDlg::mfShowAll()
{
    for (int32_t i = 0; i < m_keywords.mfGetEntry(); ++i) {
        int32_t space = 0;
        double key = 0;
        static_cast<QRVKDI_T_Keyword*>(m_keywords[i])->mfGetItemId(space, key);
        m_pList->AddItem(space, key);
    }
}

void QRVKMAKWContainerDlg::resizeEvent(QResizeEvent* event)
{
    QRVKMABarDlgBase::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // The box runs from 8 pixels above the bar down to its bottom edge, so a bar 100 high gets a
    // box 108 high with its top edge out of sight.
    m_pGroup->setGeometry(0, -8, cx, cy + 8);
    m_pList->GetWidget()->setGeometry(1, 2, cx - 4, cy - 4);
}

// Returns a pointer into the held collection, or null for an unknown id pair. Do not keep it
// across a broadcast, which can change that collection.
QRVKDI_T_Keyword* QRVKMAKWContainerDlg::mfFind(int32_t id1, double id2)
{
    return QRVKDI_T_Keyword::MfGetItem(&m_keywords, id1, id2);
}

void QRVKMAKWContainerDlg::mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets)
{
    // Before the first load there is nothing to merge into, and that load reads the records
    // itself.
    if (!m_bInitialized) {
        return;
    }
    MfCatchLadder([&] {
        MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 100, 10);
        // The held collection is brought up to date first and the list is told afterwards, so a
        // callback for a newly added item already finds its keyword.
        if (!QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(kMaster, &m_keywords, buckets, changes)) {
            return;
        }
        for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
            const TOBJECT change = changes[i];
            switch (change.nKind) {
            // Kind 1 redraws an item, 2 adds one and 3 removes one. A change of kind 2 for space 1
            // and key 7 thus becomes AddItem(1, 7).
            case 1:
                m_pList->RefreshItem(change.wSpaceId, change.dKey);
                break;
            case 2:
                m_pList->AddItem(change.wSpaceId, change.dKey);
                break;
            case 3:
                m_pList->DeleteItem(change.wSpaceId, change.dKey);
                break;
            default:
                break;
            }
        }
    });
}

void QRVKMAKWContainerDlg::mfOnNotifyRefreshWindow(double, DWORD)
{
    const CWaitCursor wait;
    // Refreshes the list from the keywords already held; the records are not loaded again.
    m_pList->Refresh();
}

// ---------------------------------------------------------------- icon list events

void QRVKMAKWContainerDlg::DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        int32_t id1, double id2)
{
    MfCatchLadder([&] {
        if (QRVKDI_T_Keyword* keyword = mfFind(id1, id2)) {
            keyword->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    });
}

void QRVKMAKWContainerDlg::GetItemName(int32_t id1, double id2, Variant& retval)
{
    // An unknown id pair leaves retval as the list passed it in.
    if (QRVKDI_T_Keyword* keyword = mfFind(id1, id2)) {
        retval = Variant::FromBstr(keyword->m_strViewName);
    }
}

// Checks a typed name and passes it on to the rename. Clearing bOk rejects the edit, and the item
// is then refreshed so that it shows its stored name again.
void QRVKMAKWContainerDlg::EndOfLabelEdit(int32_t id1, double id2, const CString& newval, VARIANT_BOOL& bOk)
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        QRVKDI_T_Keyword* keyword = mfFind(id1, id2);
        if (!keyword) {
            return;
        }
        // A trimmed copy is used for this test alone: three spaces are rejected, but a name with
        // spaces around it goes on as typed.
        if (CString(newval).Trim().IsEmpty()) {
            // A keyword without a name could never be found or told from another.
            bOk = 0;
            m_pList->RefreshItem(id1, id2);
            return;
        }
        // A probe record carries the new name through the lookup. If key 5 is given a name that
        // belongs to key 9, the ids differ and the user is asked about merging; if the name leads
        // back to key 5 itself, no question is needed. The lookup must come first, because the id
        // comparison means something only after a match.
        QRVKDI_T_Keyword same(keyword->mfGetDirSpace());
        same.m_strViewName = newval;
        if (same.mfIsIncludesInnerName() && same.m_dblId != keyword->m_dblId &&
            MfAskYesNoMsg(CString(QRVKMABarText::kAskMerge)) != IDYES) {
            bOk = 0;
            m_pList->RefreshItem(id1, id2);
            return;
        }
        mfRename(*keyword, newval);
    });
}

// Renames by name, not by id, in the managed spaces and the master space together. The record
// passed in may be changed by the broadcast at the end, so callers should not rely on it
// afterwards.
void QRVKMAKWContainerDlg::mfRename(QRVKDI_T_Keyword& keyword, const CString& newName)
{
    std::vector<WORD> spaces;
    // The message has already been shown when this fails.
    if (!mfGetSpaces(true, spaces)) {
        return;
    }
    const std::unique_ptr<MCArrayDWORD> ids = spaceArray(spaces);
    // The old name is the record's, which the broadcast below may change.
    const CString oldName = keyword.m_strViewName;
    CString error;
    MCObCollection changes;
    QRVKDI_T_Keyword::MfDoRenameKeywordSQL(ids.get(), oldName, newName, error, changes, true);
    // This bar hears of its own rename through the broadcast as well, which is why neither the
    // list nor the collection is touched here.
    mfDoDBUpdate(&changes);
}

// Replaces the contents of spaces with the ids of the managed folders, and adds the master space
// on request. Returns false, after a message, when the managed-folder bar cannot be reached;
// spaces is then unchanged.
bool QRVKMAKWContainerDlg::mfGetSpaces(bool withMaster, std::vector<WORD>& spaces)
{
    QRVKMAFrameServices* services = m_frame.mfGetFrameServices();
    QRVKMAControlFolderContainerDlg* managed = services ? services->mfGetManageFolderDlg() : nullptr;
    if (!managed) {
        unspecifiedError();
        return false;
    }
    spaces = managed->mfGetControlFolderSpaceIds();
    if (withMaster) {
        spaces.push_back(kMaster);
    }
    return true;
}

void QRVKMAKWContainerDlg::ShowContextMenu(int32_t screenX, int32_t screenY)
{
    MfCatchLadder([&] {
        using namespace QRVKMACmd;
        MfTrackBarMenu(
            m_frame,
            {kSearch, 0, kNewKeyword, 0, kEditCopy, kEditDelete, kEditRename, 0, kSortNameAsc, kSortNameDesc},
            kSearch, QPoint(screenX, screenY));
    });
}

void QRVKMAKWContainerDlg::IsCopyData(VARIANT_BOOL& bOk)
{
    // Agrees without looking at the selection, which is gathered when the drag begins.
    bOk = 1;
}

// Walks the held keywords and asks the list about each, so the clones come out in collection
// order, not in the order of selection. The returned collection owns them and is empty, never
// null, when nothing is selected.
std::unique_ptr<MCObCollection> QRVKMAKWContainerDlg::mfCloneSelected()
{
    auto selected = std::make_unique<MCObCollection>();
    for (int32_t i = 0; i < m_keywords.mfGetEntry(); ++i) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(m_keywords[i]);
        int32_t space = 0;
        double key = 0;
        keyword->mfGetItemId(space, key);
        if (m_pList->GetIsSelected(space, key)) {
            selected->mfAdd(keyword->mfClone().release());
        }
    }
    return selected;
}

void QRVKMAKWContainerDlg::BeginDrag(int32_t drEffect)
{
    MfCatchLadder([&] {
        QRVKMADataSource source(1);
        std::unique_ptr<MCObCollection> selected = mfCloneSelected();
        // The clones pass to the data source below, so this collection must not delete them when
        // it goes out of scope.
        selected->mfSetAutoDelete(false);
        for (int32_t i = 0; i < selected->mfGetEntry(); ++i) {
            source.mfAdd((*selected)[i]);
        }
        // Caching follows the adding, so that the data covers all the keywords added.
        source.mfCacheData(QRVKDD_KIND_KEYWORDS);
        source.mfDoDragDrop(m_pList->GetWidget(), drEffect);
    });
}

void QRVKMAKWContainerDlg::DblClick()
{
    MfCatchLadder([&] {
        // The event does not say which button was used, so the current button state is asked; a
        // double click with another button starts no search.
        if ((QApplication::mouseButtons() & Qt::LeftButton) && m_pList->GetSelectedCount() > 0) {
            OnSearch();
        }
    });
}

// ---------------------------------------------------------------- commands

bool QRVKMAKWContainerDlg::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using Self = QRVKMAKWContainerDlg;
    // The rows without a handler are there to keep their commands disabled. Copy, delete and
    // search take one or more keywords, rename takes exactly one, and sorting needs a keyword to
    // be held but none selected.
    return MfDispatchCmd<Self>(this,
                               {
                                   {QRVKMACmd::kSearch, &Self::OnSearch, &Self::OnUpdateSelected},
                                   {QRVKMACmd::kNewKeyword, &Self::OnNewKeyword, &Self::OnUpdateAlways},
                                   {QRVKMACmd::kEditCopy, &Self::OnCopy, &Self::OnUpdateSelected},
                                   {QRVKMACmd::kEditDelete, &Self::OnDelete, &Self::OnUpdateSelected},
                                   {QRVKMACmd::kEditRename, &Self::OnRename, &Self::OnUpdateOneSelected},
                                   {QRVKMACmd::kSortNameAsc, &Self::OnSortAsc, &Self::OnUpdateAny},
                                   {QRVKMACmd::kSortNameDesc, &Self::OnSortDesc, &Self::OnUpdateAny},
                                   {QRVKMACmd::kPasteSpecial, nullptr, &Self::OnUpdateNever},
                                   {kDeleteMarker, nullptr, &Self::OnUpdateNever},
                                   {QRVKMACmd::kEditPaste, nullptr, &Self::OnUpdateNever},
                               },
                               id, code, ui);
}

void QRVKMAKWContainerDlg::OnUpdateSelected(QRVKMACmdUI& ui)
{
    ui.Enable(isVisible() && m_pList->GetSelectedCount() > 0);
}

void QRVKMAKWContainerDlg::OnUpdateAlways(QRVKMACmdUI& ui)
{
    ui.Enable(isVisible());
}

void QRVKMAKWContainerDlg::OnUpdateOneSelected(QRVKMACmdUI& ui)
{
    // Renaming edits one label in place, so two selected keywords disable it just as none do.
    ui.Enable(isVisible() && m_pList->GetSelectedCount() == 1);
}

void QRVKMAKWContainerDlg::OnUpdateAny(QRVKMACmdUI& ui)
{
    ui.Enable(isVisible() && m_keywords.mfGetEntry() > 0);
}

void QRVKMAKWContainerDlg::OnUpdateNever(QRVKMACmdUI& ui)
{
    ui.Enable(false);
}

// Inserts a keyword under a free default name and opens its label for editing at once. The user's
// own name then arrives through EndOfLabelEdit as an ordinary rename.
void QRVKMAKWContainerDlg::OnNewKeyword()
{
    MfCatchLadder([&] {
        m_pList->GetWidget()->setFocus();
        QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(kMaster);
        QRVKDI_T_Keyword keyword(kMaster);
        {
            QRVKDBTrans trans(master->mfGetConnection());
            // The update lock is taken before the name is chosen, so no other writer can take that
            // name between the choice and the insert.
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
            keyword.m_strViewName =
                QRVKDI_T_Keyword::MfCreateNewKeywordName(kMaster, QRVKMABarText::kNewKeyword);
            keyword.mfDoCheckAndInsertKeywordSQL();
            const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
            // The broadcast puts the new keyword into the collection and the list, so it has to
            // come before the item is selected and edited below. The transaction's scope also ends
            // before the edit, so it is not held open while the user types.
            mfDoDBUpdate(changes.get());
        }
        int32_t space = 0;
        double key = 0;
        keyword.mfGetItemId(space, key);
        // Clears the earlier selection, leaving the new keyword as the only one selected.
        m_pList->SelectAll(false);
        m_pList->SelectItem(space, key, true);
        m_pList->DoLabelEdit(space, key);
    });
}

void QRVKMAKWContainerDlg::OnDelete()
{
    // A clone: each broadcast below changes the held collection.
    std::unique_ptr<MCObCollection> keywords;
    MfCatchLadder([&] {
        keywords = m_keywords.mfClone();
        CString question(QRVKMABarText::kAskDeleteKeyword);
        // One question covers the whole selection, however many keywords it holds.
        if (MfMessageBox(0, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        std::vector<WORD> spaces;
        if (!mfGetSpaces(true, spaces)) {
            return;
        }
        const std::unique_ptr<MCArrayDWORD> ids = spaceArray(spaces);
        for (int32_t i = 0; i < keywords->mfGetEntry(); ++i) {
            auto* keyword = static_cast<QRVKDI_T_Keyword*>((*keywords)[i]);
            int32_t space = 0;
            double key = 0;
            keyword->mfGetItemId(space, key);
            // The clone holds all keywords, selected or not, so the list is asked about each just
            // before its turn.
            if (!m_pList->GetIsSelected(space, key)) {
                continue;
            }
            CString error;
            MCObCollection changes;
            // A null new name makes this call delete the keyword instead of renaming it, in the
            // master space and each managed space.
            QRVKDI_T_Keyword::MfDoRenameKeywordSQL(ids.get(), keyword->m_strViewName, nullptr, error, changes,
                                                   true);
            // Each keyword has its own change collection and broadcast, so those already deleted
            // have left the list if a later one fails.
            mfDoDBUpdate(&changes);
        }
    });
}

void QRVKMAKWContainerDlg::OnRename()
{
    MfCatchLadder([&] {
        for (int32_t i = 0; i < m_keywords.mfGetEntry(); ++i) {
            int32_t space = 0;
            double key = 0;
            static_cast<QRVKDI_T_Keyword*>(m_keywords[i])->mfGetItemId(space, key);
            // The collection is searched because the selected item's ids are not at hand. The
            // command is enabled for a single selected keyword, so one label edit is opened.
            if (m_pList->GetIsSelected(space, key)) {
                m_pList->DoLabelEdit(space, key);
            }
        }
    });
}

void QRVKMAKWContainerDlg::OnCopy()
{
    MfCatchLadder([&] {
        auto source = std::make_unique<QRVKMADataSource>(0);
        std::unique_ptr<MCObCollection> selected = mfCloneSelected();
        // As in a drag, the source takes over the clones, so the collection gives up deleting
        // them.
        selected->mfSetAutoDelete(false);
        for (int32_t i = 0; i < selected->mfGetEntry(); ++i) {
            source->mfAdd((*selected)[i]);
        }
        source->mfCacheData(QRVKDD_KIND_KEYWORDS);
        source->SetClipboard();
    });
}

void QRVKMAKWContainerDlg::OnSearch()
{
    MfCatchLadder([&] {
        std::unique_ptr<MCObCollection> keywords = mfCloneSelected();
        std::vector<WORD> spaces;
        // The master space is left out here, unlike in renaming and deleting.
        if (!mfGetSpaces(false, spaces)) {
            return;
        }
        const std::unique_ptr<MCArrayDWORD> ids = spaceArray(spaces);
        // The dialog gets bare pointers to the keywords and the space ids. Both are declared
        // before it and so are destroyed after it; keep that order.
        QRVKMASRKeywordSearchDlg dialog(MfGetMainWindow());
        dialog.mfSetup(keywords.get(), ids.get());
        if (MfQRVKMASRSearchKeyword(&dialog) != 1) {
            return;
        }
        MCObCollection* results = dialog.mfGetSearchResults();
        // The results are fetched from the dialog and used while it still exists. With none found,
        // or no hook installed, nothing opens.
        if (results && results->mfGetEntry() > 0 && MfGetBarHooks().openSearchResults) {
            MfGetBarHooks().openSearchResults(results);
        }
    });
}

void QRVKMAKWContainerDlg::OnSortAsc()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        // 0 sorts ascending, as at the first load, and 1 descending.
        QRVKDI_T_Keyword::MfSortByName(&m_keywords, 0);
        // The list is emptied and refilled to take on the new order; without this each keyword
        // would be added a second time.
        m_pList->DeleteAllItems();
        mfShowAll();
    });
}

void QRVKMAKWContainerDlg::OnSortDesc()
{
    MfCatchLadder([&] {
        const CWaitCursor wait;
        // The order applies to the held collection itself, so later walks over it, such as
        // gathering the selection, follow it too.
        QRVKDI_T_Keyword::MfSortByName(&m_keywords, 1);
        m_pList->DeleteAllItems();
        mfShowAll();
    });
}
