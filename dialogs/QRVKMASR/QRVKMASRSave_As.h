// The "SAVE AS" dialog: asks for the name of a saved search condition, refuses names that cannot be
// a file name of the saved-condition folder, and asks before an existing condition is replaced.
#pragma once

#include "platform/mfc/CString.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class QRVKMASRSave_As : public QDialog
{
public:
    enum : int
    {
        IDD = 8,
        IDC_NAME = 1028,
    };

    explicit QRVKMASRSave_As(QWidget* parent = nullptr);
    // The saved-condition folder and the name the edit starts with.
    void mfSet(const char* folder, const char* name);
    // The chosen name, after IDOK.
    const CString& mfGetResultName() const { return m_strResultName; }

    // OK: ends with the trimmed name unless it is refused or the user keeps the dialog open.
    void OnOK();

private:
    void mfSetState();

    CString m_strFolder;
    CString m_strResultName;
    QLineEdit* m_pName = nullptr;
    QPushButton* m_pOk = nullptr;
};
