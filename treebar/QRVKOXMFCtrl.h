// The managed-folder tree control: a virtual root named after the product whose top-level items are
// the managed folders the host adds (junctions), each with its real sub-folders below it. The
// control keeps the current path (the folder the host shows) and tells the host by NotifySignal 3
// when that folder leaves the tree and by 4 when the user asks to open a folder.
//
// A directory that holds managed folders shown at the top level keeps the directory's contents
// object as its junction 1 and is linked to the root, so the watch of its folder names reaches this
// tree; the control undoes those links when the last of its managed folders goes and when its window
// ends, as they form a circle of references (directory -> contents -> directory).
#pragma once

#include "QRVKOXFV/tree/QRVKTVFolderTreeBase.h"

class QRVKOXMFCtrl : public QRVKTVFolderTreeBase
{
    Q_OBJECT
public:
    explicit QRVKOXMFCtrl(QWidget* parent = nullptr);
    ~QRVKOXMFCtrl() override;

    IQRVKSFFolder* mfGetRootFolder() const { return m_root.get(); }
    const CString& mfGetCurrentPath() const { return m_currentPath; }

    IDispatch* GetFolderItem(CString* path) override;

    int mfOnGetDispInfo(QRVKTVNotify& n) override;
    int mfOnBeginLabelEdit(QRVKTVNotify& n) override;
    int mfOnEndLabelEdit(QRVKTVNotify& n) override;
    int mfOnDblClk(QRVKTVNotify& n) override;
    int mfOnClick(QRVKTVNotify& n) override;
    int32_t mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point) override;
    int mfApplySignals(HTREEITEM item, int sort) override;
    int mfApplySignal(int type, HTREEITEM item, int sort, int kind) override;
    int mfRemoveFolder(HTREEITEM item, int32_t options, int treeOnly) override;
    HTREEITEM mfLocateFolderItem(IQRVKSFFolder* folder) override;
    CComPtr<IQRVKSFFolderContents> mfGetFolderContents(IQRVKSFFolder* folder) override;
    int mfAddFolder(HTREEITEM item, IQRVKSFFolder* folder) override;
    int mfSelectFolder(IQRVKSFFolder* folder) override;
    int32_t mfExecCommand(int32_t cmdID, int32_t options, const Variant& arg) override;
    // This control raises no stock KeyUp event.
    void mfFireKeyUp(int16_t&, int16_t) override {}

private:
    // Takes the directory's junction 1 and its link to the root away again and stops its watch.
    void detachDirectory(IQRVKSFFolder* directory);

    CComPtr<IQRVKSFFolder> m_root;
    CString m_currentPath;
    bool m_renamePermit = false;
    // The directories whose junction 1 this control set.
    std::vector<CComPtr<IQRVKSFFolder>> m_directories;
};
