// Data being dragged, dropped, copied or pasted, as a COM object: the formats and bytes a source
// offers. Inside the process only; the data is valid while the object lives, or, for the clipboard's
// data, until the clipboard changes.
#pragma once

#include "platform/com/IUnknown.h"

class QMimeData;

class IDataObject : public IUnknown
{
public:
    // The data offered; null when there is none (an empty clipboard).
    virtual const QMimeData* GetMimeData() = 0;
};
