// The property view: the lower row of the viewer's window, where the file property pane follows the
// current file and takes the edit commands while it holds the focus.
#pragma once

#include "store/QRVKDINotify.h"
#include "viewer/QRVKDWCmdIds.h"

#include <QWidget>

#include <memory>

class CQRVKMAFPFilePropertyBase;

class QRVKDWPropertyDlg : public QWidget, public QRVKDINotify
{
public:
    explicit QRVKDWPropertyDlg(QWidget* parent = nullptr);
    // Stores the comment of the file shown before the pane goes.
    ~QRVKDWPropertyDlg() override;

    // Makes the pane; when its controls are not installed the failure is shown and the view stays
    // empty.
    void mfCreate();
    CQRVKMAFPFilePropertyBase* mfGetPane() const { return m_pPane.get(); }

    void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file) override;

    // The pane's own commands (copy, paste and delete of keywords) while the focus is in it.
    bool mfGetCommandState(int id, QRVKDWCmdState& state);
    bool mfOnCommand(int id);
    bool mfHasFocus() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<CQRVKMAFPFilePropertyBase> m_pPane;
};
