#include "controls/QRVKOXLV/CQRVKOXLVApp.h"

#include "controls/base/QRVKOXControlModule.h"

QRVKOXControlModule& MfQRVKOXLVModule()
{
    // Made at the first use and ended with the process, giving back its resource file.
    static QRVKOXControlModule module("QROXLV",
                                      {{1, "Lumivane Tressory Image List"},
                                       {2, "QRVKOXLV Property Page"},
                                       {200, "General"},
                                       {211, "QROXLVLC.dll"}},
                                      211);
    return module;
}
