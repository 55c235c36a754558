/*
 * Edits the system settings of the env file, with one seconds field shared by two intervals and
 * one path field shared by two folders. m_nIntervalKind and m_nFolderKind tell whose value is
 * shown; a switch reads the fields, stores them under the old kind, then loads the new one.
 * OnKillActive brings the shown values into the members, and OnOK writes from those members, so it
 * must come after OnKillActive to save the latest typing. Drives and the thumbnail box are read
 * straight from their controls in OnOK.
 */
#include "settings/dialogs/QRVKEVPropertyPageSystem.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfPath.h"
#include "platform/win/MountedDrives.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPageKit.h"
#include "settings/dialogs/QRVKEVRangeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <charconv>
#include <string_view>
#include <vector>

namespace {

// Counts megabytes, and limits both the field and the value megabytesOf returns.
constexpr int kMaxCaution = 9999999;
constexpr int kMaxSeconds = 999;
constexpr int kMaxUndoTimes = 1000;
constexpr double kBytesPerMB = 1048576.0;

// The searched folders of "SearchDrive": mount points joined by ";".
std::vector<CString> searchFolders(const CString& text)
{
    // "UnKnown" stands for no folder at all, and so does an empty text, as the loop then does not
    // run.
    std::vector<CString> folders;
    if (text == "UnKnown") {
        return folders;
    }
    std::string_view rest = text.str();
    while (!rest.empty()) {
        // Without a further ";" find gives npos, and substr then takes the whole rest. Empty parts
        // are skipped, so "/a;; /b;" gives /a and /b.
        const size_t end = rest.find(';');
        CString folder = MfQRVKEVTrimmed(CString(rest.substr(0, end)));
        if (!folder.IsEmpty()) {
            folders.push_back(MfPathRemoveBackSlash(folder));
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return folders;
}

// Accepts digits only: "60" passes, while "", "-5" and " 5" do not. OnOK uses it to decide whether
// an interval may be written.
bool isNumberText(const CString& text)
{
    if (text.IsEmpty()) {
        return false;
    }
    for (const char c : text.str()) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Whole megabytes of a byte count as stored (cut toward zero; a text that is no number is 0).
int megabytesOf(const CString& bytes)
{
    std::string_view text = bytes.str();
    // from_chars does not skip leading blanks itself and would report an error for them.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    double value = 0;
    // Parsing stops at the first character that does not fit, so "2097152 bytes" still counts as
    // 2097152, which is 2 MB. A number too large for a double gives 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
        return 0;
    }
    const double megabytes = value / kBytesPerMB;
    // The limits are applied before the cast, because converting a double outside the range of int
    // is undefined. 1572864 bytes are 1.5 MB and become 1.
    return megabytes >= kMaxCaution    ? kMaxCaution
           : megabytes <= -kMaxCaution ? -kMaxCaution
                                       : static_cast<int>(megabytes);
}

} // namespace

QRVKEVPropertyPageSystem::QRVKEVPropertyPageSystem() : CPropertyPage(IDD, "System")
{
    auto* intervalGroup =
        new QGroupBox(QStringLiteral("Interval time setting for Auto-Detection Folders"), this);
    m_cmbInterval = new QComboBox(intervalGroup);
    m_cmbInterval->setObjectName(QString::number(IDC_INTERVALKIND));
    m_editSeconds = QRVKEVRangeEdit::MfCreate(intervalGroup, IDC_SECONDS, 0, kMaxSeconds);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(QStringLiteral("Interval Time"), intervalGroup));
    intervalRow->addWidget(m_editSeconds);
    intervalRow->addWidget(new QLabel(QStringLiteral("Seconds"), intervalGroup));
    intervalRow->addStretch(1);
    auto* intervalLayout = new QVBoxLayout(intervalGroup);
    intervalLayout->addWidget(m_cmbInterval);
    intervalLayout->addLayout(intervalRow);

    auto* driveGroup =
        new QGroupBox(QStringLiteral("Auto-Detection Drive for The Management Object Folder"), this);
    m_lstDrives = new QListWidget(driveGroup);
    m_lstDrives->setObjectName(QString::number(IDC_DRIVES));
    // Room for about four lines of text, so that the list stays usable on a small sheet.
    m_lstDrives->setMinimumHeight(4 * fontMetrics().height() + 8);
    auto* driveLayout = new QVBoxLayout(driveGroup);
    driveLayout->addWidget(m_lstDrives);

    auto* folderGroup = new QGroupBox(QStringLiteral("Location setting for The Folders"), this);
    m_cmbFolder = new QComboBox(folderGroup);
    m_cmbFolder->setObjectName(QString::number(IDC_FOLDERKIND));
    m_editPath = new QLineEdit(folderGroup);
    m_editPath->setObjectName(QString::number(IDC_PATH));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), folderGroup);
    browse->setObjectName(QString::number(IDC_BROWSE));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Location"), folderGroup));
    pathRow->addWidget(m_editPath, 1);
    pathRow->addWidget(browse);
    auto* folderLayout = new QVBoxLayout(folderGroup);
    folderLayout->addWidget(m_cmbFolder);
    folderLayout->addLayout(pathRow);

    m_editUndo = QRVKEVRangeEdit::MfCreate(this, IDC_UNDOTIMES, 0, kMaxUndoTimes);
    m_editCaution = QRVKEVRangeEdit::MfCreate(this, IDC_CAUTION, 0, kMaxCaution);
    m_chkViewThumbnail = new QCheckBox(QStringLiteral("View Thumbnail"), this);
    m_chkViewThumbnail->setObjectName(QString::number(IDC_VIEWTHUMBNAIL));
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("000000000"));
    for (QLineEdit* edit : {m_editSeconds, m_editUndo, m_editCaution}) {
        edit->setFixedWidth(numberWidth);
    }
    auto* numbers = new QGridLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Maximum Times of Undo for Marker"), this), 0, 0);
    numbers->addWidget(m_editUndo, 0, 1);
    numbers->addWidget(new QLabel(QStringLiteral("Residual Disk Capacity for Caution"), this), 1, 0);
    numbers->addWidget(m_editCaution, 1, 1);
    numbers->addWidget(new QLabel(QStringLiteral("MB"), this), 1, 2);
    numbers->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intervalGroup);
    layout->addWidget(driveGroup, 1);
    layout->addWidget(folderGroup);
    layout->addLayout(numbers);
    layout->addWidget(m_chkViewThumbnail);

    // Used for the two shared fields only. showKinds rewrites them when another kind is picked,
    // and that alone is no change of a setting.
    const auto changed = [this] {
        if (!m_bSwitching) {
            SetModified();
        }
    };
    connect(m_editSeconds, &QLineEdit::textChanged, this, changed);
    connect(m_editPath, &QLineEdit::textChanged, this, changed);
    connect(m_editUndo, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(m_editCaution, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(m_chkViewThumbnail, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(m_lstDrives, &QListWidget::itemChanged, this, [this] { SetModified(); });
    // activated comes from a choice by the user and not from setCurrentIndex, so showKinds can
    // move both combos without starting another switch.
    connect(m_cmbInterval, &QComboBox::activated, this,
            [this](int index) { MfCatchLadder([this, index] { mfSelectInterval(index); }); });
    connect(m_cmbFolder, &QComboBox::activated, this,
            [this](int index) { MfCatchLadder([this, index] { mfSelectFolder(index); }); });
    connect(browse, &QPushButton::clicked, this, [this] { MfCatchLadder([this] { mfBrowse(); }); });
}

QRVKEVPropertyPageSystem::~QRVKEVPropertyPageSystem() = default;

// Fills the members from the env file when it can be bound, and the controls in either case;
// without the file they show the initial values of the members. The combos start on the intake
// interval and the default folder, which is why m_nSeconds and m_strPath are taken from those two.
void QRVKEVPropertyPageSystem::OnInitDialog()
{
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    if (MfQRVKEVBind(settings, QRVKEVKey::DataFolderSerchTime, env, QRVKEV_IDS_NOINIFILE)) {
        m_bRead = true;
        // Each text is held twice: the first member follows the editing, the stored one stays for
        // the comparison in OnOK.
        m_strIntakeInterval = m_storedIntake = MfQRVKEVReadStored(settings, QRVKEVKey::DataFolderSerchTime);
        m_strDetectInterval = m_storedDetect =
            MfQRVKEVReadStored(settings, QRVKEVKey::ManageFolderAutoDetect);
        m_nSeconds = QRVKEVRangeEdit::MfNumber(m_strIntakeInterval);
        m_strSearchDrive = m_storedSearchDrive = MfQRVKEVReadStored(settings, QRVKEVKey::SearchDrive);
        m_strUndoTimes = MfQRVKEVReadStored(settings, QRVKEVKey::UndoTimes);
        m_nUndoTimes = QRVKEVRangeEdit::MfNumber(m_strUndoTimes);
        m_nCaution = megabytesOf(MfQRVKEVReadStored(settings, QRVKEVKey::CautionDiskRest));
        // Holds the megabytes as shown, not the stored bytes, so that OnOK can tell whether the
        // user changed the number.
        m_strCaution = CString::Formatted("%d", m_nCaution);
        m_storedDefaultFolder = MfQRVKEVReadStored(settings, QRVKEVKey::DefaultManageFolderName);
        m_storedIntakeFolder = MfQRVKEVReadStored(settings, QRVKEVKey::DataFolderName);
        // Unlike the stored texts above, these fall back to the standard locations, so the path
        // field has a folder to show when none is set.
        settings.mfRead(QRVKEVKey::DefaultManageFolderName,
                        QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULT), m_strDefaultFolder,
                        env);
        settings.mfRead(QRVKEVKey::DataFolderName,
                        QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTFTP), m_strIntakeFolder,
                        env);
        m_strPath = m_strDefaultFolder;
        settings.mfSet(QRVKEVKey::ThumbnailDraw, env);
        m_storedThumbnailDraw = MfQRVKEVReadStored(settings, QRVKEVKey::ThumbnailDraw);
        CString draw;
        settings.mfRead(QRVKEVKey::ThumbnailDraw, "TRUE", draw, env);
        m_chkViewThumbnail->setChecked(draw.CompareNoCase("TRUE") == 0);
    }
    QRVKEVRangeEdit::MfShow(m_editSeconds, m_nSeconds);
    m_editPath->setText(m_strPath.ToQString());
    QRVKEVRangeEdit::MfShow(m_editUndo, m_nUndoTimes);
    QRVKEVRangeEdit::MfShow(m_editCaution, m_nCaution);

    // The kind travels as item data, so the code looks kinds up by value and does not depend on
    // the order of the entries.
    m_cmbInterval->addItem(MfQRVKEVLoadString(QRVKEV_IDS_INTAKEINTERVAL).ToQString(), INTERVAL_INTAKE);
    m_cmbInterval->addItem(MfQRVKEVLoadString(QRVKEV_IDS_DETECTINTERVAL).ToQString(), INTERVAL_DETECT);
    m_cmbFolder->addItem(MfQRVKEVLoadString(QRVKEV_IDS_DEFAULTFOLDER).ToQString(), FOLDER_DEFAULT);
    m_cmbFolder->addItem(MfQRVKEVLoadString(QRVKEV_IDS_INTAKEFOLDER).ToQString(), FOLDER_INTAKE);
    m_cmbInterval->setCurrentIndex(0);
    m_cmbFolder->setCurrentIndex(0);
    m_nIntervalKind = INTERVAL_INTAKE;
    m_nFolderKind = FOLDER_DEFAULT;
    fillDrives();
}

