// The Launch Application page of the setup sheet: the programs of the main program's launcher bar,
// at most 10, each a name and the path of a program or of a launcher (".desktop" file or symbolic
// link) that starts one. Kept as the whole section "env/LaunchAppList/0", a line "name=path" each.
#pragma once

#include "platform/mfc/CString.h"
#include "settings/dialogs/CPropertyPage.h"

#include <vector>

class QPushButton;
class QTreeWidget;

class QRVKEVPropertyPageApp : public CPropertyPage
{
public:
    enum : int
    {
        IDD = 145,
        IDC_LIST = 1001,
        IDC_ADD = 1002,
        IDC_REMOVE = 1003,
    };
    static constexpr int kMaxPrograms = 10;

    QRVKEVPropertyPageApp();
    ~QRVKEVPropertyPageApp() override;

    void OnInitDialog() override;
    bool OnOK() override;

    void mfAdd();
    void mfRemove();
    // Adds the item; false when the list refused it.
    bool mfAddItem(const CString& name, const CString& path);

    // The listed programs, in order, as name and path.
    std::vector<std::pair<CString, CString>> mfGetItems() const;

    // A section line as a name and a path, split at its first "=" (a path may hold "=" itself);
    // false for a line without both.
    static bool MfSplitLine(const CString& line, CString& name, CString& path);

private:
    // Copies the desktop's application launchers into the Program location folder, once per page, so
    // that the file chooser of Add starts among them.
    void copyStartMenuPrograms();
    void updateRemove();

    QPushButton* m_btnRemove = nullptr;
    QTreeWidget* m_lstApp = nullptr;
    bool m_bCopiedStartMenu = false;
    std::vector<CString> m_storedLines;
};
