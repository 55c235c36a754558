/*
 * Shows the log of one session in a list with an OK button. The constructor runs the entries
 * through the static mfGetLines and fills the list once, so an open dialog does not follow later
 * changes to the log.
 */
#include "ftpserver/app/QRVKFtpLogDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QRVKFtpLogDlg::QRVKFtpLogDlg(const std::vector<CString>& log, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setObjectName("130");
    setWindowTitle("Log Viewer");
    m_list->setObjectName("1003");
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->addItems(mfGetLines(log));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(520, 360);
}

QStringList QRVKFtpLogDlg::mfGetLines(const std::vector<CString>& log)
{
    QStringList lines;
    for (const CString& entry : log) {
        const QStringList parts = entry.ToQString().split('\n');
        // An entry of "a", a line break and "b" gives "b", then "a". Trimming also drops a
        // carriage return left by the split, and blank lines are skipped.
        for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
            const QString line = part->trimmed();
            if (!line.isEmpty()) {
                lines << line;
            }
        }
    }
    return lines;
}
