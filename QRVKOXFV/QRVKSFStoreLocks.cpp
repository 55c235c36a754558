#include "QRVKOXFV/QRVKSFStoreLocks.h"

bool MfIsFreeOfLiveStore(const CString& path)
{
    return true;
}
