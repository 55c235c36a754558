// Dropping data on a folder of the namespace, as a file manager takes a drop: the files the data
// offers are moved, copied or linked into the folder by the key state and the effects allowed.
#pragma once

#include "QRVKOXFV/QRVKSFNamespace.h"

#include "platform/com/OleInput.h"
#include "platform/win/WindowHandles.h"

class IUnknown;

// Whether the place takes dropped files: a file-system folder this process may write into.
bool MfIsDropTarget(const QRVKSFLocation& place);

// Drops data (an IDataObject) on the folder: *pdwEffect holds the effects allowed and receives the
// one performed (DROPEFFECT_NONE when nothing was dropped). Ctrl copies, Shift moves, Ctrl+Shift or
// Alt links; without keys files on the folder's file system move, others are copied.
void MfDropOnFolder(const QRVKSFLocation& folder, IUnknown* data, int32_t keyState, int32_t* pdwEffect,
                    OLE_HANDLE window);
