// A folder of the namespace as a COM object (what IQRVKSFFolder::get_ShellItem answers): the place
// it stands for. Folder objects find their own place through their parent's.
#pragma once

#include "QRVKOXFV/QRVKSFNamespace.h"

#include "platform/com/IUnknown.h"

#include <atomic>

class QRVKSFShellFolder : public IUnknown
{
public:
    explicit QRVKSFShellFolder(QRVKSFLocation location) : m_location(std::move(location)) {}

    uint32_t AddRef() override { return ++m_ref; }
    uint32_t Release() override
    {
        const uint32_t left = --m_ref;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    const QRVKSFLocation& Location() const { return m_location; }

private:
    ~QRVKSFShellFolder() override = default;

    std::atomic<uint32_t> m_ref{1};
    const QRVKSFLocation m_location;
};
