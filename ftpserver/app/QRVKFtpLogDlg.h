// The "Log Viewer" dialog: one session's log, oldest entry first, each entry's lines bottom-up.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

#include <vector>

class QListWidget;

class QRVKFtpLogDlg : public QDialog
{
    Q_OBJECT
public:
    // log: a copy of the session's entries, oldest first, as the service hands it out.
    explicit QRVKFtpLogDlg(const std::vector<CString>& log, QWidget* parent = nullptr);

    // The lines the list box shows for these entries, in order.
    static QStringList mfGetLines(const std::vector<CString>& log);

private:
    QListWidget* m_list;
};
