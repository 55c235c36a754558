// The System page of the setup sheet: the intervals of the intake and of the search for managed
// folders, the drives searched, the default managed folder and the auto-intake folder, the marker
// undo steps, the free-disk caution (shown in MB, stored in bytes) and whether thumbnails are
// drawn. All in the env settings file; a key is written only when its value changed.
#pragma once

#include "settings/dialogs/CPropertyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class QRVKEVPropertyPageSystem : public CPropertyPage
{
public:
    enum : int
    {
        IDD = 141,
        IDC_SECONDS = 1008,
        IDC_DRIVES = 1009,
        IDC_VIEWTHUMBNAIL = 1010,
        IDC_PATH = 1012,
        IDC_BROWSE = 1013,
        IDC_UNDOTIMES = 1014,
        IDC_CAUTION = 1015,
        IDC_FOLDERKIND = 1033,
        IDC_INTERVALKIND = 1036,
    };
    // The kinds the two combos choose between: their item data.
    enum : int
    {
        FOLDER_DEFAULT = 6,
        FOLDER_INTAKE = 7,
        INTERVAL_INTAKE = 10,
        INTERVAL_DETECT = 11,
    };

    QRVKEVPropertyPageSystem();
    ~QRVKEVPropertyPageSystem() override;

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnOK() override;

    // What the combos' handlers do on a final choice of item index; false when the page kept the
    // kind shown (the user was told why).
    bool mfSelectInterval(int index);
    bool mfSelectFolder(int index);
    void mfBrowse();

private:
    // The edits into the fields; false when a number lies outside its range.
    bool readControls();
    // The seconds into the interval of the kind shown; false for a detection interval below 1.
    bool storeSeconds();
    // The path field into the folder of the kind shown; false when it names nothing on disk.
    bool storePath();
    void showKinds();
    void fillDrives();

    int m_nIntervalKind = INTERVAL_INTAKE;
    int m_nFolderKind = FOLDER_DEFAULT;
    CString m_strIntakeInterval;
    CString m_strDetectInterval;
    CString m_strDefaultFolder;
    CString m_strIntakeFolder;
    CString m_strUndoTimes;
    CString m_strCaution;
    CString m_strSearchDrive;
    CString m_strAllDrives;
    bool m_bSwitching = false;
    bool m_bRead = false;

    // The stored texts, so that only changed values are written.
    CString m_storedIntake;
    CString m_storedDetect;
    CString m_storedDefaultFolder;
    CString m_storedIntakeFolder;
    CString m_storedSearchDrive;
    CString m_storedThumbnailDraw;

    int m_nCaution = 0;
    CString m_strPath;
    int m_nSeconds = 0;
    int m_nUndoTimes = 0;

    QComboBox* m_cmbFolder = nullptr;
    QListWidget* m_lstDrives = nullptr;
    QComboBox* m_cmbInterval = nullptr;
    QLineEdit* m_editSeconds = nullptr;
    QLineEdit* m_editPath = nullptr;
    QLineEdit* m_editUndo = nullptr;
    QLineEdit* m_editCaution = nullptr;
    QCheckBox* m_chkViewThumbnail = nullptr;
};
