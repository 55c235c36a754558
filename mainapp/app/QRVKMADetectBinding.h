// Installs the detection thread as the one the managed-folder bar makes for its window.
#pragma once

void MfInstallDetectThread();
