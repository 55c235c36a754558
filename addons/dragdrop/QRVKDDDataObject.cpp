/*
 * Holds its own copy of a drop's or the clipboard's data and answers from it: the carried objects,
 * their kind, the shell's files and whether those were cut. An attach call comes first and
 * replaces any earlier copy; with nothing attached the queries give 0, false or nothing.
 */
#include "addons/dragdrop/QRVKDDDataObject.h"

#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kGnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCut = QStringLiteral("application/x-kde-cutselection");

} // namespace

QRVKDDDataObject::QRVKDDDataObject() = default;

QRVKDDDataObject::~QRVKDDDataObject() = default;

void QRVKDDDataObject::mfAttachDataObject(const QMimeData* data)
{
    m_data.reset();
    if (!data) {
        return;
    }
    // A copy: a drop's data and the clipboard's are only valid while their event or owner lasts.
    m_data = std::make_unique<QMimeData>();
    // Formats outside this list are dropped, so a query that reads a new one needs it added here.
    for (const QString& format :
         {QRVKDDDataSource::MfGetFormat(), QStringLiteral("text/uri-list"), kGnomeFiles, kKdeCut}) {
        if (data->hasFormat(format)) {
            m_data->setData(format, data->data(format));
        }
    }
    if (data->hasImage()) {
        m_data->setImageData(data->imageData());
    }
}

bool QRVKDDDataObject::mfAttachClipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    mfAttachDataObject(data);
    // Tells whether the clipboard held any format at all, not whether one was copied: plain text
    // alone gives true, yet the queries find nothing.
    return data && !data->formats().isEmpty();
}

bool QRVKDDDataObject::mfHasFormat() const
{
    return m_data && m_data->hasFormat(QRVKDDDataSource::MfGetFormat());
}

int32_t QRVKDDDataObject::mfGetHeader() const
{
    return mfHasFormat() ? MfPeekDragKind(m_data->data(QRVKDDDataSource::MfGetFormat())) : 0;
}

void QRVKDDDataObject::mfGetData(MCObCollection& out) const
{
    if (!mfHasFormat()) {
        return;
    }
    // Everything is read before the first object is added, so an exception here leaves the
    // collection as it was.
    std::vector<std::unique_ptr<CObject>> objects =
        MfReadDragData(m_data->data(QRVKDDDataSource::MfGetFormat()));
    for (std::unique_ptr<CObject>& object : objects) {
        out.mfAdd(object.release());
    }
}

QStringList QRVKDDDataObject::mfGetFiles() const
{
    QStringList files;
    if (!m_data) {
        return files;
    }
    QList<QUrl> urls = m_data->urls();
    if (urls.isEmpty() && m_data->hasFormat(kGnomeFiles)) {
        const QList<QByteArray> lines = m_data->data(kGnomeFiles).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            urls.push_back(QUrl::fromEncoded(lines[i].trimmed()));
        }
    }
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            files.push_back(url.toLocalFile());
        }
    }
    return files;
}

bool QRVKDDDataObject::mfIsCut() const
{
    if (!m_data) {
        return false;
    }
    // KDE's mark decides whenever it is present, even if GNOME's list says otherwise.
    if (m_data->hasFormat(kKdeCut)) {
        return m_data->data(kKdeCut).trimmed() == "1";
    }
    // Without GNOME's list the data is empty and so is its first line, which gives false.
    return m_data->data(kGnomeFiles).split('\n').value(0).trimmed() == "cut";
}
