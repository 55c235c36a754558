/*
 * Keeps one pane factory per sizing bar in a table that starts out empty; a bar number outside 0
 * to BarCount - 1 is ignored when setting and gives null when making.
 */
#include "mainapp/frame/QRVKMABarPanes.h"

#include "mainapp/frame/QRVKMAFrameBars.h"

#include <array>

namespace {

std::array<QRVKMABarPaneFactory, QRVKMAFrameBars::BarCount>& paneFactories()
{
    static std::array<QRVKMABarPaneFactory, QRVKMAFrameBars::BarCount> factories;
    return factories;
}

} // namespace

void MfSetBarPaneFactory(int bar, QRVKMABarPaneFactory factory)
{
    if (bar >= 0 && bar < QRVKMAFrameBars::BarCount) {
        paneFactories()[bar] = std::move(factory);
    }
}

QWidget* MfMakeBarPane(int bar, CMainFrame& frame)
{
    // The range test must come first, as it guards the index after it.
    if (bar < 0 || bar >= QRVKMAFrameBars::BarCount || !paneFactories()[bar]) {
        return nullptr;
    }
    return paneFactories()[bar](frame);
}
