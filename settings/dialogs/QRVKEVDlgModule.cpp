/*
 * Holds the built-in texts of the settings dialogs and shows them in message boxes.
 * MfQRVKEVMessage looks a text up by id, fills in its argument and passes it to MfQRVKEVShowText,
 * which builds the prompt. The two modal entry points run a dialog that the caller made, and treat
 * a missing one as cancelled.
 */
#include "settings/dialogs/QRVKEVDlgModule.h"

#include "COMDLL/MfMessageBox.h"
#include "platform/win/Prompter.h"
#include "platform/win/ResourceModule.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"

#include <QCoreApplication>
#include <QDialog>

ResourceModule& MfQRVKEVResources()
{
    // Built on the first call and shared by later ones. The ids pair with the enum in the header,
    // and the placeholders in a text must match what its users format into it.
    static ResourceModule module(
        "QRVKEV",
        {
            {QRVKEV_IDS_NOFOLDER, "There is no folder(%s)."},
            {QRVKEV_IDS_NOINIFILE, "There is no INI file(%s)."},
            {QRVKEV_IDS_CANNOTWRITE, "INI file(%s) cannot be written in."},
            {QRVKEV_IDS_NOITEM, "There is no item(%s) of INI file."},
            {QRVKEV_IDS_DEFAULTFOLDER, "Default Management Object Folder"},
            {QRVKEV_IDS_INTAKEFOLDER, "Auto-Intake Folder"},
            {QRVKEV_IDS_INTAKEINTERVAL, "Periodic observation of the Intake Folder"},
            {QRVKEV_IDS_DETECTINTERVAL, "Auto-Detection and Periodic Observation for specified drives"},
            {QRVKEV_IDS_INTERVALMIN, "Interval Time Value has to be bigger than \"1\"."},
            {QRVKEV_IDS_RESOURCEFILE, "QRVKEVLC.dll"},
            {QRVKEV_IDS_SELECTFOLDER, "Select a Starting Directory"},
            {QRVKEV_IDS_NAME, "Name"},
            {QRVKEV_IDS_CANNOTADD, "Specified file cannot be added to the list"},
            {QRVKEV_IDS_TOOMANY, "Cannot add more than 10 items to the list"},
            {QRVKEV_IDS_BITMAPFILTER, "Bitmap File(*.bmp)|*.bmp||"},
            {QRVKEV_IDS_ALREADYEXIST, "%s already exist."},
            {QRVKEV_IDS_NOIMAGE, "There is no image file"},
            {QRVKEV_IDS_SETUP, "SetUp"},
            {QRVKEV_IDS_INTRANGE, "Please enter an integer between %d and %d."},
            {QRVKEV_IDS_PASSWORDSET, "(set: type a new one to change it)"},
            {QRVKEV_IDS_PASSWORDNONE, "(none: nobody can log in)"},
            {QRVKEV_IDS_PROGRAMFILTER, "Programs and launchers (*)|*||"},
            {QRVKEV_IDS_STAMPFAILED,
             "The Stamp folder could not be rebuilt; the list shows the stamps it holds now.\n%s"},
        },
        QRVKEV_IDS_RESOURCEFILE);
    return module;
}

CString MfQRVKEVLoadString(int id)
{
    // An unknown id gives an empty text instead of an error, so a message with a wrong id shows an
    // empty box.
    return MfQRVKEVResources().LoadString(id).value_or(CString());
}

void MfQRVKEVMessage(int id, const CString& arg, bool stop)
{
    // A text from a resource file may carry no "%s"; it is then shown as it stands.
    CString text = MfQRVKEVLoadString(id);
    // Id 3 with "a.ini" gives "There is no INI file(a.ini).". A text with only "%d", such as
    // QRVKEV_IDS_INTRANGE, is not formatted here; it has to be formatted first and passed to
    // MfQRVKEVShowText.
    if (text.Find("%s") >= 0) {
        text.Format(MfQRVKEVLoadString(id).str(), arg);
    }
    MfQRVKEVShowText(text, stop);
}

void MfQRVKEVShowText(const CString& text, bool stop)
{
    PromptRequest request{text.ToQString(), QCoreApplication::applicationName(),
                          stop ? PromptIcon::Error : PromptIcon::None, PromptButtons::Ok};
    MfShowBoxRestoringFocus(request);
}

int MfQRVKEVDoModal(QDialog* dialog)
{
    return dialog ? dialog->exec() : QDialog::Rejected;
}

int MfQRVKEVDoModalSetupDlg(QRVKEVSetupDlg* sheet, int mask, int start)
{
    if (!sheet) {
        return QDialog::Rejected;
    }
    // The pages must be set up before exec(), because the sheet picks and initialises its start
    // page when it is shown.
    sheet->mfSetUpPage(mask, start);
    return sheet->exec();
}
