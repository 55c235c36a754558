// The search-dialog library as a module: its string table (with an optional "QRVKSRLC.rcc" beside
// the program), its boxes, the wait cursor of its commands and the modal entry of its dialogs.
#pragma once

#include "platform/mfc/CString.h"

#include <vector>

class CObject;
class MCObCollection;
class QDialog;
class QRVKDIThreadProgress;
class QWidget;
class ResourceModule;

enum : int
{
    // The all/any lists: each item's data is its string's number, which is also its meaning.
    QRVKMASR_IDS_ALLKEYWORDS = 3,
    QRVKMASR_IDS_ALLWORDS = 4,
    QRVKMASR_IDS_ALLMARKERS = 5,
    QRVKMASR_IDS_ANYWORD = 6,
    QRVKMASR_IDS_ANYMARKER = 7,
    QRVKMASR_IDS_ANYKEYWORD = 8,
    QRVKMASR_IDS_RESOURCEFILE = 104,
    QRVKMASR_IDS_REVERSEDDATES = 2001,
    QRVKMASR_IDS_NORESULT = 2002,
    QRVKMASR_IDS_ASKREPLACE = 2003,
    QRVKMASR_IDS_ASKDELETE = 2004,
    QRVKMASR_IDS_ASKSAVECHANGES = 2005,
    QRVKMASR_IDS_INPUTNAME = 2006,
    QRVKMASR_IDS_BADNAME = 2007,
    QRVKMASR_IDS_FOLDERSFAILED = 2008,
    QRVKMASR_IDS_CONDITIONUNREADABLE = 2009,
};

ResourceModule& MfQRVKMASRResources();
// String id, "" when there is none.
CString MfQRVKMASRLoadString(int id);

// The members of a collection in order, walked once with its iterator.
std::vector<CObject*> MfQRVKMASRItems(MCObCollection& collection);

// Runs a dialog of the library modally: IDOK when it was accepted, else IDCANCEL.
int MfQRVKMASRRunModal(QDialog* dialog);

// Shows the joined error text of the folders a search could not read, so that a failed folder is
// never taken for one without a match; nothing for an empty text.
void MfQRVKMASRShowSearchErrors(const CString& errors);

// The wait cursor while it lives.
class QRVKMASRWaitCursor
{
public:
    QRVKMASRWaitCursor();
    ~QRVKMASRWaitCursor();
    QRVKMASRWaitCursor(const QRVKMASRWaitCursor&) = delete;
    QRVKMASRWaitCursor& operator=(const QRVKMASRWaitCursor&) = delete;
};

// The store's global progress window over parent while it lives, so that every way out of a search
// ends it.
class QRVKMASRProgressWindow
{
public:
    explicit QRVKMASRProgressWindow(QWidget* parent);
    ~QRVKMASRProgressWindow();
    QRVKMASRProgressWindow(const QRVKMASRProgressWindow&) = delete;
    QRVKMASRProgressWindow& operator=(const QRVKMASRProgressWindow&) = delete;

private:
    QRVKDIThreadProgress* m_window;
};
