// A folder of the namespace as a COM object (what IQRVKSFFolder::get_ShellItem answers): the place
// it stands for. Folder objects find their own place through their parent's.
#pragma once

#include "QRVKOXFV/QRVKSFNamespace.h"

#include "platform/com/CComObject.h"

class QRVKSFShellFolder : public CComObject<IUnknown>
{
public:
    explicit QRVKSFShellFolder(QRVKSFLocation location) : m_location(std::move(location)) {}

    const QRVKSFLocation& Location() const { return m_location; }

private:
    ~QRVKSFShellFolder() override = default;

    const QRVKSFLocation m_location;
};
