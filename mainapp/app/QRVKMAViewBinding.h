// Installs what the bars hand to windows above them: a drop or paste on a managed folder goes through
// the folder window open on it, and Acquire into a folder scans through the filing library.
#pragma once

void MfInstallViewBarHooks();
