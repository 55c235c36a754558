/*
 * Moves the FTP settings between two settings files and the controls, and writes back values that
 * differ from what was read. OnInitDialog keeps the raw stored texts for that comparison, beside
 * the texts with defaults that it displays. OnKillActive refuses a bad port or a root folder that
 * does not exist; OnOK reads the ports again but leaves the folder check to OnKillActive. Two
 * flags record which file could be read, and unless both are set OnOK writes nothing at all.
 */
#include "settings/dialogs/QRVKEVPropertyPageFTP.h"

#include "COMDLL/MfCatchLadder.h"
#include "ftpserver/core/MfFtpPassword.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPageKit.h"
#include "settings/dialogs/QRVKEVRangeEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Upper bound of both port fields, as a TCP port number has 16 bits.
constexpr int kMaxPort = 65535;

// The folder check in OnKillActive and the write in OnOK both go through this, so the path that
// was checked is the one that is stored, without blanks around it.
CString editText(const QLineEdit* edit)
{
    return MfQRVKEVTrimmed(CString::FromQString(edit->text()));
}

} // namespace

QRVKEVPropertyPageFTP::QRVKEVPropertyPageFTP() : CPropertyPage(IDD, "FTP")
{
    m_chkLaunch = new QCheckBox(QStringLiteral("Launch FTP"), this);
    m_chkLaunch->setObjectName(QString::number(IDC_LAUNCH));
    m_editControlPort = QRVKEVRangeEdit::MfCreate(this, IDC_CONTROLPORT, 1, kMaxPort);
    // 0 lets the server take any free port for each passive transfer, as the shipped settings have it.
    m_editDataPort = QRVKEVRangeEdit::MfCreate(this, IDC_DATAPORT, 0, kMaxPort);
    m_editDataPort->setToolTip(QStringLiteral("0: any free port"));
    // Both port fields get the width of eight digits, which leaves room around the five of 65535.
    const int portWidth = fontMetrics().horizontalAdvance(QStringLiteral("00000000"));
    m_editControlPort->setFixedWidth(portWidth);
    m_editDataPort->setFixedWidth(portWidth);
    m_editUser = new QLineEdit(this);
    m_editUser->setObjectName(QString::number(IDC_USER));
    m_editUser->setMaxLength(kMaxTextLength);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QString::number(IDC_PASSWORD));
    m_editPassword->setMaxLength(kMaxTextLength);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editRoot = new QLineEdit(this);
    m_editRoot->setObjectName(QString::number(IDC_ROOT));
    m_editRoot->setMaxLength(kMaxRootLength);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QString::number(IDC_BROWSE));

    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(m_editRoot, 1);
    rootRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("TCP Port"), m_editControlPort);
    form->addRow(QStringLiteral("FTP Data Transfer Port"), m_editDataPort);
    form->addRow(QStringLiteral("FTP User"), m_editUser);
    form->addRow(QStringLiteral("FTP Password"), m_editPassword);
    form->addRow(QStringLiteral("FTP Root Folder"), rootRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkLaunch);
    layout->addLayout(form);
    layout->addStretch(1);

    connect(m_chkLaunch, &QCheckBox::clicked, this, [this] { SetModified(); });
    // textChanged also fires for text set by code, while the clicked signal of the check box above
    // comes only from a click.
    for (QLineEdit* edit : {m_editRoot, m_editUser, m_editPassword, m_editControlPort, m_editDataPort}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
    }
    connect(browse, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfBrowse(); }); });
}

QRVKEVPropertyPageFTP::~QRVKEVPropertyPageFTP() = default;

// Reads the env file first and the system file second. When the first cannot be bound, both flags
// stay false and the page stays empty; when only the second fails, the launch box is filled but
// the other fields are not.
void QRVKEVPropertyPageFTP::OnInitDialog()
{
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    if (!MfQRVKEVBind(settings, QRVKEVKey::FtpAutoStart, env, QRVKEV_IDS_NOINIFILE)) {
        return;
    }
    m_bEnvRead = true;
    m_storedAutoStart = MfQRVKEVReadStored(settings, QRVKEVKey::FtpAutoStart);
    m_chkLaunch->setChecked(m_storedAutoStart.CompareNoCase("TRUE") == 0);

    const CString app = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    if (!MfQRVKEVBind(settings, QRVKEVKey::FtpControlPort, app, QRVKEV_IDS_NOINIFILE)) {
        return;
    }
    m_bSystemRead = true;
    // The raw texts are what OnOK compares with. They are read apart from the defaults below, so
    // that a default merely shown is not mistaken for a stored value.
    m_storedDataPort = MfQRVKEVReadStored(settings, QRVKEVKey::FtpTransPort);
    m_storedControlPort = MfQRVKEVReadStored(settings, QRVKEVKey::FtpControlPort);
    m_storedUser = MfQRVKEVReadStored(settings, QRVKEVKey::FtpUser);
    m_storedRoot = MfQRVKEVReadStored(settings, QRVKEVKey::FtpRootFolder);
    CString dataPort, controlPort, user, pass, root;
    settings.mfRead(QRVKEVKey::FtpTransPort, "0", dataPort, app);
    settings.mfRead(QRVKEVKey::FtpControlPort, "0", controlPort, app);
    settings.mfRead(QRVKEVKey::FtpUser, "Administrator", user, app);
    settings.mfRead(QRVKEVKey::FtpPass, "", pass, app);
    settings.mfRead(QRVKEVKey::FtpRootFolder,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTFTP), root, app);
    m_nDataPort = QRVKEVRangeEdit::MfNumber(dataPort);
    m_nControlPort = QRVKEVRangeEdit::MfNumber(controlPort);
    QRVKEVRangeEdit::MfShow(m_editDataPort, m_nDataPort);
    QRVKEVRangeEdit::MfShow(m_editControlPort, m_nControlPort);
    m_editUser->setText(user.ToQString());
    // The stored password is a hash: only whether there is one is shown.
    m_editPassword->clear();
    m_editPassword->setPlaceholderText(
        MfQRVKEVLoadString(MfFtpIsPasswordHash(pass) ? QRVKEV_IDS_PASSWORDSET : QRVKEV_IDS_PASSWORDNONE)
            .ToQString());
    m_editRoot->setText(root.ToQString());
}

