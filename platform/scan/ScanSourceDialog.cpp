/*
 * Asks the scanner library for its devices once, while the dialog is built, and turns each named
 * one into a row that shows a readable text and carries the exact device name as data. Both
 * buttons and a double-click end the dialog through accept or reject, after which Chosen reads the
 * name back from the current row. A missing library, a failed query and an empty answer all lead
 * to the same dialog without rows.
 */
#include "platform/scan/ScanSourceDialog.h"

#include "platform/scan/SaneApi.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Null becomes an empty string, so a device that reports no vendor or model still gets a row.
QString text(const char* value)
{
    return QString::fromUtf8(value ? value : "");
}

} // namespace

ScanSourceDialog::ScanSourceDialog(const std::string& current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanSource"));
    setWindowTitle(QStringLiteral("Select Source"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sources:"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sources"));
    layout->addWidget(m_list);

    const SaneApi* api = SaneApi::Get();
    const SANE_Device** devices = nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // SANE_FALSE asks for network devices as well as local ones. The array belongs to the library,
    // so the rows below keep copies of its strings.
    const bool listed = api && api->get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices;
    QApplication::restoreOverrideCursor();
    for (int i = 0; listed && devices[i]; ++i) {
        const SANE_Device* d = devices[i];
        if (d->name == nullptr) {
            continue;
        }
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 %2 (%3)").arg(text(d->vendor), text(d->model), text(d->name)).simplified(),
            m_list);
        item->setData(Qt::UserRole, text(d->name));
        // The item has already joined the list through its parent, so a count of 1 means this is
        // the first row: the default when no current name is given.
        if (current == d->name || (current.empty() && m_list->count() == 1)) {
            m_list->setCurrentItem(item);
        }
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    ok->setEnabled(m_list->count() > 0);
    if (m_list->count() == 0) {
        // Index 1 puts the message between the "Sources:" label and the empty list.
        layout->insertWidget(1, new QLabel(QStringLiteral("No scanner was found."), this));
    }
}

std::string ScanSourceDialog::Chosen() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return result() == QDialog::Accepted && item ? item->data(Qt::UserRole).toString().toStdString()
                                                 : std::string();
}
