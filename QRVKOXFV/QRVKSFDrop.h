// Dropping data on a folder of the namespace, as a file manager takes a drop: the files the data
// offers are moved, copied or linked into the folder by the key state and the effects allowed.
#pragma once

#include "QRVKOXFV/QRVKSFNamespace.h"

#include "platform/win/WindowHandles.h"

class IUnknown;

// Key-state bits of a drag, as the system passes them.
constexpr int32_t MK_SHIFT = 0x4;
constexpr int32_t MK_CONTROL = 0x8;
constexpr int32_t MK_ALT = 0x20;

// Whether the place takes dropped files: a file-system folder this process may write into.
bool MfIsDropTarget(const QRVKSFLocation& place);

// Drops data (an IDataObject) on the folder: *pdwEffect holds the effects allowed and receives the
// one performed (DROPEFFECT_NONE when nothing was dropped). Ctrl copies, Shift moves, Ctrl+Shift or
// Alt links; without keys files on the folder's file system move, others are copied.
void MfDropOnFolder(const QRVKSFLocation& folder, IUnknown* data, int32_t keyState, int32_t* pdwEffect,
                    OLE_HANDLE window);
