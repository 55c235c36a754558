/*
 * Walks a collection of strings, splits each at "=" and appends the parts to a combo box as entry
 * text and numeric item data. A second call adds its lines behind those of the first.
 */
#include "COMDLL/MfSetComboValue.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "COMDLL/mc/MCObIterator.h"

#include <QComboBox>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The C run-time's decimal reading (leading blanks, sign, digits, the rest ignored), without its
// undefined overflow.
int32_t decimalValue(const CString& text)
{
    // strtoll stops at the 64-bit limits and keeps the sign, so a longer run of digits still
    // reaches the clamp correctly: "99999999999" gives 2147483647.
    const long long value = std::strtoll(text.GetString(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void MfSetComboValue(QComboBox* combo, MCObCollection* collection, int keep)
{
    if (!combo || !collection) {
        return;
    }
    if (keep == 0 && combo->isEditable()) {
        combo->clearEditText();
    }
    for (MCObIterator it(collection); !it.mfIsOver(); it.mfNext()) {
        auto* item = dynamic_cast<MCStringObject*>(it.mfGetObject());
        if (!item) {
            continue;
        }
        item->m_str.Trim();
        const MCSubString parts("=", item->m_str.GetString());
        CString text;
        CString value;
        parts.mfGetItem(text, 1);
        parts.mfGetItem(value, 2);
        combo->addItem(text.ToQString(), decimalValue(value.Trim()));
    }
}
