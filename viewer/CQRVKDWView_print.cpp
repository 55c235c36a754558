/*
 * Prints the shown picture page by page through the dialog's picture view. The page on the screen
 * prints with the figures the view already has, the others with figures built from their stored
 * markers. With page 2 of 3 shown, pages 1 and 3 therefore come from the store.
 */
#include "viewer/CQRVKDWView.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CDC.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Marker.h"
#include "viewer/QRVKDWPictureDlg.h"

#include <QPainter>
#include <QPrinter>

namespace {

// Hands the picture view a page's stored markers for printing and takes them back afterwards, also
// when printing raises.
class PrintFigures
{
public:
    PrintFigures(IQRVKOXGV& view, QRVKDI_T_File& file, int32_t page) : m_view(view)
    {
        MCObCollection markers;
        file.mfGetMarkers(markers, page);
        MCObCollection figures;
        for (MCObIterator it(&markers); !it.mfIsOver(); it.mfNext()) {
            // Objects that are not markers are skipped.
            if (const auto* marker = dynamic_cast<const QRVKDI_T_Marker*>(it.mfGetObject())) {
                figures.mfAdd(marker->mfCreateDrawfigure());
            }
        }
        m_view.SetPrintDrawItems(&figures);
    }
    ~PrintFigures() { m_view.SetPrintDrawItems(nullptr); }
    PrintFigures(const PrintFigures&) = delete;
    PrintFigures& operator=(const PrintFigures&) = delete;

private:
    IQRVKOXGV& m_view;
};

} // namespace

bool CQRVKDWView::mfPrintPicture(QPrinter& printer)
{
    if (!m_pPicture || !m_pPicture->mfGetFile()) {
        return false;
    }
    IQRVKOXGV& view = *m_pPicture->mfGetPictureView();
    QRVKDI_T_File& file = *m_pPicture->mfGetFile();
    file.mfLoadLinkDatas(0);
    QPainter painter;
    // A printer that can't be started ends the job before any page is prepared.
    if (!painter.begin(&printer)) {
        return false;
    }
    const QRect device = painter.viewport();
    {
        // The context gives the painter its state back before the painter ends.
        CDC dc(&painter, true, CRect(0, 0, device.width(), device.height()));
        const int32_t last = view.GetPrintPage(&dc);
        const int32_t shown = m_pPicture->mfGetPage();
        for (int32_t page = 1; page <= last; ++page) {
            // A started printer is already on its first page, so three pages need two calls; one
            // more would put out a blank sheet.
            if (page > 1) {
                printer.newPage();
            }
            view.DoPreparePrintDC(&dc, page);
            if (page == shown) {
                view.SetPrintDrawItems(nullptr);
                view.DoPrint(&dc, page);
            } else {
                // Lives for this one page: its destructor withdraws the stored figures before the
                // next page is prepared.
                const PrintFigures stored(view, file, page);
                view.DoPrint(&dc, page);
            }
        }
    }
    painter.end();
    return true;
}
