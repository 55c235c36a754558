/*
 * Builds the tree from one root folder, selects it and watches its contents for changed directory
 * names. Label editing and commands go to the folder base class, except that the root cannot be
 * renamed.
 */
#include "QRVKOXFV/QRVKOXFVCtrl.h"

#include "QRVKOXFV/QRVKOXFVModule.h"

#include "platform/mfc/CException.h"

QRVKOXFVCtrl::QRVKOXFVCtrl(QWidget* parent)
    : QRVKTVFolderTreeBase(parent, MfQRVKOXFVModule(), QRVKTV_EDITMODE_AUTO)
{
    mfApplyBackColor();
    mfApplyEditMode();
    m_root = MfNewFolder();
    if (!m_root || m_root->Bind(nullptr, nullptr, mfGetWindowHandle()) != S_OK) {
        // The window cannot stand without its root; the host's creation fails.
        throw CComError(E_FAIL, "The Desktop folder cannot be made.");
    }
    HTREEITEM const root = mfInsertFolderItem(m_root, nullptr, TVI_LAST);
    if (const CComPtr<IQRVKSFFolderContents> contents = mfGetFolderContents(m_root)) {
        // The signal is asked for only once the watch is in place.
        if (mfWatchContents(contents)) {
            contents->SetNotifySignal(FILE_NOTIFY_CHANGE_DIR_NAME);
        }
    }
    mfSelectCaret(root);
}

QRVKOXFVCtrl::~QRVKOXFVCtrl()
{
    mfReleaseTree();
}

int QRVKOXFVCtrl::mfOnBeginLabelEdit(QRVKTVNotify& n)
{
    // Skips the folder base's handler for the root; the answer 1 cancels the edit.
    if (MfFolderOf(n.item) == m_root.get()) {
        QRVKTVTreeBase::mfOnBeginLabelEdit(n);
        return 1;
    }
    return QRVKTVFolderTreeBase::mfOnBeginLabelEdit(n);
}

int32_t QRVKOXFVCtrl::mfQueryCommand(int32_t cmdID)
{
    // Reports rename as unavailable, in step with the refused label edit.
    if (cmdID == SFCMDID_RENAME && MfFolderOf(mfGetCaret()) == m_root.get()) {
        return 0;
    }
    return QRVKTVFolderTreeBase::mfQueryCommand(cmdID);
}
