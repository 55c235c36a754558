// Where the launcher bar hands documents: the printers CUPS knows, the mail client the desktop
// registers for "mailto", the programs of the launch list. The desktop's files (mimeapps.list, the
// client's ".desktop" entry), the launch list's lines and dropped data come from outside: they are
// read and checked here, and programs are only ever started with argument vectors.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

class MCObCollection;
class QMimeData;
class QWidget;

// The system's printers (QPrinterInfo); a test may put another source in their place (none: back).
QStringList MfGetPrinterNames();
void MfSetPrinterNamesSource(std::function<QStringList()> source);

// The mail client of "x-scheme-handler/mailto" in the first mimeapps.list of the XDG folders that
// names one, as its ".desktop" entry describes it.
struct QRVKMAMailClient
{
    CString name;
    CString desktopFile; // the entry's full path; "" when no client is registered
    CString iconName;    // the entry's Icon: a theme icon's name or a file's path
};
QRVKMAMailClient MfFindMailClient();
// The client's name; "" when none is registered.
CString MfGetDefaultMailClient();
// The client's entry file (what starts it) and its icon (the theme's mail icon when the entry names
// none that can be found; null when the theme has none either). 0 when no client is registered.
BOOL MfGetMailClientIcon(CString& iconFile, QIcon& icon);

// A launch-list line split at its first "=" into the program's name and path; false unless both are
// there.
bool MfSplitLaunchLine(const CString& line, CString& name, CString& path);

// Whether the drop carries document records of a folder view: the system's format of kind 1 beside
// the shell's list of their files.
BOOL MfIsDocumentDrop(const QMimeData* data);

// The files of the documents in order, a combination's members one by one.
std::vector<CString> MfGetDocumentFiles(MCObCollection* records);
// Prints every document file on the program's printer; each failure is shown and the next follows.
BOOL MfPrintDocuments(QWidget* owner, MCObCollection* records);
// Makes a new message of the mail client with every document file attached ("xdg-email --attach");
// a failure is shown.
BOOL MfMailDocuments(MCObCollection* records);

// The text file beside a document: its folder and name with the extension "txt", or, when that is
// taken, the name with ".1", ".2", ... before it.
CString MfMakeTextFileName(const CString& documentPath);
