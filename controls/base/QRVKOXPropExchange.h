// A control's persisted properties: the names and values its property exchange writes, in the order
// it writes them, and reads back when a host creates the control from a stored state (a dialog's
// template of the control). Hosts fill a bag and hand it to the control; nothing here needs the
// control library, so hosts use it without linking one.
//
// Loading takes a name's value only when it has the property's type; an absent or mistyped value
// gives the control's default, as the class library's exchange did.
#pragma once

#include "platform/com/Variant.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QFont>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using QRVKOXPropBag = std::vector<std::pair<std::string, Variant>>;

class QRVKOXPropExchange
{
public:
    // An exchange that writes the control's properties into an empty bag.
    static QRVKOXPropExchange Saving() { return QRVKOXPropExchange(false, {}); }
    // An exchange that reads them from the bag.
    static QRVKOXPropExchange Loading(QRVKOXPropBag bag) { return QRVKOXPropExchange(true, std::move(bag)); }

    bool mfIsLoading() const { return m_loading; }
    const QRVKOXPropBag& mfGetBag() const { return m_bag; }
    // The names in the order they stand in the bag.
    std::vector<std::string> mfGetNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : m_bag) {
            names.push_back(entry.first);
        }
        return names;
    }

    void PX_Bool(const char* name, bool& value, bool def)
    {
        exchange(
            name, value, def, VT_BOOL, [](bool v) { return Variant::FromBool(v); },
            [](const Variant& v) { return v.boolVal() != VARIANT_FALSE; });
    }
    void PX_Short(const char* name, int16_t& value, int16_t def)
    {
        exchange(
            name, value, def, VT_I2, [](int16_t v) { return Variant::FromI2(v); },
            [](const Variant& v) { return v.iVal(); });
    }
    void PX_Long(const char* name, int32_t& value, int32_t def)
    {
        exchange(
            name, value, def, VT_I4, [](int32_t v) { return Variant::FromI4(v); },
            [](const Variant& v) { return v.lVal(); });
    }
    void PX_ULong(const char* name, uint32_t& value, uint32_t def)
    {
        exchange(
            name, value, def, VT_UI4, [](uint32_t v) { return Variant::FromUI4(v); },
            [](const Variant& v) { return v.ulVal(); });
    }
    // OLE colours keep their system-colour bit.
    void PX_Color(const char* name, COLORREF& value, COLORREF def) { PX_ULong(name, value, def); }
    // A font by its description (family, size, weight, style).
    void PX_Font(const char* name, QFont& value, const QFont& def)
    {
        exchange(
            name, value, def, VT_BSTR,
            [](const QFont& v) { return Variant::FromBstr(CString::FromQString(v.toString())); },
            [&def](const Variant& v) {
                QFont font;
                return font.fromString(v.bstrVal().ToQString()) ? font : def;
            });
    }

private:
    QRVKOXPropExchange(bool loading, QRVKOXPropBag bag) : m_loading(loading), m_bag(std::move(bag)) {}

    template <class T, class ToVariant, class FromVariant>
    void exchange(const char* name, T& value, const T& def, VARTYPE type, ToVariant to, FromVariant from)
    {
        if (!m_loading) {
            m_bag.emplace_back(name, to(value));
            return;
        }
        for (const auto& entry : m_bag) {
            if (entry.first == name) {
                value = entry.second.vt() == type ? from(entry.second) : def;
                return;
            }
        }
        value = def;
    }

    bool m_loading;
    QRVKOXPropBag m_bag;
};
