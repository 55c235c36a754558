// What the tree tests share: the two libraries installed in a program tree as hosts find them,
// temporary folder trees, a host that records the events, and a tree of folder objects rooted at a
// temporary folder so that what it shows is known.
#pragma once

#include "QRVKOXFV/IQRVKTVTree.h"
#include "QRVKOXFV/tree/QRVKTVFolderTreeBase.h"

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TempTree
{
public:
    TempTree();
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const { return m_dir.path() + "/" + relative; }
    QString MakeFolder(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

CComPtr<IQRVKSFFolder> NewFolder();
CComPtr<IQRVKSFFolder> FolderAt(const QString& path, OLE_HANDLE window = 0);
CString PathOf(IQRVKSFFolder* folder);
CString NameOf(IQRVKSFFolder* folder);
CComPtr<IQRVKSFFolder> JunctionOf(IQRVKSFFolder* folder, int32_t index);

bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// Records every event; the hooks may answer by-reference values.
class RecordingHost : public IQRVKTVTreeEvents
{
public:
    std::vector<int32_t> notified;
    std::vector<CString> selections; // SelChanged: the folder's path
    int beginEdits = 0;
    int endEdits = 0;
    std::function<void(Variant& cancel)> onBeginEdit;
    std::function<void(CString& name, Variant& cancel)> onEndEdit;
    std::function<void(IDispatch* target, int32_t& effect)> onDragOver;
    std::function<void(IDispatch* folder, int32_t& allowed)> onStartDrag;
    std::function<void(IDispatch* target, Variant& data, int32_t& effect)> onDragDrop;
    std::vector<int32_t> keysDown;
    std::vector<int32_t> keysUp;

    void NotifySignal(int32_t signal) override { notified.push_back(signal); }
    void SelChanged(IDispatch* folder) override
    {
        selections.push_back(PathOf(dynamic_cast<IQRVKSFFolder*>(folder)));
    }
    void BeginLabelEdit(IDispatch*, Variant& cancel) override
    {
        ++beginEdits;
        if (onBeginEdit) {
            onBeginEdit(cancel);
        }
    }
    void EndLabelEdit(CString& name, IDispatch*, Variant& cancel) override
    {
        ++endEdits;
        if (onEndEdit) {
            onEndEdit(name, cancel);
        }
    }
    void OLEDragOver(IDispatch* target, Variant&, int32_t& effect, int32_t, int32_t, int32_t) override
    {
        if (onDragOver) {
            onDragOver(target, effect);
        }
    }
    void OLEStartDrag(IDispatch* folder, int32_t& allowed, int32_t) override
    {
        if (onStartDrag) {
            onStartDrag(folder, allowed);
        }
    }
    void OLEDragDrop(IDispatch* target, Variant& data, int32_t& effect) override
    {
        if (onDragDrop) {
            onDragDrop(target, data, effect);
        }
    }
    void KeyDown(int16_t& key, int16_t) override { keysDown.push_back(key); }
    void KeyUp(int16_t& key, int16_t) override { keysUp.push_back(key); }
};

// A window that holds a control made by class id, shown offscreen.
class ControlHost
{
public:
    explicit ControlHost(const char* clsidOrProgId);
    ~ControlHost();
    IQRVKTVTree* Control() const { return m_control; }
    QRVKTVFolderTreeBase* Tree() const { return m_tree; }
    RecordingHost events;
    void Destroy();

private:
    std::unique_ptr<QWidget> m_window;
    IQRVKTVTree* m_control = nullptr;
    QRVKTVFolderTreeBase* m_tree = nullptr;
};

// A tree of folder objects whose root is a temporary folder (the folder tree base alone).
class FolderTree : public QRVKTVFolderTreeBase
{
public:
    explicit FolderTree(const QString& rootPath, int16_t editMode = QRVKTV_EDITMODE_AUTO);
    ~FolderTree() override;
    HTREEITEM Root() { return mfItems().mfGetRoot(); }
    // Qt delivers drag moves only during a drag of the window system: the tests call the handler.
    using QRVKTVFolderTreeBase::dragMoveEvent;
    RecordingHost events;
};

// The items below item, by their texts, in order.
std::vector<CString> ChildTexts(QRVKTVTreeBase& tree, HTREEITEM item);
HTREEITEM ChildNamed(QRVKTVTreeBase& tree, HTREEITEM item, const char* text);
// The centre of an item's row in viewport coordinates.
QPoint CentreOf(QRVKTVTreeBase& tree, HTREEITEM item);

// The two tree controls, by name and class id.
struct TreeKind
{
    const char* name;
    const char* clsid;
};
extern const TreeKind kTreeKinds[2];

// The tree of the kind over a temporary folder: the managed-folder tree gets it as its managed
// folder, as a host adds one; the folder tree reaches it from the Desktop.
std::unique_ptr<ControlHost> TreeOver(const TreeKind& kind, const QString& root);
// The item of a folder of disk, built when missing and scrolled into view.
HTREEITEM ShowFolder(ControlHost& host, const QString& path);
// A small file of that path.
void WriteFile(const QString& path);
