/*
 * Looks up the four figure classes by name and fails at the first one missing or not serialisable.
 */
#include "figures/QRVKIDModule.h"

#include "platform/mfc/CObject.h"

bool MfInitQRVKID()
{
    for (const char* name : {"QRVKIDDrawfigure", "QRVKIDDrawLine", "QRVKIDDrawRect", "QRVKIDDrawImage"}) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        if (!cls || !cls->IsSerializable()) {
            return false;
        }
    }
    return true;
}
