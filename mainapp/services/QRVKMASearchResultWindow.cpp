/*
 * Keeps one opener callback for the whole program and passes it a clone of the records found.
 */
#include "mainapp/services/QRVKMASearchResultWindow.h"

#include "COMDLL/mc/MCObCollection.h"

namespace {

QRVKMASearchWindowOpener& opener()
{
    // Built on first use, so it exists however early it is set.
    static QRVKMASearchWindowOpener current;
    return current;
}

} // namespace

void MfSetSearchWindowOpener(QRVKMASearchWindowOpener next)
{
    opener() = std::move(next);
}

BOOL MfOpenSearchResultWindow(MCObCollection* results)
{
    if (!results || results->mfGetEntry() == 0 || !opener()) {
        return 0;
    }
    return opener()(results->mfClone());
}
