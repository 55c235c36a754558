// What the bars start in windows built above them (folder windows, search-result windows, scanning):
// the program installs these hooks; one left empty makes its command do nothing.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstdint>
#include <functional>

class COleDataObject;
class MCObCollection;
class QRVKDINotify;
class QWidget;

struct QRVKMABarHooks
{
    // Opens a folder window on the folder.
    std::function<void(const CString& folder)> openFolder;
    // A search-result window over the records of a search; the window copies them.
    std::function<void(MCObCollection* results)> openSearchResults;
    // Hands a drop or paste on folder to the folder window open on it, which imports the data as
    // its own paste would: -1 when no window is open on folder, else 1 when the import succeeded,
    // 0 when it did not.
    std::function<int(const CString& folder, COleDataObject* data, BOOL drop, int32_t* effect)> pasteIntoView;
    // Scans into the folder, the changes broadcast with sender.
    std::function<void(const CString& folder, QRVKDINotify& sender)> acquire;
};

QRVKMABarHooks& MfGetBarHooks();
