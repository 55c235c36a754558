/*
 * Holds the control's message texts and hands them out by id. One module object, built on the
 * first call of MfQRVKOXFVModule, owns the table of texts; MfQRVKOXFVLoadString looks an id up
 * through it and never returns an empty text. Several texts are printf formats, so a caller's
 * arguments must match the placeholders in number, type and order.
 */
#include "QRVKOXFV/QRVKOXFVModule.h"

#include "controls/base/QRVKOXControlModule.h"

// Debug, info and warning messages of this category are off unless logging rules switch them on;
// critical ones are on by default.
Q_LOGGING_CATEGORY(lcQRVKOXFV, "qrvk.qrvkoxfv", QtCriticalMsg)

QRVKOXControlModule& MfQRVKOXFVModule()
{
    // A function-local static is built once even when several threads call first. A text and its
    // callers must be changed together: the name format gets a base, a number and an extension, so
    // "a", 2 and ".txt" give "a (2).txt".
    static QRVKOXControlModule module(
        "QROXFV",
        {
            {QRVKOXFV_IDS_TYPENAME, "QRVKOXFV Control"},
            {QRVKOXFV_IDS_PROPPAGE, "QRVKOXFV Property Page"},
            {QRVKOXFV_IDS_GENERAL, "General"},
            {QRVKOXFV_IDS_CANNOTRENAME, "Cannot rename %s: Access is denied."},
            {QRVKOXFV_IDS_RESOURCEFILE, "QROXFVLC.dll"},
            {QRVKOXFV_IDS_DESKTOP, "Desktop"},
            {QRVKOXFV_IDS_HOME, "Home"},
            {QRVKOXFV_IDS_PRINTERS, "Printers"},
            {QRVKOXFV_IDS_CANNOTREMOVE, "Cannot remove %s: Access is denied."},
            {QRVKOXFV_IDS_CANNOTMOVE, "Cannot move %s: Access is denied."},
            {QRVKOXFV_IDS_CANNOTCOPY, "Cannot copy %s: %s"},
            {QRVKOXFV_IDS_CANNOTDELETE, "Cannot delete %s: %s"},
            {QRVKOXFV_IDS_CANNOTTRASH, "Cannot move %s to the Trash: %s"},
            {QRVKOXFV_IDS_CANNOTLINK, "Cannot create a link to %s: %s"},
            {QRVKOXFV_IDS_INTOITSELF, "The destination folder is the source folder or lies inside it."},
            {QRVKOXFV_IDS_SAMENAME, "The source and destination file names are the same."},
            {QRVKOXFV_IDS_NOTAFILE, "It is neither a file, a folder nor a link."},
            {QRVKOXFV_IDS_BADNAME, "The name \"%s\" is not a valid file name."},
            {QRVKOXFV_IDS_CONFIRMDELETE1, "Are you sure you want to delete \"%s\"?"},
            {QRVKOXFV_IDS_CONFIRMDELETEN, "Are you sure you want to delete these %d items?"},
            {QRVKOXFV_IDS_CONFIRMTRASH1, "Are you sure you want to move \"%s\" to the Trash?"},
            {QRVKOXFV_IDS_CONFIRMTRASHN, "Are you sure you want to move these %d items to the Trash?"},
            {QRVKOXFV_IDS_CONFIRMREPLACE,
             "The destination folder already contains \"%s\".\nDo you want to replace it?"},
            {QRVKOXFV_IDS_COPYING, "Copying"},
            {QRVKOXFV_IDS_MOVING, "Moving"},
            {QRVKOXFV_IDS_DELETING, "Deleting"},
            {QRVKOXFV_IDS_COPYNAME, "%s (%d)%s"},
            {QRVKOXFV_IDS_NOTDROPTARGET, "The folder takes no dropped items."},
            {QRVKOXFV_IDS_OUTOFMEMORY, "There is insufficient memory to perform the requested operation."},
            {QRVKOXFV_IDS_CANNOTMOVEBECAUSE, "Cannot move %s: %s"},
            {QRVKOXFV_IDS_CANNOTRENAMEBECAUSE, "Cannot rename %s: %s"},
            {QRVKOXFV_IDS_UNKNOWNERROR, "Unknown Error"},
            {QRVKOXFV_IDS_NAMEEXISTS, "A file or folder with the name you specified already exists."},
        },
        QRVKOXFV_IDS_RESOURCEFILE);
    return module;
}

CString MfQRVKOXFVLoadString(int id)
{
    const CString text = MfQRVKOXFVModule().mfLoadString(id);
    // An id whose text comes back empty still gives something to show: 9999 would read "No
    // Message(9999)".
    return text.IsEmpty() ? CString::Formatted("No Message(%d)", id) : text;
}
