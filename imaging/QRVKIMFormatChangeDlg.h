// The format change dialog: the user picks a format, a bit depth and a JPEG quality, and every
// source file is converted into a new file of that format beside it, under a name that does not
// exist yet. The choices confirmed with OK are remembered for the next opening in the process.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CString.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QComboBox;
class QPushButton;

class QRVKIMFormatChangeDlg : public QDialog
{
public:
    enum : int
    {
        IDD = 6002,
        IDC_FORMAT = 6007,
        IDC_BITDEPTH = 6008,
        IDC_COMPRESSION = 6009,
    };

    explicit QRVKIMFormatChangeDlg(QWidget* parent = nullptr);
    ~QRVKIMFormatChangeDlg() override;

    // Keeps a copy of the source paths (MCStringObject), replacing an earlier one.
    void mfSetup(MCObCollection* sources);

    // The new files' full paths in the order of the sources; read after IDOK. Not emptied between
    // runs: after a failed OK the next one lists the files of both runs.
    MCObCollection m_colSaved;
    // Set when the user cancelled the conversion run: the dialog then ends with IDCANCEL, and
    // m_colSaved lists the files written before the Cancel, each of them whole.
    int m_bCanceled = 0;

    // The free name for a copy of source with extension ext: "folder/base.ext", else the first
    // free "folder/base.N.ext" from N = 1.
    static CString MfGetFreeTarget(const CString& source, const CString& ext);

protected:
    void OnInitDialog();
    void OnSelchangeFormat();
    void accept() override;

    void mfSetState();
    void mfSetColorDepthCombo();
    void mfSetCompressionCombo();
    void mfSaveSingleFile();

private:
    QPushButton* m_btnOK = nullptr;
    QComboBox* m_cmbCompression = nullptr;
    QComboBox* m_cmbColorDepth = nullptr;
    QComboBox* m_cmbFormat = nullptr;
    std::unique_ptr<MCObCollection> m_pSources;
};
