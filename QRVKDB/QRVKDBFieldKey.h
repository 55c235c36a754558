// How a recordset field is addressed: by its column name (ASCII case ignored) or by its zero-based
// column number.
#pragma once

#include "platform/mfc/CString.h"

class QRVKDBFieldKey
{
public:
    QRVKDBFieldKey(const char* name) : m_name(name), m_index(-1) {}
    QRVKDBFieldKey(const CString& name) : m_name(name), m_index(-1) {}
    QRVKDBFieldKey(int index) : m_index(index) {}

    bool mfIsIndex() const { return m_index >= 0 || m_name.IsEmpty(); }
    int mfGetIndex() const { return m_index; }
    const CString& mfGetName() const { return m_name; }

private:
    CString m_name;
    int m_index;
};
