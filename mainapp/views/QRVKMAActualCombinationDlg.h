// The "Actual Combination" dialog (template 159): the user names the real file a combination becomes
// in the folder and chooses its type and, for a PDF, the JPEG compression. The name is offered free
// in the folder and must be one plain file name: a name with a "/" or a control character would put
// the file elsewhere, so OK refuses it and the dialog stays open.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;

class QRVKMAActualCombinationDlg : public QDialog
{
public:
    enum : int
    {
        IDD = 159,
        IDC_TYPE = 1019,
        IDC_NAME = 1020,
        IDC_COMPRESSION = 1021,
    };
    // The type combo's item data: the ids of the strings "Pdf" and "Multipage Tiff".
    enum : int32_t
    {
        kTypePdf = 61545,
        kTypeMultiTiff = 61546,
    };

    explicit QRVKMAActualCombinationDlg(QWidget* parent = nullptr);

    // The output folder, set before the dialog runs.
    void mfSetFolder(const char* folder) { m_strFolder = folder; }
    // "QRVK_<year><month><day><hour><minute><second><n>" for the first n from 0 whose name no file
    // of folder carries, with or without an extension.
    static CString mfMakeDefaultName(const CString& folder);

    // After OK: the name trimmed at both ends, the type and the compression (0 when none chosen).
    CString m_strFileName;
    int32_t m_nType = 0;
    int32_t m_nCompression = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void OnInitDialog();
    void mfUpdateControls();

private:
    CString m_strFolder;
    QLineEdit* m_editName = nullptr;
    QComboBox* m_cmbType = nullptr;
    QComboBox* m_cmbCompression = nullptr;
    QPushButton* m_btnOK = nullptr;
    bool m_bInitialized = false;
};
