// The scan result dialog: the scanned pages as thumbnails in the thumbnail view control, rotation of
// chosen pages, and saving into the target folder as single files (JPEG, TIFF, BMP, PNG), one
// multi-page TIFF or one PDF, with a combination list file binding single files into one document.
// After IDOK the caller reads the saved paths and the choices from the public members.
//
// The document name is typed by the user: it is joined to the folder only as one plain file name.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "imaging/CQRVKOXIV.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CDC;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRVKIMImage;

class QRVKIMTwainDlg : public QDialog, protected IQRVKOXIVEvents
{
public:
    enum : int
    {
        IDD = 6000,
        IDC_IMAGEFORMAT = 6001,
        IDC_COMPRESSION = 6002,
        IDC_IMAGE = 6003,
        IDC_ROTATIONANGLE = 6004,
        IDC_ROTATION = 6005,
        IDC_DOCNAME = 6006,
        IDC_COMBINATION = 6010,
        IDC_OCR = 6012,
    };

    explicit QRVKIMTwainDlg(QWidget* parent = nullptr);
    ~QRVKIMTwainDlg() override;

    // Keeps a copy of the page files (MCStringObject paths in page order), replacing an earlier one,
    // the target folder and the path of the list file to write. Before the dialog runs.
    void mfSetup(const char* folder, MCObCollection* pageFiles, const char* listFile);

    // The default document name for folder: "QRVK_" with the date and time and a counter from 1,
    // counted up while a file of that name with any extension is there.
    static CString MfGetDefaultDocName(const CString& folder);

    // Results, read after IDOK.
    MCObCollection m_colSaved; // full paths of the saved files, in order
    int m_bCombination = 0;    // 1 when the list file was written
    int m_nSaveType = 0;       // 0 TIFF, 1 JPEG, 2 BMP, 3 PNG, 5 multi-page TIFF, 6 PDF
    int m_bOCR = 0;            // the character-recognition box at Save

    // The dialog sets itself up the first time it shows.
    void setVisible(bool visible) override;

protected:
    void OnInitDialog();
    void OnRotation();
    void OnChangeDocname();
    void OnSelchangeImageformat();
    void OnChangeSelectedImage();
    void OnDrawItemImage(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                         double id2, int32_t showImage);
    void accept() override;

    // The events of the thumbnail view.
    void ChangeSelected() override;
    void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1, double id2,
                  int32_t showImage) override;

    // The page's image object, its thumbnail loaded when it can be; null for no such page.
    QRVKIMImage* mfLoadImage(int page, CRect rect);
    void mfDrawThumbnail(CDC* dc, int page, CRect rect);
    void mfSetState();
    void mfSaveSingleFile();
    void mfSaveMultipage();
    void mfSavePDF();
    void mfWriteVCFile();

private:
    int32_t mfPageCount() const;
    CString mfPageFile(int page) const;
    // The trimmed document name, refused (CFileException) when it is not one plain file name.
    CString mfDocumentName() const;
    // The target path of the document name with suffix and extension; existing already: refused.
    CString mfNewTarget(const CString& suffix, const CString& ext) const;
    // The quality chosen for JPEG pages.
    int32_t mfQuality() const;

    QCheckBox* m_chkOCR = nullptr;
    QCheckBox* m_chkCombination = nullptr;
    QPushButton* m_btnRotation = nullptr;
    QPushButton* m_btnOK = nullptr;
    QLineEdit* m_edtDocName = nullptr;
    QComboBox* m_cmbRotation = nullptr;
    QComboBox* m_cmbFormat = nullptr;
    QComboBox* m_cmbCompression = nullptr;
    QRVKIM::CQRVKOXIV m_ctlImage;

    std::unique_ptr<MCObCollection> m_pPageFiles;
    std::unique_ptr<MCObCollection> m_pImages;
    CString m_strFolder;
    CString m_strListFile;
    bool m_bInitialized = false;
};
