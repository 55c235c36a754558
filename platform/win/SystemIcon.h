// The icons of the system image list, for painting: the theme's icon of an entry, else the
// built-in icon of its kind. Call on the user-interface thread.
#pragma once

#include <QIcon>

#include <cstdint>

// The icon at index of the system image list; a null icon when there is no such entry.
QIcon MfGetSystemIcon(int32_t index);
