// The foundation library as a module: its string table, the loader of its strings, the resource
// switch and its start in a process.
#pragma once

#include "platform/mfc/CString.h"

class ResourceModule;

// Ids of the library's own string table.
enum : int {
    QRVKCM_IDS_USERCANCEL = 2,
    QRVKCM_IDS_SYSTEMERROR = 5000,
    QRVKCM_IDS_LOCKTIMEOUT = 5001,
    QRVKCM_IDS_CUTMARK = 5002,
    QRVKCM_IDS_OTHEREXCEPTION = 9999,
    QRVKCM_IDS_ERROR = 30036,
    QRVKCM_IDS_CONFIRMATION = 30037,
    QRVKCM_IDS_WARNING = 30038,
    QRVKCM_IDS_RESOURCEFILE = 30039,
};

// The library's strings: "QRVKCMLC.rcc" in the program folder first, then the built-in table.
ResourceModule& MfQRVKCMResources();

// The string id of the library, or "No Message(<id>)" when neither source holds it.
CString MfRLoadString(int id);

// Joins a control module to the library's classes and resources. On this platform every module
// already shares them, so it only returns the library's resource module.
const ResourceModule* MfInitQRVKCM();

// Kept for the callers that switch resources around a load: the resource source is looked up per
// module, so there is nothing to switch.
class MCRHandleChanger
{
public:
    explicit MCRHandleChanger(const ResourceModule* module) : m_saved(module) {}
    virtual ~MCRHandleChanger() = default;
    MCRHandleChanger(const MCRHandleChanger&) = delete;
    MCRHandleChanger& operator=(const MCRHandleChanger&) = delete;

private:
    const ResourceModule* m_saved;
};
