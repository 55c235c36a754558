// The main program as a module: its string table (the resource file "QRVKMALC.rcc" in the program
// folder first, then the built-in table) and the process-wide names it is known by.
#pragma once

#include "platform/mfc/CString.h"

class ResourceModule;

enum : int
{
    QRVKMA_IDR_FOLDERDOC = 106,
    QRVKMA_IDR_SEARCHDOC = 115,
    QRVKMA_IDS_DISKPANE = 117,
    QRVKMA_IDS_STATUSPANE = 118,
    QRVKMA_IDS_APPTITLE = 57344,
    QRVKMA_IDS_FOLDERBAR = 61448,
    QRVKMA_IDS_KEYWORDBAR = 61449,
    QRVKMA_IDS_SEARCHRESULT = 61452,
    QRVKMA_IDS_FTPSERVERFILE = 61503,
    QRVKMA_IDS_CREATETHUMBNAIL_CAPTION = 61446,
    QRVKMA_IDS_VIEWERFILE = 61504,
    QRVKMA_IDS_SLIDESHOWFILE = 61505,
    QRVKMA_IDS_OBJECTS_SELECTED = 61506,
    QRVKMA_IDS_OBJECTS = 61507,
    QRVKMA_IDS_RECREATETHUMBNAIL = 62003,
    QRVKMA_IDS_NODEFAULTFOLDER = 62022,
    QRVKMA_IDS_CONFIRMMOVE = 62032,
    QRVKMA_IDS_CONFIRMDELETE = 62112,
    QRVKMA_IDS_CANNOTMOVE = 62122,
    QRVKMA_IDS_UNSPECIFIEDERROR = 62214,
    QRVKMA_IDS_RESOURCEFILE = 62219,
    QRVKMA_IDS_TEXTFILEFILTER = 62301,
    QRVKMA_IDS_FOLDERINUSE = 62501,
    QRVKMA_IDS_DELETEMARKER = 62023,
    QRVKMA_IDS_TYPE_PDF = 61545,
    QRVKMA_IDS_TYPE_MULTITIFF = 61546,
    QRVKMA_IDS_EXT_PDF = 61601,
    QRVKMA_IDS_EXT_TIF = 61602,
    // The document commands' boxes (folder view).
    QRVKMA_IDS_CANNOTROTATE = 62601,
    QRVKMA_IDS_CONVERTSOME = 62602,
    QRVKMA_IDS_NOIMAGEFILE = 62603,
    QRVKMA_IDS_ACTUALMARKERLOST = 62604,
    QRVKMA_IDS_ACTUALIMAGEONLY = 62605,
    QRVKMA_IDS_ALREADYEXISTS = 62606,
    QRVKMA_IDS_BADFILENAME = 62607,
    QRVKMA_IDS_NOHELPFILE = 62608,
    QRVKMA_IDS_CONFIRMREPLACE = 62609,
};

// The single-instance name of the main program (its endpoint) and of the FTP receiving server.
inline constexpr const char* kQRVKMAInstanceName = "QRVKMA_APP__F4D6405B_4715_11D4_88C9_00C04F167AB9__";
inline constexpr const char* kQRVKFTPSInstanceName = "QRVKFTPS_APP__8A63B644_6C09_11D4_88F7_00C04F167AB9__";
// The exit broadcast on which the viewer programs close.
inline constexpr const char* kQRVKMAExitBroadcast = "7763F6E0-DA8F-4b57-854E-BB27AFCF70EC";

ResourceModule& MfQRVKMAResources();
// The string id of the main program, or "" when neither source holds it.
CString MfMALoadString(int id);
// The application title, captions of the program's boxes ("Dossivar").
CString MfGetAppTitle();
// The program file named by a string of the table ("QRVKFTPS.EXE") in the program folder: the
// Windows ending ".EXE" is dropped, since programs here carry none.
CString MfGetProgramFilePath(int stringId);
