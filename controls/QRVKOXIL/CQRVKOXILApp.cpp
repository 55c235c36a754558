#include "controls/QRVKOXIL/CQRVKOXILApp.h"

#include "controls/base/QRVKOXControlModule.h"

QRVKOXControlModule& MfQRVKOXILModule()
{
    // Made at the first use and ended with the process, giving back its resource file.
    static QRVKOXControlModule module("QROXIL",
                                      {{1, "Lumivane Tressory Icon ListBox Control"},
                                       {2, "QRVKOXIL Property Page"},
                                       {200, "General"},
                                       {201, "\"Name\" cannot be the blank."},
                                       {202, "QROXILLC.dll"}},
                                      202);
    return module;
}
