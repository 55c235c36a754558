/*
 * Holds the built-in string table and the lookups on top of it. Text goes from the resource module
 * through MfMALoadString to its callers, among them the title and the program paths. An unknown id
 * gives an empty string rather than an error, so callers that need a text must test for it.
 */
#include "mainapp/services/QRVKMAModule.h"

#include "platform/win/ProgramFolder.h"
#include "platform/win/ResourceModule.h"

ResourceModule& MfQRVKMAResources()
{
    // Built on the first call and shared afterwards. The last argument is the id of an entry in
    // this same table, the one holding "QRVKMALC.dll", so that entry must stay. Texts with %s or
    // %d are format strings: a changed placeholder has to match the arguments of the code that
    // fills it. The bytes C2 B7 are a middle dot in UTF-8. A hex escape swallows any hex digits
    // that follow, so the letter after it must not be one; the T of "To" is fine.
    static ResourceModule module(
        "QRVKMA",
        {
            {QRVKMA_IDR_FOLDERDOC, "\nQRVKMA\nQRVKMA"},
            {QRVKMA_IDR_SEARCHDOC, "\nQRVKMASerachView\nQRVKMASerachView\n\n.vxk"},
            {QRVKMA_IDS_DISKPANE, "                                "},
            {QRVKMA_IDS_STATUSPANE, "                                           "},
            {QRVKMA_IDS_APPTITLE, "Dossivar"},
            {QRVKMA_IDS_FOLDERBAR, "Folder"},
            {QRVKMA_IDS_KEYWORDBAR, "Keyword"},
            {QRVKMA_IDS_SEARCHRESULT, " - Search Result..."},
            {QRVKMA_IDS_FTPSERVERFILE, "QRVKFTPS.EXE"},
            {QRVKMA_IDS_CREATETHUMBNAIL_CAPTION, "Create thumbnail... [%s]"},
            {QRVKMA_IDS_VIEWERFILE, "QRVKDW.EXE"},
            {QRVKMA_IDS_SLIDESHOWFILE, "QRVKSW.EXE"},
            {QRVKMA_IDS_OBJECTS_SELECTED, "%d object(s) selected"},
            {QRVKMA_IDS_OBJECTS, "%d object(s)"},
            {QRVKMA_IDS_RECREATETHUMBNAIL, "Do you want to re-create the Thumbnails?"},
            {QRVKMA_IDS_NODEFAULTFOLDER,
             "There is no default folder for the management object.  Specify the folder."},
            {QRVKMA_IDS_CONFIRMMOVE, "Do you want to move it?"},
            {QRVKMA_IDS_CONFIRMDELETE,
             "The selected object(s) will be permanently deleted.\n\xC2\xB7To delete the "
             "selected object(s), click OK.\n\xC2\xB7To cancel the deletion, click Cancel."},
            {QRVKMA_IDS_CANNOTMOVE, "Cannot move %s: Access is denied."},
            {QRVKMA_IDS_UNSPECIFIEDERROR, "Unspecified error"},
            {QRVKMA_IDS_RESOURCEFILE, "QRVKMALC.dll"},
            {QRVKMA_IDS_TEXTFILEFILTER, "Text Document(*.txt)|*.txt|All Document(*.*)|**||"},
            {QRVKMA_IDS_FOLDERINUSE, "The source or destination file may be in use."},
            {QRVKMA_IDS_DELETEMARKER, "Are you sure you want to delete the Marker?"},
            {QRVKMA_IDS_TYPE_PDF, "Pdf"},
            {QRVKMA_IDS_TYPE_MULTITIFF, "Multipage Tiff"},
            {QRVKMA_IDS_EXT_PDF, "pdf"},
            {QRVKMA_IDS_EXT_TIF, "tif"},
            {QRVKMA_IDS_CANNOTROTATE, "%s cannot be rotated."},
            {QRVKMA_IDS_CONVERTSOME,
             "Cannot perform format conversion on one or more of the files selected. Continue anyway?"},
            {QRVKMA_IDS_NOIMAGEFILE, "There is no image file"},
            {QRVKMA_IDS_ACTUALMARKERLOST,
             "The existing marker will be lost after the actual combination.  Do you want to perform?"},
            {QRVKMA_IDS_ACTUALIMAGEONLY,
             "Are you sure you want to perform Actual combination (image file only) ?"},
            {QRVKMA_IDS_ALREADYEXISTS, "%s already exists. Do you still want to continue?"},
            {QRVKMA_IDS_NOHELPFILE, "There is no help file(%s)."},
            {QRVKMA_IDS_BADFILENAME, "\"%s\" cannot be a file name."},
            {QRVKMA_IDS_CONFIRMREPLACE,
             "The destination folder already contains \"%s\".\nDo you want to replace it?"},
        },
        QRVKMA_IDS_RESOURCEFILE);
    return module;
}

CString MfMALoadString(int id)
{
    // Flattens "not found" to "", which makes a missing string look the same as an empty one.
    return MfQRVKMAResources().LoadString(id).value_or(CString());
}

CString MfGetAppTitle()
{
    return MfMALoadString(QRVKMA_IDS_APPTITLE);
}

CString MfGetProgramFilePath(int stringId)
{
    // An unknown id leaves the name empty, and the result is then the bare program folder.
    CString name = MfMALoadString(stringId);
    // The test ignores case and wants more than four characters, so a name that is nothing but
    // ".exe" stays whole. "QRVKFTPS.EXE" has 12 characters and keeps its first 8, "QRVKFTPS"; a
    // name with another ending is left as it is.
    if (name.GetLength() > 4 && name.Right(4).CompareNoCase(".exe") == 0) {
        name = name.Left(name.GetLength() - 4);
    }
    // No separator is put in between, so the folder has to end with one.
    return MfGetProgramFolder() + name;
}
