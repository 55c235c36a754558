// One entry of the notifier registry: the registered notifier, not owned.
#pragma once

#include "platform/mfc/CObject.h"

class QRVKDINotify;

class QRVKDINotifyHANDLE : public CObject
{
    DECLARE_DYNAMIC(QRVKDINotifyHANDLE)
public:
    explicit QRVKDINotifyHANDLE(QRVKDINotify* notify) : m_pNotify(notify) {}

    // Null once its notifier has gone while a broadcast was walking the registry; the walk that
    // began first takes the entry out when it ends.
    QRVKDINotify* m_pNotify;
};
