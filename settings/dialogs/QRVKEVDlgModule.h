// The dialog side of the settings store as a module: its string table (with an optional
// "QRVKEVLC.rcc" beside the program), its message boxes and the two entry points by which the main
// program opens the setup sheet and the folder thumbnail dialog.
#pragma once

#include "platform/mfc/CString.h"

class QDialog;
class QRVKEVSetupDlg;
class ResourceModule;

enum : int
{
    QRVKEV_IDS_NOFOLDER = 1,    // "There is no folder(%s)."
    QRVKEV_IDS_NOINIFILE = 3,   // "There is no INI file(%s)."
    QRVKEV_IDS_CANNOTWRITE = 4, // "INI file(%s) cannot be written in."
    QRVKEV_IDS_NOITEM = 5,      // "There is no item(%s) of INI file."
    QRVKEV_IDS_DEFAULTFOLDER = 6,
    QRVKEV_IDS_INTAKEFOLDER = 7,
    QRVKEV_IDS_INTAKEINTERVAL = 10,
    QRVKEV_IDS_DETECTINTERVAL = 11,
    QRVKEV_IDS_INTERVALMIN = 12,
    QRVKEV_IDS_RESOURCEFILE = 13,
    QRVKEV_IDS_SELECTFOLDER = 14,
    QRVKEV_IDS_NAME = 1001,
    QRVKEV_IDS_CANNOTADD = 1101,
    QRVKEV_IDS_TOOMANY = 1102,
    QRVKEV_IDS_BITMAPFILTER = 1201,
    QRVKEV_IDS_ALREADYEXIST = 1202,
    QRVKEV_IDS_NOIMAGE = 1203,
    QRVKEV_IDS_SETUP = 1301,
    // The range message of every number field, and the texts this platform adds.
    QRVKEV_IDS_INTRANGE = 2001,
    QRVKEV_IDS_PASSWORDSET = 2002,
    QRVKEV_IDS_PASSWORDNONE = 2003,
    QRVKEV_IDS_PROGRAMFILTER = 2004,
    QRVKEV_IDS_STAMPFAILED = 2005,
};

// "QRVKEVLC.rcc" in the program folder first, then the built-in table.
ResourceModule& MfQRVKEVResources();
// String id, "" when there is none.
CString MfQRVKEVLoadString(int id);
// A box with string id formatted printf-style with arg: the application's caption and OK, with the
// stop icon when stop is set.
void MfQRVKEVMessage(int id, const CString& arg = CString(), bool stop = false);
// The same box for a text made already.
void MfQRVKEVShowText(const CString& text, bool stop = false);

// Runs the dialog modally; its result.
int MfQRVKEVDoModal(QDialog* dialog);
// Sets up the sheet's pages for the mask with the start page (QRVKEVSetupDlg::mfSetUpPage) and runs
// it modally: the main program's Setup command passes 31 and 1, its launcher bar 8 and 8.
int MfQRVKEVDoModalSetupDlg(QRVKEVSetupDlg* sheet, int mask, int start);