// Cancelling leaves the field as it was, and so does a chosen folder that does not exist, after a
// message.
void QRVKEVPropertyPageFTP::mfBrowse()
{
    const CString chosen = MfQRVKEVBrowseFolder(editText(m_editRoot));
    if (chosen.IsEmpty()) {
        return;
    }
    if (!MfQRVKEVPathExists(chosen)) {
        MfQRVKEVMessage(QRVKEV_IDS_NOFOLDER, chosen);
        return;
    }
    m_editRoot->setText(chosen.ToQString());
    // Choosing the folder already shown emits no textChanged, so the page is marked as modified
    // here.
    SetModified();
}

// The control port is read first; if it is refused, the data port is not read and m_nDataPort
// keeps its earlier value.
bool QRVKEVPropertyPageFTP::readPorts()
{
    return QRVKEVRangeEdit::MfRead(m_editControlPort, m_nControlPort) &&
           QRVKEVRangeEdit::MfRead(m_editDataPort, m_nDataPort);
}

bool QRVKEVPropertyPageFTP::OnKillActive()
{
    if (!readPorts()) {
        return false;
    }
    const CString root = editText(m_editRoot);
    if (!MfQRVKEVPathExists(root)) {
        MfQRVKEVMessage(QRVKEV_IDS_NOFOLDER, root);
        m_editRoot->setFocus();
        return false;
    }
    return true;
}

// Saves in a fixed order: launch setting, data port, control port, root folder, user, password.
// The first failure ends it with a message, and what was written before stays written.
bool QRVKEVPropertyPageFTP::OnOK()
{
    // Two cases share this exit. With a file unread the result is true, so the sheet can close
    // with nothing written; with both read but a port refused it is false.
    if (!m_bEnvRead || !m_bSystemRead || !readPorts()) {
        return !m_bEnvRead || !m_bSystemRead;
    }
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    const char* launch = m_chkLaunch->isChecked() ? "TRUE" : "FALSE";
    if (!MfQRVKEVBind(settings, QRVKEVKey::FtpAutoStart, env, QRVKEV_IDS_CANNOTWRITE)) {
        return false;
    }
    // Case is ignored, so a stored "true" with the box checked is left as it is. An empty stored
    // text differs from both words and is therefore written.
    if (m_storedAutoStart.CompareNoCase(launch) != 0 &&
        !MfQRVKEVWriteChanged(settings, QRVKEVKey::FtpAutoStart, launch, m_storedAutoStart)) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTWRITE, MfQRVKEVFileOf(QRVKEVKey::FtpAutoStart, env));
        return false;
    }
    const CString app = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    const CString file = MfQRVKEVFileOf(QRVKEVKey::FtpControlPort, app);
    // The same settings object is now bound to the system file; the launch setting has to be
    // written before this point, while the env file is still bound.
    if (!MfQRVKEVBind(settings, QRVKEVKey::FtpControlPort, app, QRVKEV_IDS_NOINIFILE)) {
        return false;
    }
    if (!MfQRVKEVWriteChanged(settings, QRVKEVKey::FtpTransPort, CString::Formatted("%d", m_nDataPort),
                              m_storedDataPort) ||
        !MfQRVKEVWriteChanged(settings, QRVKEVKey::FtpControlPort, CString::Formatted("%d", m_nControlPort),
                              m_storedControlPort) ||
        !MfQRVKEVWriteChanged(settings, QRVKEVKey::FtpRootFolder, editText(m_editRoot), m_storedRoot)) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTWRITE, file);
        return false;
    }
    // The user name is written even when it is the default one: without a password set nobody
    // logs in with it, as the server never takes an empty password.
    bool written = MfQRVKEVWriteChanged(settings, QRVKEVKey::FtpUser, editText(m_editUser), m_storedUser);
    const CString password = editText(m_editPassword);
    // An empty field means that the password stays as stored, so saving the page for another
    // change does not remove it. A text of blanks only is trimmed to empty and counts the same.
    if (written && !password.IsEmpty()) {
        written = MfFtpStorePassword(settings, password);
        if (written) {
            // Once stored, the plain text is taken out of the field, and the placeholder changes
            // to say that a password is set.
            m_editPassword->clear();
            m_editPassword->setPlaceholderText(MfQRVKEVLoadString(QRVKEV_IDS_PASSWORDSET).ToQString());
        }
    }
    if (!written) {
        MfQRVKEVMessage(QRVKEV_IDS_CANNOTWRITE, file);
        return false;
    }
    return true;
}
