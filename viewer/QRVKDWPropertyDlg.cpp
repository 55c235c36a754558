/*
 * Hosts a single property pane that fills the widget, passes it the current file and routes edit
 * commands to it. The pane exists only after mfCreate has succeeded, so the resize, file-change
 * and focus paths each test for it first. Commands go through mfHasFocus, and false tells the
 * caller that the id was not taken here.
 */
#include "viewer/QRVKDWPropertyDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"

#include <QApplication>

QRVKDWPropertyDlg::QRVKDWPropertyDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("130");
}

QRVKDWPropertyDlg::~QRVKDWPropertyDlg()
{
    if (m_pPane) {
        m_pPane->mfSetT_File(nullptr);
    }
}

void QRVKDWPropertyDlg::mfCreate()
{
    MfCatchLadder([&] {
        auto pane = std::make_unique<QRVKDINotifyOf<CQRVKMAFPFilePropertyBase>>(IDD_QRVKMAFP_PROPERTYPANE);
        pane->mfCreate(this, 0, nullptr);
        pane->setGeometry(rect());
        pane->show();
        // Kept only once the pane is made and shown: if a step above throws, the local pointer
        // destroys the pane and m_pPane stays null.
        m_pPane = std::move(pane);
    });
}

void QRVKDWPropertyDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pPane) {
        m_pPane->setGeometry(rect());
    }
}

void QRVKDWPropertyDlg::mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File* file)
{
    if (m_pPane) {
        m_pPane->mfSetT_File(file);
    }
}

bool QRVKDWPropertyDlg::mfHasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the pane itself, hence the separate comparison. The result also
    // implies a pane, which the command methods rely on when they dereference m_pPane.
    return m_pPane && focus && (focus == m_pPane.get() || m_pPane->isAncestorOf(focus));
}

bool QRVKDWPropertyDlg::mfGetCommandState(int id, QRVKDWCmdState& state)
{
    if (!mfHasFocus()) {
        return false;
    }
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_DELETE:
        state.enabled = m_pPane->mfCanCopyOrDelete();
        return true;
    case ID_EDIT_PASTE:
        state.enabled = m_pPane->mfCanPaste();
        return true;
    default:
        return false;
    }
}

bool QRVKDWPropertyDlg::mfOnCommand(int id)
{
    if (!mfHasFocus()) {
        return false;
    }
    switch (id) {
    case ID_EDIT_COPY:
        MfCatchLadder([&] { m_pPane->OnEditCopy(); });
        return true;
    case ID_EDIT_PASTE:
        MfCatchLadder([&] { m_pPane->OnEditPaste(); });
        return true;
    case ID_EDIT_DELETE:
        MfCatchLadder([&] { m_pPane->OnEditDelete(); });
        return true;
    default:
        return false;
    }
}
