// The keyword bar: every keyword of the master database as an icon in the icon list. From it the
// user makes, renames (merging into a keyword of the new name), deletes, copies and drags keywords,
// sorts the list and searches the managed folders for the documents with the selected keywords.
// Renames and deletions reach every managed folder's database and the master. The list follows the
// store's change broadcasts.
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "controls/QRVKOXIL/IQRVKOXIL.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"

#include <vector>

class CMainFrame;
class QGroupBox;
class QRVKDI_T_Keyword;

class QRVKMAKWContainerDlg : public QRVKMABarDlgBase, public IQRVKOXILEvents
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;

    explicit QRVKMAKWContainerDlg(CMainFrame& frame);
    ~QRVKMAKWContainerDlg() override;

    // Loads the master's keywords, sorted by name; broadcasts count from here on.
    void mfOnInitDialog();

    IQRVKOXIL* mfGetIconList() const { return m_pList; }
    // The keywords shown, in the list's order.
    MCObCollection& mfGetKeywords() { return m_keywords; }

    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;
    void mfOnNotifyDBUpdate(double senderId, DWORD threadId, MCObCollection* buckets) override;
    void mfOnNotifyRefreshWindow(double senderId, DWORD threadId) override;

    // The icon list's events.
    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2) override;
    void GetItemName(int32_t id1, double id2, Variant& retval) override;
    void EndOfLabelEdit(int32_t id1, double id2, const CString& newval, VARIANT_BOOL& bOk) override;
    void ShowContextMenu(int32_t screenX, int32_t screenY) override;
    void IsCopyData(VARIANT_BOOL& bOk) override;
    void BeginDrag(int32_t drEffect) override;
    void DblClick() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRVKDI_T_Keyword* mfFind(int32_t id1, double id2);
    // Clones of the selected keywords, in the list's order.
    std::unique_ptr<MCObCollection> mfCloneSelected();
    // The managed folders' spaces (and the master's when asked); false after "Unspecified error"
    // when there is no managed-folder bar.
    bool mfGetSpaces(bool withMaster, std::vector<WORD>& spaces);
    void mfRename(QRVKDI_T_Keyword& keyword, const CString& newName);
    void mfShowAll();

    void OnSearch();
    void OnNewKeyword();
    void OnCopy();
    void OnDelete();
    void OnRename();
    void OnSortAsc();
    void OnSortDesc();
    void OnUpdateSelected(QRVKMACmdUI& ui);
    void OnUpdateAlways(QRVKMACmdUI& ui);
    void OnUpdateOneSelected(QRVKMACmdUI& ui);
    void OnUpdateAny(QRVKMACmdUI& ui);
    void OnUpdateNever(QRVKMACmdUI& ui);

    CMainFrame& m_frame;
    QGroupBox* m_pGroup = nullptr;
    IQRVKOXIL* m_pList = nullptr;
    MCObCollection m_keywords;
    bool m_bInitialized = false;
};
