// The tree of folder objects both folder tree controls are: every item holds one folder; an item's
// children are filled and merged from its folder's contents; the folders the user opens are watched
// through their contents' signal objects; folder signals reach the host as NotifySignal and are
// applied when it asks (SFCMDID_SIG_REFRESH); folders are renamed in place, dragged, dropped,
// pasted and deleted through the folder object model; and the host's commands run here
// (QRVKTVFolderTreeBase_commands.cpp).
//
// Names compare exactly (a case-sensitive disk holds "a" and "A" side by side), so a rename that
// only changes case is a rename.
#pragma once

#include "QRVKOXFV/IQRVKTVTree.h"
#include "QRVKOXFV/tree/QRVKTVTreeBase.h"

#include "controls/base/QRVKOXControlModule.h"

#include <vector>

// Edit modes: names cannot be edited, editing renames at once, editing asks the host first.
constexpr int16_t QRVKTV_EDITMODE_NONE = 0;
constexpr int16_t QRVKTV_EDITMODE_AUTO = 1;
constexpr int16_t QRVKTV_EDITMODE_EVENTS = 2;
// The clipboard format of file lists, the only one that makes data sources.
constexpr int32_t QRVKTV_CF_HDROP = 15;
// The longest name the edit box takes.
constexpr int kLabelEditLimit = 258;

class QRVKTVFolderTreeBase : public QRVKTVTreeBase, public IQRVKTVTree
{
    Q_OBJECT
public:
    QRVKTVFolderTreeBase(QWidget* parent, const QRVKOXControlModule& module, int16_t editModeDefault);
    ~QRVKTVFolderTreeBase() override;

    // IComControl: the window belongs to its parent.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QWidget* GetWidget() override { return this; }
    DISPID GetIDOfName(std::string_view name) override;
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override;

    // IQRVKTVTree
    void SetEventSink(IQRVKTVTreeEvents* sink) override { m_sink = sink; }
    COLORREF GetBackColor() const override { return m_backColor; }
    void SetBackColor(COLORREF color) override;
    int16_t GetBackMode() const override { return m_backMode; }
    void SetBackMode(int16_t value) override;
    int16_t GetEditMode() const override { return m_editMode; }
    void SetEditMode(int16_t value) override;
    int32_t GetClipboardFormat() const override { return m_clipboardFormat; }
    void SetClipboardFormat(int32_t value) override { m_clipboardFormat = value; }
    int32_t ExecCommand(int32_t cmdID, int32_t cmdececopt, const Variant& pInVar) override;
    int32_t QueryCommand(int32_t cmdID) override;
    IDispatch* SelectedFolder() override;
    IDispatch* GetFolderItem(CString* path) override;
    void AboutBox() override;

    // The folder of item, without a reference; null for none.
    static IQRVKSFFolder* MfFolderOf(HTREEITEM item) { return item ? item->folder.get() : nullptr; }
    // The watches the tree holds (for tests): the signal objects' owner folders.
    std::vector<CComPtr<IQRVKSFFolder>> mfWatchedFolders() const;

    // Part of the tree base's operations, as the controls override them.
    int mfOnGetDispInfo(QRVKTVNotify& n) override;
    int mfOnSelChanged(QRVKTVNotify& n) override;
    int mfOnDeleteItem(QRVKTVNotify& n) override;
    int mfOnBeginLabelEdit(QRVKTVNotify& n) override;
    int mfOnEndLabelEdit(QRVKTVNotify& n) override;
    int mfOnItemExpanding(QRVKTVNotify& n) override;
    int mfOnBeginDrag(QRVKTVNotify& n, int button) override;
    int32_t mfOnDragOver(COleDataObject* data, uint32_t keyState, CPoint point) override;
    bool mfOnDrop(COleDataObject* data, int32_t effect, CPoint point) override;
    int32_t mfOnDragScroll(uint32_t keyState, CPoint point) override;
    bool mfSetChildButton(HTREEITEM item, int flag) override;
    int mfApplySignals(HTREEITEM item, int sort) override;
    int mfApplySignal(int type, HTREEITEM item, int sort, int kind) override;
    int mfFillChildren(HTREEITEM item, int sort, int noRecursion, int force) override;
    bool mfCanDrop(HTREEITEM item, COleDataObject* data, uint32_t keyState, int32_t* effect) override;
    bool mfCanCopy(HTREEITEM item) override;
    bool mfCanDelete(HTREEITEM item) override;
    // effect: DROPEFFECT_COPY for a paste, DROPEFFECT_MOVE for a move.
    int mfPaste(HTREEITEM item, COleDataObject* data, int32_t options, int32_t effect, int reserved) override;
    COleDataSource* mfMakeDataSource(HTREEITEM item, COleDataSource* given, int32_t options) override;
    int mfRemoveFolder(HTREEITEM item, int32_t options, int treeOnly) override;
    int32_t mfStartDrag(HTREEITEM item, COleDataSource* given) override;
    void mfOnContextMenu(CPoint screen) override;
    void mfFireKeyDown(int16_t& keyCode, int16_t shift) override;
    void mfFireKeyUp(int16_t& keyCode, int16_t shift) override;
    void mfFireMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void mfFireMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void mfFireMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;

