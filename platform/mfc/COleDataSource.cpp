/*
 * Holds the formats that a source offers and hands out independent copies of them. SetClipboard
 * passes on a clone, so later changes or Empty do not affect what was already put on the
 * clipboard.
 */
#include "platform/mfc/COleDataSource.h"

#include <QClipboard>
#include <QGuiApplication>

IMPLEMENT_DYNAMIC(COleDataSource, CObject)

COleDataSource::COleDataSource() : m_data(std::make_unique<QMimeData>())
{
}

COleDataSource::~COleDataSource() = default;

std::unique_ptr<QMimeData> COleDataSource::CloneMimeData() const
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : m_data->formats()) {
        copy->setData(format, m_data->data(format));
    }
    // A picture is held as an image, not as bytes: copied as such.
    if (m_data->hasImage()) {
        copy->setImageData(m_data->imageData());
    }
    return copy;
}

void COleDataSource::SetClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // The clipboard takes ownership of the pointer, hence the release from the unique_ptr.
        clipboard->setMimeData(CloneMimeData().release());
    }
}

void COleDataSource::Empty()
{
    // Replaces the whole object, so a reference obtained earlier from GetMimeData is no longer
    // valid.
    m_data = std::make_unique<QMimeData>();
}
