// The data source the main program's windows put on the clipboard or drag: the drag-and-drop
// library's, with an add that takes no null object.
#pragma once

#include "addons/dragdrop/QRVKDDDataSource.h"

class QRVKMADataSource : public QRVKDDDataSource
{
public:
    // purpose: 1 for a drag, 0 for the clipboard.
    explicit QRVKMADataSource(int32_t purpose) : QRVKDDDataSource(purpose) {}

    // Takes ownership of object; a null object adds nothing.
    void mfAdd(CObject* object) override;
};
