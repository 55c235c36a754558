/*
 * Gives a receiver one view on offered data, whether it comes as an IDataObject or as plain
 * QMimeData. Plain data is wrapped in a small data object, so the other methods see only m_data.
 * GetMimeData is the common way to the formats and returns null when nothing is attached or the
 * viewed data has gone.
 */
#include "platform/mfc/COleDataObject.h"

#include "platform/com/CComObject.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

IMPLEMENT_DYNAMIC(COleDataObject, CObject)

namespace {

// A data object over QMimeData that someone else owns; the guard sees the owner drop it.
class BorrowedData : public CComObject<IDataObject>
{
public:
    explicit BorrowedData(const QMimeData* data) : m_data(const_cast<QMimeData*>(data)) {}
    const QMimeData* GetMimeData() override { return m_data.data(); }

private:
    // QPointer becomes null when the QMimeData is destroyed, so a late query gets null instead of
    // a dangling pointer.
    QPointer<QMimeData> m_data;
};

} // namespace

void COleDataObject::Attach(IDataObject* data)
{
    m_data = data;
}

void COleDataObject::Attach(const QMimeData* data)
{
    m_data.Release();
    if (data) {
        m_data.Attach(new BorrowedData(data));
    }
}

bool COleDataObject::AttachClipboard()
{
    // Released first, so a false result leaves the object detached and not still viewing earlier
    // data.
    Release();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || data->formats().isEmpty()) {
        return false;
    }
    Attach(data);
    return true;
}

void COleDataObject::Release()
{
    m_data.Release();
}

IDataObject* COleDataObject::GetIDataObject(bool bAddRef)
{
    return bAddRef ? m_data.CopyOut() : m_data.get();
}

const QMimeData* COleDataObject::GetMimeData() const
{
    return m_data ? m_data->GetMimeData() : nullptr;
}

bool COleDataObject::IsDataAvailable(const QString& format) const
{
    const QMimeData* data = GetMimeData();
    // Missing data and a missing format both give false.
    return data && data->hasFormat(format);
}
