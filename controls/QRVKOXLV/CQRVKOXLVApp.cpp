/*
 * Provides the report list library's single module object, which carries the library's name and
 * its table of numbered texts. The list control hands it to its base class on construction. Later
 * it looks up 208 and 209 for the marker column and 210 when a name is left empty.
 */
#include "controls/QRVKOXLV/CQRVKOXLVApp.h"

#include "controls/base/QRVKOXControlModule.h"

// Callers share one object by reference and must not delete it; C++ makes its first construction
// safe across threads.
QRVKOXControlModule& MfQRVKOXLVModule()
{
    // Made at the first use and ended with the process, giving back its resource file.
    static QRVKOXControlModule module("QROXLV",
                                      {{1, "Lumivane Tressory Image List"},
                                       {2, "QRVKOXLV Property Page"},
                                       {200, "General"},
                                       {201, "Name"},
                                       {202, "Num"},
                                       {203, "Date"},
                                       {204, "Size"},
                                       {205, "Tag"},
                                       {206, "Keyword"},
                                       {207, "Marker"},
                                       {208, "Yes"},
                                       {209, "No"},
                                       {210, "Name can't empty"},
                                       {211, "QROXLVLC.dll"}},
                                      211);
    return module;
}
