/*
 * Builds the controls in the constructor, fills them at the first show and leaves the choices in
 * public members once OK succeeds. The caller constructs the dialog, sets the folder, runs it and
 * then reads the members, in that order, because the default name is looked up in the folder at
 * the first show. Edits of the name and changes of the type pass through mfUpdateControls, which
 * enables OK and the compression list; accept checks the name itself.
 */
#include "mainapp/views/QRVKMAActualCombinationDlg.h"

#include "COMDLL/MfPath.h"
#include "imaging/QRVKIMDialogKit.h"
#include "imaging/QRVKIMImage.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/mfc/COleDateTime.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

QRVKMAActualCombinationDlg::QRVKMAActualCombinationDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Actual Combination"));
    setFixedSize(MfDialogUnits(this, 0, 0, 211, 67).size());

    MfStaticText(this, "Name", 5, 7, 46, 10);
    m_editName = new QLineEdit(this);
    m_editName->setObjectName(QString::number(IDC_NAME));
    m_editName->setGeometry(MfDialogUnits(this, 57, 6, 139, 12));
    MfStaticText(this, "Type", 5, 22, 46, 10);
    m_cmbType = MfDropDownList(this, IDC_TYPE, 57, 20, 97);
    MfStaticText(this, "Compression", 5, 36, 50, 10);
    m_cmbCompression = MfDropDownList(this, IDC_COMPRESSION, 57, 33, 97);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("1"));
    m_btnOK->setGeometry(MfDialogUnits(this, 90, 49, 50, 14));
    m_btnOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(MfDialogUnits(this, 152, 49, 50, 14));
    connect(m_btnOK, &QPushButton::clicked, this, &QRVKMAActualCombinationDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QRVKMAActualCombinationDlg::reject);
    // Connected once all controls exist, since mfUpdateControls uses four of them, and it already
    // runs while OnInitDialog fills them.
    connect(m_editName, &QLineEdit::textChanged, this, [this] { mfUpdateControls(); });
    connect(m_cmbType, &QComboBox::currentIndexChanged, this, [this] { mfUpdateControls(); });
}

void QRVKMAActualCombinationDlg::showEvent(QShowEvent* event)
{
    // The folder is known only once the caller has set it, after construction.
    if (!m_bInitialized) {
        // Stays set, so a later show neither appends the types a second time nor replaces the name
        // the user typed.
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

CString QRVKMAActualCombinationDlg::mfMakeDefaultName(const CString& folder)
{
    const QDir dir(folder.ToQString());
    for (long n = 0;; ++n) {
        // The clock is read anew in each pass. At 14:07:09 with n = 0 the name ends in 1407090; if
        // that is taken within the same second, the next try ends in 1407091.
        const COleDateTime now = COleDateTime::GetCurrentTime();
        const CString name =
            CString::Formatted("QRVK_%04d%02d%02d%02d%02d%02d%ld", now.GetYear(), now.GetMonth(),
                               now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond(), n);
        const QString base = name.ToQString();
        // The pattern needs a dot, so it finds base.pdf but misses a file named just base, which
        // the exists test covers.
        const bool taken =
            QFileInfo::exists(dir.filePath(base)) ||
            !dir.entryList({base + ".*"}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System).isEmpty();
        if (!taken) {
            return name;
        }
    }
}

void QRVKMAActualCombinationDlg::OnInitDialog()
{
    m_editName->setText(mfMakeDefaultName(m_strFolder).ToQString());
    m_cmbType->addItem(MfMALoadString(QRVKMA_IDS_TYPE_PDF).ToQString(), kTypePdf);
    m_cmbType->addItem(MfMALoadString(QRVKMA_IDS_TYPE_MULTITIFF).ToQString(), kTypeMultiTiff);
    m_cmbType->setCurrentIndex(0);
    QRVKIMImage::MfSetJpegCompressionCombo(*m_cmbCompression);
    if (m_cmbCompression->count() > 0) {
        m_cmbCompression->setCurrentIndex(0);
    }
    mfUpdateControls();
}

void QRVKMAActualCombinationDlg::mfUpdateControls()
{
    m_cmbCompression->setEnabled(MfSelectedValue(m_cmbType) == kTypePdf);
    m_btnOK->setEnabled(!m_editName->text().trimmed().isEmpty());
}

void QRVKMAActualCombinationDlg::accept()
{
    const CString name = CString::FromQString(m_editName->text().trimmed());
    if (!MfIsPlainName(name.str())) {
        CString text =
            CString::Formatted(MfMALoadString(QRVKMA_IDS_BADFILENAME).GetString(), name.GetString());
        MfMessageBox(0, text, MB_OK | MB_ICONWARNING);
        return;
    }
    // Reached with a plain name only, so a refusal leaves the results untouched. The compression
    // is stored without regard to the type.
    m_nType = std::max(0, MfSelectedValue(m_cmbType));
    m_nCompression = std::max(0, MfSelectedValue(m_cmbCompression));
    m_strFileName = name;
    QDialog::accept();
}
