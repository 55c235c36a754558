// What the property dialogs share: the clone of the file they work on, the keywords their list has
// selected, the keys they leave to their controls, and the wait cursor of their writes.
#pragma once

#include <memory>

class IQRVKOXIL;
class MCObCollection;
class QKeyEvent;
class QRVKDI_T_File;

// A clone of file when it is a document file record (a multi-file document too); none otherwise.
std::unique_ptr<QRVKDI_T_File> MfCloneFileRecord(QRVKDI_T_File* file);

// The keywords of shown (none: no keywords) whose items list has selected, in shown's order; the
// collection does not own them.
std::unique_ptr<MCObCollection> MfSelectedKeywords(MCObCollection* shown, const IQRVKOXIL& list);

// Takes an Enter or Escape key that reached the dialog itself, so that it neither confirms nor
// closes it (the control that had the key has handled it or let it go); true when taken.
bool MfKeepEnterAndEscape(QKeyEvent* event);

class QRVKMAFPWaitCursor
{
public:
    QRVKMAFPWaitCursor();
    ~QRVKMAFPWaitCursor();
    QRVKMAFPWaitCursor(const QRVKMAFPWaitCursor&) = delete;
    QRVKMAFPWaitCursor& operator=(const QRVKMAFPWaitCursor&) = delete;
};
