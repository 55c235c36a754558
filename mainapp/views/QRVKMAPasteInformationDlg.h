// The dialog that pastes a copied document's information (template 160): whether its keywords
// ("Keyword", 1018) and its comment ("Tag", 1019) go onto the selected documents; both are
// checked when it opens.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QDialog>

class QCheckBox;

class QRVKMAPasteInformationDlg : public QDialog
{
public:
    enum : int
    {
        IDD = 160,
        IDC_KEYWORD = 1018,
        IDC_TAG = 1019,
    };

    explicit QRVKMAPasteInformationDlg(QWidget* parent = nullptr);

    // The choices, taken from the boxes when the dialog ends with OK.
    BOOL m_bKeyword = 1;
    BOOL m_bTag = 1;

protected:
    void accept() override;

private:
    QCheckBox* m_pKeyword;
    QCheckBox* m_pTag;
};
