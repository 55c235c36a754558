// A text cut at a one-character separator into trimmed items, counted from 1. Used for the intake
// rules ("=") and the printer text (",").
#pragma once

#include "COMDLL/mc/MCObCollection.h"
#include "platform/mfc/CString.h"

class MCSubString
{
public:
    MCSubString();
    MCSubString(const char* separator, const char* text);
    virtual ~MCSubString() = default;
    MCSubString(const MCSubString&) = delete;
    MCSubString& operator=(const MCSubString&) = delete;

    // Appends the items of text (a,,b gives a, "" and b; a, gives a and ""); 0 for an empty text,
    // which adds nothing, else 1. Only the first character of separator separates.
    int mfPutPhrase(const char* separator, const char* text);
    int mfGetItemNum() const;
    // Item n (1 = first) into target, which is returned; "" outside 1 to mfGetItemNum.
    CString& mfGetItem(CString& target, int n) const;
    // True when an item equals text byte for byte.
    bool mfExistItem(const char* text) const;

private:
    MCObCollection m_items;
    bool m_bTrimLeft = true;
    bool m_bTrimRight = true;
};
