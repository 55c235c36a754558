#include "controls/QRVKOXGV/CQRVKOXGVApp.h"

#include "COMDLL/QRVKCMModule.h"
#include "controls/base/QRVKOXControlModule.h"
#include "figures/QRVKIDModule.h"

namespace {

// The picture view creates and serialises drawn figures: the foundation's and the figure library's
// classes must be reachable from here before its module serves anything.
const bool g_joined = (MfInitQRVKCM(), MfInitQRVKID());

} // namespace

QRVKOXControlModule& MfQRVKOXGVModule()
{
    // Made at the first use and ended with the process, giving back its resource file.
    static QRVKOXControlModule module(
        "QROXGV",
        {{1, "Lumivane Tressory Picture View Control"}, {2, "QRVKOXGV Property Page"}, {200, "General"}}, 0);
    return module;
}
