/*
 * Finds the documents that carry given keywords, either at once or after asking whether all or any
 * must match. Control starts in MfQRVKMASRSearchKeyword, which picks the way by the number of
 * keywords; both ways meet in mfSearch, which builds the condition, runs it, reports folder errors
 * and has the found records recorded. The condition owns the results, so they last until the next
 * one is built or the recording is refused. mfSetup must run first, since it supplies the keywords
 * and the id array.
 */
#include "dialogs/QRVKMASR/QRVKMASRKeywordSearchDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCObCollection.h"
#include "dialogs/QRVKMASR/QRVKMASRConditionBuilder.h"
#include "dialogs/QRVKMASR/QRVKMASRModule.h"
#include "store/QRVKDISearch.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QRVKMASRKeywordSearchDlg::QRVKMASRKeywordSearchDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle("Select a search method");
    auto* top = new QVBoxLayout(this);
    m_pMethod = new QComboBox;
    m_pMethod->setObjectName(QString::number(IDC_METHOD));
    for (const int number : {QRVKMASR_IDS_ALLKEYWORDS, QRVKMASR_IDS_ANYKEYWORD}) {
        // The string number goes in as item data, so mfCreateSearchCondition can tell the choice
        // without relying on the order of the items.
        m_pMethod->addItem(MfQRVKMASRLoadString(number).ToQString(), number);
    }
    m_pMethod->setCurrentIndex(0);
    top->addWidget(m_pMethod);
    auto* buttons = new QHBoxLayout;
    auto* search = new QPushButton("Search");
    search->setObjectName(QString::number(IDC_SEARCH));
    search->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName(QString::number(IDC_CANCEL));
    buttons->addStretch(1);
    buttons->addWidget(search);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(search, &QPushButton::clicked, this, [this] { MfCatchLadder([&] { OnSearch(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { MfCatchLadder([&] { OnCancel(); }); });
}

QRVKMASRKeywordSearchDlg::~QRVKMASRKeywordSearchDlg() = default;

// A null collection counts as no keyword, for which MfQRVKMASRSearchKeyword answers 3 without
// searching.
void QRVKMASRKeywordSearchDlg::mfSetup(MCObCollection* keywords, MCArrayDWORD* ids)
{
    m_pKeywords = keywords ? keywords->mfClone() : nullptr;
    m_pIds = ids;
}

long QRVKMASRKeywordSearchDlg::mfGetKeywordCount() const
{
    return m_pKeywords ? m_pKeywords->mfGetEntry() : 0;
}

MCObCollection* QRVKMASRKeywordSearchDlg::mfGetSearchResults() const
{
    return m_pSearch ? m_pSearch->mfGetResults() : nullptr;
}

void QRVKMASRKeywordSearchDlg::mfCreateSearchCondition()
{
    m_pSearch.reset();
    QRVKMASRConditionInput input;
    input.useKeywords = true;
    // One keyword never shows the list: it searches as "All Keywords".
    if (mfGetKeywordCount() < 2) {
        input.keywordsAll = QRVKMASR_ALL;
    } else if (m_pMethod->currentIndex() < 0) {
        input.keywordsAll = QRVKMASR_NONE_CHOSEN;
    } else {
        input.keywordsAll =
            m_pMethod->currentData().toInt() == QRVKMASR_IDS_ALLKEYWORDS ? QRVKMASR_ALL : QRVKMASR_ANY;
    }
    input.keywords = m_pKeywords.get();
    m_pSearch = MfBuildSearchCondition(input);
}

BOOL QRVKMASRKeywordSearchDlg::mfSearch()
{
    mfCreateSearchCondition();
    if (!m_pSearch || !m_pIds) {
        return 1;
    }
    {
        // The inner block ends the progress window before the boxes below are shown.
        const QRVKMASRProgressWindow progress(this);
        // Folders that fail are gathered as text, not thrown: the other folders' results stay.
        m_pSearch->mfSearch(m_pIds, 0);
    }
    MfQRVKMASRShowSearchErrors(m_pSearch->m_strErrorMessage);
    if (m_pSearch->mfGetResults()->mfGetEntry() == 0) {
        MfPutMsg(MfQRVKMASRLoadString(QRVKMASR_IDS_NORESULT));
        return 0;
    }
    // With one keyword this dialog is searched without being shown, so the active window is passed
    // instead of it. A refusal drops the condition, and mfGetSearchResults then gives null.
    if (!QRVKDISearch::MfSearchRecordsDummyCommit(m_pSearch->mfGetResults(), QApplication::activeWindow())) {
        m_pSearch.reset();
        return 0;
    }
    return 1;
}

// Unlike the larger search dialog, this one also closes when nothing was found.
void QRVKMASRKeywordSearchDlg::OnSearch()
{
    const QRVKMASRWaitCursor wait;
    done(mfSearch() ? QDialog::Accepted : QDialog::Rejected);
}

void QRVKMASRKeywordSearchDlg::OnCancel()
{
    const QRVKMASRWaitCursor wait;
    reject();
}

// IDOK and IDCANCEL are 1 and 2, so 3 stays free to mean that there was nothing to search for.
int MfQRVKMASRSearchKeyword(QRVKMASRKeywordSearchDlg* dlg)
{
    if (!dlg || dlg->mfGetKeywordCount() == 0) {
        return 3;
    }
    if (dlg->mfGetKeywordCount() == 1) {
        return dlg->mfSearch() ? IDOK : IDCANCEL;
    }
    return MfQRVKMASRRunModal(dlg);
}
