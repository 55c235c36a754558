/*
 * Edits two thumbnail settings of one folder, a check box and a size, and writes back only the one
 * that changed. The allowed sizes are read in the constructor, while the folder's own values are
 * read on first show, so mfSetDir must come before that. The values as loaded stay in
 * m_nAutoCreate and m_strThumbnailSize, and mfPressOK compares the controls with them.
 */
#include "settings/dialogs/QRVKEVFolDLG.h"

#include "COMDLL/MfCatchLadder.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVRangeEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>

namespace {

// Reads one size limit from the settings in the application location. Zero, a negative number or a
// text that yields no positive number gives the fallback.
int allowedSize(const char* keyPath, int fallback)
{
    CString text;
    QRVKEVIF().mfRead(keyPath, "", text, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP));
    const int value = QRVKEVRangeEdit::MfNumber(text);
    return value > 0 ? value : fallback;
}

// What a window manager's title bar takes besides the title: the window icon and three buttons.
constexpr int kTitleBarRoom = 150;

} // namespace

QRVKEVFolDLG::QRVKEVFolDLG(QWidget* parent) : QDialog(parent)
{
    // Both limits must be known before MfCreate below, which builds the size field with them.
    m_nMin = allowedSize(QRVKEVKey::ThumbnailKeepSizeMin, 64);
    m_nMax = allowedSize(QRVKEVKey::ThumbnailKeepSizeMax, 240);

    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Thumbnail Resolution"));
    m_chkAutoCreate = new QCheckBox(QStringLiteral("Auto Create"), this);
    m_chkAutoCreate->setObjectName(QString::number(IDC_AUTOCREATE));
    m_editSize = QRVKEVRangeEdit::MfCreate(this, IDC_SIZE, m_nMin, m_nMax);
    m_editSize->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("2"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_chkAutoCreate, 0, 0, 1, 3);
    layout->addWidget(m_editSize, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Pixcels"), this), 1, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(buttons, 2, 0, 1, 3);
    // Wide enough for the window manager to show the whole title beside its icon and buttons.
    QFont titleFont = font();
    titleFont.setBold(true);
    // The title is measured in bold, as a title bar may draw it. The layout fixes the dialog at
    // its size hint, so the minimum width of the button row is what keeps the dialog this wide.
    buttons->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarRoom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &QRVKEVFolDLG::accept);
    connect(cancel, &QPushButton::clicked, this, &QRVKEVFolDLG::reject);
}

QRVKEVFolDLG::~QRVKEVFolDLG() = default;

void QRVKEVFolDLG::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once; loading again would overwrite what the user has
    // entered.
    if (!m_initialised) {
        m_initialised = true;
        MfCatchLadder([this] { OnInitDialog(); });
    }
    QDialog::showEvent(event);
}

void QRVKEVFolDLG::OnInitDialog()
{
    QRVKEVIF settings;
    // "UnKnown" marks a value that was not found. Both texts start with it, so a folder whose
    // settings cannot be bound ends in the same message as a missing key.
    CString autoCreate = "UnKnown";
    m_strThumbnailSize = "UnKnown";
    if (settings.mfSet(QRVKEVKey::AutoCreate, m_strDir)) {
        settings.mfRead(QRVKEVKey::AutoCreate, autoCreate);
        settings.mfRead(QRVKEVKey::ThumbnailSize, m_strThumbnailSize);
    }
    // Case does not matter: "true" and "TRUE" both tick the box, and any other text, "UnKnown"
    // included, leaves it clear.
    m_nAutoCreate = autoCreate.CompareNoCase("TRUE") == 0 ? 1 : 0;
    if (autoCreate == "UnKnown" || m_strThumbnailSize == "UnKnown") {
        CString file;
        settings.mfIniFname(QRVKEVKey::AutoCreate, file, m_strDir);
        MfQRVKEVMessage(QRVKEV_IDS_NOINIFILE, file);
    }
    m_nSize = QRVKEVRangeEdit::MfNumber(m_strThumbnailSize);
    QRVKEVRangeEdit::MfShow(m_editSize, m_nSize);
    m_chkAutoCreate->setChecked(m_nAutoCreate == 1);
}

// Replaces the plain closing of QDialog: the dialog closes only if mfPressOK gets as far as
// QDialog::accept.
void QRVKEVFolDLG::accept()
{
    MfCatchLadder([this] { mfPressOK(); });
}

bool QRVKEVFolDLG::mfPressOK()
{
    // On a size outside the limits nothing has been written yet and the dialog stays open.
    if (!QRVKEVRangeEdit::MfRead(m_editSize, m_nSize)) {
        return false;
    }
    QRVKEVIF settings;
    CString file;
    settings.mfIniFname(QRVKEVKey::AutoCreate, file, m_strDir);
    const bool bound = settings.mfSet(QRVKEVKey::AutoCreate, m_strDir);
    // Each value that cannot be written gets its own message, also when the folder's file could
    // not be bound at all.
    const auto write = [&](const char* keyPath, const CString& value) {
        if (!bound || !settings.mfWrite(keyPath, value)) {
            MfQRVKEVMessage(QRVKEV_IDS_CANNOTWRITE, file);
        }
    };
    const int checked = m_chkAutoCreate->isChecked() ? 1 : 0;
    // With "TRUE" loaded, m_nAutoCreate is 1; clearing the box gives 0, so "FALSE" is written.
    // Left ticked, nothing is.
    if (checked != m_nAutoCreate) {
        write(QRVKEVKey::AutoCreate, checked ? "TRUE" : "FALSE");
    }
    if (m_nSize != QRVKEVRangeEdit::MfNumber(m_strThumbnailSize)) {
        write(QRVKEVKey::ThumbnailSize, CString::Formatted("%d", m_nSize));
    }
    QDialog::accept();
    return true;
}
