/*
 * Starts both boxes from the public choices and copies the boxes back into them when the dialog
 * ends with OK, so a cancelled dialog leaves the caller's values as they were.
 */
#include "mainapp/views/QRVKMAPasteInformationDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

QRVKMAPasteInformationDlg::QRVKMAPasteInformationDlg(QWidget* parent)
    : QDialog(parent), m_pKeyword(new QCheckBox(QStringLiteral("Keyword"), this)),
      m_pTag(new QCheckBox(QStringLiteral("Tag"), this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Paste Special"));
    m_pKeyword->setObjectName(QString::number(IDC_KEYWORD));
    m_pTag->setObjectName(QString::number(IDC_TAG));
    m_pKeyword->setChecked(m_bKeyword);
    m_pTag->setChecked(m_bTag);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The two buttons carry the ids 1 for OK and 2 for Cancel as their names, just as the boxes
    // carry theirs.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QRVKMAPasteInformationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QRVKMAPasteInformationDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pKeyword);
    layout->addWidget(m_pTag);
    layout->addWidget(buttons);
}

void QRVKMAPasteInformationDlg::accept()
{
    // Read before the base ends the dialog, so that the caller already finds the choices set.
    m_bKeyword = m_pKeyword->isChecked();
    m_bTag = m_pTag->isChecked();
    QDialog::accept();
}
