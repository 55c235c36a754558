/*
 * Installs the two control libraries into a temporary program tree before the first test runs, and
 * builds the windows, folder objects and trees that the tests work on. ControlHost makes a control
 * by class id and records its events; TreeOver uses it to bring either kind of tree to a temporary
 * folder, and ShowFolder then turns a path into a visible item. FolderTree takes the shorter way
 * and derives from the tree base directly. Many helpers report a failure as a test expectation and
 * still return, so callers have to check a null item themselves.
 */
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "platform/com/ComControls.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class InstalledLibraries : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Done here and not in a constructor, because the object itself is created during static
        // initialization, before main.
        m_tree = std::make_unique<TempProgramTree>();
        MfInstallPlugin(*m_tree, "QRVKOXFV.so");
        MfInstallPlugin(*m_tree, "QRVKOXMF.so");
    }
    void TearDown() override { m_tree.reset(); }

private:
    std::unique_ptr<TempProgramTree> m_tree;
};

// The variable exists to make the registration run at program start. The test framework owns the
// environment and deletes it, so nothing here may.
const auto* const g_installed = ::testing::AddGlobalTestEnvironment(new InstalledLibraries);

QRVKOXControlModule& testModule()
{
    // Built on first use and kept until the program ends, so the reference each tree is given
    // stays valid.
    static QRVKOXControlModule module("QROXTT",
                                      {{1, "Test Tree"}, {203, "Cannot rename %s: Access is denied."}}, 0);
    return module;
}

} // namespace

TempTree::TempTree()
{
    EXPECT_TRUE(m_dir.isValid());
}

// Missing parents are made too, so "Scans/2024" also creates "Scans", and a folder that already
// exists is no failure.
QString TempTree::MakeFolder(const QString& relative) const
{
    const QString path = Path(relative);
    EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
    return path;
}

CComPtr<IQRVKSFFolder> NewFolder()
{
    return CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CString(CLSID_QRVKSFFolder)));
}

// When binding fails, the test records it but still gets the folder object, unbound rather than
// null.
CComPtr<IQRVKSFFolder> FolderAt(const QString& path, OLE_HANDLE window)
{
    CComPtr<IQRVKSFFolder> folder = NewFolder();
    EXPECT_EQ(folder->BindByPath(CString::FromQString(path), window), S_OK) << path.toStdString();
    return folder;
}

CString PathOf(IQRVKSFFolder* folder)
{
    CString path;
    if (folder) {
        folder->get_Path(SFADDR_FORFILESYS, &path);
    }
    return path;
}

CString NameOf(IQRVKSFFolder* folder)
{
    CString name;
    if (folder) {
        folder->get_Name(&name);
    }
    return name;
}

CComPtr<IQRVKSFFolder> JunctionOf(IQRVKSFFolder* folder, int32_t index)
{
    IDispatch* link = nullptr;
    if (!folder || folder->get_Junction(index, &link) != S_OK || !link) {
        return CComPtr<IQRVKSFFolder>();
    }
    // Takes over the reference that get_Junction handed out and releases it on return. The pointer
    // returned below holds one of its own, and is empty when the object lacks the folder
    // interface.
    const auto held = CComPtr<IDispatch>::Adopt(link);
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(link));
}

// The condition is asked before the clock, so one that already holds succeeds even with a timeout
// of 0. Events are processed between the questions, because the awaited change may depend on a
// timer or a queued call in this thread.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

ControlHost::ControlHost(const char* clsidOrProgId) : m_window(std::make_unique<QWidget>())
{
    m_window->resize(400, 500);
    m_control = MfCreateControl<IQRVKTVTree>(CString(clsidOrProgId), m_window.get());
    m_tree = dynamic_cast<QRVKTVFolderTreeBase*>(m_control);
    // Connected before the window is shown, so that events raised while showing are recorded as
    // well.
    m_control->SetEventSink(&events);
    m_control->GetWidget()->resize(400, 500);
    m_window->show();
    QApplication::processEvents();
}

