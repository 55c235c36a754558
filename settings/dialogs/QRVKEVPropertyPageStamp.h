// The Stamp page of the setup sheet: the stamp images users lay on pages, the bitmap files of the
// Stamp location folder. Stamps are added from anywhere and removed in the list; OK makes the Stamp
// folder hold exactly the listed ones (QRVKEVStampFolder). The page writes no setting.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "settings/dialogs/CPropertyPage.h"
#include "settings/dialogs/QRVKEVStampFolder.h"

#include <vector>

class QLabel;
class QPushButton;
class QRVKDIMarkerCombo;

class QRVKEVPropertyPageStamp : public CPropertyPage
{
public:
    enum : int
    {
        IDD = 146,
        IDC_ADD = 1002,
        IDC_REMOVE = 1003,
        IDC_STAMPS = 1006,
        IDC_NAME = 1007,
        IDC_PREVIEW = 1008,
    };

    QRVKEVPropertyPageStamp();
    ~QRVKEVPropertyPageStamp() override;

    void OnInitDialog() override;
    bool OnOK() override;

    void mfAdd();
    void mfRemove();
    // Adds the stamp file, or selects it when listed already; its index, -1 when no figure could be
    // made of it.
    int mfAddStampItem(const CString& path);

    // The listed stamp files, in order.
    const std::vector<CString>& mfGetPaths() const { return m_paths; }
    // The path of the selected stamp, "" when none is selected.
    CString mfGetSelectedPath() const;
    QRVKEVStampFolder& mfGetStampFolder() { return m_folder; }

private:
    class Preview;

    void fillFromFolder();
    // The combo's items from the figures, selecting index (-1: none).
    void showItems(int index);
    void onSelect();

    Preview* m_preview = nullptr;
    QLabel* m_lblName = nullptr;
    QRVKDIMarkerCombo* m_cmbStamp = nullptr;
    QPushButton* m_btnRemove = nullptr;
    MCObCollection m_figures;
    std::vector<CString> m_paths;
    QRVKEVStampFolder m_folder;
};
