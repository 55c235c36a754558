// What the bars start in windows built above them (folder windows, search-result windows, scanning):
// the program installs these hooks; one left empty makes its command do nothing.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <functional>

class MCObCollection;
class QRVKDINotify;
class QWidget;

struct QRVKMABarHooks
{
    // Opens a folder window on the folder.
    std::function<void(const CString& folder)> openFolder;
    // A search-result window over the records of a search; the window copies them.
    std::function<void(MCObCollection* results)> openSearchResults;
    // Scans into the folder, the changes broadcast with sender.
    std::function<void(const CString& folder, QRVKDINotify& sender)> acquire;
};

QRVKMABarHooks& MfGetBarHooks();