// Lists the mounted drives first, then searched folders that are not among them. With "/" and
// "/data" mounted and "/mnt/usb;/data" stored, the list is "/" unchecked, "/data" checked and
// "/mnt/usb" checked.
void QRVKEVPropertyPageSystem::fillDrives()
{
    const std::vector<CString> searched = searchFolders(m_strSearchDrive);
    std::vector<CString> listed;
    const auto add = [&](const CString& folder) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(folder.ToQString(), m_lstDrives);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool checked = false;
        for (const CString& wanted : searched) {
            checked = checked || MfPathIsEqual(wanted, folder);
        }
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        // The second loop below looks here, so a folder named twice in the setting gets only one
        // line.
        listed.push_back(folder);
        m_strAllDrives += m_strAllDrives.IsEmpty() ? folder : ";" + folder;
    };
    for (const MountedDrive& drive : MfGetMountedDrives()) {
        add(drive.mountPoint);
    }
    // A searched folder that is not mounted now (a disk unplugged) stays listed and searched, so that
    // OK does not drop it from the setting.
    for (const CString& folder : searched) {
        bool known = false;
        for (const CString& other : listed) {
            known = known || MfPathIsEqual(other, folder);
        }
        if (!known) {
            add(folder);
        }
    }
}

// Reads all the number fields, not just the one being switched, so a bad undo count also stops a
// change of interval or folder. The path is taken over only when the numbers are good, and still
// untrimmed.
bool QRVKEVPropertyPageSystem::readControls()
{
    if (!QRVKEVRangeEdit::MfRead(m_editCaution, m_nCaution) ||
        !QRVKEVRangeEdit::MfRead(m_editSeconds, m_nSeconds) ||
        !QRVKEVRangeEdit::MfRead(m_editUndo, m_nUndoTimes)) {
        return false;
    }
    m_strPath = CString::FromQString(m_editPath->text());
    return true;
}

