// Where every search of the program ends: the keyword bar, the managed-folder bar and the folder
// view hand over the records a search dialog found, and a search-result window opens over a copy
// of them. The records go to the window in memory, so no file with a name others could foresee is
// written; the application wires the window's kind in (MfSetSearchWindowOpener).
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <functional>
#include <memory>

class MCObCollection;

// Opens a search-result window over the records, which it takes; TRUE when a window opened.
using QRVKMASearchWindowOpener = std::function<BOOL(std::unique_ptr<MCObCollection> results)>;
// Set by the application once its window kinds exist; none takes it off.
void MfSetSearchWindowOpener(QRVKMASearchWindowOpener opener);

// Opens a new search-result window over a deep copy of results (the caller keeps its own; records
// of several folders may stand side by side). FALSE when there is nothing to show or no window
// could open; a failed copy raises.
BOOL MfOpenSearchResultWindow(MCObCollection* results);
