// A collection of folder objects, each held once with a reference, in the order they were added; with
// file operations on its elements and, on demand, a signal object that watches its owner folder.
// Safe from any thread: the elements are guarded by the object's own lock, which is never held while
// another object is called.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKSFFileOperation.h"

#include "platform/com/CComObject.h"

#include <atomic>
#include <mutex>
#include <vector>

class QRVKSFFolderContents : public CComObject<IQRVKSFFolderContents>
{
public:
    QRVKSFFolderContents();
    QRVKSFFolderContents(const QRVKSFFolderContents&) = delete;
    QRVKSFFolderContents& operator=(const QRVKSFFolderContents&) = delete;

    DISPID GetIDOfName(std::string_view name) override;
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override;

    HRESULT Add(IDispatch* lpDispatch) override;
    HRESULT Remove(const Variant& index) override;
    HRESULT get_Count(int32_t* pVal) override;
    HRESULT get_Item(int32_t index, IDispatch** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_OwnerFolder(IDispatch** pVal) override;
    HRESULT put_OwnerFolder(IDispatch* newVal) override;
    HRESULT SetNotifySignal(int32_t NotifyFilter) override;
    HRESULT get_NumberOfObject(int32_t* pVal) override;
    HRESULT get_SignalObject(IDispatch** pVal) override;
    HRESULT Action(int32_t cmdID, int32_t fAct, const Variant& pInVar) override;
    HRESULT get_Status(int32_t nID, int32_t* pVal) override;
    HRESULT Create(IDispatch* lpOwner, OLE_HANDLE hWnd) override;

    // A copy of the elements, each with a reference (enumerators and file operations walk it).
    std::vector<CComPtr<IDispatch>> mfElements() const;

private:
    ~QRVKSFFolderContents() override;

    CComPtr<IQRVKSFSignal> signalObject();
    // Runs one file operation on the elements that have a path and gives each its result as its last
    // junction; the result becomes Status.
    HRESULT fileOperation(QRVKSFFileOperation::Kind kind, const CString& target, uint32_t options);
    HRESULT copyToDataSource(int32_t cmdID, int32_t fAct, const Variant& pInVar);
    HRESULT paste(int32_t fAct, const Variant& pInVar);

    mutable std::mutex m_mutex;
    std::vector<CComPtr<IDispatch>> m_elements;
    CComPtr<IDispatch> m_owner;
    OLE_HANDLE m_hWnd = 0;
    CComPtr<IQRVKSFSignal> m_signal;
    int32_t m_status = 0;
};
