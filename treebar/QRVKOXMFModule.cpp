/*
 * Supplies the one module object from which the control and the factory load their texts.
 */
#include "treebar/QRVKOXMFModule.h"

#include "controls/base/QRVKOXControlModule.h"

QRVKOXControlModule& MfQRVKOXMFModule()
{
    // Built on the first call and shared by later ones; string 201 is the caption of the tree's
    // root.
    static QRVKOXControlModule module("QROXMF",
                                      {{1, "QRVKOXMF Control"},
                                       {2, "QRVKOXMF Property Page"},
                                       {200, "General"},
                                       {201, "Dossivar"},
                                       {203, "Cannot rename %s: Access is denied."},
                                       {204, "QROXMFLC.dll"}},
                                      204);
    return module;
}
