#include "dialogs/QRVKMAFP/QRVKMAFPModule.h"

#include "platform/win/ResourceModule.h"

namespace {

ResourceModule& module()
{
    static ResourceModule resources(
        "QRVKFP",
        {{IDS_QRVKMAFP_NEWKEYWORD, "New Keyword"},
         {IDS_QRVKMAFP_MERGEKEYWORD, "The same keyword exists.  Do you want to merge them?"},
         {IDS_QRVKMAFP_LCFILENAME, "QRVKFPLC.dll"}},
        IDS_QRVKMAFP_LCFILENAME);
    return resources;
}

} // namespace

CString MfQRVKMAFPLoadString(int id)
{
    return module().LoadString(id).value_or(CString());
}

void MfInitQRVKMAFP()
{
    // Qt has no chain of extension libraries: the module is ready at its first string.
    module();
}
