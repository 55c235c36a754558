// The image library as a module: its string table (the toolkit's failure texts, the format, depth
// and extension choices, progress texts), the loader of its strings and its modal-dialog helper.
#pragma once

#include "platform/mfc/CString.h"

class QDialog;
class ResourceModule;

enum : int
{
    QRVKIM_IDS_EXISTED = 1004,
    QRVKIM_IDS_SAVING = 1005,
    QRVKIM_IDS_ROTATION = 1006,
    QRVKIM_IDS_CREATEPDF = 1007,
    QRVKIM_IDS_CREATEMULTITIFF = 1008,
    QRVKIM_IDS_SCANNING = 1009,
    QRVKIM_IDS_JPEG = 10000,
    QRVKIM_IDS_TIFF = 10001,
    QRVKIM_IDS_BMP = 10002,
    QRVKIM_IDS_PNG = 10003,
    QRVKIM_IDS_HIGHQUALITY = 11002,
    QRVKIM_IDS_NORMALQUALITY = 11003,
    QRVKIM_IDS_HIGHCOMPRESSION = 11004,
    QRVKIM_IDS_PDF = 12000,
    QRVKIM_IDS_MULTITIFF = 12001,
    QRVKIM_IDS_EXT_JPG = 13001,
    QRVKIM_IDS_EXT_TIF = 13002,
    QRVKIM_IDS_EXT_BMP = 13003,
    QRVKIM_IDS_EXT_PNG = 13004,
    QRVKIM_IDS_EXT_PDF = 13005,
    QRVKIM_IDS_1BIT = 14000,
    QRVKIM_IDS_8BIT = 14001,
    QRVKIM_IDS_24BIT = 14002,
    QRVKIM_IDS_RESOURCEFILE = 14003,
};

// "QRVKIMLC.rcc" in the program folder first, then the built-in table.
ResourceModule& MfQRVKIMResources();

// String 7000 - id when there is one (a toolkit code -n gives its text), else string id; "" when
// neither exists.
CString MfQRVKIMGetString(int id);

// Joins a calling module to the library; every module shares it here, so it only gives the module.
const ResourceModule* MfInitQRVKIM();

// Runs the dialog modally and gives its result. Resources are looked up per module, so no switch of
// the resource source is needed around it.
int MfQRVKIMDoModal(QDialog* dialog);
