// One folder object: bound to the Desktop, to a child of another folder object, to a path, or made a
// virtual folder. A bound folder keeps links to other folder objects: link 0 is its parent (empty
// for the Desktop), further links are junctions its users set. A change signal put on a folder is
// counted there and passed up every link; the top of each chain posts WM_FOLDERSIGNAL to its window.
//
// Any thread may call any member while others do: the object's state is guarded by its own lock,
// which is never held while another object is called, and every walk of the links works on a copy
// with references taken, so a link released meanwhile stays alive until the walk is done.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKSFItemIdList.h"
#include "QRVKOXFV/QRVKSFNamespace.h"

#include "platform/com/CComObject.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class QRVKSFFolder : public CComObject<IQRVKSFFolder>
{
public:
    QRVKSFFolder();
    QRVKSFFolder(const QRVKSFFolder&) = delete;
    QRVKSFFolder& operator=(const QRVKSFFolder&) = delete;

    DISPID GetIDOfName(std::string_view name) override;
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override;

    HRESULT get_Name(CString* pVal) override;
    HRESULT put_Name(const CString& newVal) override;
    HRESULT get_Path(int32_t Addr, CString* pVal) override;
    HRESULT get_Attributes(int32_t Attr, int32_t* pVal) override;
    HRESULT get_Contents(int32_t Attr, IDispatch** pVal) override;
    HRESULT get_ShellItem(IUnknown** pVal) override;
    HRESULT GetItemID(Variant* ppidl, int32_t blnFull) override;
    HRESULT Bind(IDispatch* lpDispatch, Variant* ppidl, OLE_HANDLE hWnd) override;
    HRESULT get_nImage(int32_t* pVal) override;
    HRESULT put_nImage(int32_t newVal) override;
    HRESULT get_nSelectedImage(int32_t* pVal) override;
    HRESULT put_nSelectedImage(int32_t newVal) override;
    HRESULT get_Compare(IDispatch* lpSubSFolder1, IDispatch* lpSubSFolder2, int32_t* pVal) override;
    HRESULT get_Validity(int32_t* pVal) override;
    HRESULT get_Signal(int32_t* pVal) override;
    HRESULT put_Signal(int32_t newVal) override;
    HRESULT get_NumberOfObject(int32_t* pVal) override;
    HRESULT Create(const CString& NewName, int32_t Attr, int32_t nImage, int32_t nSelectedImage,
                   OLE_HANDLE hWnd) override;
    HRESULT get_Junction(int32_t nIndex, IDispatch** pVal) override;
    HRESULT put_Junction(int32_t nIndex, IDispatch* newVal) override;
    HRESULT DoDrop(IUnknown* lpDropData, int32_t grfKeyState, int32_t x, int32_t y,
                   int32_t* pdwEffect) override;
    HRESULT BindByPath(const CString& Path, OLE_HANDLE hWnd) override;
    // The folder object of the first count items of a parsed path, each level bound under the one
    // above it from the Desktop down, as BindByPath binds a path's parent; none when a level fails.
    static CComPtr<IQRVKSFFolder> MfBindLevels(const QRVKSFItemIdList& items, size_t count, OLE_HANDLE hWnd);

    // The place the folder stands for; none for a virtual or unbound folder, or when its chain no
    // longer leads anywhere.
    std::optional<QRVKSFLocation> mfGetLocation();
    // The window its signals go to.
    OLE_HANDLE mfGetWindow() const;

private:
    using Links = std::vector<CComPtr<IDispatch>>;

    ~QRVKSFFolder() override;

    // Clears the binding and hands back the links so the caller releases them outside the lock.
    Links unbindLocked();
    // The place of the parent's shell folder: the Desktop for a top-level shell folder, else what
    // link 0 stands for.
    std::optional<QRVKSFLocation> parentLocation();
    // The place of a chain of folders of this class worked out from their item ids alone, without
    // asking the file system: none when a folder on the way is unbound, virtual or leads nowhere.
    // false when the chain holds a folder of another class, which only its shell item places.
    bool chainLocation(std::optional<QRVKSFLocation>& place);
    // chainLocation for the folder as its items' parent: none unless the place is a folder there.
    // Within a look scope the first answer stands (a batch asks it for each of its files).
    bool itemsLocation(std::optional<QRVKSFLocation>& place);
    // nImage and nSelectedImage: the virtual folder's own index, else the place's icon.
    HRESULT iconIndex(int32_t* pVal, bool open);
    bool isBound() const;
    bool isVirtual() const;

    mutable std::mutex m_mutex;
    bool m_bound = false;
    bool m_shellItem = false;
    CString m_name;
    uint32_t m_attributes = 0;
    int32_t m_image = 0;
    int32_t m_selectedImage = 0;
    OLE_HANDLE m_hWnd = 0;
    Links m_links;
    QRVKSFItemIdList m_itemId;
    struct ItemsLocation
    {
        uint64_t scope;
        std::optional<QRVKSFLocation> place;
    };
    // The last itemsLocation answer given within a look scope; dropped whenever the binding changes.
    std::optional<ItemsLocation> m_itemsLocation;
    // One counter per signal type 1-15 and kind 1 (raised), 2 (passed through).
    std::array<std::array<std::atomic<uint32_t>, 2>, 16> m_counters{};
};