// Files the seconds under the kind that is shown now, so it has to run before m_nIntervalKind
// changes. The field allows 0 to 999 for both kinds, but 0 is accepted for the intake interval
// only.
bool QRVKEVPropertyPageSystem::storeSeconds()
{
    const CString seconds = CString::Formatted("%d", m_nSeconds);
    if (m_nIntervalKind == INTERVAL_INTAKE) {
        m_strIntakeInterval = seconds;
        return true;
    }
    if (m_nSeconds < 1) {
        MfQRVKEVMessage(QRVKEV_IDS_INTERVALMIN);
        m_editSeconds->setFocus();
        return false;
    }
    m_strDetectInterval = seconds;
    return true;
}

// Files the path under the folder kind shown now, and only if it exists. On failure both folders
// keep their earlier values, while m_strPath holds the refused text, so the user can correct it.
bool QRVKEVPropertyPageSystem::storePath()
{
    m_strPath = MfQRVKEVTrimmed(m_strPath);
    if (!MfQRVKEVPathExists(m_strPath)) {
        MfQRVKEVMessage(QRVKEV_IDS_NOFOLDER, m_strPath);
        m_editPath->setFocus();
        return false;
    }
    (m_nFolderKind == FOLDER_DEFAULT ? m_strDefaultFolder : m_strIntakeFolder) = m_strPath;
    return true;
}

