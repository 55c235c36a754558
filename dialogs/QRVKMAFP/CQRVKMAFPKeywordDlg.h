// The keyword dialog: the keywords of the master database, where the user makes new ones and renames
// or merges them over the managed folders (written at once), and picks those to link to a file (on
// OK). The list follows every change broadcast for the master database.
#pragma once

#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "store/QRVKDINotify.h"

#include <QDialog>

#include <memory>

class MCObCollection;
class QPushButton;
class QRVKDI_T_File;
class QRVKDI_T_Keyword;

enum : int
{
    IDD_QRVKMAFP_KEYWORD = 5002,
    IDC_QRVKMAFP_KEYWORDNEW = 5008,
};

class CQRVKMAFPKeywordDlg : public QDialog, public QRVKDINotify, public IQRVKOXILEvents
{
    Q_OBJECT
public:
    // Raises CComError when the icon list is not installed.
    CQRVKMAFPKeywordDlg();
    ~CQRVKMAFPKeywordDlg() override;

    // Runs the dialog modally for a clone of file (none: it links nothing), with mode (non-zero:
    // New and renaming allowed) and a clone of folders (the managed folders' paths as
    // MCStringObject, over which renames run). Failures are reported; nothing is raised.
    static void MfDoModal(QRVKDI_T_File* file, int mode, MCObCollection* folders);

    // What MfDoModal does before it runs the dialog: keeps the clones, loads the master keywords.
    void mfInitDialog(QRVKDI_T_File* file, int mode, MCObCollection* folders);
    void mfLoadMasterKeywords();
    void mfSetState();
    // New: a new master keyword under a free name, selected and in its editor.
    void OnKeywordNew();
    // OK: links the selected keywords to the file and closes; a failure keeps the dialog open.
    void OnOK();

    void mfOnNotifyDBUpdate(double senderId, DWORD threadId, MCObCollection* buckets) override;
    HWND mfGetSafeHwnd() override { return MfGetWindowHandle(this); }

    void ChangeSelected() override;
    void GetItemName(int32_t id1, double id2, Variant& retval) override;
    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2) override;
    void EndOfLabelEdit(int32_t id1, double id2, const CString& newval, VARIANT_BOOL& bOk) override;

    IQRVKOXIL* mfGetKeywordList() const { return m_pKeywordList; }
    MCObCollection* mfGetKeywords() const { return m_pKeywords.get(); }
    QPushButton* mfGetNewButton() const { return m_pNew; }
    QPushButton* mfGetOKButton() const { return m_pOK; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mfLayout();

    IQRVKOXIL* m_pKeywordList = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::unique_ptr<MCObCollection> m_pKeywords;
    std::unique_ptr<QRVKDI_T_File> m_pT_File;
    int m_nMode = 0;
    std::unique_ptr<MCObCollection> m_pFolders;
};
