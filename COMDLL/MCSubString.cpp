/*
 * Splits text at a separator byte and appends each piece as a string object to a collection, from
 * which items are read back by position or looked up by content. Repeated calls add behind the
 * items already there.
 */
#include "COMDLL/MCSubString.h"

#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CObArray.h"

#include <memory>

MCSubString::MCSubString() : m_items(std::make_unique<CObArray>())
{
}

MCSubString::MCSubString(const char* separator, const char* text) : MCSubString()
{
    mfPutPhrase(separator, text);
}

int MCSubString::mfPutPhrase(const char* separator, const char* text)
{
    const std::string_view rest = text ? std::string_view(text) : std::string_view();
    if (rest.empty()) {
        return 0;
    }
    // A null or empty separator leaves cut at 0, and the whole text then becomes one item.
    const char cut = separator && *separator ? *separator : '\0';
    size_t at = 0;
    // For "a,,b" at takes the values 0, 2 and 3, giving "a", "" and "b". After a trailing
    // separator at equals the length, where substr is still valid and gives the last, empty item.
    for (;;) {
        const size_t next = cut ? rest.find(cut, at) : std::string_view::npos;
        auto item = std::make_unique<MCStringObject>();
        item->m_str =
            CString(rest.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (m_bTrimLeft) {
            item->m_str.TrimLeft();
        }
        if (m_bTrimRight) {
            item->m_str.TrimRight();
        }
        m_items.mfAdd(item.release());
        if (next == std::string_view::npos) {
            return 1;
        }
        at = next + 1;
    }
}

int MCSubString::mfGetItemNum() const
{
    return m_items.mfGetEntry();
}

CString& MCSubString::mfGetItem(CString& target, int n) const
{
    // Callers count from 1, the collection from 0. The cast gives null for an entry of another
    // type, which then reads as an empty text.
    const auto* item = n >= 1 ? dynamic_cast<const MCStringObject*>(m_items[n - 1]) : nullptr;
    target = item ? item->m_str : CString();
    return target;
}

bool MCSubString::mfExistItem(const char* text) const
{
    const std::string_view wanted = text ? std::string_view(text) : std::string_view();
    for (int i = 0; i < m_items.mfGetEntry(); ++i) {
        const auto* item = dynamic_cast<const MCStringObject*>(m_items[i]);
        if (item && item->m_str.str() == wanted) {
            return true;
        }
    }
    return false;
}
