#include "mainapp/threads/QRVKMAIntakeRules.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"

CString MfGetIntakeTargetByRules(const MCObCollection& lines, const CString& path, const CString& folder)
{
    const CString name = MfPathGetFileName(path);
    const CString ext = MfPathGetExt(name);
    const CString base = name.Left(name.GetLength() - ext.GetLength());
    for (MCObIterator it(const_cast<MCObCollection*>(&lines)); !it.mfIsOver(); it.mfNext()) {
        const auto* line = dynamic_cast<const MCStringObject*>(it.mfGetObject());
        if (!line) {
            continue;
        }
        MCSubString items(",", line->m_str);
        if (items.mfGetItemNum() < 1) {
            continue;
        }
        CString first;
        const CString form = "." + items.mfGetItem(first, 1);
        // A matching extension is kept as the file has it: on this disk the letter case is part of
        // the name, and a rule "TIF" means "take .tif files", not "rename them".
        const bool matches = form == ".*" || (!ext.IsEmpty() && form.CompareNoCase(ext) == 0);
        if (!matches) {
            continue;
        }
        if (items.mfGetItemNum() < 2) {
            // Its own extension, none included: "*" matches every file.
            return MfPathAddName(folder, name.str());
        }
        CString newExt;
        items.mfGetItem(newExt, 2);
        if (newExt.IsEmpty()) {
            return CString();
        }
        return MfPathAddName(folder, MfPathAddExt(base, newExt).str());
    }
    return CString();
}
