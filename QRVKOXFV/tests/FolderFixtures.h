// What the folder object tests share: objects made as hosts make them, a window that records the
// folder signals posted to it, a temporary tree of folders and files, and waits that keep the event
// loop running.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"

#include "platform/com/CComObject.h"
#include "platform/win/PostedMessage.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

CComPtr<IQRVKSFFolder> NewFolder();
CComPtr<IQRVKSFFolderContents> NewContents();
CComPtr<IQRVKSFSignal> NewSignal();

// A folder object bound to path; fails the test when it cannot be bound.
CComPtr<IQRVKSFFolder> FolderAt(const QString& path, OLE_HANDLE window = 0);
// Typed reads of the members the tests look at most.
CString NameOf(IQRVKSFFolder* folder);
CString PathOf(IQRVKSFFolder* folder, int32_t form = SFADDR_FORFILESYS);
uint32_t AttributesOf(IQRVKSFFolder* folder, uint32_t mask = 0);
int32_t SignalOf(IQRVKSFFolder* folder);
int32_t ValidityOf(IQRVKSFFolder* folder);
CComPtr<IQRVKSFFolder> JunctionOf(IQRVKSFFolder* folder, int32_t index);
// The names from folder up its links 0 to the top.
std::vector<CString> ChainNames(IQRVKSFFolder* folder);

// A window that records the folder signals posted to it.
class SignalWindow : public QObject
{
public:
    SignalWindow();
    OLE_HANDLE Handle() const { return m_handle; }
    bool event(QEvent* e) override;

    struct Received
    {
        IQRVKSFFolder* folder; // for identity only: the message's reference went with it
        int32_t signal;
        CString folderName; // read while the message held the folder
    };
    std::vector<Received> received;

private:
    OLE_HANDLE m_handle;
};

// Runs the event loop until done() holds or timeoutMs pass; whether done() held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for ms.
void PumpFor(int ms);

// A temporary folder with helpers to fill it.
class TempTree
{
public:
    TempTree();
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const { return m_dir.path() + "/" + relative; }
    QString MakeFolder(const QString& relative) const;
    QString MakeFile(const QString& relative, const QByteArray& bytes = "data") const;

private:
    QTemporaryDir m_dir;
};

QByteArray ReadFile(const QString& path);
// The number of threads of this process, from the kernel.
int ThreadCount();

// A folder object of a host's own making that does nothing but count the signals put on it; a
// subclass may hold a signal up.
class CountingFolder : public CComObject<IQRVKSFFolder>
{
public:
    HRESULT get_Name(CString*) override { return S_FALSE; }
    HRESULT put_Name(const CString&) override { return S_FALSE; }
    HRESULT get_Path(int32_t, CString*) override { return S_FALSE; }
    HRESULT get_Attributes(int32_t, int32_t*) override { return S_FALSE; }
    HRESULT get_Contents(int32_t, IDispatch**) override { return S_FALSE; }
    HRESULT get_ShellItem(IUnknown**) override { return S_FALSE; }
    HRESULT GetItemID(Variant*, int32_t) override { return S_FALSE; }
    HRESULT Bind(IDispatch*, Variant*, OLE_HANDLE) override { return S_FALSE; }
    HRESULT get_nImage(int32_t*) override { return S_FALSE; }
    HRESULT put_nImage(int32_t) override { return S_FALSE; }
    HRESULT get_nSelectedImage(int32_t*) override { return S_FALSE; }
    HRESULT put_nSelectedImage(int32_t) override { return S_FALSE; }
    HRESULT get_Compare(IDispatch*, IDispatch*, int32_t*) override { return S_FALSE; }
    HRESULT get_Validity(int32_t*) override { return S_FALSE; }
    HRESULT get_Signal(int32_t*) override { return S_FALSE; }
    HRESULT put_Signal(int32_t value) override
    {
        ++puts;
        onSignal(value);
        return S_OK;
    }
    HRESULT get_NumberOfObject(int32_t*) override { return S_FALSE; }
    HRESULT Create(const CString&, int32_t, int32_t, int32_t, OLE_HANDLE) override { return S_FALSE; }
    HRESULT get_Junction(int32_t, IDispatch**) override { return S_FALSE; }
    HRESULT put_Junction(int32_t, IDispatch*) override { return S_FALSE; }
    HRESULT DoDrop(IUnknown*, int32_t, int32_t, int32_t, int32_t*) override { return S_FALSE; }
    HRESULT BindByPath(const CString&, OLE_HANDLE) override { return S_FALSE; }

    std::atomic<int> puts{0};

protected:
    ~CountingFolder() override = default;
    virtual void onSignal(int32_t) {}
};
