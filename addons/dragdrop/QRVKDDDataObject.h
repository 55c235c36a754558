// The target side: the data of a drop or a paste, read through the system's format (checked, see
// QRVKDDFormat.h) and the shell's file lists.
#pragma once

#include "platform/mfc/CString.h"

#include <QStringList>

#include <cstdint>
#include <memory>

class MCObCollection;
class QMimeData;

class QRVKDDDataObject
{
public:
    QRVKDDDataObject();
    virtual ~QRVKDDDataObject();
    QRVKDDDataObject(const QRVKDDDataObject&) = delete;
    QRVKDDDataObject& operator=(const QRVKDDDataObject&) = delete;

    // Takes a copy of the formats it reads from a drop's or the clipboard's data (null: none).
    void mfAttachDataObject(const QMimeData* data);
    // Attaches the clipboard's data; false when the clipboard is empty.
    bool mfAttachClipboard();

    // Appends the carried objects as new objects owned by the collection. Raises CArchiveException
    // for damaged or foreign data and MCException_UserError when a record's folder cannot be
    // resolved; the collection is then unchanged.
    virtual void mfGetData(MCObCollection& out) const;
    // The data kind; 0 when the data is not in the system's format or its header is damaged.
    virtual int32_t mfGetHeader() const;
    // Whether the system's format is present.
    bool mfHasFormat() const;

    // The local files of the shell's lists (text/uri-list, else GNOME's list), in order.
    QStringList mfGetFiles() const;
    // Whether the shell marked the files as cut (GNOME "cut", KDE "1").
    bool mfIsCut() const;

private:
    std::unique_ptr<QMimeData> m_data;
};
