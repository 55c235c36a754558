/*
 * Checks that looking the thumbnail thread class up by name finds it.
 */
#include "thumbnails/QRVKCTModule.h"

#include "thumbnails/QRVKCTCreateThumbnailThread.h"

bool MfInitQRVKCT()
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("QRVKCTCreateThumbnailThread");
    return cls == RUNTIME_CLASS(QRVKCTCreateThumbnailThread);
}
