/*
 * Holds what the search dialogs share: their texts, a modal run with Windows-style answers, a
 * report of failed folders, and two objects that tie the wait cursor and the progress window to a
 * scope. Texts are looked up by number in one table built on first use. The scope objects undo
 * their effect in the destructor, so an early return or an exception ends it too.
 */
#include "dialogs/QRVKMASR/QRVKMASRModule.h"

#include "COMDLL/MfMessageBox.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/mfc/MfcTypes.h"
#include "platform/win/ResourceModule.h"
#include "store/QRVKDIThreadProgress.h"

#include <QApplication>
#include <QDialog>

ResourceModule& MfQRVKMASRResources()
{
    // The %s marks must match the arguments that callers pass to Format. The 218 bytes in the name
    // message are the file name limit of 255 less 37 for the extension and its dot, so text and
    // limit must change together.
    static ResourceModule module(
        "QRVKMASR",
        {
            {QRVKMASR_IDS_ALLKEYWORDS, "All Keywords"},
            {QRVKMASR_IDS_ALLWORDS, "All Words"},
            {QRVKMASR_IDS_ALLMARKERS, "All Markers"},
            {QRVKMASR_IDS_ANYWORD, "Any Word"},
            {QRVKMASR_IDS_ANYMARKER, "Any Marker"},
            {QRVKMASR_IDS_ANYKEYWORD, "Any Keyword"},
            {QRVKMASR_IDS_RESOURCEFILE, "QRVKSRLC.dll"},
            {QRVKMASR_IDS_REVERSEDDATES, "The end day is earlier than the start day."},
            {QRVKMASR_IDS_NORESULT, "The search result did not exist."},
            {QRVKMASR_IDS_ASKREPLACE, "Are you sure you want to replace it?"},
            {QRVKMASR_IDS_ASKDELETE, "Are you sure you want to delete it?"},
            {QRVKMASR_IDS_ASKSAVECHANGES, "Do you want to save changes to %s?"},
            {QRVKMASR_IDS_INPUTNAME, "Please Input Save File Name"},
            {QRVKMASR_IDS_BADNAME,
             "A search condition name may not begin with \".\", hold \"/\" or a control character, or be "
             "longer than 218 bytes."},
            {QRVKMASR_IDS_FOLDERSFAILED,
             "Some folders could not be searched; the results leave them out.\n%s"},
            {QRVKMASR_IDS_CONDITIONUNREADABLE, "The search condition \"%s\" could not be read.\n%s"},
        },
        QRVKMASR_IDS_RESOURCEFILE);
    return module;
}

CString MfQRVKMASRLoadString(int id)
{
    return MfQRVKMASRResources().LoadString(id).value_or(CString());
}

std::vector<CObject*> MfQRVKMASRItems(MCObCollection& collection)
{
    // The copied list of pointers lets a caller remove members from the collection while it loops,
    // as mfMoveKeyword does.
    std::vector<CObject*> items;
    items.reserve(static_cast<size_t>(collection.mfGetEntry()));
    for (MCObIterator it(&collection); !it.mfIsOver(); it.mfNext()) {
        items.push_back(it.mfGetObject());
    }
    return items;
}

int MfQRVKMASRRunModal(QDialog* dialog)
{
    if (!dialog) {
        return IDCANCEL;
    }
    // Qt answers 1 or 0, so the 0 of a rejected dialog becomes IDCANCEL, which is 2.
    return dialog->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MfQRVKMASRShowSearchErrors(const CString& errors)
{
    if (errors.IsEmpty()) {
        return;
    }
    CString text;
    text.Format(MfQRVKMASRLoadString(QRVKMASR_IDS_FOLDERSFAILED).str(), errors);
    MfPutErrorMsg(text);
}

QRVKMASRWaitCursor::QRVKMASRWaitCursor()
{
    // Qt stacks override cursors, so waits may nest as long as each set is matched by one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

QRVKMASRWaitCursor::~QRVKMASRWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

QRVKMASRProgressWindow::QRVKMASRProgressWindow(QWidget* parent)
    : m_window(QRVKDIThreadProgress::MfCreate(parent))
{
}

QRVKMASRProgressWindow::~QRVKMASRProgressWindow()
{
    if (m_window) {
        m_window->DestroyWindow();
    }
}
