/*
 * Maps three settings of the env file to a check box and two groups of radio buttons, and back.
 * The ids within each button group carry the meaning: OnInitDialog turns a stored word into an id,
 * and OnOK turns the checked id back into a word. OnOK writes only after OnInitDialog could bind
 * the file, so controls that were never filled do not overwrite settings.
 */
#include "settings/dialogs/QRVKEVPropertyPageOCR.h"

#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPageKit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Indexed by the button ids of the language group, so the order here must match the ids 0, 1 and 2
// given in the constructor and in OnInitDialog.
const char* const kLanguages[] = {"ENG", "JPN", "OTH"};

// Sets two different numbers: id is the control id and becomes the object name, while value is the
// id within the button group that loading and saving work with. The group must already have a
// layout, as the button is added to it.
QRadioButton* radio(QWidget* group, QButtonGroup* buttons, int id, const char* text, int value)
{
    auto* button = new QRadioButton(QString::fromUtf8(text), group);
    button->setObjectName(QString::number(id));
    buttons->addButton(button, value);
    group->layout()->addWidget(button);
    return button;
}

} // namespace

QRVKEVPropertyPageOCR::QRVKEVPropertyPageOCR() : CPropertyPage(IDD, "ATS")
{
    m_chkTwain = new QCheckBox(QStringLiteral("Do text recognition with TWAIN Acquire"), this);
    m_chkTwain->setObjectName(QString::number(IDC_TWAIN));

    auto* pagesGroup =
        new QGroupBox(QStringLiteral("Perform ATS processing on virtually merged files"), this);
    // Created before the first call of radio(), which would otherwise get a null layout from the
    // box.
    new QVBoxLayout(pagesGroup);
    m_pages = new QButtonGroup(this);
    radio(pagesGroup, m_pages, IDC_ALLPAGES, "All pages", 0);
    radio(pagesGroup, m_pages, IDC_CURRENTPAGE, "Current page only", 1);

    auto* languageGroup = new QGroupBox(QStringLiteral("The object language in Advanced Text Search"), this);
    new QVBoxLayout(languageGroup);
    m_language = new QButtonGroup(this);
    radio(languageGroup, m_language, IDC_ENGLISH, "English", 0);
    radio(languageGroup, m_language, IDC_JAPANESE, "Japanese", 1);
    // Chosen only by a stored language that is neither of the two.
    radio(languageGroup, m_language, IDC_OTHER, "Other", 2)->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkTwain);
    layout->addWidget(pagesGroup);
    layout->addWidget(languageGroup);
    layout->addStretch(1);

    connect(m_chkTwain, &QCheckBox::clicked, this, [this] { SetModified(); });
    // idClicked comes from clicks and not from setChecked, so filling the buttons in OnInitDialog
    // does not mark the page as modified.
    connect(m_pages, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    connect(m_language, &QButtonGroup::idClicked, this, [this] { SetModified(); });
}

QRVKEVPropertyPageOCR::~QRVKEVPropertyPageOCR() = default;

void QRVKEVPropertyPageOCR::OnInitDialog()
{
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    if (!MfQRVKEVBind(settings, QRVKEVKey::OCRWithTWAIN, env, QRVKEV_IDS_NOINIFILE)) {
        return;
    }
    m_bRead = true;
    m_storedTwain = MfQRVKEVReadStored(settings, QRVKEVKey::OCRWithTWAIN);
    m_storedPages = MfQRVKEVReadStored(settings, QRVKEVKey::VirtualMargeToOCR);
    m_storedLanguage = MfQRVKEVReadStored(settings, QRVKEVKey::OCRLanguage);
    CString twain, pages, language;
    settings.mfRead(QRVKEVKey::OCRWithTWAIN, "FALSE", twain, env);
    settings.mfRead(QRVKEVKey::VirtualMargeToOCR, "ALL", pages, env);
    settings.mfRead(QRVKEVKey::OCRLanguage, "ENG", language, env);
    m_chkTwain->setChecked(twain.CompareNoCase("TRUE") == 0);
    // Any word but "ALL", in either case, selects the current page only.
    m_pages->button(pages.CompareNoCase("ALL") == 0 ? 0 : 1)->setChecked(true);
    // For example "jpn" checks button 1, and a word that is neither "ENG" nor "JPN" checks the
    // hidden button 2.
    m_language->button(language.CompareNoCase("ENG") == 0   ? 0
                       : language.CompareNoCase("JPN") == 0 ? 1
                                                            : 2)
        ->setChecked(true);
}

bool QRVKEVPropertyPageOCR::OnOK()
{
    if (!m_bRead) {
        return true;
    }
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    QRVKEVIF settings;
    if (!MfQRVKEVBind(settings, QRVKEVKey::OCRWithTWAIN, env, QRVKEV_IDS_NOINIFILE)) {
        return false;
    }
    // checkedId is -1 when no button is checked; falling back to 0, English, keeps the index into
    // kLanguages valid.
    const int language = m_language->checkedId() < 0 ? 0 : m_language->checkedId();
    // The chain stops at the first write that fails; the settings before it stay written.
    const bool written =
        MfQRVKEVWriteChanged(settings, QRVKEVKey::OCRWithTWAIN, m_chkTwain->isChecked() ? "TRUE" : "FALSE",
                             m_storedTwain) &&
        MfQRVKEVWriteChanged(settings, QRVKEVKey::VirtualMargeToOCR,
                             m_pages->checkedId() == 1 ? "CUR" : "ALL", m_storedPages) &&
        MfQRVKEVWriteChanged(settings, QRVKEVKey::OCRLanguage, kLanguages[language], m_storedLanguage);
    if (!written) {
        MfQRVKEVMessage(QRVKEV_IDS_NOITEM, env);
        return false;
    }
    return true;
}
