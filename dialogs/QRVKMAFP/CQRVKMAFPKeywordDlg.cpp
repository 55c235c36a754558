/*
 * The icon list is given item ids only and asks back here for names and icons, which are looked up
 * in the collection of master keywords. Creating and renaming write to the database and broadcast
 * the changes; mfOnNotifyDBUpdate then brings the collection and the list up to date, so the
 * writing methods add no items themselves. The selection is written only in OnOK. mfInitDialog has
 * to run first, since it sets the mode, the clones and the collection that the callbacks search.
 */
#include "dialogs/QRVKMAFP/CQRVKMAFPKeywordDlg.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "dialogs/QRVKMAFP/QRVKMAFPDialogKit.h"
#include "dialogs/QRVKMAFP/QRVKMAFPModule.h"
#include "platform/com/ComControls.h"
#include "platform/com/Variant.h"
#include "platform/mfc/CObList.h"
#include "platform/win/Prompter.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>

namespace {

constexpr WORD kMaster = QRVKDIDirSpace::kMasterDirSpaceId;

} // namespace

CQRVKMAFPKeywordDlg::CQRVKMAFPKeywordDlg()
{
    setWindowTitle("Keyword");
    resize(300, 340);
    m_pKeywordList = MfCreateControl<IQRVKOXIL>(CLSID_QRVKOXIL, this);
    m_pKeywordList->GetWidget()->setObjectName("5003");
    m_pKeywordList->SetEventSink(this);
    m_pNew = new QPushButton("&New", this);
    m_pNew->setObjectName(QString::number(IDC_QRVKMAFP_KEYWORDNEW));
    m_pOK = new QPushButton("OK", this);
    m_pOK->setObjectName("1");
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setObjectName("2");
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter could press one of
    // them while a name is typed. adjustSize gives the sizes that mfLayout reads.
    for (QPushButton* button : {m_pNew, m_pOK, m_pCancel}) {
        button->setAutoDefault(false);
        button->adjustSize();
    }
    connect(m_pNew, &QPushButton::clicked, this, [this] { OnKeywordNew(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A hidden widget gets its resize event only when it is about to be shown, so the controls are
    // placed once here.
    mfLayout();
}

CQRVKMAFPKeywordDlg::~CQRVKMAFPKeywordDlg()
{
    // From here on the dialog is being taken apart, so the list must not call back into it.
    m_pKeywordList->SetEventSink(nullptr);
}

void CQRVKMAFPKeywordDlg::MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders)
{
    MfCatchLadder([&] {
        // Built inside the ladder, so that a CComError raised by the constructor is reported too.
        QRVKDINotifyOf<CQRVKMAFPKeywordDlg> dialog;
        dialog.mfInitDialog(file, mode, folders);
        dialog.exec();
    });
}

void CQRVKMAFPKeywordDlg::mfInitDialog(QRVKDI_T_File* file, int mode, MCObCollection* folders)
{
    m_nMode = mode;
    m_pT_File = MfCloneFileRecord(file);
    m_pFolders = folders ? folders->mfClone() : nullptr;
    mfLoadMasterKeywords();
    m_pKeywordList->SetEditable(mode ? VARIANT_TRUE : VARIANT_FALSE);
    // Comes last because it reads the mode and the selection that the load has just made.
    mfSetState();
}

// The old items go before the records behind them. The new collection is sorted before it becomes
// m_pKeywords; if loading raises, the member stays null and mfOnNotifyDBUpdate ignores broadcasts.
void CQRVKMAFPKeywordDlg::mfLoadMasterKeywords()
{
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(kMaster);
    m_pKeywordList->DeleteAllItems();
    m_pKeywords.reset();
    auto keywords = std::make_unique<MCObCollection>();
    QRVKDI_T_Keyword(kMaster).mfLoadRecords(*keywords, nullptr, nullptr, 0);
    QRVKDI_T_Keyword::MfSortByName(keywords.get(), 0);
    m_pKeywords = std::move(keywords);
    bool first = true;
    for (MCObIterator it(m_pKeywords.get()); !it.mfIsOver(); it.mfNext()) {
        int32_t id1 = 0;
        double id2 = 0;
        static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->mfGetItemId(id1, id2);
        m_pKeywordList->AddItem(id1, id2);
        // Selecting the first keyword in sorted order gives a count of 1, which enables OK. An
        // empty keyword table leaves nothing selected and OK disabled.
        if (first) {
            m_pKeywordList->SelectItem(id1, id2, VARIANT_TRUE);
            first = false;
        }
    }
}

void CQRVKMAFPKeywordDlg::mfSetState()
{
    m_pOK->setEnabled(m_pKeywordList->GetSelectedCount() > 0);
    m_pNew->setVisible(m_nMode != 0);
}

void CQRVKMAFPKeywordDlg::OnKeywordNew()
{
    MfCatchLadder([this] {
        const QRVKMAFPWaitCursor wait;
        // The focus leaves the New button for the list, whose label editor is opened at the end.
        m_pKeywordList->GetWidget()->setFocus();
        QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(kMaster);
        QRVKDI_T_Keyword keyword(kMaster);
        // Declared outside the block, so that the changes outlive the transaction object, which is
        // gone before anyone is notified.
        std::shared_ptr<MCObCollection> changes;
        {
            QRVKDBTrans trans(master->mfGetConnection());
            // The update lock is taken before a free name is looked for, so that no other writer
            // can insert the same name before this insert.
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
            // The resource text is the stem of a numbered name: the first call gives "New Keyword
            // 1", the next "New Keyword 2".
            keyword.m_strViewName = QRVKDI_T_Keyword::MfCreateNewKeywordName(
                kMaster, MfQRVKMAFPLoadString(IDS_QRVKMAFP_NEWKEYWORD));
            keyword.mfDoCheckAndInsertKeywordSQL();
            changes = trans.mfCommitTrans();
        }
        // The broadcast brings the new keyword into this dialog's list too.
        mfDoDBUpdate(changes.get());
        int32_t id1 = 0;
        double id2 = 0;
        keyword.mfGetItemId(id1, id2);
        // Clears the earlier selection, which OK would otherwise link along with the new keyword.
        m_pKeywordList->SelectAll(VARIANT_FALSE);
        m_pKeywordList->SelectItem(id1, id2, VARIANT_TRUE);
        mfSetState();
        m_pKeywordList->DoLabelEdit(id1, id2);
    });
}

void CQRVKMAFPKeywordDlg::EndOfLabelEdit(int32_t id1, double id2, const CString& newval, VARIANT_BOOL& bOk)
{
    MfCatchLadder([&] {
        const QRVKMAFPWaitCursor wait;
        QRVKDI_T_Keyword* keyword = QRVKDI_T_Keyword::MfGetItem(m_pKeywords.get(), id1, id2);
        // An unknown item leaves bOk as the list passed it, and nothing is written.
        if (!keyword) {
            return;
        }
        // The probe looks for a keyword that already has the new inner name, and the ids tell
        // whether it is another one. Renaming Tax to TAX finds Tax itself and asks nothing;
        // renaming Tax to TAXES finds Taxes under a different id and asks before merging.
        // Answering anything but Yes refuses the edit before any write.
        QRVKDI_T_Keyword probe(keyword->mfGetDirSpace());
        probe.m_strViewName = newval;
        probe.m_strInnerName = QRVKDI_T_Keyword::MfMakeInnerName(newval);
        if (probe.mfIsIncludesInnerName() && probe.m_dblId != keyword->m_dblId &&
            MfAskYesNoMsg(MfQRVKMAFPLoadString(IDS_QRVKMAFP_MERGEKEYWORD)) != IDYES) {
            bOk = VARIANT_FALSE;
            return;
        }
        MCArrayDWORD spaces(std::make_unique<MCBigMemory>(0), 10, 10);
        // Turns the managed folders' paths into the directory spaces over which the rename runs.
        QRVKDIDirSpace::MfCreateDirSpaceArray(spaces, m_pFolders.get(), 1);
        // The old name is copied: the broadcast below may delete the keyword it came from.
        const CString oldName = keyword->m_strViewName;
        CString error;
        MCObCollection changes;
        QRVKDI_T_Keyword::MfDoRenameKeywordSQL(&spaces, oldName.GetString(), newval.GetString(), error,
                                               changes, 1);
        bOk = VARIANT_TRUE;
        mfDoDBUpdate(&changes);
    });
}

void CQRVKMAFPKeywordDlg::mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets)
{
    // Without a collection there is nothing to update. Qt widgets may be used only on their own
    // thread, so a call on another thread is dropped.
    if (!m_pKeywords || QThread::currentThread() != thread()) {
        return;
    }
    MfCatchLadder([&] {
        MCArrayTOBJECT changes(std::make_unique<MCBigMemory>(0), 100, 10);
        // The collection is updated before the list, so that when the list asks for the name or
        // icon of an added item, its record can be found. The call also fills changes, which the
        // loop replays on the list.
        QRVKDI_T_Keyword::MfMainteT_KEYWORDCollection(kMaster, m_pKeywords.get(), buckets, changes);
        for (int32_t i = 0; i < changes.mfGetEntry(); ++i) {
            const TOBJECT change = changes[i];
            if (change.runtimeClass() != RUNTIME_CLASS(QRVKDI_T_Keyword)) {
                continue;
            }
            switch (change.nKind) {
            case 1:
                m_pKeywordList->RefreshItem(change.wSpaceId, change.dKey);
                break;
            case 2:
                m_pKeywordList->AddItem(change.wSpaceId, change.dKey);
                break;
            case 3:
                m_pKeywordList->DeleteItem(change.wSpaceId, change.dKey);
                break;
            default:
                break;
            }
        }
        // A merge or deletion may have removed the selected item, so OK is judged again.
        mfSetState();
    });
}

void CQRVKMAFPKeywordDlg::OnOK()
{
    const bool stored = MfCatchLadder([this] {
        const QRVKMAFPWaitCursor wait;
        // Returning here counts as success, so without a file the dialog closes and writes
        // nothing.
        if (!m_pT_File) {
            return;
        }
        // The selection does not own its keywords; m_pKeywords has to keep them alive until they
        // are inserted.
        const std::unique_ptr<MCObCollection> selected =
            MfSelectedKeywords(m_pKeywords.get(), *m_pKeywordList);
        // The links go into the database of the file's own folder, not into the master database
        // that the keywords were loaded from.
        QRVKDIDirSpacePtr space = m_pT_File->mfGetDirSpaceObject();
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        m_pT_File->mfDoInsertKeywordsSQL(selected.get());
        const std::shared_ptr<MCObCollection> changes = trans.mfCommitTrans();
        mfDoDBUpdate(changes.get());
    });
    if (stored) {
        accept();
    }
}

void CQRVKMAFPKeywordDlg::ChangeSelected()
{
    mfSetState();
}

void CQRVKMAFPKeywordDlg::GetItemName(int32_t id1, double id2, Variant& retval)
{
    // An id that is not in the collection leaves retval untouched.
    if (QRVKDI_T_Keyword* keyword = QRVKDI_T_Keyword::MfGetItem(m_pKeywords.get(), id1, id2)) {
        retval = Variant::FromBstr(keyword->m_strViewName);
    }
}

void CQRVKMAFPKeywordDlg::DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t id1, double id2)
{
    // Keeps a failure while drawing from passing into the list that asked for the icon.
    MfCatchLadder([&] {
        if (QRVKDI_T_Keyword* keyword = QRVKDI_T_Keyword::MfGetItem(m_pKeywords.get(), id1, id2)) {
            keyword->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    });
}

void CQRVKMAFPKeywordDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape belong to the list's editor.
    if (!MfKeepEnterAndEscape(event)) {
        QDialog::keyPressEvent(event);
    }
}

void CQRVKMAFPKeywordDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    mfLayout();
}

// The buttons stand on the bottom margin and the list takes the rest. With a height of 340 and
// buttons 24 high, buttonTop is 340 - 7 - 24 = 309 and the list is 309 - 14 = 295 high, from 7 to
// 302, which leaves 7 above the buttons. In a very low window the height would turn negative, so
// it stops at 0.
void CQRVKMAFPKeywordDlg::mfLayout()
{
    const int margin = 7;
    const int buttonHeight = m_pOK->height();
    const int buttonTop = height() - margin - buttonHeight;
    m_pKeywordList->GetWidget()->setGeometry(margin, margin, width() - 2 * margin,
                                             std::max(buttonTop - 2 * margin, 0));
    m_pNew->move(margin, buttonTop);
    m_pCancel->move(width() - margin - m_pCancel->width(), buttonTop);
    m_pOK->move(m_pCancel->x() - 5 - m_pOK->width(), buttonTop);
}
