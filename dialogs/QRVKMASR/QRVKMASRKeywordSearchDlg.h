// The keyword search: the documents of the managed folders that carry given keywords. With one
// keyword it searches at once; with several a small dialog ("Select a search method") asks whether a
// document must carry all of them or any of them. The keyword bar calls it:
//
//     QRVKMASRKeywordSearchDlg dialog(parent);
//     dialog.mfSetup(&keywords, &ids);
//     if (MfQRVKMASRSearchKeyword(&dialog) == 1) { copy dialog.mfGetSearchResults() }
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QDialog>

#include <memory>

class MCArrayDWORD;
class MCObCollection;
class QComboBox;
class QRVKDISearch;

class QRVKMASRKeywordSearchDlg : public QDialog
{
public:
    enum : int
    {
        IDD = 3009,
        IDC_METHOD = 3019,
        IDC_CANCEL = 3020,
        IDC_SEARCH = 3021,
    };

    explicit QRVKMASRKeywordSearchDlg(QWidget* parent = nullptr);
    ~QRVKMASRKeywordSearchDlg() override;

    // Keeps a clone of the keywords (none when null) and the caller's id array, which must outlive
    // the search.
    void mfSetup(MCObCollection* keywords, MCArrayDWORD* ids);
    long mfGetKeywordCount() const;
    // Searches: TRUE when records were found and recorded; FALSE after "The search result did not
    // exist." or when the user cancelled the recording (the results are then gone). Folders that
    // could not be read are reported and the others' results kept.
    BOOL mfSearch();
    // The result records (owned by the dialog), null without a condition.
    MCObCollection* mfGetSearchResults() const;

    void OnSearch();
    void OnCancel();

private:
    void mfCreateSearchCondition();

    std::unique_ptr<QRVKDISearch> m_pSearch;
    MCArrayDWORD* m_pIds = nullptr;
    std::unique_ptr<MCObCollection> m_pKeywords;
    QComboBox* m_pMethod = nullptr;
};

// 3 when the dialog holds no keyword; with one, 1 when the search found records and 2 when not;
// with more, the dialog's answer (1 found, 2 cancelled or nothing found).
int MfQRVKMASRSearchKeyword(QRVKMASRKeywordSearchDlg* dlg);
