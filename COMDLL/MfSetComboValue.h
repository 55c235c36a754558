// Fills a combo box from lines "text = value": the text becomes an entry, the value its item data.
#pragma once

class MCObCollection;
class QComboBox;

// With keep 0 the edit field's text is cleared first (the list is kept). Every MCStringObject of the
// collection is trimmed in place, split at "=", and added with the decimal value of its second part
// (0 when there is none or it is no number; clamped to the 32-bit range). Other objects are skipped.
void MfSetComboValue(QComboBox* combo, MCObCollection* collection, int keep);
