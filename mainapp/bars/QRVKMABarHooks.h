// What the bars start in windows and dialogs built above them (folder windows, the search dialogs
// with their result windows, scanning): the program installs these hooks; one left empty makes its
// command do nothing.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <functional>
#include <vector>

class MCObCollection;
class QRVKDINotify;
class QWidget;

struct QRVKMABarHooks
{
    // Opens a folder window on the folder.
    std::function<void(const CString& folder)> openFolder;
    // The search dialog over the spaces; on OK its results open in a search-result window.
    std::function<void(QWidget* owner, const std::vector<WORD>& spaces)> search;
    // The keyword search for the keywords (QRVKDI_T_Keyword records) over the spaces, likewise.
    std::function<void(QWidget* owner, MCObCollection& keywords, const std::vector<WORD>& spaces)>
        searchKeywords;
    // Scans into the folder, the changes broadcast with sender.
    std::function<void(const CString& folder, QRVKDINotify& sender)> acquire;
};

QRVKMABarHooks& MfGetBarHooks();