ControlHost::~ControlHost()
{
    Destroy();
}

// A test may call this early; the cleared pointers make the destructor's later call do nothing.
// The control has to go before its parent window, and the destructor's body runs before the
// members are destroyed.
void ControlHost::Destroy()
{
    if (m_control) {
        MfDestroyControl(m_control);
        m_control = nullptr;
        m_tree = nullptr;
    }
}

FolderTree::FolderTree(const QString& rootPath, int16_t editMode)
    : QRVKTVFolderTreeBase(nullptr, testModule(), editMode)
{
    SetEventSink(&events);
    mfApplyEditMode();
    resize(400, 500);
    const CComPtr<IQRVKSFFolder> root = FolderAt(rootPath, mfGetWindowHandle());
    HTREEITEM const item = mfInsertFolderItem(root, nullptr, TVI_LAST);
    // The root is inserted without children, so the button is switched on by hand to let the item
    // be expanded.
    mfItems().mfSetChildButton(item, true);
    show();
    mfSelectCaret(item);
    QApplication::processEvents();
}

FolderTree::~FolderTree()
{
    // Done while this class and its event recorder still exist; by the time the base destructor
    // runs, both are gone.
    mfReleaseTree();
}

std::vector<CString> ChildTexts(QRVKTVTreeBase& tree, HTREEITEM item)
{
    std::vector<CString> texts;
    for (HTREEITEM child = tree.mfItems().mfGetChild(item); child;
         child = tree.mfItems().mfGetNextSibling(child)) {
        texts.push_back(CString::FromQString(
            tree.mfItems().data(tree.mfItems().mfIndexOf(child), Qt::DisplayRole).toString()));
    }
    return texts;
}

// Looks at direct children that already exist and does not expand the item. The text must match
// exactly, and the first match wins.
HTREEITEM ChildNamed(QRVKTVTreeBase& tree, HTREEITEM item, const char* text)
{
    for (HTREEITEM child = tree.mfItems().mfGetChild(item); child;
         child = tree.mfItems().mfGetNextSibling(child)) {
        if (tree.mfItems().data(tree.mfItems().mfIndexOf(child), Qt::DisplayRole).toString() == text) {
            return child;
        }
    }
    return nullptr;
}

QPoint CentreOf(QRVKTVTreeBase& tree, HTREEITEM item)
{
    return tree.visualRect(tree.mfItems().mfIndexOf(item)).center();
}

const TreeKind kTreeKinds[2] = {{"folder tree", CLSID_QRVKOXFV}, {"managed-folder tree", CLSID_QRVKOXMF}};

std::unique_ptr<ControlHost> TreeOver(const TreeKind& kind, const QString& root)
{
    auto host = std::make_unique<ControlHost>(kind.clsid);
    if (std::string(kind.clsid) == CLSID_QRVKOXMF) {
        const CComPtr<IQRVKSFFolder> managed = FolderAt(root);
        // The managed folder is added with the tree's root selected. The kinds are told apart by
        // the text of the class id, since comparing the pointers would not be reliable.
        host->Tree()->mfSelectCaret(host->Tree()->mfItems().mfGetRoot());
        EXPECT_EQ(host->Control()->ExecCommand(SFCMDID_ADDFOLDER, 0,
                                               Variant::FromByRef(static_cast<IQRVKSFFolder*>(managed))),
                  static_cast<int32_t>(SFRESULT_OK));
    }
    return host;
}

HTREEITEM ShowFolder(ControlHost& host, const QString& path)
{
    QRVKTVFolderTreeBase& tree = *host.Tree();
    HTREEITEM const item = tree.mfLocateFolderItem(FolderAt(path));
    EXPECT_TRUE(item) << path.toStdString();
    if (item) {
        tree.mfEnsureVisible(item);
        // Lets the scrolling and layout finish, so that CentreOf gives the row's final place.
        QApplication::processEvents();
    }
    return item;
}

// A failed open leaves only this function and the caller goes on. The file is closed, and its text
// written out, when the local object is destroyed.
void WriteFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("scanned page");
}
