// Installs the folder tree, managed-folder, launcher and keyword bars' panes as the frame's bar panes.
#pragma once

void MfInstallFolderBarPanes();