// Makes the combos and the shared fields agree with the members. It ends a successful switch, and
// after a refused one it sets the combo back, since that already shows the new choice when
// activated arrives.
void QRVKEVPropertyPageSystem::showKinds()
{
    m_bSwitching = true;
    {
        const QSignalBlocker quietInterval(m_cmbInterval);
        const QSignalBlocker quietFolder(m_cmbFolder);
        // Found by the kind in the item data, not by position.
        m_cmbInterval->setCurrentIndex(m_cmbInterval->findData(m_nIntervalKind));
        m_cmbFolder->setCurrentIndex(m_cmbFolder->findData(m_nFolderKind));
    }
    QRVKEVRangeEdit::MfShow(m_editSeconds, m_nSeconds);
    m_editPath->setText(m_strPath.ToQString());
    m_bSwitching = false;
}

// With 60 typed for intake and "5" held for detection, choosing detection stores "60" as the
// intake interval and then shows 5. Typing 0 there and going back is refused, and the combo
// returns to detection.
bool QRVKEVPropertyPageSystem::mfSelectInterval(int index)
{
    const QVariant kind = m_cmbInterval->itemData(index);
    if (!kind.isValid() || !readControls() || !storeSeconds()) {
        showKinds();
        return false;
    }
    m_nIntervalKind = kind.toInt();
    // The new value comes from the member, not the file, so edits made before an earlier switch
    // are still there.
    m_nSeconds = QRVKEVRangeEdit::MfNumber(m_nIntervalKind == INTERVAL_INTAKE ? m_strIntakeInterval
                                                                              : m_strDetectInterval);
    showKinds();
    return true;
}

// Works like mfSelectInterval, but the path being left must exist before the other folder is
// shown.
bool QRVKEVPropertyPageSystem::mfSelectFolder(int index)
{
    const QVariant kind = m_cmbFolder->itemData(index);
    if (!kind.isValid() || !readControls() || !storePath()) {
        showKinds();
        return false;
    }
    m_nFolderKind = kind.toInt();
    m_strPath = m_nFolderKind == FOLDER_DEFAULT ? m_strDefaultFolder : m_strIntakeFolder;
    showKinds();
    return true;
}

