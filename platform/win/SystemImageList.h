// The system image list: one process-wide list of the icons that shell items show, so that every
// tree and view names an icon by the same small index. An entry is an icon theme name with the kind
// of built-in icon that stands in when the theme has none; entries are added on first use and keep
// their index for the process's life. Safe from any thread; the icons themselves are made on the
// user-interface thread (MfGetSystemIcon).
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>

enum class SystemIconKind
{
    File,
    Folder,
    FolderOpen,
    Drive,
    Network,
    Computer,
    Desktop,
    Home,
    Trash,
    Printer
};

struct SystemIconEntry
{
    CString themeName; // a freedesktop icon name ("folder", "application-pdf"); may be empty
    SystemIconKind kind = SystemIconKind::File;
};

// The index of the entry (made when missing), 0 and up.
int32_t MfGetSystemImageIndex(const CString& themeName, SystemIconKind kind);
// The index of the icon a file shows, from its name's MIME type (the file need not exist).
int32_t MfGetFileImageIndex(const CString& fileName);
// The entry at index; false when there is none.
bool MfGetSystemImageEntry(int32_t index, SystemIconEntry& entry);
// The number of entries.
int32_t MfGetSystemImageCount();
