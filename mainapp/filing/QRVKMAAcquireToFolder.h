// Scanning pages into a managed folder: the scanner's pages, the scan result dialog that saves them
// as the user's documents, the documents' records and, when the user asked for it, their texts read
// by the recognition engine as their search texts.
#pragma once

#include "platform/mfc/CString.h"

class MCObCollection;
class QRVKDINotify;

// The whole Acquire command for folder: every failure is reported inside. The new records are
// broadcast through notify, and a clone of each is added to out when one is given.
void MfAcquireToFolder(const CString& folder, QRVKDINotify* notify, MCObCollection* out);
