// The class library's offering end of a copy or drag: the formats a source puts up, handed to the
// clipboard (which takes a copy) or to a drag.
#pragma once

#include "platform/mfc/CObject.h"

#include <QMimeData>

#include <memory>

class COleDataSource : public CObject
{
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource();
    ~COleDataSource() override;

    // What the source offers; its users add their formats here.
    QMimeData& GetMimeData() { return *m_data; }
    const QMimeData& GetMimeData() const { return *m_data; }
    // A copy of every format, for the clipboard or a drag, which own what they are given.
    std::unique_ptr<QMimeData> CloneMimeData() const;
    // Puts a copy of the data on the clipboard.
    void SetClipboard();
    // Drops every format.
    void Empty();

private:
    std::unique_ptr<QMimeData> m_data;
};