    // Added here.
    virtual bool mfCanRename(HTREEITEM item);
    virtual int32_t mfDropOnFolder(HTREEITEM item, COleDataObject* data, int32_t effect);
    virtual HTREEITEM mfLocateFolderItem(IQRVKSFFolder* folder);
    // The folder's contents, folders only, with a reference; null when there are none to be had.
    virtual CComPtr<IQRVKSFFolderContents> mfGetFolderContents(IQRVKSFFolder* folder);
    virtual HTREEITEM mfInsertFolderItem(IQRVKSFFolder* folder, HTREEITEM parent, HTREEITEM insertAfter);
    virtual int mfDropVanishedItems(std::vector<HTREEITEM>& items);
    virtual void mfReleaseItemData(HTREEITEM item);
    virtual int mfAddFolder(HTREEITEM item, IQRVKSFFolder* folder);
    virtual int mfSelectPath(const CString& path);
    virtual int mfSelectFolder(IQRVKSFFolder* folder);
    virtual int16_t mfGetEditMode() { return m_editMode; }
    virtual int16_t mfGetClipboardFormat() { return static_cast<int16_t>(m_clipboardFormat & 0xFFFF); }
    virtual void mfApplyBackColor();
    virtual void mfApplyEditMode();
    virtual void mfFireNotifySignal(int32_t signal);
    virtual void mfFireBeginLabelEdit(IQRVKSFFolder* folder, Variant& cancel);
    virtual void mfFireEndLabelEdit(CString& newName, IQRVKSFFolder* folder, Variant& cancel);
    virtual void mfFireOLEStartDrag(IQRVKSFFolder* folder, int32_t& allowedEffects, int32_t button);
    virtual void mfFireOLECompleteDrag(int32_t& effect);
    virtual void mfFireOLEDragDrop(IQRVKSFFolder* target, Variant& data, int32_t& effect);
    virtual void mfFireOLEDragOver(IQRVKSFFolder* target, Variant& data, int32_t& effect, int32_t keyState,
                                   int32_t x, int32_t y);
    virtual void mfFireSelChanged(IQRVKSFFolder* folder);
    virtual void mfFireShowContextMenu(int32_t x, int32_t y);
    virtual int32_t mfExecCommand(int32_t cmdID, int32_t options, const Variant& arg);
    virtual int32_t mfQueryCommand(int32_t cmdID);
    virtual IDispatch* mfGetFolderItem(CString* path);

    // Watching: registers the contents' signal object (1 when it was not yet watched: the caller
    // then starts it with SetNotifySignal 2), lets a folder's watch go, suspends the watches.
    int mfWatchContents(IQRVKSFFolderContents* contents);
    int mfUnwatchFolder(IQRVKSFFolder* folder);
    int mfSuspendAllWatches(int flag);
    int mfSuspendWatchesBelow(const CString& path);

protected:
    bool event(QEvent* event) override;
    // At the window's end: every item's folder is released and the watches stop.
    void mfReleaseTree();
    // A new object of a folder class, by class id; null when the registry cannot make one.
    static CComPtr<IQRVKSFFolder> MfNewFolder();
    static CComPtr<IQRVKSFFolderContents> MfNewContents();
    static CString MfPathOf(IQRVKSFFolder* folder, int32_t form = SFADDR_FORFILESYS);
    static CString MfNameOf(IQRVKSFFolder* folder);
    static uint32_t MfAttributesOf(IQRVKSFFolder* folder, uint32_t mask);
    static CComPtr<IQRVKSFFolder> MfJunctionOf(IQRVKSFFolder* folder, int32_t index);
    // Whether the folder has a link at index, of any kind (junction 1 is a contents object).
    static bool MfHasJunction(IQRVKSFFolder* folder, int32_t index);
    static int32_t MfCountOf(IQRVKSFFolderContents* contents);
    static CComPtr<IQRVKSFFolder> MfItemOf(IQRVKSFFolderContents* contents, int32_t index);

    const QRVKOXControlModule& m_module;
    IQRVKTVTreeEvents* m_sink = nullptr;
    HTREEITEM m_dragItem = nullptr;

private:
    std::vector<CComPtr<IQRVKSFSignal>> m_watches;
    COLORREF m_backColor = 0x80000005;
    int16_t m_backMode = 1;
    int16_t m_editMode;
    int32_t m_clipboardFormat = QRVKTV_CF_HDROP;
};
