#include "QRVKOXFV/QRVKSFObjects.h"

#include "QRVKOXFV/QRVKSFFolder.h"
#include "QRVKOXFV/QRVKSFFolderContents.h"
#include "QRVKOXFV/QRVKSFSignal.h"

CComPtr<IQRVKSFFolder> MfNewQRVKSFFolder()
{
    return CComPtr<IQRVKSFFolder>::Adopt(new QRVKSFFolder);
}

CComPtr<IQRVKSFFolderContents> MfNewQRVKSFFolderContents()
{
    return CComPtr<IQRVKSFFolderContents>::Adopt(new QRVKSFFolderContents);
}

CComPtr<IQRVKSFSignal> MfNewQRVKSFSignal()
{
    return CComPtr<IQRVKSFSignal>::Adopt(new QRVKSFSignal);
}

QRVKSFInstanceCounters& MfQRVKSFCounters()
{
    static QRVKSFInstanceCounters counters;
    return counters;
}
