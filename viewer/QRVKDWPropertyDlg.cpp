#include "viewer/QRVKDWPropertyDlg.h"

QRVKDWPropertyDlg::QRVKDWPropertyDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("130");
}

QRVKDWPropertyDlg::~QRVKDWPropertyDlg() = default;

void QRVKDWPropertyDlg::mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File*)
{
}
