// The search-condition dialog ("Search"): the user ticks the criteria to use (file names, dates,
// tags, recognised texts, keywords, markers and stamps), fills them in and searches the managed
// folders the caller names; the dialog ends with OK when something was found and keeps the results.
// Conditions can be saved under a name, picked again and deleted (QRVKMASearchDialog_saved.cpp).
//
// The caller's order: construct, mfSetup, MfQRVKMASRDoModal, then (on IDOK) mfGetSearchResults,
// copying what it needs before the dialog goes.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "dialogs/QRVKMASR/QRVKMASRConditionBuilder.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QDialog>

#include <array>
#include <memory>

class MCArrayDWORD;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QRVKDIColorButton;
class QRVKDIMarkerCombo;
class QRVKDISearch;
class QRVKDI_T_Keyword;

class QRVKMASearchDialog : public QDialog
{
public:
    enum : int
    {
        IDD = 130,
        IDC_SRCONDCOB = 1000,
        IDC_SAVEBUT = 1001,
        IDC_SAVEASBUT = 1002,
        IDC_FILEPATTERN = 1003,
        IDC_DELETEFILE = 1004,
        IDC_TAGEDIT = 1006,
        IDC_TAGANDOR = 1007,
        IDC_TEXTEDIT = 1008,
        IDC_ADDKEYBT = 1009,
        IDC_DELKEYBT = 1010,
        IDC_TEXTANDOR = 1011,
        IDC_KEYANDOR = 1012,
        IDC_MARKER1 = 1013,
        IDC_STAMP1 = 1021,
        IDC_MARKERANDOR = 1025,
        IDC_SEARCH = 1026,
        IDC_DATEFROM = 1042,
        IDC_DATETO = 1043,
        IDC_COLOR1 = 3001,
        IDC_PALETTE1 = 3005,
        IDC_MASTERKEYS = 3009,
        IDC_CHOSENKEYS = 3010,
        IDC_USEFILE = 3013,
        IDC_USEDATE = 3014,
        IDC_USETAG = 3015,
        IDC_USEKEYWORD = 3016,
        IDC_USEMARKER = 3017,
        IDC_USETEXT = 3018,
    };
    // The palette's notice (WM_USER + 100).
    static constexpr UINT kPaletteMessage = 1124;
    static constexpr int kRows = 4;

    explicit QRVKMASearchDialog(QWidget* parent = nullptr);
    ~QRVKMASearchDialog() override;

    // The saved-condition folder and the directory-space ids to search (the caller's; they must
    // outlive the dialog's run).
    void mfSetup(const char* folder, MCArrayDWORD* ids);
    // The result records of the last condition (owned by the dialog), null without one.
    MCObCollection* mfGetSearchResults() const;
    // The joined error text of the folders the last search could not read.
    CString mfGetSearchErrors() const;

    // Clears every criterion; the chosen keywords go back to the master list.
    void mfReset();
    // Enables the controls after the ticks and selections.
    void mfSetState();
    // A new condition from the controls (the old one and its results go); FALSE when the dates are
    // reversed and used, after the message.
    BOOL mfCreateSearchCondition();
    // The condition the dialog holds, null without one.
    QRVKDISearch* mfGetSearchCondition() const { return m_pSearch.get(); }

    // Saved conditions.
    void mfSaveSearchCondition(const CString& path);
    // Reads a saved condition; on failure the error is reported and the dialog stays as it was.
    bool mfLoadSearchCondition(const CString& path);
    // Fills the dialog from a condition.
    void mfSetSearchCondition(QRVKDISearch& search);
    void mfGetSearchConditionFiles();
    const CString& mfGetCurrentName() const { return m_strCurrentName; }

    // Command handlers, by their buttons.
    void OnSearch();
    void OnSavebut();
    void OnSaveasbut();
    void OnDeletefile();
    void OnSelchangeSrcondcob();
    void OnAddkeybt();
    void OnDelkeybt();
    // Opens the colour palette of row 1 to 4.
    void mfOpenPalette(int row);

    // The keywords of either list, for tests and the icon lists' events.
    MCObCollection& mfGetMasterKeywords() { return *m_pMasterKeywords; }
    MCObCollection& mfGetChosenKeywords() { return *m_pChosenKeywords; }
    IQRVKOXIL* mfGetMasterList() const { return m_pMasterList; }
    IQRVKOXIL* mfGetChosenList() const { return m_pChosenList; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class KeywordListEvents;

    void mfBuildControls();
    void OnInitDialog();
    void mfLoadFigures();
    void mfLoadMasterKeywords();
    void mfSetAllMasterKeywords();
    void mfMoveKeyword(bool toChosen);
    void mfApplyRowColor(int row, COLORREF color);
    QRVKMASRConditionInput mfReadControls() const;
    // Saves the condition the controls hold under name, after the replace question where asked.
    void mfSaveUnder(const CString& name);
    // The "SAVE AS" dialog for the folder and a name; the chosen name, "" when cancelled.
    CString mfAskSaveName(const CString& name);
    static int mfAllFlag(const QComboBox* list, int allNumber);
    static void mfSelectAllFlag(QComboBox* list, int flag, int allNumber, int anyNumber);

    CString m_strFolder;
    MCObCollection m_markerFigures;
    MCObCollection m_stampFigures;
    int m_nPaletteRow = 0;
    std::unique_ptr<MCObCollection> m_pMasterKeywords;
    std::unique_ptr<MCObCollection> m_pChosenKeywords;
    std::unique_ptr<QRVKDISearch> m_pSearch;
    CString m_strCurrentName;
    MCArrayDWORD* m_pIds = nullptr;
    bool m_bInitialised = false;

    QComboBox* m_pConditions = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pSaveAs = nullptr;
    QPushButton* m_pDelete = nullptr;
    QCheckBox* m_pUseFile = nullptr;
    QCheckBox* m_pUseDate = nullptr;
    QCheckBox* m_pUseTag = nullptr;
    QCheckBox* m_pUseKeyword = nullptr;
    QCheckBox* m_pUseMarker = nullptr;
    QCheckBox* m_pUseText = nullptr;
    QLineEdit* m_pPattern = nullptr;
    QDateEdit* m_pFrom = nullptr;
    QDateEdit* m_pTo = nullptr;
    QPlainTextEdit* m_pTagEdit = nullptr;
    QPlainTextEdit* m_pTextEdit = nullptr;
    QComboBox* m_pTagAndOr = nullptr;
    QComboBox* m_pTextAndOr = nullptr;
    QComboBox* m_pKeyAndOr = nullptr;
    QComboBox* m_pMarkerAndOr = nullptr;
    QPushButton* m_pAddKey = nullptr;
    QPushButton* m_pRemoveKey = nullptr;
    QPushButton* m_pSearchButton = nullptr;
    std::array<QRVKDIMarkerCombo*, kRows> m_markerCombos{};
    std::array<QRVKDIMarkerCombo*, kRows> m_stampCombos{};
    std::array<QRVKDIColorButton*, kRows> m_colorButtons{};
    std::array<QToolButton*, kRows> m_paletteButtons{};
    IQRVKOXIL* m_pMasterList = nullptr;
    IQRVKOXIL* m_pChosenList = nullptr;
    std::unique_ptr<KeywordListEvents> m_pMasterEvents;
    std::unique_ptr<KeywordListEvents> m_pChosenEvents;
};

// Runs the dialog modally: IDOK when a search found records, else IDCANCEL.
int MfQRVKMASRDoModal(QDialog* dialog);
