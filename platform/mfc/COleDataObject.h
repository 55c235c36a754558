// The class library's receiving end of a drop or paste: a view on data that another side offers
// (a drop's data or the clipboard's), never its owner.
#pragma once

#include "platform/com/CComPtr.h"
#include "platform/com/IDataObject.h"
#include "platform/mfc/CObject.h"

#include <QString>

class QMimeData;

class COleDataObject : public CObject
{
    DECLARE_DYNAMIC(COleDataObject)
public:
    COleDataObject() = default;
    ~COleDataObject() override = default;

    // Takes a reference on data (null detaches).
    void Attach(IDataObject* data);
    // Views data that the caller keeps alive while this object uses it.
    void Attach(const QMimeData* data);
    // Views the clipboard's data; false when the clipboard offers nothing.
    bool AttachClipboard();
    void Release();

    // The data object with a new reference for the caller (bAddRef) or without; null when detached.
    IDataObject* GetIDataObject(bool bAddRef);
    const QMimeData* GetMimeData() const;
    bool IsDataAvailable(const QString& format) const;

private:
    CComPtr<IDataObject> m_data;
};
