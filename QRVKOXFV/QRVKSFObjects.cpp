/*
 * Makes the library's COM objects through the class registry and turns a failed creation into an
 * empty pointer, so callers test the result instead of catching.
 */
#include "QRVKOXFV/QRVKSFObjects.h"

#include "platform/com/ComClassRegistry.h"

#include <new>

namespace {

template <class I> CComPtr<I> create(const char* clsid)
{
    try {
        return CComPtr<I>::Adopt(MfCreateInstance<I>(CString(clsid)));
    } catch (const CComError&) {
    } catch (const std::bad_alloc&) {
    }
    return CComPtr<I>();
}

} // namespace

CComPtr<IQRVKSFFolder> MfNewQRVKSFFolder()
{
    return create<IQRVKSFFolder>(CLSID_QRVKSFFolder);
}

CComPtr<IQRVKSFFolderContents> MfNewQRVKSFFolderContents()
{
    return create<IQRVKSFFolderContents>(CLSID_QRVKSFFolderContents);
}

CComPtr<IQRVKSFSignal> MfNewQRVKSFSignal()
{
    return create<IQRVKSFSignal>(CLSID_QRVKSFSignal);
}

QRVKSFInstanceCounters& MfQRVKSFCounters()
{
    // Built on the first call, so a constructor that runs during static initialisation already
    // finds it.
    static QRVKSFInstanceCounters counters;
    return counters;
}
