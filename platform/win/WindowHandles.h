// Window handles and posted messages. A window is named in messages, properties and interfaces by a
// 32-bit id of one process-wide registry, never by its address, so that a message posted to a window
// that has gone meanwhile is dropped instead of reaching freed memory. Posting is safe from any
// thread; the care of this file is the hand-over between a poster and the window's destruction.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QEvent>

#include <cstdint>
#include <memory>

class QObject;

using HWND = uint32_t;
using OLE_HANDLE = uint32_t;

// The first message number of an application's own messages; the system's are WM_APP + n.
constexpr UINT WM_APP = 0x8000;

// The handle of window: registered on first use, the same id on every later call, 0 for null. An id
// is never given to another window, also after its window has gone.
HWND MfGetWindowHandle(QObject* window);
// The window of a handle, null when it has gone or never was. Use the pointer on the window's own
// thread only.
QObject* MfGetWindowFromHandle(HWND handle);
// Whether the handle names a living window.
bool IsWindow(HWND handle);

// Posts message to the window of handle; it is delivered on the window's thread. False, and the
// message destroyed, when the handle names no living window. Messages still queued when their
// window goes are destroyed with it and never delivered.
bool PostMessage(HWND handle, std::unique_ptr<QEvent> message);

// Removes the queued messages of one number (every number for 0) posted to the window of handle;
// they are destroyed undelivered. Call on the window's thread.
void MfRemovePostedMessages(HWND handle, UINT message);

// The event type of message number WM_APP + n: the number itself.
constexpr QEvent::Type MfMessageEventType(UINT message)
{
    return static_cast<QEvent::Type>(message);
}
