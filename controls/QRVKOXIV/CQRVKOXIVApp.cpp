#include "controls/QRVKOXIV/CQRVKOXIVApp.h"

#include "controls/base/QRVKOXControlModule.h"

QRVKOXControlModule& MfQRVKOXIVModule()
{
    // Made at the first use and ended with the process, giving back its resource file.
    static QRVKOXControlModule module("QROXIV",
                                      {{1, "Lumivane Tressory Image View Control"},
                                       {2, "QRVKOXIV Property Page"},
                                       {200, "General"},
                                       {201, "\"Name\" cannot be the blank."},
                                       {202, "QROXIVLC.dll"}},
                                      202);
    return module;
}
