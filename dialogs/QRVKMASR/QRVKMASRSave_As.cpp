/*
 * Asks for the name of a search condition and hands back only that name; the file is not written
 * here. mfSet supplies the folder and the first name, each edit refreshes the OK button through
 * mfSetState, and OnOK checks the name and asks about an existing file before it accepts.
 */
#include "dialogs/QRVKMASR/QRVKMASRSave_As.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfFile.h"
#include "COMDLL/MfMessageBox.h"
#include "dialogs/QRVKMASR/QRVKMASRModule.h"
#include "dialogs/QRVKMASR/QRVKMASRSavedConditions.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QRVKMASRSave_As::QRVKMASRSave_As(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle("SAVE AS");
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(MfQRVKMASRLoadString(QRVKMASR_IDS_INPUTNAME).ToQString()));
    m_pName = new QLineEdit;
    m_pName->setObjectName(QString::number(IDC_NAME));
    m_pName->setMinimumWidth(260);
    top->addWidget(m_pName);
    auto* buttons = new QHBoxLayout;
    m_pOk = new QPushButton("OK");
    m_pOk->setObjectName(QString::number(IDOK));
    m_pOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName(QString::number(IDCANCEL));
    buttons->addStretch(1);
    buttons->addWidget(m_pOk);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(m_pName, &QLineEdit::textChanged, this, [this] { mfSetState(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { MfCatchLadder([&] { OnOK(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    mfSetState();
}

void QRVKMASRSave_As::mfSet(const char* folder, const char* name)
{
    m_strFolder = CString(folder);
    m_pName->setText(QString::fromUtf8(name ? name : ""));
    // textChanged is not sent when the text stays the same, for instance for an empty name on a
    // new dialog, so the button is refreshed here as well.
    mfSetState();
}

void QRVKMASRSave_As::mfSetState()
{
    m_pOk->setEnabled(!m_pName->text().trimmed().isEmpty());
}

void QRVKMASRSave_As::OnOK()
{
    CString name = CString::FromQString(m_pName->text());
    name.Trim();
    // OnOK can be called whatever the state of the button, so an empty name is tested for again.
    if (name.IsEmpty()) {
        return;
    }
    // This test must come before MfGetConditionPath, which throws for a name that is not valid.
    if (!MfIsValidConditionName(name)) {
        MfPutMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_BADNAME));
        return;
    }
    if (MfIsExistFile(MfGetConditionPath(m_strFolder, name))) {
        CString question;
        question.Format(MfQRVKMASRLoadString(QRVKMASR_IDS_ASKSAVECHANGES).str(), name);
        const int answer = MfShowBoxRestoringFocus(
            PromptRequest{question.ToQString(), QString(), PromptIcon::Question, PromptButtons::YesNoCancel});
        // No returns to the edit for another name, Yes goes on to accept, and any other answer
        // ends the whole dialog.
        if (answer == IDNO) {
            return;
        }
        if (answer != IDYES) {
            reject();
            return;
        }
    }
    m_strResultName = name;
    accept();
}
