// The FTP page of the setup sheet: whether the main program starts the FTP receiving server (env
// settings file), and the server's control and data ports, its user, password and root folder
// (system settings file of the program folder). The password is stored only as a salted hash and
// is never shown: the field stays empty, and a text typed into it replaces the stored password.
#pragma once

#include "settings/dialogs/CPropertyPage.h"

class QCheckBox;
class QLineEdit;

class QRVKEVPropertyPageFTP : public CPropertyPage
{
public:
    enum : int
    {
        IDD = 143,
        IDC_ROOT = 1012,
        IDC_BROWSE = 1013,
        IDC_LAUNCH = 1016,
        IDC_CONTROLPORT = 1017,
        IDC_DATAPORT = 1025,
        IDC_USER = 1026,
        IDC_PASSWORD = 1027,
    };
    static constexpr int kMaxTextLength = 64;
    static constexpr int kMaxRootLength = 260;

    QRVKEVPropertyPageFTP();
    ~QRVKEVPropertyPageFTP() override;

    void OnInitDialog() override;
    bool OnKillActive() override;
    bool OnOK() override;
    void mfBrowse();

private:
    // The ports into the fields; false when the control port lies outside 1..65535 or the data port
    // outside 0..65535.
    bool readPorts();

    QLineEdit* m_editRoot = nullptr;
    QCheckBox* m_chkLaunch = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editControlPort = nullptr;
    QLineEdit* m_editDataPort = nullptr;
    int m_nControlPort = 0;
    int m_nDataPort = 0;

    bool m_bEnvRead = false;
    bool m_bSystemRead = false;
    CString m_storedAutoStart;
    CString m_storedControlPort;
    CString m_storedDataPort;
    CString m_storedUser;
    CString m_storedRoot;
};
