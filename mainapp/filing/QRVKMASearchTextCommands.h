// The commands that set a document's searchable text: Import Text reads a text file the user
// chooses, Text Recognition reads the selected image documents with the recognition engine. The
// folder view hands them its selection and its notifier; they need nothing else of it.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <cstdint>

class MCObCollection;
class QRVKDINotify;
class QRVKDI_T_File;
class QWidget;

enum : int
{
    ID_FILE_IMPORT_TEXT = 32848,
    ID_FILE_TEXT_RECOGNITION = 32849,
};

// The largest text file Import Text takes.
inline constexpr int64_t kMaxImportTextBytes = 266240;

// Whether recognition applies to the document (a combination: its current member): an image, a
// recognisable office file or a PDF file by the extension lists of the settings.
BOOL MfIsRecognizableFile(QRVKDI_T_File* file);
// Adds to out a clone of every image data file among records, in order; a combination with expand
// set is walked member by member. 0 when a file named as an image is no image data file.
BOOL MfGetImageDataFiles(MCObCollection* records, MCObCollection* out, BOOL expand);

// Whether Text Recognition is enabled for a selection of selectedCount records (records holding
// them, unexpanded): one record that can be recognised, while the engine has not been found
// missing.
BOOL MfCanRecognizeText(MCObCollection* records, int32_t selectedCount);

// Import Text for the first of records (a combination: its current member). Every failure is
// reported inside.
void MfImportText(QWidget* owner, MCObCollection* records, QRVKDINotify* notify);
// Text Recognition for records. Every failure is reported inside; what was stored for earlier
// documents stays.
void MfRecognizeText(QWidget* owner, MCObCollection* records, QRVKDINotify* notify);
