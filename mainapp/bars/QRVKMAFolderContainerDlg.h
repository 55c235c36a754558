// The folder tree bar: the disk folders of the machine in the folder tree, with New Folder, Delete
// and Rename on the folder selected in it. It is the source of drags of disk folders into the
// managed-folder list bar, and the place where a managed folder dragged out of that bar is dropped
// to take it out of management.
#pragma once

#include "QRVKOXFV/IQRVKTVTree.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"

class CMainFrame;
class QGroupBox;

class QRVKMAFolderContainerDlg : public QRVKMABarDlgBase, public IQRVKTVTreeEvents
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 103;

    // Makes the tree and registers it with the frame's services as the tree folders are looked up
    // in; mfOnInitDialog expands its root.
    explicit QRVKMAFolderContainerDlg(CMainFrame& frame);
    ~QRVKMAFolderContainerDlg() override;

    void mfOnInitDialog();
    IQRVKTVTree* mfGetTree() const { return m_pTree; }

    // The selected folder's path must exist, else "Invalid path".
    BOOL mfIsSelectedFolderValid();

    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;
    void mfOnNotifyRefreshWindow(double senderId, DWORD threadId) override;
    HWND mfGetSafeHwnd() override;

    void EndLabelEdit(CString& NewName, IDispatch* Folder, Variant& Cancel) override;
    void OLEDragDrop(IDispatch* Target, Variant& DropData, int32_t& Effect) override;
    void OLEStartDrag(IDispatch* Folder, int32_t& AllowedEffects, int32_t Button) override;
    void OLEDragOver(IDispatch* Target, Variant& DropData, int32_t& Effect, int32_t KeyState, int32_t x,
                     int32_t y) override;
    void NotifySignal(int32_t Signal) override;
    void ShowContextMenu(int32_t x, int32_t y) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CComPtr<IQRVKSFFolder> mfGetSelectedFolder();
    // The managed folder the data carries when it is one dragged from the managed-folder bar.
    CString mfGetDroppedManagedFolder(const Variant& dropData);

    void OnNewFolder();
    void OnDelete();
    void OnRename();
    void OnUpdateNewFolder(QRVKMACmdUI& ui);
    void OnUpdateDelete(QRVKMACmdUI& ui);
    void OnUpdateRename(QRVKMACmdUI& ui);

    CMainFrame& m_frame;
    QGroupBox* m_pGroup = nullptr;
    IQRVKTVTree* m_pTree = nullptr;
};