void QRVKEVPropertyPageSystem::mfBrowse()
{
    // Takes over what has been typed so far, because showKinds at the end rewrites the seconds
    // field and the path field from the members.
    if (!readControls()) {
        return;
    }
    const CString chosen = MfQRVKEVBrowseFolder(MfQRVKEVTrimmed(m_strPath));
    if (chosen.IsEmpty()) {
        return;
    }
    if (!MfQRVKEVPathExists(chosen)) {
        MfQRVKEVMessage(QRVKEV_IDS_NOFOLDER, chosen);
        return;
    }
    // The path has been checked already, so it goes straight to the folder of the current kind.
    m_strPath = chosen;
    (m_nFolderKind == FOLDER_DEFAULT ? m_strDefaultFolder : m_strIntakeFolder) = chosen;
    showKinds();
    // showKinds keeps the change of text from marking the page, so it is marked here.
    SetModified();
}

// Only the interval and the folder on display need checking; a value edited under the other kind
// was checked when the user switched away from it.
bool QRVKEVPropertyPageSystem::OnKillActive()
{
    return readControls() && storeSeconds() && storePath();
}

bool QRVKEVPropertyPageSystem::OnOK()
{
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    // Nothing was loaded, so nothing is written, and true lets the sheet close.
    if (!m_bRead) {
        return true;
    }
    if (!MfQRVKEVBind(settings, QRVKEVKey::DataFolderSerchTime, env, QRVKEV_IDS_NOINIFILE)) {
        return false;
    }
    // Only numbers are written: an interval that was never set and never shown stays as it is.
    const auto writeInterval = [&](const char* keyPath, const CString& value, CString& stored) {
        // A text that is no number counts as done, so that it does not break off the chain of
        // writes below.
        return !isNumberText(value) || MfQRVKEVWriteChanged(settings, keyPath, value, stored);
    };
    CString searched;
    for (int i = 0; i < m_lstDrives->count(); ++i) {
        const QListWidgetItem* item = m_lstDrives->item(i);
        if (item->checkState() == Qt::Checked) {
            // Builds the form searchFolders reads, such as "/data;/mnt/usb"; with nothing checked
            // the text is empty.
            searched += (searched.IsEmpty() ? "" : ";") + CString::FromQString(item->text());
        }
    }
    const CString undo = CString::Formatted("%d", m_nUndoTimes);
    const CString caution = CString::Formatted("%d", m_nCaution);
    const char* draw = m_chkViewThumbnail->isChecked() ? "TRUE" : "FALSE";
    // In this order, stopping at the first that fails; those written before stay written.
    bool written = writeInterval(QRVKEVKey::DataFolderSerchTime, m_strIntakeInterval, m_storedIntake) &&
                   writeInterval(QRVKEVKey::ManageFolderAutoDetect, m_strDetectInterval, m_storedDetect) &&
                   MfQRVKEVWriteChanged(settings, QRVKEVKey::DefaultManageFolderName,
                                        MfQRVKEVTrimmed(m_strDefaultFolder), m_storedDefaultFolder) &&
                   MfQRVKEVWriteChanged(settings, QRVKEVKey::DataFolderName,
                                        MfQRVKEVTrimmed(m_strIntakeFolder), m_storedIntakeFolder) &&
                   MfQRVKEVWriteChanged(settings, QRVKEVKey::UndoTimes, undo, m_strUndoTimes);
    // Compared in megabytes, so a stored 1572864 shown as 1 keeps its exact value unless the user
    // enters another number.
    if (written && caution != m_strCaution) {
        // Multiplied as double, since 2048 MB are already 2147483648 bytes, one more than a 32-bit
        // int holds. "%.f" writes no decimals, so 2 becomes "2097152".
        written =
            settings.mfWrite(QRVKEVKey::CautionDiskRest, CString::Formatted("%.f", m_nCaution * kBytesPerMB));
        if (written) {
            // Updated only after a successful write: a second OK then skips the value, and a
            // failed one is tried again.
            m_strCaution = caution;
        }
    }
    // Follows the same rule of stopping at the first failure. The thumbnail setting is left alone
    // when the stored word differs only in case, such as "true" for "TRUE".
    written = written &&
              MfQRVKEVWriteChanged(settings, QRVKEVKey::SearchDrive, searched, m_storedSearchDrive) &&
              (m_storedThumbnailDraw.CompareNoCase(draw) == 0 ||
               MfQRVKEVWriteChanged(settings, QRVKEVKey::ThumbnailDraw, draw, m_storedThumbnailDraw));
    if (!written) {
        MfQRVKEVMessage(QRVKEV_IDS_NOITEM, env);
        return false;
    }
    return true;
}
