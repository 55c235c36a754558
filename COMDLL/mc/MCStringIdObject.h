// A text with a count (the id). mfSetId does nothing here: code that changes the count writes
// m_dId directly.
//
// Stored form (schema 1): the text; the count, 8-byte IEEE double.
#pragma once

#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/MfcTypes.h"

class MCObCollection;

class MCStringIdObject : public MCStringObject
{
    DECLARE_SERIAL(MCStringIdObject)
public:
    MCStringIdObject() = default;
    MCStringIdObject(const char* text, double id) : m_dId(id) { m_str = text; }

    void Serialize(CArchive& ar) override;
    double mfGetId() const override { return m_dId; }

    // Merges the counts of the collection's items that have the same text: the collection ends up
    // with one new item per text (of the first such item's class, with the summed count, in the
    // locale's name order when added to a plain collection); items that are no MCStringIdObject
    // are dropped. Texts match case-insensitively when ignoreCase is set, byte for byte otherwise.
    // The old items are deleted when the collection owns them.
    static void MfMargeCount(MCObCollection* collection, BOOL ignoreCase);

    double m_dId = 0.0;
};
