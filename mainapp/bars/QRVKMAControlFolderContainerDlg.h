// The managed-folder list bar: the managed-folder tree, whose top-level items are the managed
// folders. It decides which folders are managed: it keeps the list file, takes folders into
// management (merging their keywords into the master database and binding their settings file),
// takes them out again, receives the folders the detection thread finds, and carries the commands
// on the folder selected in its tree. Drops and pastes on the tree are in
// QRVKMAControlFolderContainerDlg_paste.cpp.
#pragma once

#include "QRVKOXFV/IQRVKTVTree.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"
#include "mainapp/frame/QRVKMADetectWorker.h"

#include <memory>
#include <vector>

class CMainFrame;
class COleDataObject;
class QGroupBox;

class QRVKMAControlFolderContainerDlg : public QRVKMABarDlgBase, public IQRVKTVTreeEvents
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 134;

    // Selected-folder kinds.
    enum
    {
        kNoSelection = -1,
        kRoot = 0,
        kManagedFolder = 1,
        kSubFolder = 2,
    };

    // Makes the tree and registers the pane with the frame's services; mfOnInitDialog fills it.
    explicit QRVKMAControlFolderContainerDlg(CMainFrame& frame);
    // Saves the list, deletes the backup and stops the detection thread, waiting for it.
    ~QRVKMAControlFolderContainerDlg() override;

    // Takes the default managed folder and the listed folders into management and starts the
    // detection thread. Without a usable default folder it says so and closes the main window:
    // false.
    bool mfOnInitDialog();

    // Makes path a managed folder; with bMessages the questions and warnings are shown. FALSE for
    // an empty or unreadable path, or one the folder tree does not know; TRUE when it was added,
    // declined, or is (inside) a managed folder already.
    BOOL mfAddControlFolder(const CString& path, int ignored, BOOL bMessages);
    // The DefaultManageFolderName setting (the Default location folder when empty, written back);
    // "" when that folder does not exist.
    CString mfGetDefaultControlFolder();
    // Stores an existing folder as the default; FALSE when it does not exist.
    BOOL mfSetDefaultControlFolder(const CString& path);
    // The managed folders' paths in the tree's order.
    std::vector<CString> mfGetControlFolderPaths();
    // Their directory-space ids, in the same order (a folder whose space cannot be made is left
    // out).
    std::vector<WORD> mfGetControlFolderSpaceIds();
    // Whether path may leave management: not the default folder (that is said), and no directory
    // space of any process holds it (else the error box says so).
    BOOL mfIsRemovableControlFolder(const CString& path);
    // Asks, then deletes the store's files in the folder and takes it off the tree and out of the
    // detection thread's list. TRUE when it was removed.
    BOOL mfRemoveControlFolder(const CString& path);
    // Writes the list file from the tree's managed folders.
    void mfSaveControlFolderList();

    // -1 none, 0 the root, 1 a managed folder, 2 a folder inside one.
    int mfGetSelectedFolderKind();
    // The selected folder's path must exist, else "Invalid path".
    BOOL mfIsSelectedFolderValid();

    // Drops and pastes on the tree (QRVKMAControlFolderContainerDlg_paste.cpp).
    virtual BOOL mfIsPasteData(COleDataObject* data, int32_t* effect);
    virtual BOOL mfPasteData(IDispatch* target, COleDataObject* data, BOOL bDrop, int32_t* effect);

    IQRVKTVTree* mfGetTree() const { return m_pTree; }
    QRVKMADetectWorker* mfGetDetectWorker() const { return m_pDetect.get(); }

    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;
    void mfOnNotifyRefreshWindow(double senderId, DWORD threadId) override;
    HWND mfGetSafeHwnd() override;

    // The tree's events.
    void EndLabelEdit(CString& NewName, IDispatch* Folder, Variant& Cancel) override;
    void OLEDragDrop(IDispatch* Target, Variant& DropData, int32_t& Effect) override;
    void OLEStartDrag(IDispatch* Folder, int32_t& AllowedEffects, int32_t Button) override;
    void OLEDragOver(IDispatch* Target, Variant& DropData, int32_t& Effect, int32_t KeyState, int32_t x,
                     int32_t y) override;
    void NotifySignal(int32_t Signal) override;
    void ShowContextMenu(int32_t x, int32_t y) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CComPtr<IQRVKSFFolder> mfGetSelectedFolder();
    CString mfGetSelectedPath();
    void mfStopDetection();
    void mfOnDetectFolder(const CString& path);
    void mfForgetKnownFolder(const CString& path);
    void mfAddKnownFolder(const CString& path);
    void mfTakeOffTree(IQRVKSFFolder* folder);
    void mfMergeKeywords(const CString& path);
    CString mfBackupPath() const;
    // The drop handed to the folder window open on folder: -1 none open, else whether it took it.
    int mfPasteIntoView(const CString& folder, COleDataObject* data, BOOL bDrop, int32_t* effect);

    void OnOpen();
    void OnNewFolder();
    void OnRemoveFolder();
    void OnSearch();
    void OnAcquire();
    void OnCopy();
    void OnPaste();
    void OnDelete();
    void OnRename();
    void OnThumbnailResolution();
    void OnUpdateKindAbove0(QRVKMACmdUI& ui);
    void OnUpdateAlways(QRVKMACmdUI& ui);
    void OnUpdateRemoveFolder(QRVKMACmdUI& ui);
    void OnUpdateSearch(QRVKMACmdUI& ui);
    void OnUpdatePaste(QRVKMACmdUI& ui);
    void OnUpdateDelete(QRVKMACmdUI& ui);
    void OnUpdateNever(QRVKMACmdUI& ui);

    CMainFrame& m_frame;
    std::unique_ptr<QRVKMADetectWorker> m_pDetect;
    QGroupBox* m_pGroup = nullptr;
    IQRVKTVTree* m_pTree = nullptr;
};
