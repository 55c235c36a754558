// The icons every program's commands are drawn with: the desktop's icon theme, and the program's own
// icons (resources/icons) behind it for the names a theme has no picture of.
#pragma once

// Where the program's own icons lie, one "<name>.png" each.
inline constexpr const char* kOwnIconsPath = ":/qrvk/icons";

// Makes QIcon::fromTheme find the desktop's icons: the session's theme, or, where none is named (a
// bare X server, a window manager without a desktop), the first installed of the common themes;
// and the program's own icons after it. Called once by the application object.
void MfUseDesktopIcons();
