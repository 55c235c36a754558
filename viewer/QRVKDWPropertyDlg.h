// The property view: the lower row of the viewer's window, where the file property pane follows the
// current file.
#pragma once

#include "store/QRVKDINotify.h"

#include <QWidget>

class QRVKDWPropertyDlg : public QWidget, public QRVKDINotify
{
public:
    explicit QRVKDWPropertyDlg(QWidget* parent = nullptr);
    ~QRVKDWPropertyDlg() override;

    void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file) override;
};
