// The steps every recognition of the main program shares (after a scan, the Text Recognition
// command, drops on an editor in the launcher bar): one image file into a text file, a text file
// into a search-text record, and that record into the document's row.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class QRVKDINotify;
class QRVKDI_T_File;
class QRVKDI_T_SearchText;
class QRVKMAOcrEngine;

// Recognises every page of the image file into textFile (append not 0: after what it holds; the
// pages after the first always follow the earlier ones). The engine's answer: 0 when a page failed,
// and then the engine's error text says why. A file that cannot be read as an image raises.
int MfRecognizeImageFile(QRVKMAOcrEngine* engine, const char* imagePath, const char* textFile, int append);

// Reads the text file into the record's text, replacing it: UTF-8 when it is valid UTF-8, else as
// Shift_JIS, CR of CRLF dropped, at most kMaxSearchText bytes (cut on a character). A file that
// cannot be opened or read raises CFileException, and the record is left as it was; 0 only when
// memory runs out.
inline constexpr int64_t kMaxSearchText = 2147483645;
BOOL MfReadTextFile(const char* path, QRVKDI_T_SearchText* record);

// Sets text as the document's search text (a combination's current member's) in one transaction on
// its folder's connection, holding the update lock, and broadcasts the changes through notify when
// one is given.
void MfStoreSearchText(QRVKDI_T_File* record, QRVKDI_T_SearchText* text, QRVKDINotify* notify);

// Tells the user why a recognition failed (the engine's text, information icon).
void MfShowRecognitionError(const CString& text);
