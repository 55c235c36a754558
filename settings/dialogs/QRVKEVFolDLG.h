// The folder thumbnail dialog ("Thumbnail Resolution"): whether thumbnails of one managed folder are
// made in the background ("AutoCreate") and their size ("ThumbnailSize"), between the smallest and
// largest size the system settings file allows. Only what was changed is written.
//
// The caller's order: construct, mfSetDir, MfQRVKEVDoModal.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class QRVKEVFolDLG : public QDialog
{
public:
    enum : int
    {
        IDD = 140,
        IDC_AUTOCREATE = 1003,
        IDC_SIZE = 1004,
    };

    explicit QRVKEVFolDLG(QWidget* parent = nullptr);
    ~QRVKEVFolDLG() override;

    // The managed folder whose folder settings are edited.
    void mfSetDir(const char* folder) { m_strDir = CString(folder); }

    // The sizes allowed: "ThumbnailKeepSizeMin" and "ThumbnailKeepSizeMax" of the system settings
    // file, read as the thumbnail thread reads the largest (a value that is no positive number keeps
    // 64 and 240).
    int mfGetMinSize() const { return m_nMin; }
    int mfGetMaxSize() const { return m_nMax; }

    // OK: false, with the range message shown, while the size lies outside the allowed sizes.
    bool mfPressOK();

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void OnInitDialog();

private:
    int m_nMin = 64;
    int m_nMax = 240;
    int m_nAutoCreate = 0;
    CString m_strThumbnailSize;
    CString m_strDir;
    QCheckBox* m_chkAutoCreate = nullptr;
    QLineEdit* m_editSize = nullptr;
    int m_nSize = 0;
    bool m_initialised = false;
};
