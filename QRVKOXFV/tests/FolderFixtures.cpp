/*
 * Installs the library under test into a program tree for the test run, creates its objects by
 * class id and wraps the calls the tests repeat. The typed getters drop the HRESULT, so a call
 * that writes nothing shows as the starting value: an empty string, 0 or -1. JunctionOf gives one
 * step along a folder's links, and ChainNames repeats it with link 0 up to the top. Signals posted
 * to a window arrive while the event loop runs, which is what WaitUntil and PumpFor keep going as
 * they wait.
 */
#include "QRVKOXFV/tests/FolderFixtures.h"

#include "platform/com/ComClassRegistry.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The library installed in a program tree of the test program's own, as a host finds it.
class InstalledLibrary : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_tree = std::make_unique<TempProgramTree>();
        MfInstallPlugin(*m_tree, "QRVKOXFV.so");
    }
    void TearDown() override { m_tree.reset(); }

private:
    std::unique_ptr<TempProgramTree> m_tree;
};

// GoogleTest owns the environment once it is registered and deletes it itself. Registering from an
// initialiser puts it in place before main runs the tests.
const auto* const g_installed = ::testing::AddGlobalTestEnvironment(new InstalledLibrary);

} // namespace

CComPtr<IQRVKSFFolder> NewFolder()
{
    return CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CLSID_QRVKSFFolder));
}

CComPtr<IQRVKSFFolderContents> NewContents()
{
    return CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CLSID_QRVKSFFolderContents));
}

CComPtr<IQRVKSFSignal> NewSignal()
{
    return CComPtr<IQRVKSFSignal>::Adopt(MfCreateInstance<IQRVKSFSignal>(CLSID_QRVKSFSignal));
}

CComPtr<IQRVKSFFolder> FolderAt(const QString& path, OLE_HANDLE window)
{
    CComPtr<IQRVKSFFolder> folder = NewFolder();
    // A failed bind is recorded without stopping the test, and the caller still gets the object.
    EXPECT_EQ(folder->BindByPath(CString::FromQString(path), window), S_OK) << path.toStdString();
    return folder;
}

CString NameOf(IQRVKSFFolder* folder)
{
    CString name;
    folder->get_Name(&name);
    return name;
}

CString PathOf(IQRVKSFFolder* folder, int32_t form)
{
    CString path;
    folder->get_Path(form, &path);
    return path;
}

uint32_t AttributesOf(IQRVKSFFolder* folder, uint32_t mask)
{
    int32_t attributes = 0;
    folder->get_Attributes(static_cast<int32_t>(mask), &attributes);
    return static_cast<uint32_t>(attributes);
}

int32_t SignalOf(IQRVKSFFolder* folder)
{
    int32_t signal = -1;
    folder->get_Signal(&signal);
    return signal;
}

int32_t ValidityOf(IQRVKSFFolder* folder)
{
    int32_t validity = -1;
    folder->get_Validity(&validity);
    return validity;
}

CComPtr<IQRVKSFFolder> JunctionOf(IQRVKSFFolder* folder, int32_t index)
{
    IDispatch* link = nullptr;
    folder->get_Junction(index, &link);
    // held owns the reference that get_Junction handed out; the returned pointer takes its own
    // before held lets go. A link that is null or no folder comes back as null.
    CComPtr<IDispatch> held = CComPtr<IDispatch>::Adopt(link);
    return CComPtr<IQRVKSFFolder>(dynamic_cast<IQRVKSFFolder*>(link));
}

std::vector<CString> ChainNames(IQRVKSFFolder* folder)
{
    std::vector<CString> names;
    CComPtr<IQRVKSFFolder> at(folder);
    // The limit ends the walk should the links form a ring.
    while (at && names.size() < 100) {
        names.push_back(NameOf(at));
        at = JunctionOf(at, 0);
    }
    return names;
}

SignalWindow::SignalWindow() : m_handle(MfGetWindowHandle(this))
{
}

bool SignalWindow::event(QEvent* e)
{
    if (const auto* message = PostedMessage<QRVKSFFolderSignalMessage>::From(e, WM_FOLDERSIGNAL)) {
        received.push_back(Received{message->folder.get(), message->signal, NameOf(message->folder)});
        return true;
    }
    return QObject::event(e);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done() is asked before the clock, so a condition met during the last round of events still
    // counts, even past the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void PumpFor(int ms)
{
    WaitUntil([] { return false; }, ms);
}

TempTree::TempTree()
{
    EXPECT_TRUE(m_dir.isValid());
}

QString TempTree::MakeFolder(const QString& relative) const
{
    const QString path = Path(relative);
    EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
    return path;
}

QString TempTree::MakeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = Path(relative);
    // Opening a file does not create the folders above it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int ThreadCount()
{
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
